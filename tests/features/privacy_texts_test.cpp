// What the privacy page's cards say: status lines and their colours, relative times, the leak
// and shred summaries and every scam verdict heading.

#include "features/privacy/privacy_texts.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace talvix;
using namespace talvix::privacy;

namespace {

// Half an hour after midnight, so that a time only a little in the past already lies on the day
// before. Local time, because the texts show dates and clock times.
const QDateTime kPrivacyTextsNow(QDate(2026, 12, 14), QTime(0, 30), Qt::LocalTime);

// A tool with no peers is running with nobody connected. At least one peer puts it in a session.
RemoteTool tool(qint64 pid, const QString& name, QStringList peers = {}) {
    return {pid, name, peers};
}

// A use that began ten minutes before the fixed now. It counts as going on while stopped is empty;
// otherwise it ended five minutes before now.
DeviceUse use(const QString& device, const QString& app, bool inUse) {
    DeviceUse u;
    u.device = device;
    u.app = app;
    u.started = kPrivacyTextsNow.addSecs(-600);
    if (!inUse)
        u.stopped = kPrivacyTextsNow.addSecs(-300);
    return u;
}

// The defaults give an extension without any finding, so each test names just the property it is
// about.
BrowserExtension extension(const QString& browser, const QString& risk = "low", bool fromStore = true) {
    BrowserExtension e;
    e.browser = browser;
    e.profile = "Default";
    e.id = "id";
    e.name = "Ext";
    e.risk = risk;
    e.fromStore = fromStore;
    return e;
}

// Only the number of breaches matters to the texts, so they are all alike. The check time lies 30
// hours back, which leakAge() shows as one day.
LeakReport privacyTextsReport(const QString& email, int breaches, qint64 passwords = 0) {
    LeakReport r;
    r.email = email;
    for (int i = 0; i < breaches; ++i)
        r.breaches.append({"Site", "", "", {}});
    r.passwordsLeaked = passwords;
    r.checkedAt = kPrivacyTextsNow.addSecs(-30 * 3600);
    return r;
}

using Tools = QList<RemoteTool>;
using Uses = QList<DeviceUse>;
using Extensions = QList<BrowserExtension>;
using Reports = QList<LeakReport>;

} // namespace

// QTest::addColumn() and QFETCH need these types to be known to Qt's meta-type system. The macro
// has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(talvix::privacy::ColoredText)
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(QList<talvix::privacy::ScamLink>)

class PrivacyTextsTest : public QObject {
    Q_OBJECT

private slots:
    void whenAUseStarted_data() {
        // A row must push exactly the column's type, which is checked when the test runs. That is
        // why each time is wrapped in std::optional, while Qt Test stores a string literal as a
        // QString by itself.
        QTest::addColumn<std::optional<QDateTime>>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << std::optional<QDateTime>() << "";
        // Any time after now reads as "just now", so a clock that is slightly off does not give a
        // negative age. The row "a later day" checks the same across midnight.
        QTest::newRow("in the future") << std::optional(kPrivacyTextsNow.addSecs(300)) << "just now";
        QTest::newRow("59 s") << std::optional(kPrivacyTextsNow.addSecs(-59)) << "just now";
        // 59 × 60 + 59 = 3599 s make 59 whole minutes. This start was already on the day before,
        // so minutes go before the calendar day while less than an hour has passed.
        QTest::newRow("59 min") << std::optional(kPrivacyTextsNow.addSecs(-59 * 60 - 59)) << "59 min ago";
        // Exactly 60 minutes have passed, too many for the minutes text. That is no whole day
        // either, but the date has changed, so the text says 1 day and not 0.
        QTest::newRow("yesterday 23:30 seen at 00:30")
            << std::optional(QDateTime(QDate(2026, 12, 13), QTime(23, 30), Qt::LocalTime)) << "1 day ago";
        QTest::newRow("a later day") << std::optional(
                                            QDateTime(QDate(2026, 12, 15), QTime(9, 5), Qt::LocalTime))
                                     << "just now";
        QTest::newRow("two days") << std::optional(kPrivacyTextsNow.addDays(-2)) << "2 days ago";
        // Six days and one hour back is 7 December, 23:30, seven dates earlier. The answer is
        // still 6, so the days come from the time that has passed and not from the difference
        // between the dates.
        QTest::newRow("six days") << std::optional(kPrivacyTextsNow.addDays(-6).addSecs(-3600))
                                  << "6 days ago";
        // From seven full days on, the date itself is shown, day before month and without leading
        // zeros: 7 December becomes 7/12/2026.
        QTest::newRow("seven days") << std::optional(kPrivacyTextsNow.addDays(-7)) << "7/12/2026";
        QTest::newRow("4 December") << std::optional(
                                           QDateTime(QDate(2026, 12, 4), QTime(12, 0), Qt::LocalTime))
                                    << "4/12/2026";
    }
    void whenAUseStarted() {
        QFETCH(std::optional<QDateTime>, time);
        QFETCH(QString, text);
        QCOMPARE(when(time, kPrivacyTextsNow), text);
    }

