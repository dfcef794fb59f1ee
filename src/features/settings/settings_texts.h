#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QTime>
#include <optional>

namespace talvix {

// The engine's settings document as the settings page shows it, read once per answer.
struct SettingsValues {
    // Keys that hold the JSON value true; every other key (missing, "true", 1) is off.
    QSet<QString> onKeys;
    // The daily quick scan's time as stored, none when it is off (not a text, or empty).
    std::optional<QString> scanTime;
    qint64 updateHours = 24;
    qint64 heuristicThreshold = 60;
    QString alertLevel = QStringLiteral("all");
    bool taskbarPet = true;

    static SettingsValues fromJson(const QJsonObject& json);
    bool on(const QString& key) const { return onKeys.contains(key); }
};

// The engine's do-not-disturb object. Never fails: keys of other types read as off or none.
struct DndState {
    bool on = false;
    bool always = false;
    std::optional<QDateTime> until; // local time; none when it does not parse

    static DndState fromJson(const QJsonObject& json);
};

// The settings page's wording and choices, kept apart from its widgets.
struct SettingsTexts {
    // True only for the JSON value true.
    static bool on(const QJsonValue& value);
    // A whole number (4 and 4.0, not "4" or 4.5), else `fallback`. A number that is no option
    // stays as it is, so its line selects no chip.
    static qint64 wholeOr(const QJsonValue& value, qint64 fallback);

    static QString scanSubtitle(const std::optional<QString>& scanTime);
    // Where the time picker starts: the stored time when it is a valid HH:MM, else 13:00.
    static QTime pickerStart(const std::optional<QString>& scanTime);
    // "07:05".
    static QString scanTimeText(const QTime& time);
    static QString alertSubtitle(const QString& level);

    // "off", "1h", "tomorrow" or "always" at the instant `now`.
    static QString dndChoice(const std::optional<DndState>& state, const QDateTime& now);
    static QString dndText(const std::optional<DndState>& state, const QDateTime& now);
    static QString dndToast(const QString& choice);
};

} // namespace talvix
