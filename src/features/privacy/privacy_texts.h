#pragma once

// What the privacy page's cards say and in which colour, as pure functions of the answers and of
// the time they are measured against.

#include "core/engine/models.h"
#include "core/theme/shield_colors.h"
#include "features/privacy/privacy_answers.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace talvix::privacy {

// A colour of the app's set, picked when painting (so a theme change repaints right).
using ColorRole = QColor ShieldColors::*;

// A text with the colour it is shown in (a status line and its dot).
struct ColoredText {
    QString text;
    ColorRole color;
    bool operator==(const ColoredText&) const = default;
};

// The error sentence of a card still waiting for its read.
QString tryingAgain(const QString& error);

// --- Remote access ---
ColoredText remoteStatus(bool alarmOn, const QList<RemoteTool>& tools);
bool remoteInSession(const QList<RemoteTool>& tools);
QString remoteToolLine(const RemoteTool& tool);
QString remoteToolButton(const RemoteTool& tool);
QString remoteEnded(const RemoteTool& tool);
QString remoteAlarmDone(bool on);

// --- Camera and microphone ---
inline constexpr int kUseRows = 6;
ColoredText cameraStatus(bool alertsOn, const QList<DeviceUse>& uses);
bool cameraInUse(const QList<DeviceUse>& uses);
QString cameraAlertsDone(bool on);
// How long ago a use started: "just now", "12 min ago", "today 9:05 AM", "1 day ago", "4/12/2026".
QString when(const std::optional<QDateTime>& time, const QDateTime& now);

// --- Browser extensions ---
inline constexpr int kExtensionRows = 5;
ColoredText extensionStatus(const QList<BrowserExtension>& extensions);
bool extensionsRisky(const QList<BrowserExtension>& extensions);
// The three count pills: installed, full access, outside the store.
QList<ColoredText> extensionPills(const QList<BrowserExtension>& extensions);
ColorRole extensionDot(const BrowserExtension& extension);
QString extensionSubtitle(const BrowserExtension& extension);
QString extensionOpened(const BrowserExtension& extension);

// --- Data-leak check ---
bool isSensitive(const QString& dataKind);
// How long ago an address was checked: "never", "just now", "5 min ago", "3 h ago", "1 days ago".
QString leakAge(const std::optional<QDateTime>& checkedAt, const QDateTime& now);
ColoredText leakStatus(const QList<LeakReport>& reports);
QString leakSummary(const LeakReport& report, const QDateTime& now);
QString leakCheckToast(const LeakReport& report);
// The new list after a check: the fresh report first, the old one of that address dropped.
QList<LeakReport> withFreshReport(const QList<LeakReport>& reports, const LeakReport& fresh);

// --- Scam Shield ---
struct VerdictLook {
    QString heading;
    QString icon;
    ColorRole color;
    bool operator==(const VerdictLook&) const = default;
};
VerdictLook verdictLook(ScamVerdict verdict);
ColorRole linkColor(const ScamLink& link);

// The tags under a verdict: every link, then the phone numbers, then the UPI ids, each text once
// (a domain found with several verdicts keeps its worst). Past the first 24 the rest give way to
// one "+N more", except the dangerous and suspicious links, which are always shown.
struct ScamTag {
    QString icon;
    QString text;
    ColorRole color;
    bool operator==(const ScamTag&) const = default;
};
struct ScamTags {
    QList<ScamTag> shown;
    int more = 0; // the tags left out
};
inline constexpr int kScamTagsShown = 24;
ScamTags scamTags(const ScamAnswer& answer);

// --- Shredder ---
QString shredTitle(qsizetype paths);
QString shredSummary(const ShredAnswer& answer);
// Everything went: a success toast; else an error toast.
bool shredClean(const ShredAnswer& answer);
QString shredButton(qsizetype paths, bool busy);

} // namespace talvix::privacy
