/*
 * Gathers test functions in one list during static initialisation and runs them in turn when a
 * test program calls runCases. TEST_CASE defines a static Register whose constructor adds the
 * function to the list, so nothing has to name the cases a second time. The check macros do not
 * throw; they write to one shared CaseState, which runCases resets before a case and reads after
 * it to choose fail, skip or pass. Nothing locks that state, so a case that checks on a second
 * thread has to join it before returning.
 */
#pragma once

// A small test runner for the Win32 programs (no Qt on this side): cases register themselves,
// checks report the failing expression, and the closing line counts passed and failed cases.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace talvix::test {

struct Case {
    const char* name;
    void (*run)();
};

// The list is a local static, so it is built by the first Register that asks for it, whatever
// order the static objects are initialised in. Being inline, the function shares one list across
// all source files of a program.
inline std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

struct CaseState {
    int failedChecks = 0;
    // Empty means the case was not skipped, so a skip reason must have text in it.
    std::string skipped;
};

inline CaseState& current() {
    static CaseState state;
    return state;
}

struct Register {
    // Stores the pointer to the name without copying the text. TEST_CASE passes a string literal,
    // which lives as long as the program.
    Register(const char* name, void (*run)()) { cases().push_back({name, run}); }
};

inline std::string describe(const std::string& value) {
    return "\"" + value + "\"";
}

// Chooses at compile time: a streamable value is printed as it prints, an enum that cannot be
// streamed becomes its number, and the rest gives a fixed text. This lets CHECK_EQ accept types
// that can be compared but not printed, such as a vector.
template <typename T> std::string describe(const T& value) {
    if constexpr (requires(std::ostream & out) { out << value; }) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else {
        return "(value)";
    }
}

// Strings inside are quoted by the overload above, so a present but empty string shows as "" and
// stays distinct from (none).
template <typename T> std::string describe(const std::optional<T>& value) {
    return value ? describe(*value) : std::string("(none)");
}

// Counts and prints, then returns, so the case carries on after a failed CHECK. The flush keeps
// the message even if a later step ends the process abruptly.
inline void fail(const char* file, int line, const std::string& what) {
    ++current().failedChecks;
    std::printf("    %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

inline void note(const std::string& text) {
    std::printf("    NOTE: %s\n", text.c_str());
    std::fflush(stdout);
}

// Runs every case (or the ones named on the command line) and prints one closing line.
inline int runCases(const char* program) {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    for (const Case& c : cases()) {
        // Clears the failures and skip reason of the previous case, which would otherwise be
        // charged to this one.
        current() = {};
        // Printed and flushed before the case runs, so a crash or hang still shows which case was
        // running.
        std::printf("%s\n", c.name);
        std::fflush(stdout);
        c.run();
        // Failures are looked at before the skip reason: a case with one failed CHECK that then
        // skips counts as failed.
        if (current().failedChecks > 0) {
            std::printf("  FAIL %s\n", c.name);
            ++failed;
        } else if (!current().skipped.empty()) {
            std::printf("  SKIP %s: %s\n", c.name, current().skipped.c_str());
            ++skipped;
        } else {
            std::printf("  PASS %s\n", c.name);
            ++passed;
        }
        std::fflush(stdout);
    }
    std::printf("%s: %d passed, %d failed, %d skipped\n", program, passed, failed, skipped);
    std::fflush(stdout);
    // Skipped cases do not affect the exit status; one failed case is enough to make it 1.
    return failed == 0 ? 0 : 1;
}

} // namespace talvix::test

// The function is declared first so that the Register object can take its address. The last line
// opens the definition, and the braces written after the macro become its body.
#define TEST_CASE(name)                                                                                      \
    static void name();                                                                                      \
    static const talvix::test::Register name##_registered(#name, name);                                      \
    static void name()

// The do/while wrapper makes the macro a single statement, so it can stand with a semicolon in an
// if/else without braces.
#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            talvix::test::fail(__FILE__, __LINE__, "CHECK(" #condition ")");                                 \
        }                                                                                                    \
    } while (0)

// Binds both arguments to references first, so each expression is evaluated once even though its
// value is used for the comparison and again in the message.
#define CHECK_EQ(actual, expected)                                                                           \
    do {                                                                                                     \
        const auto& actualValue = (actual);                                                                  \
        const auto& expectedValue = (expected);                                                              \
        if (!(actualValue == expectedValue)) {                                                               \
            talvix::test::fail(                                                                              \
                __FILE__, __LINE__,                                                                          \
                "CHECK_EQ(" #actual ", " #expected "): " + talvix::test::describe(actualValue) +             \
                    " != " + talvix::test::describe(expectedValue));                                         \
        }                                                                                                    \
    } while (0)

// Ends the case when a check that the rest depends on fails.
#define REQUIRE(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            talvix::test::fail(__FILE__, __LINE__, "REQUIRE(" #condition ")");                               \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)

// Returns from the innermost function. Inside a lambda that ends the lambda and not the case, and
// a helper that returns a value cannot use it.
#define SKIP(reason)                                                                                         \
    do {                                                                                                     \
        talvix::test::current().skipped = (reason);                                                          \
        return;                                                                                              \
    } while (0)
