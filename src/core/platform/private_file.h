#pragma once

#include <QByteArray>
#include <QString>

namespace talvix {

// Creates `folder` with any missing parents and makes it owner-only (0700 on Linux; on Windows
// the user's profile folders already are). False when it cannot be made.
bool makePrivateFolder(const QString& folder);

// Replaces `path` with `bytes` at once: written to an owner-only temporary file beside it, then
// renamed over it, so a crash leaves either the old file or the new one, never a torn one.
bool writePrivateFile(const QString& path, const QByteArray& bytes);

} // namespace talvix
