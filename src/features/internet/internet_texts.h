#pragma once

// The internet security page's answers read into small structs, and the texts and colours its
// cards show for them.

#include "core/engine/models.h"
#include "features/internet/internet_format.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace talvix::internet {

// One element of the blocked-site events.
struct BlockedEvent {
    QString url;
    bool malicious = false;
    QString category; // as text; empty when missing

    // Throws the parse error of the engine models when "url" is no text.
    static BlockedEvent fromJson(const QJsonObject& json);
};
QList<BlockedEvent> blockedEventsFromJson(const QList<QJsonObject>& events);

// One site of the recently blocked list: its first event and how many events it has.
struct BlockedGroup {
    QString site;
    BlockedEvent first;
    int count = 1;
};
// The host of an address with a host, else the whole text.
QString siteName(const QString& url);
// Every site, in the order it first appears.
QList<BlockedGroup> groupEvents(const QList<BlockedEvent>& events);
inline constexpr int kShownGroups = 4;

// The web protection card.
bool webSafe(const WebStatus& web, bool extensionActive);
QString webLine(const WebStatus& web);
QString headerLine(const WebStatus& web);

// A link verdict as the link checker shows it.
struct VerdictLook {
    ColorRole color;
    QString label;
    QString icon;
    bool trust; // the trust button is offered (only with a host)
};
VerdictLook verdictLook(const QString& verdict);
// A judged host as the card names it: one with other than ASCII letters in its ASCII form
// ("xn--…"), as browsers show it, so a lookalike in another script cannot pass for the real name.
QString shownHost(const QString& host);

// The password check's line for a leak count.
QString leakLine(qint64 count);

// The browser-extension set-up.
struct StoreLinks {
    QString chrome; // also Brave's
    QString edge;
    QString firefox;

    static StoreLinks fromBuild();
    QString forBrowser(const QString& name) const;
    bool any() const { return !chrome.isEmpty() || !edge.isEmpty() || !firefox.isEmpty(); }
};

struct SetupBrowser {
    QString name;
    QString exe;
};

struct ExtensionSetupAnswer {
    bool available = true;
    QList<SetupBrowser> browsers; // the installed ones, in the engine's order

    static ExtensionSetupAnswer fromJson(const QJsonObject& json, const StoreLinks& links);
};

// The logo of a known browser (a resource path), or empty.
QString browserLogo(const QString& name);
QString chipTooltip(const QString& name);
QString setupLine(bool available);
QString storeToast(const QString& name);
QString stepsTitle(const QString& name);
QStringList steps(const QString& name);
QString stepsNote(const QString& name);

} // namespace talvix::internet
