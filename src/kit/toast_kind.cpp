/*
 * Maps a toast kind to its fixed title; a value outside the enum gives an empty string.
 */
#include "kit/toast_kind.h"

namespace talvix {

QString defaultToastTitle(ToastKind kind) {
    switch (kind) {
    case ToastKind::success:
        return QStringLiteral("Done");
    case ToastKind::error:
        return QStringLiteral("Something went wrong");
    case ToastKind::info:
        return QStringLiteral("Talvix Antivirus");
    }
    return {};
}

} // namespace talvix