    void whenTodayShowsTheClock() {
        // Needs its own now. At half past midnight no earlier time of the same day is an hour old,
        // so the clock text could not appear. Here 9:05 is 2 h 55 min before noon.
        const QDateTime noon(QDate(2026, 12, 14), QTime(12, 0), Qt::LocalTime);
        QCOMPARE(when(QDateTime(noon.date(), QTime(9, 5), Qt::LocalTime), noon), "today 9:05 AM");
    }

    void leakAges_data() {
        QTest::addColumn<std::optional<QDateTime>>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("never") << std::optional<QDateTime>() << "never";
        // An optional that holds an invalid QDateTime must read like an empty one; testing only
        // has_value() would let it through.
        QTest::newRow("unparsed") << std::optional(QDateTime()) << "never";
        QTest::newRow("future") << std::optional(kPrivacyTextsNow.addSecs(90)) << "just now";
        QTest::newRow("5 min") << std::optional(kPrivacyTextsNow.addSecs(-5 * 60 - 30)) << "5 min ago";
        // 23 × 3600 + 3599 = 86399 s, one second short of a day, and still counted in hours.
        // Unlike when(), this text takes no notice of midnight.
        QTest::newRow("23 h") << std::optional(kPrivacyTextsNow.addSecs(-23 * 3600 - 3599)) << "23 h ago";
        // 30 h hold one whole day; the other 6 h are dropped, not rounded.
        QTest::newRow("30 h") << std::optional(kPrivacyTextsNow.addSecs(-30 * 3600)) << "1 days ago";
        QTest::newRow("3 days") << std::optional(kPrivacyTextsNow.addDays(-3)) << "3 days ago";
    }
    void leakAges() {
        QFETCH(std::optional<QDateTime>, time);
        QFETCH(QString, text);
        QCOMPARE(leakAge(time, kPrivacyTextsNow), text);
    }

    void remoteStatusLines_data() {
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<Tools>("tools");
        // ColoredText names its colour as a pointer to a ShieldColors member, not as a colour
        // value, so these rows hold in the dark and in the light theme alike.
        QTest::addColumn<ColoredText>("line");
        QTest::newRow("none") << true << Tools{}
                              << ColoredText{"Watching: no remote-control tools are running",
                                             &ShieldColors::safe};
        // A name that occurs twice is listed once, at the place where it first appeared.
        QTest::newRow("two of one name, no session")
            << true << Tools{tool(1, "AnyDesk"), tool(2, "TeamViewer"), tool(3, "AnyDesk")}
            << ColoredText{"AnyDesk, TeamViewer running, no session", &ShieldColors::warning};
        // A session goes before tools that merely run, and only the tool that has a peer is named.
        QTest::newRow("in session") << true << Tools{tool(1, "AnyDesk"), tool(2, "TeamViewer", {"1.2.3.4"})}
                                    << ColoredText{"TeamViewer is in a session with someone right now",
                                                   &ShieldColors::danger};
        // The alarm switch is looked at first: while it is off, even an open session does not
        // change the line. The camera line further down decides the other way round.
        QTest::newRow("alarm off in session") << false << Tools{tool(2, "TeamViewer", {"1.2.3.4"})}
                                              << ColoredText{"The alarm is off", &ShieldColors::warning};
    }
    void remoteStatusLines() {
        QFETCH(bool, alarm);
        QFETCH(Tools, tools);
        QFETCH(ColoredText, line);
        QCOMPARE(remoteStatus(alarm, tools), line);
    }

