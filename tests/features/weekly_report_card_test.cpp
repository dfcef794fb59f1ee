// The weekly report card against the demo engine (first load, its retries, a refresh that fails,
// the to-do buttons) and against crafted reports (ring colour, counts, what cannot be shown).

#include "card_test_support.h"
#include "core/engine/engine_reach.h"
#include "features/dashboard/weekly_report_card.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QToolButton>

using namespace talvix;
using namespace talvix::test;

// Drives the weekly report card through two Qt Test classes, one against the demo engine and one
// against a local server that returns whatever report a test has set. In both, the card gets a
// client and a callback that records requested pages, and a test waits for the loaded signal
// before reading labels, buttons or ring properties. The first class covers timing and state:
// retries, an engine that is down, a failed refresh and a theme switch. The second covers how the
// contents of a report decide what appears. main runs both under one QApplication and merges their
// results.
class WeeklyReportCardTest : public QObject {
    Q_OBJECT

    CardRig m_rig;
    // Pages the card asked to open, in click order; init() empties it so that one test's clicks
    // don't reach the next.
    QList<int> m_pages;

    // Shows a card with its retry wait cut to 50 ms, set before the card is shown so that the
    // first load already uses it. The report arrives later, so callers wait for loaded.
    WeeklyReportCard* card() {
        auto* c = new WeeklyReportCard(m_rig.client.get(), [this](int page) { m_pages << page; });
        c->setRetryForTests(50);
        return m_rig.show(c);
    }
    // Reads the count labels in child order, which the tests rely on when they pick one by
    // position. isVisibleTo leaves out labels hidden inside the card, whether or not the window
    // itself is on screen.
    static QStringList counts(const QWidget* w) {
        QStringList out;
        for (QLabel* l : w->findChildren<QLabel*>("count"))
            if (l->isVisibleTo(w))
                out << l->text();
        return out;
    }

private slots:
    void init() {
        QVERIFY(m_rig.start());
        m_pages.clear();
    }
    void cleanup() { m_rig.cleanup(); }

    void showsTheEnginesReport() {
        WeeklyReportCard* c = card();
        QCOMPARE(c->sizeHint().height(), 0); // nothing before the first answer
        QSignalSpy loaded(c, &WeeklyReportCard::loaded);
        QVERIFY(loaded.wait(5000));
        // report() is empty until an answer has been read, so it may be dereferenced only after
        // loaded.
        const QJsonObject report = *c->report();
        QVERIFY(report.contains("score"));
        QVERIFY(!c->broken());
        const QStringList shown = texts(c);
        QVERIFY(shown.contains("This week"));
        QVERIFY(shown.contains("your weekly security report"));
        // QVERIFY2 prints the missing label, since the failing line alone would not tell which of
        // the four it was.
        for (const char* label : {"threats found", "dangerous sites blocked", "scans", "files checked"})
            QVERIFY2(shown.contains(label), label);
        QCOMPARE(counts(c).size(), 4);
        // The demo engine's number isn't fixed here, so the expected text is built from the report
        // itself. This also ties the fourth count to files_checked.
        QCOMPARE(counts(c).at(3), WeeklyReportCard::countText(report.value("files_checked").toDouble()));

        // The demo engine always lists the missing full scan, a "protection" to-do.
        QPushButton* fix = buttonWithText(c, "Fix");
        // Without this check a missing button would be a null pointer at the click.
        QVERIFY(fix);
        fix->click();
        // The "protection" to-do leads to page 0.
        QCOMPARE(m_pages, QList<int>{0});
    }

