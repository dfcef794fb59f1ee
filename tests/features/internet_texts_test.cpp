// The internet security page's texts and answers: counts, the web card's line and colour, the
// grouping of blocked sites, link verdicts, leak lines, the extension set-up's chips, steps and
// toasts, and which browser program may be started with a store link.

#include "core/platform/browser_start.h"
#include "features/internet/internet_texts.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <qcoro/qcorotask.h>

using namespace talvix;
using namespace talvix::internet;

namespace {

// Text that doesn't parse, or isn't an object, comes back as an empty object without an error. A
// typo in a literal therefore shows up as missing keys.
QJsonObject internetTextsJson(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The flag list may be shorter than the address list; addresses past its end count as not
// malicious. The numbered categories "c0", "c1" and so on mark each event, so a test can tell
// which one a group kept.
QList<BlockedEvent> events(const QStringList& urls, const QList<bool>& malicious = {}) {
    QList<BlockedEvent> out;
    for (int i = 0; i < urls.size(); ++i)
        out.append({urls[i], i < malicious.size() && malicious[i], QStringLiteral("c%1").arg(i)});
    return out;
}

} // namespace

// Qt Test pairs slots by name: a slot ending in "_data" fills a table, and the slot without that
// ending runs once per row. QFETCH and QTEST look columns up by name and need the exact type, so a
// column and its reader must be changed together.
class InternetTextsTest : public QObject {
    Q_OBJECT

private slots:
    // The logos are resources of the app's static library, linked in only when asked for.
    void initTestCase() { Q_INIT_RESOURCE(assets); }

    // The rows sit on both sides of the first comma and at both ends of the 64-bit range.
    void fmtGroupsThousands_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1,000";
        QTest::newRow("1234567") << qint64(1234567) << "1,234,567";
        // The minus sign must not count as a digit when the groups of three are formed.
        QTest::newRow("negative") << qint64(-1234) << "-1,234";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9,223,372,036,854,775,807";
        // This magnitude is one more than the largest qint64, so code that negated the number
        // before formatting it would overflow here.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
    }
    void fmtGroupsThousands() {
        QFETCH(qint64, n);
        QTEST(fmt(n), "text");
    }

