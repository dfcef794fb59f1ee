/*
 * Chooses the fixed English wording for a guard's catch from the fields of its JSON entry and from
 * its action word.
 */
#include "core/format/guard_catch_texts.h"

#include "core/engine/json_read.h"

namespace talvix {

QString guardCatchTitle(bool credential, const QJsonObject& entry) {
    const auto text = [&](const char* key) { return textForm(entry.value(QLatin1String(key))); };
    // Must come before the general credential case, which would word a staged copy as an attempt
    // to read passwords.
    if (credential && text("kind") == QLatin1String("staged"))
        return QStringLiteral("Copy of saved passwords deleted");
    if (credential)
        return text("process") + QStringLiteral(" tried to read ") + text("product") +
               QStringLiteral(" passwords");
    return text("title");
}

QString guardActionText(const QString& action, const QString& pausedText) {
    if (action == QLatin1String("paused"))
        return pausedText;
    if (action == QLatin1String("stopped"))
        return QStringLiteral("Stopped");
    if (action == QLatin1String("deleted"))
        return QStringLiteral("Deleted");
    if (action == QLatin1String("removed"))
        return QStringLiteral("Removed");
    if (action == QLatin1String("allowed"))
        return QStringLiteral("Allowed");
    // Also the answer for an empty action or one in another letter case, as the comparisons above
    // are exact.
    return QStringLiteral("Reported");
}

} // namespace talvix
