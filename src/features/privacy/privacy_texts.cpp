/*
 * Turns the engine's answers into the sentences, counts and colours that the cards show. The
 * functions keep no state: the current time comes in as an argument, and a colour goes out as a
 * pointer to a ShieldColors member, which the caller resolves when it paints. Status functions
 * test their cases in order of precedence, so moving a branch changes which message wins. Small
 * helpers hold the tests that a status and its counts have in common, which keeps them in
 * agreement.
 */
#include "features/privacy/privacy_texts.h"

#include "core/format/format.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace talvix::privacy {

namespace {

// Only a count of exactly 1 takes the singular, so 0 reads "0 items". Both words are read as
// Latin-1.
QString plural(qint64 count, const char* one, const char* many) {
    return QString::number(count) + u' ' + QLatin1String(count == 1 ? one : many);
}

} // namespace

QString tryingAgain(const QString& error) {
    return error + QStringLiteral(" Trying again…");
}

// --- Remote access ---

bool remoteInSession(const QList<RemoteTool>& tools) {
    return std::any_of(tools.begin(), tools.end(), [](const RemoteTool& t) { return t.inSession(); });
}

// The first case that fits wins: alarm off, then a session, then tools merely running, then none.
// With the alarm off, even a tool in a session does not change the text.
ColoredText remoteStatus(bool alarmOn, const QList<RemoteTool>& tools) {
    if (!alarmOn)
        return {QStringLiteral("The alarm is off"), &ShieldColors::warning};
    // Only the first tool in a session is named; any later ones are left to their own lines.
    for (const RemoteTool& tool : tools) {
        if (tool.inSession())
            return {tool.name + QStringLiteral(" is in a session with someone right now"),
                    &ShieldColors::danger};
    }
    // A tool can be listed more than once, so names are collected once each in order of first
    // appearance: A, B, A gives "A, B running, no session".
    if (!tools.isEmpty()) {
        QStringList names;
        for (const RemoteTool& tool : tools) {
            if (!names.contains(tool.name))
                names.append(tool.name);
        }
        return {names.join(QStringLiteral(", ")) + QStringLiteral(" running, no session"),
                &ShieldColors::warning};
    }
    return {QStringLiteral("Watching: no remote-control tools are running"), &ShieldColors::safe};
}

// Uses the same inSession() test as remoteToolButton, so a line that says "Connected to" goes with
// a button that says "End session".
QString remoteToolLine(const RemoteTool& tool) {
    return tool.inSession() ? QStringLiteral("Connected to ") + tool.peers.join(QStringLiteral(", "))
                            : QStringLiteral("Running, nobody connected");
}

QString remoteToolButton(const RemoteTool& tool) {
    return tool.inSession() ? QStringLiteral("End session") : QStringLiteral("Close");
}

QString remoteEnded(const RemoteTool& tool) {
    return tool.name + QStringLiteral(" ended.");
}

QString remoteAlarmDone(bool on) {
    return on ? QStringLiteral("Remote access alarm on.") : QStringLiteral("Remote access alarm off.");
}

// --- Camera and microphone ---

bool cameraInUse(const QList<DeviceUse>& uses) {
    return std::any_of(uses.begin(), uses.end(), [](const DeviceUse& u) { return u.inUse(); });
}

// Unlike remoteStatus, a use in progress comes before the switch: with alerts off, a camera in use
// is still named in the danger colour. Every use in progress is listed with its device.
ColoredText cameraStatus(bool alertsOn, const QList<DeviceUse>& uses) {
    QStringList inUse;
    for (const DeviceUse& use : uses) {
        if (use.inUse())
            inUse.append(use.app + QStringLiteral(" (") + use.device + u')');
    }
    if (!inUse.isEmpty())
        return {inUse.join(QStringLiteral(", ")) + QStringLiteral(" in use right now"),
                &ShieldColors::danger};
    if (alertsOn)
        return {QStringLiteral("Watching: nothing is using the camera or microphone"), &ShieldColors::safe};
    return {QStringLiteral("Alerts are off"), &ShieldColors::warning};
}

QString cameraAlertsDone(bool on) {
    return on ? QStringLiteral("Camera and microphone alerts on.")
              : QStringLiteral("Camera and microphone alerts off.");
}

