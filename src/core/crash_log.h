#pragma once

#include <QString>
#include <exception>

namespace talvix {

// Appends records to "app-errors.log" in the data folder. Never raises.
class CrashLog {
public:
    // Installs the process-wide hooks (message handler, terminate handler). Call once, first thing.
    static void install();

    // One record: "<local ISO time> <place>: <error>" then the stack. The same text within 60 s
    // is written once.
    static void record(const QString& place, const QString& error, const QString& stack = {});

    // Records the exception that is being handled (call inside a catch block).
    static void recordCurrent(const QString& place, std::exception_ptr error = std::current_exception());

    // Tests only: forget the de-duplication memory.
    static void resetForTests();
};

} // namespace talvix
