/*
 * Locates the data folder, creates it, replaces files in it and makes random tokens. The functions
 * that write to disk return an empty string on success and otherwise a message built from errno.
 * writeFile doesn't create its folder, so the folder must exist first, which ensureFolder sees to.
 */
#include "data_files.h"

#include "core/platform/data_dir_rule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace talvix::demo {

namespace {

std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

std::string dataFolder() {
    return dataDirRule(
        [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        kHostPathStyle);
}

std::string ensureFolder(const std::string& folder) {
    const char sep = pathSeparator(kHostPathStyle);
    // Each stop is a longer prefix: /a/b gives /a, then /a/b. Starting at 1 skips a leading
    // separator, which would give an empty name.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != sep) {
            continue;
        }
        const std::string part = folder.substr(0, at);
        struct stat info {};
        if (stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                // stat succeeded, so errno is set by hand for failure() to read.
                errno = ENOTDIR;
                return failure("cannot use", part);
            }
            continue;
        }
        // EEXIST means that someone else made the folder after the stat above, which is just as
        // good.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return failure("cannot create", part);
        }
    }
    return {};
}

std::string writeFile(const std::string& folder, const std::string& name, const std::string& content,
                      int mode) {
    const std::string target = folder + pathSeparator(kHostPathStyle) + name;
    // A fresh name made with O_EXCL: in a shared data folder a file or link planted at a name
    // known ahead would receive the token.
    std::string temp = target + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return failure("cannot write", target);
    }
    // The mode is set before any content goes in, and fchmod, unlike open, isn't narrowed by the
    // umask.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // The content must reach the disk before the rename gives it the real name.
    ok = ok && fsync(fd) == 0;
    // Built before close and unlink, which may overwrite errno.
    const std::string error = ok ? std::string() : failure("cannot write", temp);
    close(fd);
    if (!ok) {
        unlink(temp.c_str());
        return error;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const std::string renameError = failure("cannot replace", target);
        unlink(temp.c_str());
        return renameError;
    }
    return {};
}

std::string freshToken() {
    std::random_device source;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) {
        const auto byte = static_cast<unsigned>(source()) & 0xFFu;
        token += kHex[byte >> 4];
        token += kHex[byte & 0xF];
    }
    return token;
}

} // namespace talvix::demo
