#pragma once

// A helper process a test or screenshot tool starts ends with it, even when the tool is killed
// (tools/shoot ends it with SIGTERM) or crashes, so no stray engine keeps a port or a folder.

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace talvix::test {

inline void endWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace talvix::test
