/*
 * Gathers the test runs that other files register during static initialisation, then lets main
 * pick one by its short name and pass it the remaining arguments. The list is filled before main
 * starts, so main only reads it. Without a known name it prints the choices to stderr and returns
 * 2.
 */
#include "test_main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace talvix::testing {
namespace {

struct NamedRun {
    std::string name;
    TestRun run;
};

std::vector<NamedRun>& testRuns() {
    // Built on first use, so registrations from other files' static initialisers work in whatever
    // order they run.
    static std::vector<NamedRun> runs;
    return runs;
}

// "/…/tests/core/engine_client_test.cpp" -> "engine_client"
std::string testName(const char* file) {
    std::string name = file;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    // The longer ending is tried first; ".cpp" first would leave "engine_client_test".
    for (const char* end : {"_test.cpp", ".cpp"}) {
        const std::size_t length = std::strlen(end);
        if (name.size() > length && name.compare(name.size() - length, length, end) == 0) {
            name.resize(name.size() - length);
            break;
        }
    }
    return name;
}

} // namespace

bool addTestRun(const char* file, TestRun run) {
    testRuns().push_back({testName(file), run});
    return true;
}

} // namespace talvix::testing

int main(int argc, char** argv) {
    using talvix::testing::testRuns;
    if (argc >= 2) {
        for (const auto& entry : testRuns()) {
            if (entry.name == argv[1]) {
                // The name is ours, not Qt Test's: the rest goes on as the test's own arguments.
                std::vector<char*> rest{argv[0]};
                // For "prog engine_client -v2" argc is 3, and the run gets {prog, -v2, null} with
                // a count of 2.
                rest.insert(rest.end(), argv + 2, argv + argc);
                rest.push_back(nullptr);
                return entry.run(argc - 1, rest.data());
            }
        }
    }
    std::fprintf(stderr, "usage: %s TEST [Qt Test arguments]\ntests in this program:\n", argv[0]);
    for (const auto& entry : testRuns()) {
        std::fprintf(stderr, "  %s\n", entry.name.c_str());
    }
    return 2;
}
