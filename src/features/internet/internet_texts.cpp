/*
 * Holds the wording and the small decisions behind the internet page's cards, from blocked events
 * and link verdicts to the browser extension's setup. Blocked events are parsed from JSON by
 * blockedEventsFromJson and then folded by groupEvents into one entry per site, with siteName
 * giving the key. Browser names are matched exactly, case included, to choose store links, logos
 * and setup steps. The functions share no mutable state, so their results depend on their
 * arguments alone, apart from the store links fixed at build time.
 */
#include "features/internet/internet_texts.h"

#include "core/build_settings.h"
#include "core/engine/json_read.h"

#include <QHash>
#include <QJsonArray>
#include <QUrl>
#include <algorithm>

namespace talvix::internet {

BlockedEvent BlockedEvent::fromJson(const QJsonObject& json) {
    BlockedEvent event;
    event.url = reqText(json, QStringLiteral("url"));
    // Any other verdict, or none, leaves the event as not malicious.
    event.malicious = json.value(QStringLiteral("verdict")).toString() == QLatin1String("malicious");
    const QJsonValue category = json.value(QStringLiteral("category"));
    // An absent category and an explicit null are treated alike and leave the field as it was
    // default-constructed.
    if (!category.isUndefined() && !category.isNull())
        event.category = textForm(category);
    return event;
}

QList<BlockedEvent> blockedEventsFromJson(const QList<QJsonObject>& events) {
    QList<BlockedEvent> out;
    out.reserve(events.size());
    for (const QJsonObject& e : events)
        out.append(BlockedEvent::fromJson(e));
    return out;
}

QString siteName(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    // Text that does not parse, or has no host, serves as its own name. "example.com" without a
    // scheme parses as a path, so it comes back unchanged.
    if (parsed.isValid() && !parsed.host().isEmpty())
        return parsed.host();
    return url;
}

// Groups stand in the order their sites first appear, and each keeps the first event seen for its
// site. Events for sites a, b, a give a with count 2 and then b with count 1.
QList<BlockedGroup> groupEvents(const QList<BlockedEvent>& events) {
    QList<BlockedGroup> groups;
    // Maps a site to its position in groups. Positions stay valid when the list grows, which
    // pointers to its elements would not.
    QHash<QString, qsizetype> index;
    index.reserve(events.size());
    for (const BlockedEvent& e : events) {
        QString site = siteName(e.url);
        const auto found = index.constFind(site);
        if (found != index.constEnd()) {
            ++groups[*found].count;
            continue;
        }
        // Goes before the append, while size() is still the position the new group will take and
        // before site is moved from.
        index.insert(site, groups.size());
        groups.append(BlockedGroup{std::move(site), e, 1});
    }
    return groups;
}

bool webSafe(const WebStatus& web, bool extensionActive) {
    return web.enabled && extensionActive;
}

QString webLine(const WebStatus& web) {
    if (!web.enabled)
        return QStringLiteral("Phishing and malware sites are not blocked.");
    // Domains and full addresses count as one total: 1200 domains and 300 addresses show as
    // "1,500".
    const qint64 size = web.domains + web.urls;
    if (size == 0) {
        return QStringLiteral("The blocklist hasn't downloaded yet. Lookalike addresses and fake sign-in "
                              "pages are still caught.");
    }
    return fmt(size) + QStringLiteral(" dangerous sites on the blocklist. ") +
           QString::number(web.blockedToday) + QStringLiteral(" blocked today.");
}

QString headerLine(const WebStatus& web) {
    return QString::number(web.blockedToday) + QStringLiteral(" dangerous sites blocked today");
}

// Maps the engine's verdict word to colour, sentence, icon and the flag for offering trust. An
// unknown or empty verdict ends in the last case, which shares the safe colour and sentence but
// not the verified icon.
VerdictLook verdictLook(const QString& verdict) {
    if (verdict == QLatin1String("malicious"))
        return {&ShieldColors::danger, QStringLiteral("Dangerous: do not open"), QStringLiteral("gpp_bad"),
                true};
    if (verdict == QLatin1String("suspicious"))
        return {&ShieldColors::warning, QStringLiteral("Looks like a fake site"), QStringLiteral("gpp_bad"),
                true};
    if (verdict == QLatin1String("safe"))
        return {&ShieldColors::safe, QStringLiteral("No known danger"), QStringLiteral("verified"), false};
    // No known danger either, but not vouched for: the crossed shield, and trust is offered.
    return {&ShieldColors::safe, QStringLiteral("No known danger"), QStringLiteral("gpp_bad"), true};
}

// Shows a host with non-ASCII letters in its encoded form, so a letter that merely resembles a
// Latin one stands out: bücher.de becomes xn--bcher-kva.de. An ASCII host is returned untouched,
// and so is one that cannot be encoded, since an empty line would hide what was checked.
QString shownHost(const QString& host) {
    const bool ascii = std::all_of(host.begin(), host.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return host;
    const QByteArray ace = QUrl::toAce(host);
    return ace.isEmpty() ? host : QString::fromLatin1(ace);
}

QString leakLine(qint64 count) {
    if (count == 0)
        return QStringLiteral("Not found in any known leak.");
    return QStringLiteral("Leaked ") + fmt(count) +
           QStringLiteral(" times. Change it everywhere you use it.");
}

StoreLinks StoreLinks::fromBuild() {
    // The addresses are macros set by the build and must be string literals, as QStringLiteral
    // accepts nothing else.
    return {QStringLiteral(TALVIX_CHROME_STORE_URL), QStringLiteral(TALVIX_EDGE_STORE_URL),
            QStringLiteral(TALVIX_FIREFOX_STORE_URL)};
}

QString StoreLinks::forBrowser(const QString& name) const {
    // Brave installs extensions from Chrome's store, so both share a link. An unknown browser gets
    // an empty string.
    if (name == QLatin1String("Chrome") || name == QLatin1String("Brave"))
        return chrome;
    if (name == QLatin1String("Edge"))
        return edge;
    if (name == QLatin1String("Firefox"))
        return firefox;
    return {};
}

ExtensionSetupAnswer ExtensionSetupAnswer::fromJson(const QJsonObject& json, const StoreLinks& links) {
    ExtensionSetupAnswer answer;
    // A store link is enough to offer the setup, even when the engine reports no extension of its
    // own.
    answer.available = optBool(json, QStringLiteral("available"), false) || links.any();
    for (const QJsonValue& value : optArray(json, QStringLiteral("browsers"))) {
        // An entry that is not an object becomes an empty one, so it counts as not installed and
        // is skipped before its name is read.
        const QJsonObject b = value.toObject();
        if (!optBool(b, QStringLiteral("installed"), false))
            continue;
        answer.browsers.append(
            {reqText(b, QStringLiteral("name")), optText(b, QStringLiteral("exe"), QString())});
    }
    return answer;
}

QString browserLogo(const QString& name) {
    if (name == QLatin1String("Chrome"))
        return QStringLiteral(":/assets/browsers/chrome.svg");
    if (name == QLatin1String("Brave"))
        return QStringLiteral(":/assets/browsers/brave.svg");
    if (name == QLatin1String("Edge"))
        return QStringLiteral(":/assets/browsers/edge.svg");
    if (name == QLatin1String("Firefox"))
        return QStringLiteral(":/assets/browsers/firefox.svg");
    return {};
}

QString chipTooltip(const QString& name) {
    return QStringLiteral("Talvix Web Protection for ") + name;
}

// Both sentences explain why there is no browser to offer: either none is installed, or the
// extension itself is absent.
QString setupLine(bool available) {
    return available
               ? QStringLiteral(
                     "Talvix works with Chrome, Edge, Brave and Firefox. None of them is installed.")
               : QStringLiteral("The browser extension is missing from this installation. Reinstall Talvix.");
}

QString storeToast(const QString& name) {
    // The label has to match the button on the store page: "Get" for Edge, "Add to Chrome" for
    // Chrome.
    const QString label =
        name == QLatin1String("Edge") ? QStringLiteral("Get") : QStringLiteral("Add to ") + name;
    return QStringLiteral("Click \"") + label + QStringLiteral("\" on the page that opened.");
}

QString stepsTitle(const QString& name) {
    return QStringLiteral("Add Talvix to ") + name;
}

// Firefox needs two steps, as it loads a temporary add-on from a file; the others take three,
// loading an unpacked folder after Developer mode is on. Only the first of those three differs by
// browser.
QStringList steps(const QString& name) {
    if (name == QLatin1String("Firefox")) {
        return {QStringLiteral("In the Firefox tab that opened, click Load Temporary Add-on."),
                QStringLiteral("Paste into the file name box (the path is already copied) and click Open.")};
    }
    const QString first =
        name == QLatin1String("Edge")
            ? QStringLiteral("In the Edge tab that opened, turn on Developer mode in the left-hand menu.")
            : QStringLiteral("In the ") + name +
                  QStringLiteral(" tab that opened, turn on Developer mode at the top right.");
    return {
        first, QStringLiteral("Click Load unpacked."),
        QStringLiteral(
            "Paste into the folder box at the top (the path is already copied) and click Select Folder.")};
}

QString stepsNote(const QString& name) {
    // The note has to follow the same split as steps(), because a temporary add-on is lost when
    // Firefox closes while an unpacked folder stays loaded.
    if (name == QLatin1String("Firefox")) {
        return QStringLiteral(
            "Firefox removes add-ons loaded this way when it closes, until Talvix is in Firefox "
            "Add-ons. This page turns green once the extension connects.");
    }
    return QStringLiteral(
        "This page turns green once the extension connects. Talvix keeps this folder up to date, "
        "so the extension keeps working after updates.");
}

} // namespace talvix::internet