    // A theme switch while the card shows: its counts in the new foreground, its labels in the
    // new muted colour.
    void textsFollowARuntimeThemeSwitch_data() {
        QTest::addColumn<bool>("fromDark");
        QTest::newRow("dark to light") << true;
        QTest::newRow("light to dark") << false;
    }
    void textsFollowARuntimeThemeSwitch() {
        QFETCH(bool, fromDark);
        // Sets the row's starting theme before the card is built, so the card has to follow the
        // later switch and cannot simply be created with the right colours.
        AppTheme::instance().setDark(fromDark, false);
        WeeklyReportCard* c = card();
        QSignalSpy loaded(c, &WeeklyReportCard::loaded);
        QVERIFY(loaded.wait(5000));
        AppTheme::instance().setDark(!fromDark);
        // The switch may take some time, so colours are read only once changing() is false.
        QTRY_VERIFY_WITH_TIMEOUT(!AppTheme::instance().changing(), 3000);
        const QColor foreground = AppTheme::instance().foreground();
        const QList<QLabel*> numbers = c->findChildren<QLabel*>("count");
        // Guards the loop below, which would pass without checking anything if no label were
        // found.
        QCOMPARE(numbers.size(), 4);
        for (QLabel* number : numbers) {
            QCOMPARE(number->palette().color(QPalette::WindowText), foreground);
        }
        for (QLabel* l : c->findChildren<QLabel*>())
            if (QStringList{"threats found", "scans", "your weekly security report"}.contains(l->text()))
                QCOMPARE(l->palette().color(QPalette::WindowText), shield().muted);
        // The refresh icon as a card built in the new theme draws it.
        WeeklyReportCard* fresh = card();
        QSignalSpy freshLoaded(fresh, &WeeklyReportCard::loaded);
        QVERIFY(freshLoaded.wait(5000));
        // Icons have no equality operator, so each is drawn at its button's icon size and the
        // pixels are compared.
        const auto icon = [](WeeklyReportCard* w) {
            auto* refresh = w->findChild<QToolButton*>("refresh");
            return refresh->icon().pixmap(refresh->iconSize()).toImage();
        };
        QCOMPARE(icon(c), icon(fresh));
        // And the to-do's "Fix".
        QCoreApplication::processEvents();
        // Compares the drawn buttons, which catches a style left over from the old theme that a
        // palette check could miss.
        QCOMPARE(buttonWithText(c, "Fix")->grab().toImage(), buttonWithText(fresh, "Fix")->grab().toImage());
        // The theme is one instance for the whole process, so dark is set again for the tests that
        // follow.
        AppTheme::instance().setDark(true, false);
    }

    void retriesTheFirstLoadUntilAnAnswer() {
        // Queued before the card exists, so its very first request meets the first of the two
        // failures.
        QVERIFY(m_rig.failNext("/reports/weekly", 2));
        WeeklyReportCard* c = card();
        QSignalSpy failed(c, &WeeklyReportCard::loadFailed);
        QSignalSpy loaded(c, &WeeklyReportCard::loaded);
        QVERIFY(loaded.wait(10000));
        // Two failures, then the third request succeeds; each failure is reported once.
        QCOMPARE(failed.count(), 2);
        QVERIFY(c->report());
        QCoreApplication::processEvents();
        // The height was 0 before any answer, so a real height shows that the content was built.
        // The event pass above lets the layout settle first.
        QVERIFY(c->sizeHint().height() > 100);
    }

    // A first load that fails while the engine is known to be down waits for it, however long:
    // no retries meanwhile, one read as soon as it answers.
    void firstLoadWaitsForTheEngine() {
        // The reach object belongs to the client the card is given, so marking it down here is
        // what the card sees.
        EngineReach& reach = EngineReach::of(*m_rig.client);
        reach.setDown(true);
        QVERIFY(m_rig.failNext("/reports/weekly"));
        // Built by hand instead of through card(), so that both spies are attached before the card
        // is shown and can start loading.
        auto* c = new WeeklyReportCard(m_rig.client.get(), [](int) {});
        c->setRetryForTests(50);
        QSignalSpy failed(c, &WeeklyReportCard::loadFailed);
        QSignalSpy loaded(c, &WeeklyReportCard::loaded);
        m_rig.show(c);
        QVERIFY(failed.wait(10000));
        QTest::qWait(1000); // twenty retry periods
        // Only one failure was queued, so a retry during the wait would have succeeded. It would
        // show up as a loaded signal, which is why both counts are checked.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!c->report());
        // Nothing else prompts the card here: the engine coming back is what starts the new read.
        reach.setDown(false);
        QVERIFY(loaded.wait(10000));
        QVERIFY(c->report());
        QCOMPARE(failed.count(), 1);
    }

