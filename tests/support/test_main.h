#pragma once

// A test program holds the test classes of several files (they compile together: most of a test
// file's cost is the Qt headers). Its first argument names the one to run, by file name without
// "_test.cpp"; each run is still a process of its own, set up as QTEST_MAIN would.

#include <QTest>

namespace talvix::testing {

using TestRun = int (*)(int argc, char** argv);

// Adds the test class of `file` (its __FILE__) to this program.
bool addTestRun(const char* file, TestRun run);

} // namespace talvix::testing

#define TALVIX_TEST_RUN(TestObject, ...)                                                                    \
    namespace {                                                                                            \
    int talvixRun##TestObject(int argc, char** argv) {                                                     \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                 \
        __VA_ARGS__                                                                                        \
        TestObject tc;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                         \
        return QTest::qExec(&tc, argc, argv);                                                              \
    }                                                                                                      \
    [[maybe_unused]] const bool talvixAdded##TestObject =                                                  \
        ::talvix::testing::addTestRun(__FILE__, &talvixRun##TestObject);                                   \
    }

// QTEST_MAIN's and QTEST_GUILESS_MAIN's application, for one class of a test program.
#define TALVIX_TEST_MAIN(TestObject) TALVIX_TEST_RUN(TestObject, QTEST_MAIN_SETUP())
#define TALVIX_TEST_GUILESS_MAIN(TestObject) TALVIX_TEST_RUN(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
