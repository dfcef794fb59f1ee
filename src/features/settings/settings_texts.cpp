/*
 * Turns the engine's JSON answers into plain values for the settings page, and those values into
 * its sentences and chip keys. A missing key or one of another type ends as a default, so a
 * damaged answer still gives a page to show. The caller passes the present instant in as `now`.
 * The do-not-disturb chip and its sentence both ask dndActive() first, so they agree on whether it
 * has ended.
 */
#include "features/settings/settings_texts.h"

#include "core/engine/json_read.h"
#include "core/format/engine_time.h"
#include "core/format/format.h"

#include <QStringList>

namespace talvix {

namespace {

// A 24-hour time of two whole numbers joined by ":", none for anything else.
std::optional<QTime> storedTime(const QString& text) {
    // The split keeps empty parts: "13:" gives two parts and fails at the minute, "13:00:00" gives
    // three and is refused here. "7:5" passes as 07:05.
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].trimmed().toInt(&hourOk);
    const int minute = parts[1].trimmed().toInt(&minuteOk);
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

// A do-not-disturb state that is on now: on, and not ended by its own time.
bool dndActive(const DndState& s, const QDateTime& now) {
    if (!s.on)
        return false;
    // `always` outranks an end time, and a state without an end counts as on. An end equal to
    // `now` has already passed.
    return s.always || !s.until || *s.until > now;
}

} // namespace

SettingsValues SettingsValues::fromJson(const QJsonObject& json) {
    SettingsValues v;
    // Collects whatever keys are true without a list of known ones, so a new switch needs no
    // change here.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (SettingsTexts::on(it.value()))
            v.onKeys.insert(it.key());
    }
    const QJsonValue scan = json.value(QStringLiteral("scheduled_scan_time"));
    if (scan.isString() && !scan.toString().isEmpty())
        v.scanTime = scan.toString();
    // The fallbacks repeat the initial values in SettingsValues; change both together.
    v.updateHours = SettingsTexts::wholeOr(json.value(QStringLiteral("auto_update_hours")), 24);
    v.heuristicThreshold = SettingsTexts::wholeOr(json.value(QStringLiteral("heuristic_threshold")), 60);
    const QString level = json.value(QStringLiteral("alert_level")).toString();
    // Another or a missing level keeps the initial "all".
    if (level == u"warnings" || level == u"critical")
        v.alertLevel = level;
    const QJsonValue pet = json.value(QStringLiteral("taskbar_pet"));
    // The text "off" alone hides it; a missing key or a JSON false leaves it on.
    v.taskbarPet = !(pet.isString() && pet.toString() == u"off");
    return v;
}

DndState DndState::fromJson(const QJsonObject& json) {
    DndState s;
    s.on = SettingsTexts::on(json.value(QStringLiteral("on")));
    s.always = SettingsTexts::on(json.value(QStringLiteral("always")));
    const QJsonValue until = json.value(QStringLiteral("until"));
    // Missing and null both mean no end.
    if (!until.isUndefined() && !until.isNull())
        s.until = parseEngineTime(textForm(until));
    return s;
}

bool SettingsTexts::on(const QJsonValue& value) {
    return value.isBool() && value.toBool();
}

qint64 SettingsTexts::wholeOr(const QJsonValue& value, qint64 fallback) {
    return wholeNumber(value).value_or(fallback);
}

QString SettingsTexts::scanSubtitle(const std::optional<QString>& scanTime) {
    if (!scanTime)
        return QStringLiteral("Off");
    return QStringLiteral("Every day at ") + clockOf(*scanTime) +
           QStringLiteral(". Postponed while you play or present.");
}

QTime SettingsTexts::pickerStart(const std::optional<QString>& scanTime) {
    if (scanTime) {
        if (const std::optional<QTime> t = storedTime(*scanTime))
            return *t;
    }
    return QTime(13, 0);
}

QString SettingsTexts::scanTimeText(const QTime& time) {
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString SettingsTexts::alertSubtitle(const QString& level) {
    if (level == u"critical")
        return QStringLiteral(
            "Only threats and attacks pop up. New devices, finished scans and the like are still "
            "listed here in the app.");
    if (level == u"warnings")
        return QStringLiteral("Threats, attacks and warnings such as a new device or your camera turning on. "
                              "Finished scans and reports are still listed here in the app.");
    return QStringLiteral("Threats, attacks, warnings and news such as finished scans and weekly reports.");
}

QString SettingsTexts::dndChoice(const std::optional<DndState>& state, const QDateTime& now) {
    if (!state || !dndActive(*state, now))
        return QStringLiteral("off");
    if (state->always)
        return QStringLiteral("always");
    // On without an end has no chip of its own and is shown as "1h".
    if (!state->until)
        return QStringLiteral("1h");
    // The state holds an end, not the choice made, so the chip is worked out from the time left.
    // The extra minute leaves room for a difference between clocks: 3660 seconds left is still
    // "1h", 3661 is "tomorrow". A longer choice therefore changes to "1h" in its last 61 minutes.
    return now.secsTo(*state->until) <= 61 * 60 ? QStringLiteral("1h") : QStringLiteral("tomorrow");
}

QString SettingsTexts::dndText(const std::optional<DndState>& state, const QDateTime& now) {
    if (!state || !dndActive(*state, now))
        return QStringLiteral("Silences notifications. Emergencies like ransomware still get through.");
    if (state->always)
        return QStringLiteral("On until you turn it off. Emergencies still get through.");
    if (!state->until)
        return QStringLiteral("On. Emergencies still get through.");
    const QDateTime until = state->until->toLocalTime();
    const QDate today = now.toLocalTime().date();
    QString day;
    // Days are compared as local dates, not as hours left: at 22:30 an end at 07:00 next morning
    // reads "tomorrow", while an end later today names no day.
    if (until.date() == today.addDays(1))
        day = QStringLiteral(" tomorrow");
    else if (until.date() > today)
        day = QStringLiteral(" on ") + dateText(until.date());
    return QStringLiteral("On until ") + clock(until) + day +
           QStringLiteral(". Emergencies still get through.");
}

QString SettingsTexts::dndToast(const QString& choice) {
    return choice == u"off" ? QStringLiteral("Do not disturb is off. You'll see notifications again.")
                            : QStringLiteral("Do not disturb is on. Talvix keeps protecting you quietly.");
}

} // namespace talvix