    void aFailedRefreshKeepsTheReport() {
        WeeklyReportCard* c = card();
        QSignalSpy loaded(c, &WeeklyReportCard::loaded);
        QVERIFY(loaded.wait(5000));
        // A copy, to compare with what the card holds after the refresh has failed.
        const QJsonObject before = *c->report();
        // Queued after the first load, so the refresh is what meets the failures.
        QVERIFY(m_rig.failNext("/reports/weekly", 5));
        QSignalSpy failed(c, &WeeklyReportCard::loadFailed);
        c->findChild<QToolButton*>("refresh")->click();
        QVERIFY(failed.wait(5000));
        // No retry once a report is shown: the one failure is all.
        QCoreApplication::processEvents();
        QCOMPARE(*c->report(), before);
        QVERIFY(texts(c).contains("This week"));
        // The failed refresh stays quiet: the old report remains and no message pops up.
        QCOMPARE(m_rig.toast(), QString());
    }

    void countText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << 1234567.0 << "1,234,567";
        // The fraction is dropped, not rounded: 12.9 reads "12".
        QTest::newRow("fraction dropped") << 12.9 << "12";
        QTest::newRow("zero") << 0.0 << "0";
        // The separator starts at exactly 1000; 999 in the next row has none.
        QTest::newRow("thousand") << 1000.0 << "1,000";
        QTest::newRow("below a thousand") << 999.0 << "999";
    }
    void countText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(WeeklyReportCard::countText(value), text);
    }

    void pageIndex() {
        QCOMPARE(WeeklyReportCard::pageIndex("smart_home"), std::optional<int>(4));
        QCOMPARE(WeeklyReportCard::pageIndex("performance"), std::optional<int>(6));
        // A page name without an index gives nullopt; a to-do that names such a page is listed
        // without a "Fix" button.
        QCOMPARE(WeeklyReportCard::pageIndex("recovery"), std::nullopt);
    }
};

// Crafted reports from a fake engine.
class WeeklyReportShapesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeEngineServer> m_server;
    std::unique_ptr<EngineClient> m_client;
    std::unique_ptr<QWidget> m_window;
    // The server's handler reads this when a request arrives, so it has to be set before the card
    // asks.
    QJsonObject m_report;
    QList<int> m_pages;

    // Loads one crafted report in a fresh window. A QVERIFY can't be used here because it returns
    // no value, so a load that takes over five seconds gives nullptr and each caller checks for
    // it.
    WeeklyReportCard* shown(const QJsonObject& report, int width = 900) {
        m_report = report;
        // Replaces the window of an earlier call and deletes the card inside it, so a card pointer
        // from that call must not be used again.
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* c = new WeeklyReportCard(m_client.get(), [this](int p) { m_pages << p; });
        layout->addWidget(c);
        // The stretch takes the spare height, so the card isn't pulled to fill the window.
        layout->addStretch(1);
        m_window->resize(width, 700);
        m_window->show();
        QSignalSpy loaded(c, &WeeklyReportCard::loaded);
        if (!loaded.wait(5000))
            return nullptr;
        QCoreApplication::processEvents();
        return c;
    }
    // Builds n to-dos numbered from 1, all for the same page; n of 0 gives an empty list.
    static QJsonArray todos(int n, const QString& page = "smart_home") {
        QJsonArray out;
        for (int i = 0; i < n; ++i)
            out.append(QJsonObject{{"text", QStringLiteral("Do thing %1").arg(i + 1)}, {"page", page}});
        return out;
    }

