// The performance page's cards against the demo engine: optimise and boost in the progress dialog,
// the weekly clean-up and quiet-mode switches when saving fails, start-up toggles, drives at once,
// power plans, the app updater's jobs, and the page's fixes and its end while answers hang.

#include "card_test_support.h"
#include "core/async.h"
#include "core/engine/status_controller.h"
#include "features/performance/app_updater.h"
#include "features/performance/drives_card.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_page.h"
#include "features/performance/performance_parts.h"
#include "features/performance/power_card.h"
#include "features/performance/speed_cards.h"
#include "features/performance/update_list.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/focus_ring.h"
#include "kit/framed_list.h"
#include "kit/rocket_progress.h"
#include "kit/spinner.h"
#include "kit/tab_order.h"
#include "kit/talvix_switch.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

using namespace talvix;
using namespace talvix::test;

namespace {

RocketProgressDialog* performanceCardsRocket(QWidget* window) {
    RocketProgressDialog* dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = window->findChild<RocketProgressDialog*>()) != nullptr; },
                          5000);
    return dialog;
}

QWidget* rowWith(QWidget* root, const char* name, const char* property, const QString& value) {
    QCoreApplication::processEvents(); // new rows are shown by a queued call
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->property(property).toString() == value && w->isVisibleTo(root))
            return w;
    return nullptr;
}

// The row of the app in the updater's shown list, or -1.
int updateRowOf(AppUpdater* updater, const QString& id) {
    QCoreApplication::processEvents();
    return updater->list()->isVisibleTo(updater) ? updater->list()->rows()->rowOf(id) : -1;
}

// The app's row (a row without an id or an end when it is not shown).
performance::UpdateRow updateRow(AppUpdater* updater, const QString& id) {
    const int row = updateRowOf(updater, id);
    return row < 0 ? performance::UpdateRow{} : updater->list()->rows()->row(row);
}

// Clicks the button at the end of the app's row, where a user would.
bool pressUpdate(AppUpdater* updater, const QString& id) {
    const QRect button = updater->list()->buttonRect(updateRowOf(updater, id));
    if (button.isEmpty())
        return false;
    QTest::mouseClick(updater->list()->viewport(), Qt::LeftButton, {}, button.center());
    return true;
}

} // namespace

class PerformanceCardsTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

    template <class Card> Card* shown(Card* card) {
        m_rig.show(card);
        return card;
    }

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    // Optimise runs in the dialog until the engine's job ends; the card reloads after it.
    void optimiseInTheDialog() {
        auto* card = shown(new HealthCard(m_rig.client.get(), {}));
        QSignalSpy loaded(card, &HealthCard::loaded);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(card->headline(), "8 things to look at");
        QTRY_COMPARE(card->ring()->numberShown(), QString("72"));
        QPushButton* optimize = buttonWithText(card, "Optimise now · 1.8 GB");
        QVERIFY(optimize);
        optimize->click();
        RocketProgressDialog* dialog = performanceCardsRocket(m_rig.window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->heading(), "Optimising your PC");
        QVERIFY(card->busy());
        QCOMPARE(optimize->text(), "Optimising…");
        QVERIFY(!optimize->isEnabled());
        QVERIFY(!buttonWithText(card, "Clean")); // the issue's button goes while it runs
        QVERIFY(!buttonWithText(card, "Quick boost")->isEnabled());
        QTest::qWait(400);
        QCOMPARE(dialog->heading(), "Optimising your PC"); // the answer waits for the job
        QVERIFY(m_rig.engine->advance(6));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->heading(), QString("All done"), 5000);
        QVERIFY(dialog->summaryShown()->startsWith("Freed 1.8 GB by removing 2416 junk files."));
        QSignalSpy ended(card, &HealthCard::jobEnded);
        dialog->button()->click();
        QVERIFY(ended.wait(5000));
        QVERIFY(!card->busy());
        QCOMPARE(card->health()->junkBytes, 0.0);
        QVERIFY(buttonWithText(card, "Optimise now"));
    }

    void cancelTheBoost() {
        auto* card = shown(new HealthCard(m_rig.client.get(), {}));
        QSignalSpy loaded(card, &HealthCard::loaded);
        QVERIFY(loaded.wait(5000));
        buttonWithText(card, "Quick boost")->click();
        RocketProgressDialog* dialog = performanceCardsRocket(m_rig.window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->heading(), "Boosting your PC");
        QSignalSpy ended(card, &HealthCard::jobEnded);
        QCOMPARE(dialog->button()->text(), "Cancel");
        QTest::qWait(300); // the engine has the job
        dialog->button()->click();
        QVERIFY(ended.wait(5000));
        QVERIFY(!card->busy());
        // The cancelled job freed nothing.
        QCOMPARE(card->health()->junkBytes, 1'932'735'283.0);
        QCOMPARE(m_rig.engine->post("/speed/boost/cancel").object()["cancelled"], QJsonValue(false));
    }

    // A failed save leaves the weekly clean-up switch where the user put it, and one error toast says so.
    void autoCleanStaysWhenSavingFails() {
        auto* card = shown(new HealthCard(m_rig.client.get(), {}));
        QSignalSpy loaded(card, &HealthCard::loaded);
        QVERIFY(loaded.wait(5000));
        ToastSpy toasts(m_rig.window.get());
        QVERIFY(card->autoCleanSwitch()->active());
        QVERIFY(!card->autoCleanSwitch()->value());
        card->autoCleanSwitch()->toggle();
        QTRY_COMPARE(m_rig.engine->get("/settings").object()["auto_clean"], QJsonValue(true));
        QVERIFY(m_rig.failNext("/settings", 1, "PUT"));
        card->autoCleanSwitch()->toggle();                 // off, and the engine refuses it
        QCOMPARE(card->autoClean(), std::optional(false)); // at once
        QVERIFY(toasts.spy.wait(5000));
        QCOMPARE(toasts.spy.size(), 1);
        QCOMPARE(toasts.kind(0), ToastKind::error);
        QCOMPARE(card->autoClean(), std::optional(false));
        QVERIFY(!card->autoCleanSwitch()->value());
        QCOMPARE(m_rig.engine->get("/settings").object()["auto_clean"], QJsonValue(true));
    }

    // A failed settings read does not hide the health answer; the switch waits for a read.
    void healthShownWhenSettingsFail() {
        QVERIFY(m_rig.failNext("/settings", 2, "GET"));
        auto* card = shown(new HealthCard(m_rig.client.get(), {}));
        QSignalSpy loaded(card, &HealthCard::loaded);
        QVERIFY(loaded.wait(5000));
        QVERIFY(!card->checking());
        QCOMPARE(card->headline(), "8 things to look at");
        QVERIFY(!card->autoClean());
        QVERIFY(!card->autoCleanSwitch()->active());
        QTRY_VERIFY_WITH_TIMEOUT(card->autoCleanSwitch()->active(), 10000); // read again every 4 s
        QCOMPARE(card->autoClean(), std::optional(false));
    }

    void firstLoadRetried() {
        QVERIFY(m_rig.failNext("/speed/health", 1));
        auto* card = shown(new HealthCard(m_rig.client.get(), {}));
        QSignalSpy failed(card, &HealthCard::loadFailed);
        QVERIFY(failed.wait(5000));
        QVERIFY(card->checking());
        QVERIFY(card->checkingText().endsWith(" Trying again…"));
        QVERIFY(card->checkingText() != " Trying again…");
        QSignalSpy loaded(card, &HealthCard::loaded);
        QVERIFY(loaded.wait(6000));
        QVERIFY(!card->checking());
    }

    // The checking view after a failed first read: the panel is as tall as its line and the
    // spinner stands beside the sentence's first line.
    void theCheckingViewIsAsTallAsItsLine() {
        QVERIFY(m_rig.failNext("/speed/health", 1000000));
        auto* card = shown(new HealthCard(m_rig.client.get(), {}));
        QSignalSpy failed(card, &HealthCard::loadFailed);
        QVERIFY(failed.wait(5000));
        auto* sentence = card->findChild<QLabel*>("checking");
        Spinner* spinner = nullptr;
        for (Spinner* s : card->findChildren<Spinner*>())
            if (s->isVisible())
                spinner = s;
        QVERIFY(sentence && spinner);
        QTRY_VERIFY(sentence->height() >= sentence->heightForWidth(sentence->width()));
        // 22 px of panel above and below, 8 px of the row's own.
        QTRY_VERIFY2(
            card->height() <= sentence->height() + 2 * (22 + 8) + 4,
            qPrintable(QStringLiteral("%1 px for a line of %2").arg(card->height()).arg(sentence->height())));
        const int spinnerTop = spinner->mapTo(card, QPoint()).y();
        const int textTop = sentence->mapTo(card, QPoint()).y();
        QVERIFY(std::abs(spinnerTop - textTop) <= sentence->fontMetrics().lineSpacing());
    }

    void issueButtonsCallTheFix() {
        QStringList fixes;
        auto* card = shown(new HealthCard(m_rig.client.get(), [&](QString s) { fixes << s; }));
        QSignalSpy loaded(card, &HealthCard::loaded);
        QVERIFY(loaded.wait(5000));
        for (const char* label :
             {"Free up space", "Choose apps", "Change plan", "Update apps", "Remove", "Fix"})
            buttonWithText(card, label)->click();
        QCOMPARE(fixes, (QStringList{"disk", "startup", "power", "updates", "uninstall", "driver"}));
        QVERIFY(!rowWith(card, "issueRow", "fix", "restart")->findChild<QPushButton*>());
    }

    // In a scrolled page, a start-up switch turned with the mouse keeps the focus and the page
    // where they are, the first time and the next (each time the card updates its rows).
    void aStartupToggleKeepsThePlaceAndTheFocus() {
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new PerformancePage(status, [](QString) {}));
        m_rig.window->resize(1000, 660);
        QSignalSpy loaded(page->speed(), &SpeedCards::loaded);
        QVERIFY(loaded.wait(5000));
        QSignalSpy ended(page->speed(), &SpeedCards::actionEnded);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        QList<TalvixSwitch*> switches;
        const auto shownSwitches = [&] {
            switches.clear();
            for (TalvixSwitch* s : page->speed()->findChildren<TalvixSwitch*>("startupSwitch"))
                if (s->isVisible())
                    switches << s;
            return switches.size() >= 3;
        };
        QTRY_VERIFY(shownSwitches());
        for (int i : {1, 2}) {
            const QPointer<TalvixSwitch> toggle = switches[i];
            // The switch in the middle of the view.
            const int at = toggle->mapTo(page->scrollArea()->widget(), QPoint()).y();
            bar->setValue(at - page->scrollArea()->viewport()->height() / 2);
            QCoreApplication::processEvents();
            const int scrolled = bar->value();
            QVERIFY(scrolled > 0);
            const bool was = toggle->value();
            QTest::mouseClick(toggle, Qt::LeftButton);
            QVERIFY(ended.wait(5000));
            QCoreApplication::processEvents();
            QVERIFY2(toggle, "the switch was made anew");
            QCOMPARE(toggle->value(), !was);
            QVERIFY2(toggle->hasFocus(), QApplication::focusWidget()
                                             ? QApplication::focusWidget()->metaObject()->className()
                                             : "no focus");
            QCOMPARE(bar->value(), scrolled);
        }
    }

    void startupToggleAndQuietMode() {
        auto* cards = shown(new SpeedCards(m_rig.client.get()));
        QSignalSpy loaded(cards, &SpeedCards::loaded);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(cards->startupCard()->status(), QString("9 of 20 apps start with Windows"));
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy ended(cards, &SpeedCards::actionEnded);
        const auto switchOf = [&](const QString& id) {
            return rowWith(cards, "startupApp", "appId", id)->findChild<TalvixSwitch*>();
        };
        // A refused change keeps the switch where it was.
        QVERIFY(m_rig.failNext("/speed/startup", 1, "POST"));
        switchOf("startup-3")->toggle();
        QVERIFY(ended.wait(5000));
        QVERIFY(switchOf("startup-3")->value());
        QCOMPARE(toasts.kind(0), ToastKind::error);
        switchOf("startup-3")->toggle();
        QVERIFY(ended.wait(5000));
        QVERIFY(!switchOf("startup-3")->value());
        QCOMPARE(toasts.messages().last(), "Spotify won't start with Windows. Your PC will start faster.");
        QCOMPARE(cards->startupCard()->status(), QString("8 of 20 apps start with Windows"));

        // Quiet mode shows at once and moves back when the save fails.
        QVERIFY(m_rig.failNext("/settings", 1, "PUT"));
        cards->quietSwitch()->toggle();
        QVERIFY(cards->quietSwitch()->value());
        QVERIFY(ended.wait(5000));
        QVERIFY(!cards->quietSwitch()->value());
        QCOMPARE(toasts.kind(int(toasts.spy.size()) - 1), ToastKind::error);
        cards->quietSwitch()->toggle();
        QVERIFY(ended.wait(5000));
        QVERIFY(cards->quietSwitch()->value());
        QCOMPARE(cards->quietCard()->status(), QString("Quiet mode is ready"));
        QCOMPARE(m_rig.engine->get("/settings").object()["quiet_mode"], QJsonValue(true));
    }

    void closingAHeavyApp() {
        auto* cards = shown(new SpeedCards(m_rig.client.get()));
        QSignalSpy loaded(cards, &SpeedCards::loaded);
        QVERIFY(loaded.wait(5000));
        QList<QToolButton*> close = cards->findChildren<QToolButton*>("closeApp");
        QCOMPARE(close.first()->toolTip(), plainToolTip("Close Google Chrome"));
        close.first()->click();
        ModalOverlay* overlay = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (overlay = m_rig.dialog()) != nullptr; }, 5000));
        QVERIFY(dialogTexts(overlay).contains("Close Google Chrome?"));
        buttonWithText(overlay->content(), "Close it")->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(cards->overview()->heavy.size(), 7);
        QCOMPARE(cards->overview()->heavy.first().name, "Microsoft Teams");
    }

    // Each drive's optimisation has its own busy mark.
    void twoDrivesOptimisingAtOnce() {
        auto* card = shown(new DrivesCard(m_rig.client.get()));
        QSignalSpy loaded(card, &DrivesCard::loaded);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(card->card()->status(), QString("Backup needs repairing"));
        QVERIFY(
            m_rig.engine->fault({{"path", "/speed/drives/optimize"}, {"mode", "slow"}, {"delay_ms", 1500}}));
        // Each button turns busy in place: a row made again would drop the focus and move the page.
        const QPointer<QPushButton> optimiseC = buttonWithText(card, "Optimise C:");
        optimiseC->click();
        buttonWithText(card, "Optimise D:")->click();
        QTRY_COMPARE(card->busy(), (QSet<QString>{"C:#opt", "D:#opt"}));
        QCOMPARE(buttonTexts(card).count("Optimising…"), 2);
        QSignalSpy ended(card, &DrivesCard::actionEnded);
        QVERIFY(ended.wait(5000));
        QTRY_VERIFY(card->busy().isEmpty());
        QCOMPARE(buttonTexts(card).count("Optimising…"), 0);
        QVERIFY(optimiseC);
        QCOMPARE(optimiseC->text(), QString("Optimise C:"));
    }

    // The rescan names what turned up only after a reload that worked.
    void rescanCountsAfterAGoodReload() {
        DrivesCard::setWaitForTests([this](int ms) -> QCoro::Task<> {
            m_rig.engine->advance(ms / 1000.0);
            co_return;
        });
        auto* card = shown(new DrivesCard(m_rig.client.get()));
        QSignalSpy loaded(card, &DrivesCard::loaded);
        QVERIFY(loaded.wait(5000));
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy ended(card, &DrivesCard::actionEnded);
        QVERIFY(m_rig.failNext("/speed/drives", 1, "GET"));
        buttonWithText(card, "Look for ejected drives")->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(toasts.spy.size(), 1); // only the rescan's own toast
        QVERIFY(toasts.messages().first().startsWith("Windows is asking for your permission to rescan"));
        // Again, with the reload working: the toast names what is new.
        for (int i = 0; i < 4; ++i) {
            const qsizetype before = card->unmounted().size();
            buttonWithText(card, "Look for ejected drives")->click();
            QVERIFY(ended.wait(5000));
            const qsizetype found = card->unmounted().size() - before;
            QCOMPARE(toasts.messages().last(), performance::rescanResult(found));
        }
        DrivesCard::setWaitForTests({});
    }

    void powerPlanExtraRow() {
        auto* card = shown(new PowerCard(m_rig.client.get()));
        QSignalSpy loaded(card, &PowerCard::loaded);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(card->card()->status(), QString("Using Balanced"));
        QWidget* extra = rowWith(card, "planRow", "guid", performance::kHighPerformancePlan);
        QVERIFY(extra);
        QVERIFY(texts(extra).contains("Hidden by Windows; Talvix adds it"));
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy switched(card, &PowerCard::switched);
        // The active row sends nothing.
        QTest::mouseClick(rowWith(card, "planRow", "guid", "381b4222-f694-41f0-9685-ff5bb260df2e"),
                          Qt::LeftButton);
        QTest::mouseClick(extra, Qt::LeftButton);
        QVERIFY(switched.wait(5000));
        QCOMPARE(toasts.messages(), QStringList{"Switched to High performance."});
        QCOMPARE(card->card()->status(), QString("Using High performance"));
        QCOMPARE(card->power()->plans.size(), 3);
        QVERIFY(!texts(card).contains("Hidden by Windows; Talvix adds it"));
    }

    // "Optimise drives" pressed twice while its request is on its way sends it once.
    void aDoublePressOptimisesOnce() {
        auto* card = shown(new DrivesCard(m_rig.client.get()));
        QSignalSpy loaded(card, &DrivesCard::loaded);
        QVERIFY(loaded.wait(5000));
        const RequestCount optimise{*m_rig.engine, "/speed/drives/optimize", "POST"};
        QVERIFY(optimise.start());
        ToastSpy toasts(m_rig.window.get());
        QPushButton* all = buttonWithText(card, "Optimise drives");
        QVERIFY(all);
        all->click();
        all->click();
        QTRY_COMPARE_WITH_TIMEOUT(toasts.spy.size(), 1, 10000);
        QCOMPARE(optimise.counted(), 1);
        all->click(); // once it has ended, a press sends again
        QTRY_COMPARE_WITH_TIMEOUT(optimise.counted(), 2, 10000);
    }

    // Two quick picks go one after the other, so the plan picked last is the one that stays,
    // even when the engine is slower with the first.
    void planPicksGoInOrder() {
        auto* card = shown(new PowerCard(m_rig.client.get()));
        QSignalSpy loaded(card, &PowerCard::loaded);
        QVERIFY(loaded.wait(5000));
        QList<performance::PowerPlan> others;
        for (const performance::PowerPlan& plan : card->power()->plans)
            if (!plan.active)
                others << plan;
        QVERIFY(!others.isEmpty());
        // The plan Windows hides is the second pick.
        performance::PowerPlan hidden;
        hidden.guid = performance::kHighPerformancePlan;
        hidden.name = QStringLiteral("High performance");
        others.append(hidden);
        QVERIFY(m_rig.engine->fault({{"path", "/speed/power"},
                                     {"method", "POST"},
                                     {"mode", "slow"},
                                     {"delay_ms", 1500},
                                     {"count", 1}}));
        QSignalSpy switched(card, &PowerCard::switched);
        QTest::mouseClick(rowWith(card, "planRow", "guid", others.at(0).guid), Qt::LeftButton);
        QTest::mouseClick(rowWith(card, "planRow", "guid", others.at(1).guid), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(switched.size(), 2, 15000);
        QCOMPARE(card->card()->status(), "Using " + others.at(1).name);
        QVERIFY(QString::fromUtf8(m_rig.engine->get("/speed/power").body).contains(others.at(1).guid));
    }

    // A reload's failure that comes after a newer reload's answer changes nothing.
    void aLateFailureIsDropped() {
        auto* card = shown(new HealthCard(m_rig.client.get(), {}));
        QSignalSpy loaded(card, &HealthCard::loaded);
        QVERIFY(loaded.wait(5000));
        const QString headline = card->headline();
        QVERIFY(m_rig.engine->fault({{"path", "/speed/health"},
                                     {"method", "GET"},
                                     {"mode", "error"},
                                     {"status", 503},
                                     {"delay_ms", 1500},
                                     {"count", 1}}));
        QSignalSpy failed(card, &HealthCard::loadFailed);
        bool oldEnded = false;
        bool newEnded = false;
        const auto run = [](HealthCard* card, bool* ended) -> QCoro::Task<> {
            co_await card->reload();
            *ended = true;
        };
        spawn(run(card, &oldEnded));
        QTRY_VERIFY_WITH_TIMEOUT(m_rig.engine->get("/demo/fault").object()["faults"].toArray().isEmpty(),
                                 10000);
        spawn(run(card, &newEnded));
        QTRY_VERIFY_WITH_TIMEOUT(newEnded && oldEnded, 15000);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(card->headline(), headline);
    }

    // The plan rows by keyboard: Tab reaches each in order, Space on the active one sends nothing,
    // Enter on another switches to it as a tap does, and the focus stays at that place in the
    // rows made again after the switch.
    void powerPlanByKeyboard() {
        auto* card = shown(new PowerCard(m_rig.client.get()));
        QSignalSpy loaded(card, &PowerCard::loaded);
        QVERIFY(loaded.wait(5000));
        QApplication::setActiveWindow(m_rig.window.get());
        QCoreApplication::processEvents();
        QList<QWidget*> rows;
        for (QWidget* w : card->findChildren<QWidget*>("planRow"))
            if (w->isVisibleTo(card))
                rows << w;
        std::sort(rows.begin(), rows.end(), [card](QWidget* a, QWidget* b) {
            return a->mapTo(card, QPoint()).y() < b->mapTo(card, QPoint()).y();
        });
        QCOMPARE(rows.size(), 3);
        rows[0]->setFocus(Qt::TabFocusReason);
        for (int i = 1; i < rows.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), rows[i]);
        }
        QSignalSpy switched(card, &PowerCard::switched);
        QWidget* active = rowWith(card, "planRow", "guid", "381b4222-f694-41f0-9685-ff5bb260df2e");
        active->setFocus(Qt::TabFocusReason);
        QTest::keyClick(active, Qt::Key_Space);
        QWidget* extra = rowWith(card, "planRow", "guid", performance::kHighPerformancePlan);
        const int place = int(rows.indexOf(extra));
        extra->setFocus(Qt::TabFocusReason);
        QTest::keyClick(extra, Qt::Key_Return);
        QVERIFY(switched.wait(5000));
        QCOMPARE(switched.size(), 1);
        QCOMPARE(card->card()->status(), QString("Using High performance"));
        QCoreApplication::processEvents();
        QList<QWidget*> after;
        for (QWidget* w : card->findChildren<QWidget*>("planRow"))
            if (w->isVisibleTo(card))
                after << w;
        std::sort(after.begin(), after.end(), [card](QWidget* a, QWidget* b) {
            return a->mapTo(card, QPoint()).y() < b->mapTo(card, QPoint()).y();
        });
        QVERIFY(place >= 0 && place < after.size());
        QCOMPARE(QApplication::focusWidget(), after[place]);
    }

    // A job followed from running to done toasts once; to failed shows "Retry".
    void updateJobsAreFollowed() {
        auto* updater = shown(new AppUpdater(m_rig.client.get()));
        QSignalSpy loaded(updater, &AppUpdater::loaded);
        spawn(updater->load(false));
        QVERIFY(loaded.wait(5000));
        QCOMPARE(updater->card()->status(), QString("3 updates fix security holes"));
        QVERIFY(buttonWithText(updater, "Update all security fixes (2)"));
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy ended(updater, &AppUpdater::updateEnded);
        QVERIFY(pressUpdate(updater, "Fabrikam.Paint&Draw"));
        QVERIFY(ended.wait(5000));
        QCOMPARE(toasts.messages().first(), "Updating Fabrikam.Paint&Draw. Windows may ask for permission.");
        QVERIFY(updater->polling());
        QVERIFY(!buttonWithText(updater, "Update all security fixes (2)")->isEnabled());
        QVERIFY(updateRow(updater, "VideoLAN.VLC").hasButton());
        QCOMPARE(updateRow(updater, "Fabrikam.Paint&Draw").end, performance::RowEnd::updating);
        QVERIFY(m_rig.engine->advance(16));
        QSignalSpy polled(updater, &AppUpdater::polled);
        QVERIFY(polled.wait(5000));
        QCOMPARE(toasts.spy.size(), 2);
        QCOMPARE(toasts.title(1), "Updated");
        QCOMPARE(toasts.messages().at(1), "Fabrikam.Paint&Draw is up to date.");
        QCOMPARE(updateRow(updater, "Fabrikam.Paint&Draw").end, performance::RowEnd::done);
        QVERIFY(!updater->polling());

        QVERIFY(m_rig.scenario("update-fails"));
        QVERIFY(pressUpdate(updater, "VideoLAN.VLC"));
        QVERIFY(ended.wait(5000));
        QVERIFY(m_rig.engine->advance(16));
        QVERIFY(polled.wait(5000));
        QCOMPARE(toasts.title(int(toasts.spy.size()) - 1), "Update failed");
        const performance::UpdateRow row = updateRow(updater, "VideoLAN.VLC");
        QCOMPARE(row.end, performance::RowEnd::retry);
        QVERIFY(row.hasButton());
        QVERIFY(!row.lines().isEmpty() && row.lines().last().color == &ShieldColors::danger);
        QCOMPARE(row.lines().last().text, updater->updates()->jobs.value("VideoLAN.VLC").message);
    }

    // "Check again" counts its own checks: a job poll answered while the check is on its way
    // leaves it busy, and the check's answer ends the busy look.
    void checkAgainEndsAfterAJobPoll() {
        QVERIFY(m_rig.engine->post("/apps/updates/VideoLAN.VLC").status == 200);
        auto* updater = shown(new AppUpdater(m_rig.client.get()));
        QSignalSpy loaded(updater, &AppUpdater::loaded);
        spawn(updater->load(false));
        QVERIFY(loaded.wait(30000));
        QVERIFY(updater->polling());
        auto* check = qobject_cast<CardButton*>(buttonWithText(updater, "Check again"));
        QVERIFY(check);
        // The engine's clock stands still: the check's look waits until the test moves it on.
        check->click();
        QVERIFY(updater->checking() && check->busy());
        QSignalSpy polled(updater, &AppUpdater::polled);
        QVERIFY(polled.wait(AppUpdater::kPollMs + 30000));
        QCOMPARE(loaded.count(), 1);
        QVERIFY(updater->checking() && check->busy());
        QVERIFY(m_rig.engine->advance(6));
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() == 2, 30000);
        QVERIFY(!updater->checking());
        QVERIFY(!check->busy());
    }

    // A job that a load sees finished first is shown, not toasted; a refusal reloads anyway.
    void loadsToastNothingAndRefusalsReload() {
        QVERIFY(m_rig.engine->post("/apps/updates/VideoLAN.VLC").status == 200);
        auto* updater = shown(new AppUpdater(m_rig.client.get()));
        QSignalSpy loaded(updater, &AppUpdater::loaded);
        spawn(updater->load(false));
        QVERIFY(loaded.wait(5000));
        QVERIFY(updater->polling());
        ToastSpy toasts(m_rig.window.get());
        QVERIFY(m_rig.engine->advance(16));
        spawn(updater->load(false)); // the load is first to see the end
        QVERIFY(loaded.wait(5000));
        QVERIFY(!updater->polling());
        QTest::qWait(3500);
        QCOMPARE(toasts.spy.size(), 0);
        QCOMPARE(updateRow(updater, "VideoLAN.VLC").end, performance::RowEnd::done);

        // The second of the batch is refused: the first one's job is still followed.
        QVERIFY(m_rig.engine->fault({{"path", "/apps/updates/7zip.7zip"}, {"mode", "error"}, {"count", 1}}));
        QSignalSpy ended(updater, &AppUpdater::updateEnded);
        buttonWithText(updater, "Update all security fixes (2)")->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(toasts.kind(0), ToastKind::error);
        QCOMPARE(updater->updates()->jobs.value("Mozilla.Firefox").state, "running");
        QVERIFY(updater->polling());
    }

    // "Show all" adds the missing rows and takes them back; the list is as tall as its rows, and
    // the keyboard presses the current row's button.
    void updateListShowAllAndKeys() {
        auto* updater = shown(new AppUpdater(m_rig.client.get()));
        QSignalSpy loaded(updater, &AppUpdater::loaded);
        spawn(updater->load(false));
        QVERIFY(loaded.wait(5000));
        performance::UpdateList* list = updater->list();
        const qsizetype apps = updater->updates()->apps.size();
        QVERIFY(apps > performance::kUpdateRows);
        QCOMPARE(list->rows()->rowCount(), performance::kUpdateRows);
        QPushButton* all = updater->findChild<QPushButton*>("updatesShowAll");
        QVERIFY(all && all->isVisible());
        m_rig.window->resize(900, 1800); // room for every row: the list is as tall as they are
        settleLayout();
        const int eightHigh = list->height();
        all->click();
        settleLayout();
        QCOMPARE(list->rows()->rowCount(), int(apps));
        QCOMPARE(list->height(), list->heightForWidth(list->width()));
        QVERIFY(list->height() > eightHigh);
        const QRect lastRow = list->visualRect(list->rows()->index(int(apps) - 1));
        QCOMPARE(lastRow.bottom(), list->viewport()->height() - 1); // nothing cut off or left over
        all->click();
        settleLayout();
        QCOMPARE(list->rows()->rowCount(), performance::kUpdateRows);
        QCOMPARE(list->height(), eightHigh);

        QSignalSpy pressed(list, &performance::UpdateList::pressed);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        const int current = list->currentIndex().row();
        QVERIFY(current >= 0);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(pressed.size(), list->rows()->row(current).hasButton() ? 1 : 0);
        if (!pressed.isEmpty())
            QCOMPARE(pressed.at(0).at(0).toString(), *list->rows()->row(current).app.id);
    }

    void unsupportedUpdates() {
        QVERIFY(m_rig.scenario("updates-unsupported"));
        auto* updater = shown(new AppUpdater(m_rig.client.get()));
        QSignalSpy loaded(updater, &AppUpdater::loaded);
        spawn(updater->load(false));
        QVERIFY(loaded.wait(5000));
        QVERIFY(updater->card()->status()->startsWith("Windows' package manager isn't available"));
        QVERIFY(buttonTexts(updater).isEmpty());
    }

    void pageFixesAndLeaving() {
        StatusController status(*m_rig.client);
        QStringList cleanup;
        auto* page = shown(new PerformancePage(status, [&](QString s) { cleanup << s; }));
        m_rig.window->resize(1000, 700);
        QSignalSpy powerLoaded(page->power(), &PowerCard::loaded);
        QSignalSpy speedLoaded(page->speed(), &SpeedCards::loaded);
        QVERIFY(powerLoaded.wait(5000));
        QVERIFY(speedLoaded.count() || speedLoaded.wait(5000));
        QTest::qWait(200);
        page->openFix("disk");
        page->openFix("uninstall");
        QCOMPARE(cleanup, (QStringList{"disk", "uninstall"}));
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        const auto topOf = [&](QWidget* w) { return w->mapTo(page->scrollArea()->widget(), QPoint()).y(); };
        page->openFix("power");
        QTRY_COMPARE(bar->value(), std::min(topOf(page->powerAnchor()), bar->maximum()));
        page->openFix("something new");
        QTRY_COMPARE(bar->value(), std::min(topOf(page->speedAnchor()), bar->maximum()));
        page->openFix("updates");
        QTRY_COMPARE(bar->value(), std::min(topOf(page->updaterAnchor()), bar->maximum()));
    }

    // A fix pressed by keyboard in the health card takes the focus along to the card it shows, so
    // the focus is in view and the next Tab goes on from there (not back up to the health card).
    void aFixTakesTheFocusAlong_data() {
        QTest::addColumn<QString>("section");
        QTest::newRow("power") << "power";
        QTest::newRow("updates") << "updates";
        QTest::newRow("speed") << "something new";
    }
    void aFixTakesTheFocusAlong() {
        QFETCH(QString, section);
        StatusController status(*m_rig.client);
        auto* page = shown(new PerformancePage(status, [](QString) {}));
        m_rig.window->resize(1000, 660);
        QSignalSpy powerLoaded(page->power(), &PowerCard::loaded);
        QVERIFY(powerLoaded.wait(5000));
        QTest::qWait(300);
        QWidget* target = section == "power"     ? page->powerAnchor()
                          : section == "updates" ? page->updaterAnchor()
                                                 : page->speedAnchor();
        QTRY_VERIFY(firstInTabOrder(target));
        // The focus on a control of the health card, as after a Tab to its fix.
        QWidget* fix = firstInTabOrder(page->health());
        QVERIFY(fix);
        focus_ring::focusFromKeyboard(fix);
        page->openFix(section);
        QCOMPARE(QApplication::focusWidget(), firstInTabOrder(target));
        QVERIFY(focus_ring::shownOn(QApplication::focusWidget()));
    }

    // Leaving the page while its answers hang: nothing is touched afterwards.
    void leavingWhileAnswersHang() {
        QVERIFY(m_rig.engine->fault({{"path", "/speed/health"}, {"mode", "hang"}}));
        QVERIFY(m_rig.engine->fault({{"path", "/apps/updates"}, {"mode", "hang"}}));
        StatusController status(*m_rig.client);
        ToastSpy toasts(m_rig.window.get());
        auto* page = shown(new PerformancePage(status, {}));
        QTest::qWait(500);
        QVERIFY(page->updater()->checking());
        delete page;
        QVERIFY(m_rig.engine->clearFaults());
        QTest::qWait(1500);
        QCOMPARE(toasts.spy.size(), 0);
        QVERIFY(m_rig.window->findChildren<QTimer*>().isEmpty() ||
                std::none_of(m_rig.window->findChildren<QTimer*>().begin(),
                             m_rig.window->findChildren<QTimer*>().end(),
                             [](QTimer* t) { return t->isActive(); }));
        // Coming back starts afresh and follows a job that still runs.
        QVERIFY(m_rig.engine->post("/apps/updates/VideoLAN.VLC").status == 200);
        auto* again = shown(new PerformancePage(status, {}));
        QSignalSpy loaded(again->updater(), &AppUpdater::loaded);
        QVERIFY(loaded.wait(5000));
        QVERIFY(again->updater()->polling());
    }
};

TALVIX_TEST_MAIN(PerformanceCardsTest)
#include "performance_cards_test.moc"