    void remoteRows() {
        // Two peers, so the row's line has to join them with a comma.
        const RemoteTool session = tool(2, "AnyDesk", {"1.2.3.4", "host"});
        QCOMPARE(remoteToolLine(session), "Connected to 1.2.3.4, host");
        QCOMPARE(remoteToolButton(session), "End session");
        QCOMPARE(remoteToolLine(tool(1, "X")), "Running, nobody connected");
        QCOMPARE(remoteToolButton(tool(1, "X")), "Close");
        QCOMPARE(remoteEnded(session), "AnyDesk ended.");
        // One tool in a session is enough, wherever it stands in the list.
        QVERIFY(remoteInSession({tool(1, "X"), session}));
        QVERIFY(!remoteInSession({tool(1, "X")}));
        QCOMPARE(remoteAlarmDone(false), "Remote access alarm off.");
        QCOMPARE(cameraAlertsDone(true), "Camera and microphone alerts on.");
    }

    void cameraStatusLines_data() {
        QTest::addColumn<bool>("alerts");
        QTest::addColumn<Uses>("uses");
        QTest::addColumn<ColoredText>("line");
        // A use that has ended does not count, so the line stays at "nothing" although the list
        // has an entry.
        QTest::newRow("nothing, alerts on")
            << true << Uses{use("camera", "Zoom", false)}
            << ColoredText{"Watching: nothing is using the camera or microphone", &ShieldColors::safe};
        // That the alerts are off shows only when nothing is in use; the next row has them off as
        // well and reports the apps instead.
        QTest::newRow("nothing, alerts off")
            << false << Uses{} << ColoredText{"Alerts are off", &ShieldColors::warning};
        // The ended use in the middle is left out. The others keep their order and show the device
        // in brackets just as it was given.
        QTest::newRow("two in use, alerts off")
            << false
            << Uses{use("camera", "Zoom", true), use("Mic (Realtek)", "Teams", false),
                    use("Mic", "OBS", true)}
            << ColoredText{"Zoom (camera), OBS (Mic) in use right now", &ShieldColors::danger};
    }
    void cameraStatusLines() {
        QFETCH(bool, alerts);
        QFETCH(Uses, uses);
        QFETCH(ColoredText, line);
        QCOMPARE(cameraStatus(alerts, uses), line);
        // cameraInUse() and the danger colour have to agree in every row, so whoever asks one of
        // them cannot contradict the status line.
        QCOMPARE(cameraInUse(uses), line.color == &ShieldColors::danger);
    }

    void extensionStatusLines_data() {
        QTest::addColumn<Extensions>("extensions");
        QTest::addColumn<ColoredText>("line");
        QTest::newRow("none") << Extensions{}
                              << ColoredText{"No extensions found in Chrome, Edge or Brave",
                                             &ShieldColors::safe};
        QTest::newRow("one in Chrome")
            << Extensions{extension("Chrome")}
            << ColoredText{"1 extensions in Chrome: none look risky", &ShieldColors::safe};
        // The number counts extensions and the names count browsers: four entries in three
        // browsers, sorted by name and not in the order found. The medium risk does not make the
        // line a warning.
        QTest::newRow("browsers sorted, once each")
            << Extensions{extension("Edge"), extension("Brave"), extension("Edge"),
                          extension("Chrome", "medium")}
            << ColoredText{"4 extensions in Brave and Chrome and Edge: none look risky", &ShieldColors::safe};
        // Only the risky extensions are counted once there is one, and the noun and verb follow
        // that number.
        QTest::newRow("one risky") << Extensions{extension("Chrome", "high"), extension("Edge")}
                                   << ColoredText{"1 extension needs your attention", &ShieldColors::danger};
        QTest::newRow("two risky") << Extensions{extension("Chrome", "high"), extension("Edge", "high")}
                                   << ColoredText{"2 extensions need your attention", &ShieldColors::danger};
    }
    void extensionStatusLines() {
        QFETCH(Extensions, extensions);
        QFETCH(ColoredText, line);
        QCOMPARE(extensionStatus(extensions), line);
        // Ties the yes-or-no answer to the colour, so a change to what counts as risky has to
        // reach both functions.
        QCOMPARE(extensionsRisky(extensions), line.color == &ShieldColors::danger);
    }