private slots:
    void init() {
        m_home = std::make_unique<TestHome>();
        QFile token(m_home->file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("secret");
        // Closing writes the token to disk before the client is created below.
        token.close();
        m_server = std::make_unique<FakeEngineServer>();
        // Every request gets the current report, whatever its path.
        m_server->setHandler([this](const RecordedRequest&) { return FakeAnswer::json(m_report); });
        QVERIFY(m_server->listen());
        EngineClient::TestOptions options;
        // The port is known only once the server listens, so listen() comes before the client is
        // made.
        options.port = m_server->port();
        m_client = EngineClient::forTests(options);
        m_pages.clear();
    }
    void cleanup() {
        // Reverse order of creation: the card holds a plain pointer to the client, so the window
        // goes first, then the client, the server and the home folder.
        m_window.reset();
        m_client.reset();
        m_server.reset();
        m_home.reset();
    }

    void todoBlock_data() {
        QTest::addColumn<QJsonArray>("todo");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("fixButtons");
        QTest::addColumn<bool>("nothingToFix");
        QTest::newRow("none") << QJsonArray() << 0 << 0 << true;
        // Six to-dos are cut to four rows, each with its own button.
        QTest::newRow("six listed as four") << todos(6) << 4 << 4 << false;
        // The row stays, but with no page to open it gets no button.
        QTest::newRow("unknown page") << todos(1, "recovery") << 1 << 0 << false;
        QTest::newRow("no page") << QJsonArray{QJsonObject{{"text", "Just read this"}}} << 1 << 0 << false;
        QTest::newRow("text not text") << QJsonArray{QJsonObject{{"text", 42}}} << 1 << 0 << false;
    }
    void todoBlock() {
        QFETCH(QJsonArray, todo);
        QFETCH(int, rows);
        QFETCH(int, fixButtons);
        QFETCH(bool, nothingToFix);
        WeeklyReportCard* c = shown({{"score", 80}, {"todo", todo}});
        QVERIFY(c);
        int todoRows = 0;
        // Counts visible labels only, so a row that exists but is hidden doesn't add to the total.
        for (QLabel* l : c->findChildren<QLabel*>("todo"))
            todoRows += l->isVisibleTo(c) ? 1 : 0;
        QCOMPARE(todoRows, rows);
        QCOMPARE(buttonTexts(c).count("Fix"), fixButtons);
        QCOMPARE(texts(c).contains("Nothing to fix. Nice work."), nothingToFix);
        // Rows without a button skip the click, as there would be nothing to press. The page used
        // with buttons is "smart_home", hence index 4.
        if (fixButtons > 0) {
            buttonWithText(c, "Fix")->click();
            QCOMPARE(m_pages, QList<int>{4});
        }
        // Applies to the row whose text is the number 42: it is shown as its digits, and the
        // report is not refused.
        if (todo.size() == 1 && todo.at(0).toObject().value("text").isDouble())
            QVERIFY(texts(c).contains("42"));
    }

    void missingCountsShowZero() {
        WeeklyReportCard* c = shown({{"score", 90}, {"todo", QJsonArray()}, {"threats_stopped", 1234567}});
        QVERIFY(c);
        QStringList shownCounts;
        for (QLabel* l : c->findChildren<QLabel*>("count"))
            if (l->isVisibleTo(c))
                shownCounts << l->text();
        // The one count sent comes first, and the three absent ones read "0" instead of being left
        // out.
        QCOMPARE(shownCounts, QStringList({"1,234,567", "0", "0", "0"}));
    }

    void reportsThatCannotBeShown_data() {
        QTest::addColumn<QJsonObject>("report");
        QTest::newRow("no score") << QJsonObject{{"todo", QJsonArray()}};
        // The score has to be a whole number: 12.5 makes the report unshowable.
        QTest::newRow("fractional score") << QJsonObject{{"score", 12.5}, {"todo", QJsonArray()}};
        QTest::newRow("todo not a list") << QJsonObject{{"score", 50}, {"todo", "x"}};
        QTest::newRow("todo entry not an object") << QJsonObject{{"score", 50}, {"todo", QJsonArray{1}}};
        // A count of the wrong type breaks the report, whereas a missing one reads as 0.
        QTest::newRow("count not a number")
            << QJsonObject{{"score", 50}, {"todo", QJsonArray()}, {"scans", "many"}};
    }
    void reportsThatCannotBeShown() {
        QFETCH(QJsonObject, report);
        WeeklyReportCard* c = shown(report);
        // loaded is emitted for an unshowable report too; the difference lies in broken() and in
        // what the card displays.
        QVERIFY(c);
        QVERIFY(c->broken());
        QVERIFY(c->findChild<CouldNotShow*>());
        QVERIFY(!texts(c).contains("This week"));
    }

    void scoreOutsideTheRangeKeepsTheRingWhole() {
        // 150 must fill the ring to 1.0 and -20 must leave it at 0.0, and neither counts as a
        // broken report.
        for (int score : {150, -20}) {
            WeeklyReportCard* c = shown({{"score", score}, {"todo", QJsonArray()}});
            QVERIFY(c);
            QVERIFY(!c->broken());
            QWidget* ring = c->findChild<QWidget*>("ring");
            QVERIFY(ring);
            // Drawn at its end value, the ring is never past full or below empty.
            QTRY_VERIFY(ring->property("fill").toDouble() == (score > 0 ? 1.0 : 0.0));
        }
    }

    void ringColour_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("todoCount");
        QTest::addColumn<QString>("colour");
        // With something to do, 60 is the lowest score that gets the warning colour; 59 is still
        // danger.
        QTest::newRow("59 with a to-do") << 59 << 1 << "danger";
        QTest::newRow("60 with a to-do") << 60 << 1 << "warning";
        // An empty to-do list outweighs the score: even 20 gets the safe colour.
        QTest::newRow("20 with none") << 20 << 0 << "safe";
    }
    void ringColour() {
        QFETCH(int, score);
        QFETCH(int, todoCount);
        QFETCH(QString, colour);
        WeeklyReportCard* c = shown({{"score", score}, {"todo", todos(todoCount)}});
        QVERIFY(c);
        const ShieldColors& s = shield();
        const QColor expected = colour == "danger" ? s.danger : colour == "warning" ? s.warning : s.safe;
        QCOMPARE(c->findChild<QWidget*>("ring")->property("ringColor").value<QColor>(), expected);
    }

    void ringBesideTheDetailsFrom760() {
        WeeklyReportCard* c = shown({{"score", 70}, {"todo", QJsonArray()}}, 900);
        QVERIFY(c);
        QWidget* ring = c->findChild<QWidget*>("ring");
        QWidget* body = ring->parentWidget();
        // The layout depends on the body's width, not the window's, so the difference is measured
        // first. Were the body 852 wide in a window of 900, it would be 48, and a window of 808
        // would give a body of 760.
        const int around = m_window->width() - body->width(); // the panel's inner space
        m_window->resize(760 + around, 700);
        QCoreApplication::processEvents();
        // Confirms the width really is the limit itself before the direction is judged; a panel
        // with other margins would otherwise test the wrong size.
        QCOMPARE(body->width(), 760);
        QCOMPARE(static_cast<QBoxLayout*>(body->layout())->direction(), QBoxLayout::LeftToRight);
        // One pixel narrower, and the ring moves above the details.
        m_window->resize(759 + around, 700);
        QCoreApplication::processEvents();
        QCOMPARE(body->width(), 759);
        QCOMPARE(static_cast<QBoxLayout*>(body->layout())->direction(), QBoxLayout::TopToBottom);
    }
};

// The QApplication has to exist before any widget and outlive them all, so each test object lives
// in its own inner block.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    {
        WeeklyReportCardTest t;
        // qExec returns non-zero when a test fails, and |= keeps that: a failure here still makes
        // the program fail if the second class passes.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        WeeklyReportShapesTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "weekly_report_card_test.moc"
