#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace talvix {

// The threats page's wording, kept apart from its widgets.
struct ThreatTexts {
    // The last segment of a path split at every slash and backslash; empty when it ends with one.
    static QString fileName(const QString& path);
    // The folder that holds the file, by the Windows rules: up to the last separator, or the
    // drive's root ("C:\") for a file directly in it ("/" on Linux). Empty without a separator.
    static QString folderOf(const QString& path);
    // "5/3 2:07 PM" in local time; empty when the text does not parse.
    static QString when(const QString& value);
    // The engine's value as text when it is one; none otherwise.
    static std::optional<QString> text(const QJsonObject& json, const QString& key);

    static bool dangerous(const QJsonObject& threat);
    static std::optional<QString> name(const QJsonObject& threat);
    // The explanation's sentence, else "Dangerous: name" / "Suspicious: unknown threat".
    static QString sentence(const QJsonObject& threat);
    // "Found" detail: the time, " by ", and who found it.
    static QString found(const QJsonObject& threat);

    // The toast after a batch with `count` successes.
    static QString decisionMessage(const QString& action, int count);
    static std::optional<QString> decisionTitle(const QString& action);
    // The toast after a new check.
    static QString checkAgainMessage(qint64 resolved, qint64 stillThreats);
    // "1 item", "2 items".
    static QString itemCount(qint64 count);
};

} // namespace talvix