// The steps run from the shortest age to the longest, and each relies on the earlier ones having
// returned. No time gives an empty text, and a time later than now gives negative seconds and so
// "just now".
QString when(const std::optional<QDateTime>& time, const QDateTime& now) {
    if (!time)
        return {};
    // Both times are made local so that the date comparison below follows the calendar day of this
    // PC.
    const QDateTime local = time->toLocalTime();
    const QDateTime here = now.toLocalTime();
    const qint64 seconds = local.secsTo(here);
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" min ago");
    if (local.date() == here.date())
        return QStringLiteral("today ") + clock(local);
    // Whole periods of 24 hours, not calendar days: 23:00 yesterday seen at 08:00 today is 9
    // hours, so days is 0.
    const qint64 days = seconds / 86400;
    // Six days and 23 hours still reads "6 days ago"; from seven full days on, the date is given
    // as day/month/year without leading zeros.
    if (days > 6) {
        const QDate d = local.date();
        return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
    }
    // The date has already changed here, so a day count of 0 is raised to 1 and never reads "0
    // days ago".
    return plural(std::max<qint64>(days, 1), "day", "days") + QStringLiteral(" ago");
}

// --- Browser extensions ---

namespace {

// The engine's words are compared exactly, including case, here and in fullAccess.
bool risky(const BrowserExtension& e) {
    return e.risk == QLatin1String("high");
}
bool fullAccess(const BrowserExtension& e) {
    return e.access == QLatin1String("full");
}
// Talvix's own extension is not counted as an outsider, even when it did not come from the store.
// extensionSubtitle makes the same exception.
bool outsideStore(const BrowserExtension& e) {
    return !e.fromStore && !e.talvix;
}

template <typename Test> qint64 countOf(const QList<BrowserExtension>& extensions, Test test) {
    return std::count_if(extensions.begin(), extensions.end(), test);
}

} // namespace

bool extensionsRisky(const QList<BrowserExtension>& extensions) {
    return countOf(extensions, risky) > 0;
}

// Rests on the same risky() count as extensionsRisky, so the status takes the danger colour
// exactly when that function returns true.
ColoredText extensionStatus(const QList<BrowserExtension>& extensions) {
    if (extensions.isEmpty())
        return {QStringLiteral("No extensions found in Chrome, Edge or Brave"), &ShieldColors::safe};
    const qint64 riskyCount = countOf(extensions, risky);
    if (riskyCount == 0) {
        QStringList browsers;
        for (const BrowserExtension& e : extensions) {
            if (!browsers.contains(e.browser))
                browsers.append(e.browser);
        }
        // Sorted so that the sentence does not depend on the order of the list: Edge, Chrome, Edge
        // gives "Chrome and Edge".
        std::sort(browsers.begin(), browsers.end());
        return {QString::number(extensions.size()) + QStringLiteral(" extensions in ") +
                    browsers.join(QStringLiteral(" and ")) + QStringLiteral(": none look risky"),
                &ShieldColors::safe};
    }
    return {QString::number(riskyCount) +
                (riskyCount == 1 ? QStringLiteral(" extension needs") : QStringLiteral(" extensions need")) +
                QStringLiteral(" your attention"),
            &ShieldColors::danger};
}

// The counts overlap: one extension with full access from outside the store is in all three. A
// zero turns the last two pills to the safe colour, while the installed count stays muted.
QList<ColoredText> extensionPills(const QList<BrowserExtension>& extensions) {
    const qint64 full = countOf(extensions, fullAccess);
    const qint64 outside = countOf(extensions, outsideStore);
    return {
        {QString::number(extensions.size()) + QStringLiteral(" installed"), &ShieldColors::muted},
        {QString::number(full) + QStringLiteral(" with full access"),
         full == 0 ? &ShieldColors::safe : &ShieldColors::warning},
        {QString::number(outside) + QStringLiteral(" from outside the store"),
         outside == 0 ? &ShieldColors::safe : &ShieldColors::danger},
    };
}

// The word "high" must stay the same as in risky(), or the dots and the status would disagree. A
// risk that is neither high nor medium gets the safe colour.
ColorRole extensionDot(const BrowserExtension& extension) {
    if (extension.risk == QLatin1String("high"))
        return &ShieldColors::danger;
    if (extension.risk == QLatin1String("medium"))
        return &ShieldColors::warning;
    return &ShieldColors::safe;
}

