// The advisor card against the demo engine: its checks and summary, the fine checks folded
// away, a fix with its toast and reload, a failed fix, and the retried first load.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "card_test_support.h"
#include "core/engine/engine_reach.h"
#include "features/account/account_service.h"
#include "features/dashboard/advisor_card.h"
#include "features/dashboard/dashboard_page.h"
#include "kit/app_theme.h"
#include "kit/icon_view.h"
#include "kit/motion.h"
#include "kit/spinner.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

using namespace talvix;
using namespace talvix::test;

class AdvisorCardTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

    AdvisorCard* loadedCard() {
        auto* c = new AdvisorCard(m_rig.client.get());
        c->setDelaysForTests(50, 10);
        m_rig.show(c);
        QSignalSpy loaded(c, &AdvisorCard::loaded);
        return loaded.wait(5000) ? c : nullptr;
    }
    // What the window shows in `box` now (its own picture, not a render made for the test).
    QImage onScreen(const QRect& box) const {
        QWidget* w = m_rig.window.get();
        return w->screen()
            ->grabWindow(w->winId(), box.x(), box.y(), box.width(), box.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Every text, icon and tile colour of the card, in order, with the fine checks unfolded; and
    // the picture of its "Check again" icon.
    static QStringList looks(AdvisorCard* c) {
        if (QPushButton* toggle = buttonWithText(c, "3 settings are fine"))
            toggle->click();
        QCoreApplication::processEvents();
        QStringList out;
        for (QWidget* w : c->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(c))
                continue;
            if (auto* label = qobject_cast<QLabel*>(w))
                out << label->text() + ": " + label->palette().color(QPalette::WindowText).name();
            else if (auto* icon = qobject_cast<IconView*>(w))
                out << icon->name() + ": " + icon->color().name();
            else if (auto* tile = qobject_cast<IconSquare*>(w))
                out << "tile: " + tile->fill().name(QColor::HexArgb) + " " + tile->iconColor().name();
        }
        return out;
    }
    static QImage checkAgainIcon(AdvisorCard* c) {
        auto* again = c->findChild<QToolButton*>("checkAgain");
        return again ? again->icon().pixmap(again->iconSize()).toImage() : QImage();
    }
    static int rows(const QWidget* c, const char* name) {
        QCoreApplication::processEvents();
        int n = 0;
        for (QWidget* w : c->findChildren<QWidget*>(name))
            n += w->isVisibleTo(c) ? 1 : 0;
        return n;
    }

private slots:
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    void listsIssuesAndFoldsWhatIsFine() {
        AdvisorCard* c = loadedCard();
        QVERIFY(c);
        QVERIFY(c->shown());
        QCOMPARE(c->summary(), "3 Windows settings leave your PC open.");
        QVERIFY(texts(c).contains("Security advisor"));
        QVERIFY(texts(c).contains("SmartScreen is off"));
        QCOMPARE(rows(c, "issueRow"), 3);
        QCOMPARE(rows(c, "fineRow"), 0);
        // The info check has no fix of its own here, but every issue with one has its button.
        QVERIFY(buttonWithText(c, "Turn on"));
        QVERIFY(buttonWithText(c, "Open settings"));
        QPushButton* toggle = buttonWithText(c, "3 settings are fine");
        QVERIFY(toggle);
        toggle->click();
        QCOMPARE(rows(c, "fineRow"), 3);
        QVERIFY(buttonWithText(c, "Hide what's fine"));
        QVERIFY(c->showFine());
    }

    void fixShowsItsMessageAndReloads() {
        AdvisorCard* c = loadedCard();
        QVERIFY(c);
        QSignalSpy ended(c, &AdvisorCard::fixEnded);
        buttonWithText(c, "Protect it")->click(); // needs a restart, and Windows' approval
        QVERIFY(c->fixing("lsa_protection"));
        QVERIFY(!buttonWithText(c, "Protect it")->isEnabled());
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "Done. Restart your PC to finish.");
        QCOMPARE(ToastHost::of(m_rig.window.get())->current()->title(), "Fixed");
        QVERIFY(!c->fixing("lsa_protection"));
        QCOMPARE(c->summary(), "2 Windows settings leave your PC open.");
        QVERIFY(!buttonWithText(c, "Protect it"));
    }

    // While a fix runs, its button shows a spinner in the icon's place that turns on screen: the
    // window's own picture there changes from frame to frame (a picture rendered on demand would
    // not show a spinner that never repaints).
    void aRunningFixSpinsOnScreen() {
        AdvisorCard* c = loadedCard();
        QVERIFY(c);
        QVERIFY(QTest::qWaitForWindowExposed(m_rig.window.get()));
        QVERIFY(m_rig.engine->fault(
            QJsonObject{{"path", "/advisor/smartscreen/fix"}, {"mode", "hang"}, {"count", 1}}));
        QSignalSpy ended(c, &AdvisorCard::fixEnded);
        QCoreApplication::processEvents();
        const QImage before = onScreen(QRect(QPoint(), m_rig.window->size()));
        buttonWithText(c, "Turn on")->click();
        QVERIFY(c->fixing("smartscreen"));
        QPushButton* busy = buttonWithText(c, "Turn on");
        auto* spinner = busy ? busy->findChild<Spinner*>() : nullptr;
        QVERIFY(spinner);
        QTRY_VERIFY(spinner->isVisible());
        QCOMPARE(spinner->size(), QSize(14, 14));
        // The 16 px icon's place: the spinner sits in its middle.
        const QRect box(spinner->mapTo(m_rig.window.get(), QPoint()), spinner->size());
        const QImage idle = before.copy(box);
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(box) != idle, 10000);
        QList<QImage> frames{onScreen(box)};
        while (frames.size() < 3) {
            QTRY_VERIFY_WITH_TIMEOUT(onScreen(box) != frames.last(), 10000);
            frames << onScreen(box);
        }
        QVERIFY(c->fixing("smartscreen"));
        QVERIFY(!frames.contains(idle));
        QVERIFY(m_rig.engine->clearFaults()); // the fix answers now
        QVERIFY(ended.wait(15000));
    }

    // The same on the dashboard of the running app, its window active (the animation gate open),
    // the card scrolled into view.
    void aRunningFixSpinsOnTheDashboard() {
        ThemeController* theme = ThemeController::loadNow(qApp);
        AccountService* account = awaitTask(AccountService::load(qApp));
        EngineClient::TestOptions options;
        options.port = m_rig.engine->port();
        auto window = std::make_unique<QWidget>();
        window->resize(1240, 800);
        auto* app = new TalvixAntivirusApp(*theme, *account, window.get(), EngineClient::forTests(options));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(Motion::instance().animate());
        DashboardPage* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(page = qobject_cast<DashboardPage*>(app->shell()->pageView()), 15000);
        AdvisorCard* c = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(c = page->findChild<AdvisorCard*>(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(c, "Turn on"), 15000);
        QVERIFY(m_rig.engine->fault(
            QJsonObject{{"path", "/advisor/smartscreen/fix"}, {"mode", "hang"}, {"count", 1}}));
        // In view once the page's cards have all come (they push the advisor down as they do).
        const auto place = [&] {
            QPushButton* b = buttonWithText(c, "Turn on");
            page->scrollArea()->ensureWidgetVisible(b, 0, 100);
            return QRect(b->mapTo(window.get(), QPoint()), b->size());
        };
        QRect at = place();
        QTRY_VERIFY_WITH_TIMEOUT(std::exchange(at, place()) == at && (QTest::qWait(500), place() == at),
                                 20000);
        const auto shown = [&window](const QRect& box) {
            return window->screen()
                ->grabWindow(window->winId(), box.x(), box.y(), box.width(), box.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage before = shown(QRect(QPoint(), window->size()));
        QSignalSpy ended(c, &AdvisorCard::fixEnded);
        QTest::mouseClick(buttonWithText(c, "Turn on"), Qt::LeftButton);
        QVERIFY(c->fixing("smartscreen"));
        auto* spinner = buttonWithText(c, "Turn on")->findChild<Spinner*>();
        QVERIFY(spinner);
        QTRY_VERIFY(spinner->isVisible());
        const QRect box(spinner->mapTo(window.get(), QPoint()), spinner->size());
        QVERIFY2(QRect(QPoint(), window->size()).contains(box),
                 qPrintable(QStringLiteral("%1,%2 %3 scroll %4 at %5")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(window->height())
                                .arg(page->scrollArea()->verticalScrollBar()->value())
                                .arg(at.y())));
        const QImage idle = before.copy(box);
        QTRY_VERIFY_WITH_TIMEOUT(shown(box) != idle, 10000);
        QList<QImage> frames{shown(box)};
        while (frames.size() < 3) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(box) != frames.last(), 10000);
            frames << shown(box);
        }
        QVERIFY(c->fixing("smartscreen"));
        QVERIFY(m_rig.engine->clearFaults());
        QVERIFY(ended.wait(15000));
    }

    // A theme switch while the card shows: it looks as a card built in the new theme does.
    void followsARuntimeThemeSwitch_data() {
        QTest::addColumn<bool>("fromDark");
        QTest::newRow("dark to light") << true;
        QTest::newRow("light to dark") << false;
    }
    void followsARuntimeThemeSwitch() {
        QFETCH(bool, fromDark);
        AppTheme::instance().setDark(fromDark, false);
        AdvisorCard* switched = loadedCard();
        QVERIFY(switched);
        const QStringList before = looks(switched);
        AppTheme::instance().setDark(!fromDark);
        QTRY_VERIFY_WITH_TIMEOUT(!AppTheme::instance().changing(), 10000);
        const QStringList after = looks(switched);

        AdvisorCard* fresh = loadedCard();
        QVERIFY(fresh);
        const QStringList wanted = looks(fresh);
        QVERIFY(wanted != before); // the themes differ in these colours
        QCOMPARE(after, wanted);
        QCOMPARE(checkAgainIcon(switched), checkAgainIcon(fresh));
        // Everything else too (the buttons' faces and texts, the panel).
        QCoreApplication::processEvents();
        QCOMPARE(switched->grab().toImage(), fresh->grab().toImage());
        AppTheme::instance().setDark(true, false);
    }

    // A first load that fails while the engine is known to be down waits for it, however long:
    // no retries meanwhile, one read as soon as it answers.
    void firstLoadWaitsForTheEngine() {
        EngineReach& reach = EngineReach::of(*m_rig.client);
        reach.setDown(true);
        QVERIFY(m_rig.failNext("/advisor"));
        auto* c = new AdvisorCard(m_rig.client.get());
        c->setDelaysForTests(50, 10);
        QSignalSpy failed(c, &AdvisorCard::loadFailed);
        QSignalSpy loaded(c, &AdvisorCard::loaded);
        m_rig.show(c);
        QVERIFY(failed.wait(10000));
        QTest::qWait(1000); // twenty retry periods
        QCOMPARE(failed.count(), 1);
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!c->shown());
        reach.setDown(false);
        QVERIFY(loaded.wait(10000));
        QVERIFY(c->shown());
        QCOMPARE(failed.count(), 1);
    }

    void failedFixShowsTheSentenceAndKeepsTheButton() {
        AdvisorCard* c = loadedCard();
        QVERIFY(c);
        QVERIFY(m_rig.failNext("/advisor/smartscreen/fix"));
        QSignalSpy ended(c, &AdvisorCard::fixEnded);
        QSignalSpy loaded(c, &AdvisorCard::loaded);
        QPushButton* idle = buttonWithText(c, "Turn on");
        const QImage idleFace = idle->grab().toImage();
        idle->click();
        QVERIFY(ended.wait(5000));
        QTRY_VERIFY(!m_rig.toast().isEmpty());
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QCOMPARE(loaded.count(), 0); // no reload after a failure
        QPushButton* again = buttonWithText(c, "Turn on");
        QVERIFY(again->isEnabled());
        // Its icon is back in the spinner's place.
        QVERIFY(!again->findChild<Spinner*>()->isVisible());
        QCOMPARE(again->grab().toImage(), idleFace);
    }

    void firstLoadIsRetriedLaterFailuresKeepTheData() {
        QVERIFY(m_rig.failNext("/advisor", 2));
        auto* c = new AdvisorCard(m_rig.client.get());
        c->setDelaysForTests(50, 10);
        m_rig.show(c);
        QSignalSpy failed(c, &AdvisorCard::loadFailed);
        QSignalSpy loaded(c, &AdvisorCard::loaded);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(failed.count(), 2);
        const QJsonObject data = *c->data();

        QVERIFY(m_rig.failNext("/advisor"));
        c->findChild<QToolButton*>("checkAgain")->click();
        QVERIFY(failed.wait(5000));
        QCOMPARE(*c->data(), data);
        QVERIFY(texts(c).contains("Security advisor"));
        QCOMPARE(m_rig.toast(), QString());
    }

    void fixMessage_data() {
        QTest::addColumn<QJsonObject>("check");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("message");
        const QJsonObject admin{{"admin", true}, {"fix", "Open settings"}};
        const QJsonObject settings{{"fix", "Open settings"}};
        QTest::newRow("restart wins over admin") << admin << true << "Done. Restart your PC to finish.";
        QTest::newRow("admin wins over settings") << admin << false << "Done once you said yes to Windows.";
        QTest::newRow("open settings")
            << settings << false << "System Settings is open on the right page. Come back when you're done.";
        QTest::newRow("plain") << QJsonObject{{"fix", "Turn on"}} << false << "Done.";
    }
    void fixMessage() {
        QFETCH(QJsonObject, check);
        QFETCH(bool, restart);
        QFETCH(QString, message);
        QCOMPARE(AdvisorCard::fixMessage(check, QJsonObject{{"restart", restart}}), message);
    }
};

TALVIX_TEST_MAIN(AdvisorCardTest)

#include "advisor_card_test.moc"