    void extensionPillsCount() {
        // Has the two properties that would count against an extension, full access and not from
        // the store, so that the pills below show which of them is excused for the own one.
        BrowserExtension own = extension("Chrome", "low", false);
        own.talvix = true;
        own.access = "full";
        BrowserExtension outside = extension("Edge", "high", false);
        outside.access = "full";
        // All three pills are there even when their number is 0. A zero only changes the colour of
        // the last two.
        QCOMPARE(extensionPills({extension("Brave")}),
                 (QList<ColoredText>{{"1 installed", &ShieldColors::muted},
                                     {"0 with full access", &ShieldColors::safe},
                                     {"0 from outside the store", &ShieldColors::safe}}));
        // The product's own extension is not counted as from outside the store.
        QCOMPARE(extensionPills({own, outside, extension("Brave")}),
                 (QList<ColoredText>{{"3 installed", &ShieldColors::muted},
                                     {"2 with full access", &ShieldColors::warning},
                                     {"1 from outside the store", &ShieldColors::danger}}));
        // The dot follows the risk word alone: high, medium, then everything else. An unknown word
        // such as "weird" falls into the last group.
        QCOMPARE(extensionDot(outside), &ShieldColors::danger);
        QCOMPARE(extensionDot(extension("x", "medium")), &ShieldColors::warning);
        QCOMPARE(extensionDot(extension("x", "weird")), &ShieldColors::safe);
    }