// Parts that don't apply are skipped, so no separator is left dangling: an enabled store extension
// with no profile name and no abilities gives just the browser.
QString extensionSubtitle(const BrowserExtension& extension) {
    QStringList parts{extension.browser};
    // An unnamed profile is left out rather than shown as an empty part.
    if (!extension.profile.trimmed().isEmpty())
        parts.append(extension.profile);
    if (extension.talvix)
        parts.append(QStringLiteral("Talvix"));
    else if (!extension.fromStore)
        parts.append(QStringLiteral("not from the store"));
    if (!extension.enabled)
        parts.append(QStringLiteral("turned off"));
    // Only the first ability is shown to keep the line short, and the check is needed because
    // first() must not be called on an empty list.
    if (!extension.abilities.isEmpty())
        parts.append(QStringLiteral("can ") + extension.abilities.first());
    return parts.join(QStringLiteral(" · "));
}

QString extensionOpened(const BrowserExtension& extension) {
    return QStringLiteral("Opened in ") + extension.browser +
           QStringLiteral(". Remove it there if you don't use it.");
}

// --- Data-leak check ---

bool isSensitive(const QString& dataKind) {
    // Matches parts of words in the lowered text, so "Passwords" and "Credit card numbers" both
    // count. A word added to the list must be in lower case, or it can never match.
    const QString low = dataKind.toLower();
    for (const char* word : {"password", "credit", "bank", "card", "security question"}) {
        if (low.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Simpler than when(): there is no "today" and no date, so hours run up to 23 and days grow
// without limit. 7200 seconds gives "2 h ago" and 90000 gives "1 days ago".
QString leakAge(const std::optional<QDateTime>& checkedAt, const QDateTime& now) {
    // An invalid time has to be caught here, because secsTo returns 0 for it and the text would be
    // "just now".
    if (!checkedAt || !checkedAt->isValid())
        return QStringLiteral("never");
    const qint64 seconds = checkedAt->secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" min ago");
    if (seconds >= 86400)
        return QString::number(seconds / 86400) + QStringLiteral(" days ago");
    return QString::number(seconds / 3600) + QStringLiteral(" h ago");
}

ColoredText leakStatus(const QList<LeakReport>& reports) {
    if (reports.isEmpty())
        return {QStringLiteral("Add an email address to start checking"), &ShieldColors::muted};
    // Counts addresses with at least one breach, not breaches: one address found in five breaches
    // adds 1.
    const qint64 leaky = std::count_if(reports.begin(), reports.end(),
                                       [](const LeakReport& r) { return !r.breaches.isEmpty(); });
    if (leaky == 0) {
        return {QStringLiteral("We currently check ") +
                    (reports.size() == 1 ? reports.first().email
                                         : QString::number(reports.size()) + QStringLiteral(" addresses")),
                &ShieldColors::safe};
    }
    return {QString::number(leaky) + QStringLiteral(" of ") + QString::number(reports.size()) +
                (reports.size() == 1 ? QStringLiteral(" address was") : QStringLiteral(" addresses were")) +
                QStringLiteral(" found in breaches"),
            &ShieldColors::warning};
}

// Two breaches, one password leak and a check three hours ago give "Found in 2 breaches, 1 with
// passwords · checked 3 h ago". The password part is left out when its count is 0.
QString leakSummary(const LeakReport& report, const QDateTime& now) {
    const QString age = leakAge(report.checkedAt, now);
    if (report.breaches.isEmpty())
        return QStringLiteral("No leaks found · checked ") + age;
    QString text = QStringLiteral("Found in ") + plural(report.breaches.size(), "breach", "breaches");
    if (report.passwordsLeaked > 0)
        text += QStringLiteral(", ") + QString::number(report.passwordsLeaked) +
                QStringLiteral(" with passwords");
    return text + QStringLiteral(" · checked ") + age;
}

QString leakCheckToast(const LeakReport& report) {
    if (report.breaches.isEmpty())
        return QStringLiteral("No leaks found. Talvix will keep checking every week.");
    return QStringLiteral("Found in ") + plural(report.breaches.size(), "breach", "breaches") +
           QStringLiteral(". See what leaked below.");
}

// Addresses are compared exactly, including case. The other reports keep their order, and an
// address that was not in the list yet is simply added at the front.
QList<LeakReport> withFreshReport(const QList<LeakReport>& reports, const LeakReport& fresh) {
    QList<LeakReport> out{fresh};
    for (const LeakReport& report : reports) {
        if (report.email != fresh.email)
            out.append(report);
    }
    return out;
}

// --- Scam Shield ---

VerdictLook verdictLook(ScamVerdict verdict) {
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new verdict. safe and unknown share the look returned after it.
    switch (verdict) {
    case ScamVerdict::scam:
        return {QStringLiteral("This is a scam"), QStringLiteral("gpp_bad"), &ShieldColors::danger};
    case ScamVerdict::suspicious:
        return {QStringLiteral("This looks suspicious"), QStringLiteral("warning"), &ShieldColors::warning};
    case ScamVerdict::safe:
    case ScamVerdict::unknown:
        break;
    }
    return {QStringLiteral("No warning signs found"), QStringLiteral("verified_user"), &ShieldColors::safe};
}

// A link without a bad verdict is muted rather than shown in the safe colour, so its tag makes no
// promise about it.
ColorRole linkColor(const ScamLink& link) {
    if (link.verdict == QLatin1String("malicious"))
        return &ShieldColors::danger;
    if (link.verdict == QLatin1String("suspicious"))
        return &ShieldColors::warning;
    return &ShieldColors::muted;
}

namespace {
// Gives the link colours an order, since pointers to members can only be tested for equality.
// scamTags uses it both to keep a domain's worst colour and to decide what may be left out.
int linkRank(ColorRole color) {
    return color == &ShieldColors::danger ? 2 : color == &ShieldColors::warning ? 1 : 0;
}
} // namespace

// Works in two passes: first the full list of distinct tags, then the cut. The cut has to come
// last, because a later link can still raise the colour of a tag collected earlier.
ScamTags scamTags(const ScamAnswer& answer) {
    // One tag per occurrence made a pasted page of links thousands of widgets.
    QList<ScamTag> all;
    // Maps a domain to its index in `all`. An index stays right while the list grows, because
    // nothing is removed or moved; a reference could dangle after an append.
    QHash<QString, qsizetype> linkAt;
    for (const ScamLink& link : answer.links) {
        const ColorRole color = linkColor(link);
        const auto seen = linkAt.constFind(link.domain);
        if (seen == linkAt.constEnd()) {
            linkAt.insert(link.domain, all.size());
            all.append({QStringLiteral("link"), link.domain, color});
        } else if (linkRank(color) > linkRank(all[*seen].color)) {
            // Only the colour is raised and the tag keeps its place. Suspicious then malicious
            // ends as danger; malicious then suspicious stays danger.
            all[*seen].color = color;
        }
    }
    const auto addOnce = [&all](const QStringList& texts, const QString& icon) {
        // A new set for each call, so texts are unique within the phones and within the UPI ids,
        // but not across the two.
        QSet<QString> seen;
        for (const QString& text : texts) {
            if (!seen.contains(text)) {
                seen.insert(text);
                all.append({icon, text, &ShieldColors::muted});
            }
        }
    };
    addOnce(answer.phones, QStringLiteral("phone"));
    addOnce(answer.upiIds, QStringLiteral("account_balance_wallet"));
    ScamTags out;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The limit goes by position in `all`, so `shown` can grow past it. With 30 tags and
        // dangerous links at indexes 25 and 27, 24 + 2 are shown and `more` is 4.
        if (i < kScamTagsShown || linkRank(all[i].color) > 0)
            out.shown.append(all[i]);
        else
            ++out.more;
    }
    return out;
}

// --- Shredder ---

QString shredTitle(qsizetype paths) {
    return QStringLiteral("Shred ") + plural(paths, "item", "items") + u'?';
}

// `shredded` is joined on as text, while the other two counts come from the sizes of their lists.
// With 12 shredded and 2 failed it reads "12 files shredded, 2 in use and left alone."
QString shredSummary(const ShredAnswer& answer) {
    QString text = answer.shredded + QStringLiteral(" files shredded");
    if (!answer.failed.isEmpty())
        text += QStringLiteral(", ") + QString::number(answer.failed.size()) +
                QStringLiteral(" in use and left alone");
    if (!answer.refused.isEmpty()) {
        text += QStringLiteral(", ") + QString::number(answer.refused.size()) +
                QStringLiteral(" protected Windows or Talvix items refused");
    }
    return text + u'.';
}

// Tests the same two lists that add a clause to shredSummary, so true means the summary is the
// bare count.
bool shredClean(const ShredAnswer& answer) {
    return answer.failed.isEmpty() && answer.refused.isEmpty();
}

QString shredButton(qsizetype paths, bool busy) {
    return busy ? QStringLiteral("Shredding…") : QStringLiteral("Shred ") + QString::number(paths);
}

} // namespace talvix::privacy