    // The line depends on the switch and on the sum of domains and addresses, while the colour
    // also needs the connected extension. In the first row 120000 + 3456 gives the 123,456 in the
    // text.
    void webCardLineAndColour_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("domains");
        QTest::addColumn<qint64>("urls");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("safe");
        QTest::newRow("on") << true << qint64(120000) << qint64(3456) << true
                            << "123,456 dangerous sites on the blocklist. 7 blocked today." << true;
        // The sentence is the same as with an extension; the missing connection shows in the
        // colour alone.
        QTest::newRow("on, no extension") << true << qint64(10) << qint64(0) << false
                                          << "10 dangerous sites on the blocklist. 7 blocked today." << false;
        // A total of zero replaces the counting sentence, and the expected text leaves out today's
        // blocks too. The card still counts as safe, because protection is on and the extension is
        // connected.
        QTest::newRow("empty blocklist") << true << qint64(0) << qint64(0) << true
                                         << "The blocklist hasn't downloaded yet. Lookalike addresses and "
                                            "fake sign-in pages are still caught."
                                         << true;
        // Switched off wins over everything else: neither the ten listed entries nor the connected
        // extension changes the line or the colour.
        QTest::newRow("off, extension connected") << false << qint64(5) << qint64(5) << true
                                                  << "Phishing and malware sites are not blocked." << false;
    }
    void webCardLineAndColour() {
        QFETCH(bool, enabled);
        QFETCH(qint64, domains);
        QFETCH(qint64, urls);
        QFETCH(bool, active);
        WebStatus web;
        web.enabled = enabled;
        web.domains = domains;
        web.urls = urls;
        // The rows that count sites have this 7 written into their expected text, so the two must
        // change together.
        web.blockedToday = 7;
        QTEST(webLine(web), "line");
        QTEST(webSafe(web, active), "safe");
    }

    void headerCountHasNoSeparator() {
        WebStatus web;
        // Five digits are enough to show the difference: the web card's total would get a comma
        // here, the header's count doesn't.
        web.blockedToday = 12345;
        QCOMPARE(headerLine(web), QStringLiteral("12345 dangerous sites blocked today"));
    }

    // Sites and counts are parallel lists, matched by position, with sites in the order they first
    // appear.
    void eventsGroupBySite_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QList<bool>>("malicious");
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<bool>("firstMalicious");
        // Scheme, path and query play no part: an http and an https page of a.com make one group
        // of two.
        QTest::newRow("two pages of one host")
            << QStringList{"http://a.com/x", "https://a.com/y?z", "http://b.org/"} << QList<bool>{}
            << QStringList{"a.com", "b.org"} << QList<int>{2, 1} << false;
        // The two equal words aren't neighbours, so grouping has to look back over all earlier
        // sites and not just at the previous one.
        QTest::newRow("bare words group by their text")
            << QStringList{"winprize", "http://c.net/", "winprize"} << QList<bool>{}
            << QStringList{"winprize", "c.net"} << QList<int>{2, 1} << false;
        // A later malicious event raises the count to 2 but leaves the group's kept event as it
        // was, not malicious.
        QTest::newRow("the first event decides the dot")
            << QStringList{"http://a.com/1", "http://a.com/2"} << QList<bool>{false, true}
            << QStringList{"a.com"} << QList<int>{2} << false;
        // Neither text yields a host, so each stands as its own site, unchanged. The single flag
        // covers the first event, and the second falls back to not malicious.
        QTest::newRow("not an address") << QStringList{"http://", "a b c"} << QList<bool>{true}
                                        << QStringList{"http://", "a b c"} << QList<int>{1, 1} << true;
    }
    void eventsGroupBySite() {
        QFETCH(QStringList, urls);
        QFETCH(QList<bool>, malicious);
        const QList<BlockedGroup> groups = groupEvents(events(urls, malicious));
        QStringList sites;
        QList<int> counts;
        for (const BlockedGroup& g : groups) {
            sites << g.site;
            counts << g.count;
        }
        QTEST(sites, "sites");
        QTEST(counts, "counts");
        // Each row needs at least one address, since the first group is read without a check for
        // an empty list.
        QTEST(groups.first().first.malicious, "firstMalicious");
        // "c0" is the category given to the first address, so this shows that the group holds its
        // earliest event and not the latest.
        QCOMPARE(groups.first().first.category, QStringLiteral("c0"));
    }

    // Category is read loosely: a number becomes its text, and a missing or null value becomes an
    // empty string.
    void eventCategoryReadsAsText_data() {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("malicious");
        QTest::newRow("word") << QByteArray(R"({"url":"x","verdict":"malicious","category":"scam"})")
                              << "scam" << true;
        // Of the verdicts here, "malicious" alone sets the flag; "suspicious" leaves it off.
        QTest::newRow("number") << QByteArray(R"({"url":"x","verdict":"suspicious","category":42})") << "42"
                                << false;
        QTest::newRow("missing") << QByteArray(R"({"url":"x"})") << "" << false;
        // A verdict of the wrong type, here the number 7, reads as not malicious and doesn't fail
        // the event.
        QTest::newRow("null") << QByteArray(R"({"url":"x","category":null,"verdict":7})") << "" << false;
    }
    void eventCategoryReadsAsText() {
        QFETCH(QByteArray, event);
        const BlockedEvent e = BlockedEvent::fromJson(QJsonDocument::fromJson(event).object());
        QTEST(e.category, "category");
        QTEST(e.malicious, "malicious");
    }

    // Unlike category and verdict, the address is required. Any exception derived from
    // std::exception satisfies this check, so the exact type may change freely.
    void eventWithoutUrlFailsTheAnswer() {
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 BlockedEvent::fromJson(internetTextsJson(R"({"verdict":"malicious"})")));
    }

    // The colour column holds a plain word, which the test body turns into the matching theme
    // member.
    void verdictsAndTheirLooks_data() {
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("trust");
        QTest::addColumn<QString>("colour");
        QTest::newRow("malicious") << "malicious"
                                   << "Dangerous: do not open"
                                   << "gpp_bad" << true << "danger";
        QTest::newRow("suspicious") << "suspicious"
                                    << "Looks like a fake site"
                                    << "gpp_bad" << true << "warning";
        QTest::newRow("safe") << "safe"
                              << "No known danger"
                              << "verified" << false << "safe";
        // Any other word: no known danger, but not vouched for either.
        QTest::newRow("unknown") << "unknown"
                                 << "No known danger"
                                 << "gpp_bad" << true << "safe";
        QTest::newRow("empty") << ""
                               << "No known danger"
                               << "gpp_bad" << true << "safe";
        // Matching is case-sensitive: "Safe" gets the look of an unknown word, with the "gpp_bad"
        // icon and the trust flag set.
        QTest::newRow("other case") << "Safe"
                                    << "No known danger"
                                    << "gpp_bad" << true << "safe";
    }
    void verdictsAndTheirLooks() {
        QFETCH(QString, verdict);
        QFETCH(QString, colour);
        const VerdictLook look = verdictLook(verdict);
        QTEST(look.label, "label");
        QTEST(look.icon, "icon");
        QTEST(look.trust, "trust");
        // The roles point to members of the theme and not to colour values, so the test holds
        // whatever shades a theme uses. A word missing from this table gives a default role, so a
        // new colour needs an entry here.
        const QHash<QString, ColorRole> roles{{"danger", &ShieldColors::danger},
                                              {"warning", &ShieldColors::warning},
                                              {"safe", &ShieldColors::safe}};
        QVERIFY(look.color == roles.value(colour));
    }

    // A host in another script is named in its ASCII form, so a lookalike cannot read as the
    // real name; an ASCII host is left exactly as the engine gave it.
    void shownHosts_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shown");
        // The expected text comes from Qt's own conversion; the umlaut row below pins a literal
        // result, so the two together don't rest on Qt alone.
        QTest::newRow("cyrillic lookalike")
            << QString::fromUtf8("раураl.com")
            << QString::fromLatin1(QUrl::toAce(QString::fromUtf8("раураl.com")));
        QTest::newRow("umlaut") << QString::fromUtf8("bücher.de") << "xn--bcher-kva.de";
        QTest::newRow("ascii") << "paypal.com"
                               << "paypal.com";
        // Qt's conversion would turn the capitals into lower case, so this row fails if ASCII
        // hosts are sent through it as well.
        QTest::newRow("ascii kept as given") << "PayPal.com"
                                             << "PayPal.com";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shownHosts() {
        QFETCH(QString, host);
        QFETCH(QString, shown);
        QCOMPARE(shownHost(host), shown);
        if (host != shown) {
            QVERIFY(shown.startsWith("xn--"));
            QVERIFY(std::all_of(shown.begin(), shown.end(), [](QChar c) { return c.unicode() < 0x80; }));
        }
    }

    // Zero has a sentence of its own. The other counts share one pattern, with the number grouped
    // in thousands.
    void leakLines_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << qint64(0) << "Not found in any known leak.";
        QTest::newRow("once") << qint64(1) << "Leaked 1 times. Change it everywhere you use it.";
        QTest::newRow("many") << qint64(1234567)
                              << "Leaked 1,234,567 times. Change it everywhere you use it.";
    }
    void leakLines() {
        QFETCH(qint64, count);
        QTEST(leakLine(count), "line");
    }

    // Two separate results are checked: the list drops browsers that aren't installed, and
    // availability comes from the answer's own flag or from a store link.
    void setUpAnswerKeepsInstalledBrowsers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("withLinks");
        QTest::addColumn<QStringList>("browsers");
        QTest::addColumn<bool>("available");
        // The line break inside this raw string is part of the text, which is harmless because
        // JSON allows white space between array items.
        const QByteArray three =
            R"({"available":true,"browsers":[{"name":"Chrome","exe":"c","installed":true},
            {"name":"Edge","exe":"e","installed":false},{"name":"Firefox","exe":"f","installed":true}]})";
        QTest::newRow("two of three") << three << false << QStringList{"Chrome", "Firefox"} << true;
        // An empty list doesn't make the set-up unavailable. The entry also has no "exe" key, and
        // that doesn't fail the answer.
        QTest::newRow("none installed")
            << QByteArray(R"({"available":true,"browsers":[{"name":"Edge","installed":false}]})") << false
            << QStringList{} << true;
        QTest::newRow("no browsers key")
            << QByteArray(R"({"available":true})") << false << QStringList{} << true;
        QTest::newRow("files missing, no links")
            << QByteArray(R"({"available":false,"browsers":[{"name":"Chrome","installed":true}]})") << false
            << QStringList{"Chrome"} << false;
        // The answer says the files are missing, yet one store link makes the set-up available.
        // The link set in the test is Edge's while the answer lists Chrome, so the link needn't
        // belong to a listed browser.
        QTest::newRow("files missing, a store link")
            << QByteArray(R"({"available":false,"browsers":[{"name":"Chrome","installed":true}]})") << true
            << QStringList{"Chrome"} << true;
    }
    void setUpAnswerKeepsInstalledBrowsers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, withLinks);
        StoreLinks links;
        // Without this the links stay empty, and availability follows the answer's flag alone.
        if (withLinks)
            links.edge = QStringLiteral("https://store.example/edge");
        const ExtensionSetupAnswer read =
            ExtensionSetupAnswer::fromJson(QJsonDocument::fromJson(answer).object(), links);
        QStringList names;
        for (const SetupBrowser& b : read.browsers)
            names << b.name;
        QTEST(names, "browsers");
        QTEST(read.available, "available");
    }

    // Each row is a browser with its own wording or a fallback.
    void chipsStepsAndToastsPerBrowser_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("stepCount");
        QTest::addColumn<QString>("firstStep");
        QTest::addColumn<bool>("firefoxNote");
        QTest::newRow("Chrome") << "Chrome" << true << "Click \"Add to Chrome\" on the page that opened." << 3
                                << "In the Chrome tab that opened, turn on Developer mode at the top right."
                                << false;
        QTest::newRow("Edge") << "Edge" << true << "Click \"Get\" on the page that opened." << 3
                              << "In the Edge tab that opened, turn on Developer mode in the left-hand menu."
                              << false;
        // Firefox has two steps where the others have three, and its note alone starts with the
        // warning that Firefox removes the add-on.
        QTest::newRow("Firefox") << "Firefox" << true << "Click \"Add to Firefox\" on the page that opened."
                                 << 2 << "In the Firefox tab that opened, click Load Temporary Add-on."
                                 << true;
        // Opera has no logo, but its texts are still complete: toast and steps follow the Chrome
        // pattern with the name put in.
        QTest::newRow("Opera") << "Opera" << false << "Click \"Add to Opera\" on the page that opened." << 3
                               << "In the Opera tab that opened, turn on Developer mode at the top right."
                               << false;
    }
    void chipsStepsAndToastsPerBrowser() {
        QFETCH(QString, name);
        QFETCH(bool, logo);
        // An empty path means there is no logo. Otherwise the path must lead to a real resource,
        // which depends on the set-up slot having registered the assets first.
        QCOMPARE(!browserLogo(name).isEmpty(), logo);
        if (logo)
            QVERIFY(QFile::exists(browserLogo(name)));
        QTEST(storeToast(name), "toast");
        // The cast matches the column's int type; QTEST compares values of the same type.
        QTEST(int(steps(name).size()), "stepCount");
        QTEST(steps(name).first(), "firstStep");
        QTEST(stepsNote(name).startsWith("Firefox removes"), "firefoxNote");
        QCOMPARE(chipTooltip(name), "Talvix Web Protection for " + name);
        QCOMPARE(stepsTitle(name), "Add Talvix to " + name);
    }

    void storeLinksPerBrowser() {
        // The links are given by position, so reordering the struct's fields would shift them.
        // Brave takes the first link, which isn't under its own name, while Opera gets an empty
        // string and not a borrowed link.
        const StoreLinks links{"https://c", "https://e", ""};
        QCOMPARE(links.forBrowser("Brave"), QStringLiteral("https://c"));
        QCOMPARE(links.forBrowser("Edge"), QStringLiteral("https://e"));
        QCOMPARE(links.forBrowser("Firefox"), QString());
        QCOMPARE(links.forBrowser("Opera"), QString());
    }

    // Only an existing, absolute file named as a browser program is started, with the link as
    // its one argument; everything else, and a failed start, goes to the default browser.
    void browserStartFallsBackToTheDefaultBrowser_data() {
        // The exe column holds a key and not a path, because the temporary folder isn't known
        // until the test runs. "started" means a start was attempted, and "opened" that the
        // default browser was asked.
        QTest::addColumn<QString>("exe");
        QTest::addColumn<bool>("startWorks");
        QTest::addColumn<bool>("openWorks");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("result");
        QTest::newRow("valid") << "valid" << true << true << true << false << true;
        QTest::newRow("a browser's name outside the program folders")
            << "downloads" << true << true << false << true << true;
        // Both flags are true: the program is tried first, its failure leads to the default
        // browser, and that success makes the result true.
        QTest::newRow("valid, start fails") << "valid" << false << true << true << true << true;
        QTest::newRow("relative") << "relative" << true << true << false << true << true;
        QTest::newRow("missing") << "missing" << true << true << false << true << true;
        // The path exists and ends in a browser's name, but it is a directory, so existence alone
        // isn't enough.
        QTest::newRow("folder") << "folder" << true << true << false << true << true;
        QTest::newRow("wrong name") << "wrong" << true << true << false << true << true;
        // The result is false when the fallback fails too, so a caller can tell that no page
        // opened.
        QTest::newRow("nothing opens") << "wrong" << true << false << false << true << false;
        QTest::newRow("empty") << "" << true << true << false << true << true;
    }
    // Where an installed browser may lie: its registered program, or inside a program folder.
    void browserInstalledRule_data() {
        // The rule is checked on path text with the platform passed in, so both the Windows and
        // the Linux rows run on either system and none of these files need exist.
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("installed");
        const QStringList none;
        const QStringList edge{"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe"};
        QTest::newRow("under Program Files")
            << "C:\\Program Files\\Mozilla Firefox\\firefox.exe" << none << true << true;
        QTest::newRow("any case, forward slashes")
            << "c:/program files/Mozilla Firefox/FIREFOX.EXE" << none << true << true;
        QTest::newRow("Downloads") << "C:\\Users\\ana\\Downloads\\chrome.exe" << none << true << false;
        // A plain prefix comparison would accept this path; the match has to end at a folder
        // boundary.
        QTest::newRow("a folder that only starts the same")
            << "C:\\Program Files Evil\\chrome.exe" << none << true << false;
        // The ".." must be resolved before comparing. The path starts with a program folder but
        // really leads to C:\Users.
        QTest::newRow("climbing out")
            << "C:\\Program Files\\..\\Users\\ana\\chrome.exe" << none << true << false;
        // This path lies outside the program folders and is accepted because it is registered,
        // even though its slashes differ from the registered form.
        QTest::newRow("the registered program")
            << "C:/Users/ana/AppData/Local/Google/Chrome/chrome.exe"
            << QStringList{"C:\\Users\\ana\\AppData\\Local\\Google\\Chrome\\chrome.exe"} << true << true;
        // Sharing a file name with a registered program isn't enough; the whole path has to match.
        QTest::newRow("registered elsewhere")
            << "C:\\Users\\ana\\Downloads\\msedge.exe" << edge << true << false;
        QTest::newRow("Linux, case counts") << "/USR/bin/firefox" << none << false << false;
        QTest::newRow("Linux, under /usr") << "/usr/lib/firefox/firefox" << none << false << true;
        QTest::newRow("relative") << "Program Files/chrome.exe" << none << true << false;
    }
    void browserInstalledRule() {
        QFETCH(QString, exe);
        QFETCH(QStringList, registered);
        QFETCH(bool, windows);
        QFETCH(bool, installed);
        const QStringList folders = windows ? QStringList{"C:\\Program Files", "C:\\Program Files (x86)"}
                                            : QStringList{"/usr/bin", "/usr/lib", "/opt"};
        QCOMPARE(browserInstalledAt(exe, registered, folders, windows), installed);
    }

    void browserStartFallsBackToTheDefaultBrowser() {
        QFETCH(QString, exe);
        QFETCH(bool, startWorks);
        QFETCH(bool, openWorks);
        QTemporaryDir dir;
#ifdef _WIN32
        // The accepted program name depends on the platform, so the files created below must carry
        // the right one or the "valid" row would fail.
        const QString program = QStringLiteral("firefox.exe");
#else
        const QString program = QStringLiteral("firefox");
#endif
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // This creates a directory named like the browser program, used by the "folder" row.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("asdir/") + program));
        QVERIFY(QDir(dir.path()).mkpath("programs/firefox") && QDir(dir.path()).mkpath("downloads"));
        // Two identical files in different places, so that location is the one difference between
        // the "valid" and "downloads" rows. They can stay empty, since the start hook below runs
        // nothing.
        for (const QString& place : {QStringLiteral("programs/firefox/"), QStringLiteral("downloads/")}) {
            QFile file(dir.filePath(place + program));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile other(dir.filePath("notabrowser"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // A key missing from this map would give an empty path and quietly test the "empty" case
        // instead.
        const QMap<QString, QString> paths{{"valid", dir.filePath("programs/firefox/" + program)},
                                           {"downloads", dir.filePath("downloads/" + program)},
                                           {"relative", program},
                                           {"missing", dir.filePath("gone/") + program},
                                           {"folder", dir.filePath("asdir/") + program},
                                           {"wrong", dir.filePath("notabrowser")},
                                           {"", ""}};
        QList<QStringList> starts;
        QStringList opens;
        // The hooks record calls instead of starting programs, and the last one names "programs"
        // as the sole program folder, which leaves "downloads" outside. They capture local
        // variables by reference, so they must not stay set after this function returns.
        setBrowserStartHooks({[&](const QString& p, const QStringList& args) {
                                  starts.append(QStringList{p} + args);
                                  return startWorks;
                              },
                              [&](const QString& link) -> QCoro::Task<bool> {
                                  // This lambda is a coroutine and reaches its captures through
                                  // the lambda object, which therefore has to outlive the task;
                                  // the hooks stay set until the wait below is over.
                                  opens << link;
                                  co_return openWorks;
                              },
                              [&] { return QStringList{dir.filePath("programs")}; }});
        const QString link = QStringLiteral("https://store.example/talvix");
        const bool result = QCoro::waitFor(openInBrowser(paths.value(exe), link));
        // The hooks are cleared before the first check, because a failing QTEST or QCOMPARE
        // returns at once and would leave them pointing at dead local variables.
        setBrowserStartHooks({});
        QTEST(result, "result");
        QFETCH(bool, started);
        QFETCH(bool, opened);
        // Comparing the number of calls also catches a second attempt, not just a missing one.
        QCOMPARE(starts.size(), started ? 1 : 0);
        if (started)
            QCOMPARE(starts.first(), (QStringList{paths.value(exe), link}));
        // The whole list is compared, so a link that is altered or opened twice fails as well.
        QCOMPARE(opens, opened ? QStringList{link} : QStringList{});
    }
};

// The test class is declared in a source file, so the moc output has to be included after it;
// without that its meta-object code would be missing at link time.
TALVIX_TEST_GUILESS_MAIN(InternetTextsTest)
#include "internet_texts_test.moc"
