/*
 * Makes a folder private to the effective user and swaps a file's content in one step. The new
 * bytes are written, synced and closed under a temporary name, which takes the target's name last;
 * a failure before that leaves the old file as it was.
 */
#include "core/platform/private_file.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvix {

bool makePrivateFolder(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return false;
    }
    const QByteArray path = folder.toLocal8Bit();
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    return (info.st_mode & 07777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    const QByteArray target = path.toLocal8Bit();
    QByteArray temporary = target + ".XXXXXX";
    // mkstemp makes the file 0600 with O_EXCL: nothing else can have it open.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t put = ::write(fd, data, std::size_t(left));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write may take fewer bytes than asked: if 4 of 10 go out, data moves on by 4 and 6 are
        // left.
        ok = put > 0;
        data += put > 0 ? put : 0;
        left -= put > 0 ? put : 0;
    }
    // Synced before the rename, or a crash could leave the new name on missing data.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace talvix