    void extensionSubtitles_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("fromStore");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("abilities");
        QTest::addColumn<QString>("text");
        // The parts stand in a fixed order, joined by " · ": browser, profile, own mark or store
        // note, turned off, first ability. A part that does not apply is left out together with
        // its separator.
        QTest::newRow("plain") << "Default" << false << true << true << QStringList{} << "Chrome · Default";
        QTest::newRow("empty profile left out")
            << "" << false << true << true << QStringList{"read pages"} << "Chrome · can read pages";
        // Spaces alone count as empty, so no gap appears between two separators.
        QTest::newRow("blank profile left out") << "  " << false << true << true << QStringList{} << "Chrome";
        // This extension is not from the store either, but the own mark takes the place of that
        // note.
        QTest::newRow("own") << "Work" << true << false << true << QStringList{} << "Chrome · Work · Talvix";
        // Only the first ability is shown, however many there are; "change pages" does not appear.
        QTest::newRow("outside, off, first ability")
            << "Work" << false << false << false << QStringList{"read cookies", "change pages"}
            << "Chrome · Work · not from the store · turned off · can read cookies";
    }
    void extensionSubtitles() {
        QFETCH(QString, profile);
        QFETCH(bool, own);
        QFETCH(bool, fromStore);
        QFETCH(bool, enabled);
        QFETCH(QStringList, abilities);
        QFETCH(QString, text);
        BrowserExtension e = extension("Chrome", "low", fromStore);
        e.profile = profile;
        e.talvix = own;
        e.enabled = enabled;
        e.abilities = abilities;
        QCOMPARE(extensionSubtitle(e), text);
        // Depends on the browser alone, so the same sentence is expected in each row.
        QCOMPARE(extensionOpened(e), "Opened in Chrome. Remove it there if you don't use it.");
    }

    void sensitiveKinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sensitive");
        QTest::newRow("passwords") << "Passwords" << true;
        QTest::newRow("credit cards") << "Credit cards" << true;
        QTest::newRow("bank") << "Bank account numbers" << true;
        // A kind need not match a whole known name; the word for cards inside a longer phrase is
        // enough.
        QTest::newRow("card in a word") << "Payment cards" << true;
        QTest::newRow("security questions") << "Security questions and answers" << true;
        QTest::newRow("email") << "Email addresses" << false;
        // Stands against the row on security questions: the word "security" without questions must
        // not mark a kind as sensitive.
        QTest::newRow("security alone") << "Security camera footage" << false;
        QTest::newRow("empty") << "" << false;
    }
    void sensitiveKinds() {
        QFETCH(QString, kind);
        QFETCH(bool, sensitive);
        QCOMPARE(isSensitive(kind), sensitive);
    }

    void leakLines_data() {
        QTest::addColumn<Reports>("reports");
        QTest::addColumn<ColoredText>("line");
        QTest::newRow("none") << Reports{}
                              << ColoredText{"Add an email address to start checking", &ShieldColors::muted};
        // A single address is named in the line. From two on, only their number is given.
        QTest::newRow("one clean") << Reports{privacyTextsReport("a@b.c", 0)}
                                   << ColoredText{"We currently check a@b.c", &ShieldColors::safe};
        QTest::newRow("two clean") << Reports{privacyTextsReport("a@b.c", 0), privacyTextsReport("d@e.f", 0)}
                                   << ColoredText{"We currently check 2 addresses", &ShieldColors::safe};
        // The first number counts addresses and not breaches: one address with 2 breaches gives 1.
        // The noun follows the second number, so 1 of 1 has "address" and 1 of 2 has "addresses".
        QTest::newRow("one leaky") << Reports{privacyTextsReport("a@b.c", 2)}
                                   << ColoredText{"1 of 1 address was found in breaches",
                                                  &ShieldColors::warning};
        QTest::newRow("one of two") << Reports{privacyTextsReport("a@b.c", 2), privacyTextsReport("d@e.f", 0)}
                                    << ColoredText{"1 of 2 addresses were found in breaches",
                                                   &ShieldColors::warning};
    }
    void leakLines() {
        QFETCH(Reports, reports);
        QFETCH(ColoredText, line);
        QCOMPARE(leakStatus(reports), line);
    }

    void leakSummariesAndToasts() {
        // The part about passwords appears only when their number is above 0; the next check has
        // none and goes straight on to the time of the check.
        QCOMPARE(leakSummary(privacyTextsReport("a@b.c", 4, 2), kPrivacyTextsNow),
                 "Found in 4 breaches, 2 with passwords · checked 1 days ago");
        QCOMPARE(leakSummary(privacyTextsReport("a@b.c", 1), kPrivacyTextsNow),
                 "Found in 1 breach · checked 1 days ago");
        LeakReport clean = privacyTextsReport("a@b.c", 0);
        // Without a check time the summary still has its last part, with leakAge()'s word for an
        // empty time.
        clean.checkedAt.reset();
        QCOMPARE(leakSummary(clean, kPrivacyTextsNow), "No leaks found · checked never");
        QCOMPARE(leakCheckToast(privacyTextsReport("a@b.c", 1)), "Found in 1 breach. See what leaked below.");
        QCOMPARE(leakCheckToast(privacyTextsReport("a@b.c", 3)),
                 "Found in 3 breaches. See what leaked below.");
        QCOMPARE(leakCheckToast(clean), "No leaks found. Talvix will keep checking every week.");
    }

    // The old report of the same address is replaced and not kept beside the new one, so the list
    // stays at three. The old one had 0 breaches and the new one has 3, so the count on top shows
    // which was kept. The other two keep their order.
    void freshReportMovesToTheTop() {
        const Reports list = withFreshReport(
            {privacyTextsReport("a@b.c", 1), privacyTextsReport("d@e.f", 0), privacyTextsReport("g@h.i", 2)},
            privacyTextsReport("d@e.f", 3));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].email, "d@e.f");
        QCOMPARE(list[0].breaches.size(), 3);
        QCOMPARE(list[1].email, "a@b.c");
        QCOMPARE(list[2].email, "g@h.i");
    }

    // The rows are JSON, not verdict values, so ScamAnswer::fromJson() is tested along with the
    // look, including what it makes of an answer without a verdict.
    void verdictHeadings_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("color");
        QTest::newRow("scam") << QByteArray(R"({"verdict":"scam"})") << "This is a scam"
                              << "gpp_bad"
                              << "danger";
        QTest::newRow("suspicious") << QByteArray(R"({"verdict":"suspicious"})") << "This looks suspicious"
                                    << "warning"
                                    << "warning";
        QTest::newRow("safe") << QByteArray(R"({"verdict":"safe"})") << "No warning signs found"
                              << "verified_user"
                              << "safe";
        // Any other word, or none: no warning signs either.
        QTest::newRow("unknown") << QByteArray(R"({"verdict":"unknown"})") << "No warning signs found"
                                 << "verified_user"
                                 << "safe";
        QTest::newRow("missing") << QByteArray("{}") << "No warning signs found"
                                 << "verified_user"
                                 << "safe";
    }
    void verdictHeadings() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, heading);
        QFETCH(QString, icon);
        QFETCH(QString, color);
        const VerdictLook look =
            verdictLook(ScamAnswer::fromJson(QJsonDocument::fromJson(answer).object()).verdict);
        QCOMPARE(look.heading, heading);
        QCOMPARE(look.icon, icon);
        // The rows give the colour as a word, and this turns it into the member pointer that
        // verdictLook() returns.
        const QMap<QString, ColorRole> roles{{"danger", &ShieldColors::danger},
                                             {"warning", &ShieldColors::warning},
                                             {"safe", &ShieldColors::safe},
                                             {"muted", &ShieldColors::muted}};
        QCOMPARE(look.color, roles.value(color));
    }

    void linkColours() {
        QCOMPARE(linkColor({"a.xyz", "malicious"}), &ShieldColors::danger);
        QCOMPARE(linkColor({"bit.ly", "suspicious"}), &ShieldColors::warning);
        // A link judged safe gets the muted colour and not the safe one, unlike the heading for
        // the same word.
        QCOMPARE(linkColor({"a.com", "safe"}), &ShieldColors::muted);
    }

    // Each text once, a domain with its worst verdict; past 24 the rest are counted, but a
    // dangerous or suspicious link is never among them.
    void scamTagsOnceAndCapped_data() {
        QTest::addColumn<QList<ScamLink>>("links");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("more");
        // Makes n links with different domains, site0.com, site1.com and so on, so that none of
        // them is merged and the numbers in the rows come from the limit alone.
        const auto safe = [](int n) {
            QList<ScamLink> out;
            for (int i = 0; i < n; ++i)
                out.append({QStringLiteral("site%1.com").arg(i), QStringLiteral("safe")});
            return out;
        };
        // The first n domains in the order of the list. n must not be larger than the list.
        const auto names = [](const QList<ScamLink>& links, int n) {
            QStringList out;
            for (int i = 0; i < n; ++i)
                out << links[i].domain;
            return out;
        };
        // Links come before phones, and both lose their repeats. The merged ones are not part of
        // the "more" number, which stays 0.
        QTest::newRow("repeats") << QList<ScamLink>{{"bit.ly", "suspicious"},
                                                    {"a.com", "safe"},
                                                    {"bit.ly", "suspicious"}}
                                 << QStringList{"98765", "98765"}
                                 << QStringList{"bit.ly:warning", "a.com", "98765"} << 0;
        // The worst verdict stands in the middle, so taking the first or the last one of a domain
        // would fail.
        QTest::newRow("worst verdict kept")
            << QList<ScamLink>{{"x.top", "safe"}, {"x.top", "malicious"}, {"x.top", "suspicious"}}
            << QStringList{} << QStringList{"x.top:danger"} << 0;
        // The limit itself: 24 tags are all shown and none is counted.
        QTest::newRow("exactly 24") << safe(24) << QStringList{} << names(safe(24), 24) << 0;
        // 30 links and 1 phone make 31 tags; 24 are shown and 31 − 24 = 7 are counted. The phone
        // comes last and is among the counted.
        QTest::newRow("30, and a phone") << safe(30) << QStringList{"98765"} << names(safe(30), 24) << 7;
        QList<ScamLink> late = safe(30);
        // Index 27 lies beyond the limit, and the link appended next comes last of all 32. Both
        // have to be shown after the first 24, which makes 26 tags and leaves 30 − 24 = 6 harmless
        // links to count.
        late.insert(27, ScamLink{"kyc.top", "malicious"});
        late.append(ScamLink{"bit.ly", "suspicious"});
        QTest::newRow("bad links past 24 stay")
            << late << QStringList{} << names(safe(30), 24) + QStringList{"kyc.top:danger", "bit.ly:warning"}
            << 6;
    }
    void scamTagsOnceAndCapped() {
        QFETCH(QList<ScamLink>, links);
        QFETCH(QStringList, phones);
        QFETCH(QStringList, shown);
        ScamAnswer answer;
        answer.links = links;
        answer.phones = phones;
        const ScamTags tags = scamTags(answer);
        QStringList seen;
        for (const ScamTag& t : tags.shown) {
            // Turns each tag into its text plus a mark for the two warning colours, so that a
            // failed comparison prints both the text and the colour.
            const QString mark = t.color == &ShieldColors::danger    ? ":danger"
                                 : t.color == &ShieldColors::warning ? ":warning"
                                                                     : "";
            seen << t.text + mark;
        }
        QCOMPARE(seen, shown);
        // QTEST compares with the column of that name directly, so "more" needs no QFETCH.
        QTEST(tags.more, "more");
    }

    void shredTexts_data() {
        // The number of shredded files is text in the answer, unlike the two other numbers, which
        // come from the length of a list.
        QTest::addColumn<QString>("shredded");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("clean");
        QTest::newRow("all") << "12" << 0 << 0 << "12 files shredded." << true;
        // Each part is added only when its number is above 0, in use before refused. The full stop
        // comes after the last part that is present.
        QTest::newRow("in use and refused")
            << "10" << 2 << 1
            << "10 files shredded, 2 in use and left alone, 1 protected Windows or Talvix items refused."
            << false;
        // Refused items alone are enough for the result not to count as clean, just as items in
        // use are in the next row.
        QTest::newRow("only refused")
            << "0" << 0 << 3 << "0 files shredded, 3 protected Windows or Talvix items refused." << false;
        QTest::newRow("only in use") << "4" << 1 << 0 << "4 files shredded, 1 in use and left alone."
                                     << false;
    }
    void shredTexts() {
        QFETCH(QString, shredded);
        QFETCH(int, failed);
        QFETCH(int, refused);
        QFETCH(QString, summary);
        QFETCH(bool, clean);
        ShredAnswer answer;
        answer.shredded = shredded;
        // Only the length of the two lists enters the summary, so the entries themselves can be
        // anything.
        for (int i = 0; i < failed; ++i)
            answer.failed.append("f");
        for (int i = 0; i < refused; ++i)
            answer.refused.append("r");
        QCOMPARE(shredSummary(answer), summary);
        QCOMPARE(shredClean(answer), clean);
    }

    void shredTitlesAndButton() {
        QCOMPARE(shredTitle(1), "Shred 1 item?");
        QCOMPARE(shredTitle(3), "Shred 3 items?");
        QCOMPARE(shredButton(3, false), "Shred 3");
        // While the shred is running, the label drops the number and no longer depends on it.
        QCOMPARE(shredButton(3, true), "Shredding…");
        // The ending added here is the one by which the page test recognises a waiting card.
        QCOMPARE(tryingAgain("The engine is not running."), "The engine is not running. Trying again…");
    }
};

// Supplies the program's main function. QTest then finds the test functions through the private
// slots of the class, and takes a slot named like a test plus "_data" as the source of its rows.
TALVIX_TEST_MAIN(PrivacyTextsTest)
#include "privacy_texts_test.moc"
