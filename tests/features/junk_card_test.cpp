// The junk cleaner and the cleanup page against the demo engine, its clock stepped by the test:
// scans, busy retries, stale answers, the clean flow, the layouts and the page's focus.

#include "card_test_support.h"

#include "core/engine/status_controller.h"
#include "core/format/format.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/junk_card.h"
#include "features/cleanup/junk_parts_pane.h"
#include "features/cleanup/junk_scan_progress.h"
#include "features/cleanup/junk_summary.h"
#include "features/cleanup/junk_views.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/feature_card.h"
#include "kit/motion.h"
#include "kit/pill_progress.h"
#include "kit/rocket_progress.h"
#include "kit/segmented_switch.h"
#include "kit/tri_state_check.h"
#include "support/image_compare.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMoveEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace talvix;
using namespace talvix::cleanup;
using namespace talvix::test;

namespace {

struct Toasts {
    explicit Toasts(QWidget* window) : spy(ToastHost::of(window), &ToastHost::shown) {}
    QSignalSpy spy;
};

RocketProgressDialog* rocket(QWidget* window) {
    RocketProgressDialog* dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = window->findChild<RocketProgressDialog*>()) != nullptr; },
                          5000);
    return dialog;
}

JunkPart junkPart(const QString& id, qint64 bytes) {
    JunkPart part;
    part.id = id;
    part.name = id;
    part.path = QStringLiteral("C:\\Junk\\") + id;
    part.bytes = bytes;
    return part;
}

JunkCategory junkCategory(const QString& key, qint64 bytes, bool withParts) {
    JunkCategory c;
    c.key = key;
    c.name = key;
    c.bytes = bytes;
    if (withParts)
        c.parts = {junkPart(key + QStringLiteral(":a"), bytes / 2),
                   junkPart(key + QStringLiteral(":b"), bytes - bytes / 2)};
    return c;
}

// The filled length of a row's size bar, once it has grown in.
double filled(CategoryRow* row) {
    const PillProgress* bar = row->sizeBar()->bar();
    return bar->width() * bar->shownValue();
}

} // namespace

class JunkCardTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

    JunkCard* shown(int width = 1000) {
        auto* card = m_rig.show(new JunkCard(m_rig.client.get()));
        m_rig.window->resize(width, 1000);
        return card;
    }
    // Starts a scan from the card's button and lets the engine finish it.
    // Whether the engine has the scan (its clock must not move before: the scan would wait on).
    bool engineScanning() {
        return QTest::qWaitFor(
            [&] { return m_rig.engine->get("/speed/junk/progress").object()["scanning"].toBool(); }, 30000);
    }

    bool scanned(JunkCard* card, double seconds = 8) {
        QSignalSpy settled(card, &JunkCard::settled);
        (card->categories() ? card->rescanButton() : card->firstScanButton())->click();
        if (!engineScanning())
            return false;
        m_rig.engine->advance(seconds);
        return settled.count() > 0 || settled.wait(5000);
    }

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() {
        RocketProgressDialog::setWaitForTests({});
        m_rig.cleanup();
    }

    void quickScanListedLargestFirstAndPreselected() {
        JunkCard* card = shown();
        QCOMPARE(*card->card()->status(), QString("Not scanned yet"));
        QVERIFY(!card->rescanButton()->isVisibleTo(card));
        card->firstScanButton()->click();
        QTRY_VERIFY(card->progressView());
        QCOMPARE(*card->card()->status(), QString("Measuring how much junk there is…"));
        QCOMPARE(card->firstScanButton()->text(), QString("Scanning…"));
        QCOMPARE(card->progressView()->pillText(), QString("Getting ready"));
        QCOMPARE(card->progressView()->ring()->percentText(), QString("0%"));
        m_rig.engine->advance(1);
        QTRY_VERIFY(card->progressView()->progress().scanning);
        QVERIFY(card->progressView()->headline().startsWith("Checking "));
        QSignalSpy settled(card, &JunkCard::settled);
        m_rig.engine->advance(8);
        QVERIFY(settled.wait(5000));
        QVERIFY(!card->progressView());
        const QList<JunkCategory>& list = *card->categories();
        QCOMPARE(list.size(), 6); // the empty "crash" is left out
        for (int i = 1; i < list.size(); ++i)
            QVERIFY(list[i - 1].bytes >= list[i].bytes);
        QCOMPARE(card->openKey(), std::optional(list.first().key));
        for (const JunkCategory& c : list) {
            const bool allInUse = c.listsParts() && freePartCount(c) == 0;
            QCOMPARE(card->selection().state(c), allInUse ? Qt::Unchecked : Qt::Checked);
        }
        QCOMPARE(card->summary()->total(), card->foundTotal());
        QVERIFY(card->card()->status()->endsWith(" found"));
        QVERIFY(card->cleanButton()->isEnabled());
        QVERIFY(card->rescanButton()->isVisibleTo(card));
        QVERIFY(!card->firstScanButton()->isVisibleTo(card));
        // The blocked category names its programs and cannot be ticked.
        CategoryRow* shaders = card->row("shaders");
        QCOMPARE(shaders->noteText(),
                 formatBytes(896LL << 20) + " · quit Steam, Epic Games Launcher to clean");
        QTest::mouseClick(shaders->check(), Qt::LeftButton);
        QCOMPARE(card->selection().state(*std::find_if(
                     list.begin(), list.end(), [](const JunkCategory& c) { return c.key == "shaders"; })),
                 Qt::Unchecked);
    }

    void firstScanHandsItsFocusToTheRescan_data() {
        QTest::addColumn<bool>("moved"); // the user puts the focus elsewhere while the scan runs
        QTest::newRow("left on the button") << false;
        QTest::newRow("moved while scanning") << true;
    }
    // A first scan started from the keyboard: its button goes with the result, and the focus it
    // held goes to the rescan once that is no longer busy, not down the window.
    void firstScanHandsItsFocusToTheRescan() {
        QFETCH(bool, moved);
        QPushButton* before = nullptr;
        QPushButton* after = nullptr;
        JunkCard* card = m_rig.showBetween(new JunkCard(m_rig.client.get()), &before, &after);
        QVERIFY(QTest::qWaitForWindowActive(m_rig.window.get()));
        QSignalSpy settled(card, &JunkCard::settled);
        card->firstScanButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card->firstScanButton(), Qt::Key_Space);
        QTRY_VERIFY(card->progressView());
        QVERIFY(engineScanning());
        if (moved)
            before->setFocus(Qt::TabFocusReason);
        m_rig.engine->advance(8);
        QVERIFY(settled.wait(30000));
        QVERIFY(card->categories());
        QVERIFY(card->rescanButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), moved ? static_cast<QWidget*>(before) : card->rescanButton());
    }

    void busyRetries_data() {
        QTest::addColumn<int>("busy");
        QTest::addColumn<bool>("toast");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one 409") << 1 << false;
        QTest::newRow("three 409s") << 3 << false;
        QTest::newRow("four 409s") << 4 << true;
    }
    // A busy engine is asked again at once, three times; a fourth busy answer is the failure.
    void busyRetries() {
        QFETCH(int, busy);
        QFETCH(bool, toast);
        JunkCard* card = shown();
        Toasts toasts(m_rig.window.get());
        if (busy > 0)
            QVERIFY(m_rig.engine->fault(
                {{"path", "/speed/junk"}, {"mode", "error"}, {"status", 409}, {"count", busy}}));
        const auto engineScans = [&] {
            return m_rig.engine->get("/speed/junk/progress").object()["scanning"].toBool();
        };
        QSignalSpy settled(card, &JunkCard::settled);
        QElapsedTimer clock;
        clock.start();
        card->firstScanButton()->click();
        // Up to the scan the engine runs, or up to the toast after the fourth busy answer.
        QTRY_VERIFY_WITH_TIMEOUT(toast ? toasts.spy.size() > 0 : engineScans(), 20000);
        // Asked again straight away: a pause of a second after each busy answer would take three
        // seconds at the least to the third.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        if (!toast)
            QVERIFY(m_rig.engine->advance(8));
        QVERIFY(settled.count() > 0 || settled.wait(10000));
        QCOMPARE(toasts.spy.size(), toast ? 1 : 0);
        QCOMPARE(card->categories().has_value(), !toast);
        QVERIFY(!card->scanning());
        if (toast) {
            // A failed first scan: the engine's own words in an error toast, the card back to
            // where it was, with no error text of its own.
            QCOMPARE(toasts.spy.first().at(0).toString(),
                     QString("The demo engine was told to fail this request. (409)"));
            QCOMPARE(toasts.spy.first().at(1).value<ToastKind>(), ToastKind::error);
            QCOMPARE(*card->card()->status(), QString("Not scanned yet"));
            QVERIFY(!card->progressView());
            QVERIFY(card->firstScanButton()->isEnabled());
            QCOMPARE(card->firstScanButton()->text(), QString("Quick scan"));
        } else {
            QCOMPARE(card->categories()->size(), 6);
        }
    }

    // An answer for the mode left behind is dropped.
    void answerForAnotherModeIsDropped() {
        JunkCard* card = shown();
        QSignalSpy settled(card, &JunkCard::settled);
        card->firstScanButton()->click();
        QVERIFY(engineScanning());
        card->modePicker()->segment("Deep")->tap();
        QCOMPARE(card->mode(), QString("deep"));
        QVERIFY(card->progressView()); // still scanning: the first-scan state
        QCOMPARE(*card->card()->status(), QString("Doing a deep scan of your PC…"));
        m_rig.engine->advance(8);
        QVERIFY(settled.wait(30000));
        QVERIFY(!card->categories());
        QCOMPARE(*card->card()->status(), QString("Not scanned yet"));
        QCOMPARE(card->firstScanButton()->text(), QString("Deep scan"));
        // A deep scan lists the deep categories too, the unknown one with the file icon.
        QVERIFY(scanned(card, 41));
        QVERIFY(card->categories()->size() > 20);
        QVERIFY(card->row("vendor_tools"));
        QVERIFY(card->row("docker")->hasBadge());
        QVERIFY(card->foundTotal() > (1LL << 30));
        // "default_on" false: the installers wait to be ticked.
        const auto& list = *card->categories();
        const auto installers = std::find_if(list.begin(), list.end(),
                                             [](const JunkCategory& c) { return c.key == "installers"; });
        QCOMPARE(card->selection().state(*installers), Qt::Unchecked);
    }

    // The progress poll waits for its answer before it asks again.
    void progressPollIsSingleFlight() {
        JunkCard* card = shown();
        QVERIFY(m_rig.engine->fault({{"path", "/speed/junk/progress"}, {"mode", "slow"}, {"delayMs", 1200}}));
        card->firstScanButton()->click();
        QTRY_VERIFY(card->progressView());
        QTRY_VERIFY(card->progressView()->asking());
        QTest::qWait(900);
        QCOMPARE(card->progressView()->asked(), 1);
        QVERIFY(m_rig.engine->clearFaults());
    }

    // Reports that differ in their path alone (the engine's clock stands still) change the path
    // line alone: the found size settles after its count-up though a report comes every 250 ms.
    void unchangedReportsLetTheCountUpSettle() {
        JunkCard* card = shown();
        card->firstScanButton()->click();
        QTRY_VERIFY(card->progressView());
        JunkScanProgress* view = card->progressView();
        QTRY_VERIFY(view->progress().scanning);
        const qint64 first = view->progress().found;
        m_rig.engine->advance(1);
        QTRY_VERIFY(view->progress().found > first);
        QTRY_VERIFY_WITH_TIMEOUT(!view->found()->counting(), 2000);
        const int asked = view->asked();
        const QString path = view->pathLine();
        QTest::qWait(700);
        QVERIFY(view->asked() >= asked + 2);
        QVERIFY(view->pathLine() != path);
        QVERIFY(!view->found()->counting());
        QCOMPARE(view->found()->text(), formatBytes(view->progress().found));
    }

    // The progress view paints a picture of what lies under it, so its frames repaint nothing
    // beneath: the picture matches the see-through painting (a patterned backdrop shows an
    // offset), and it is not taken while a widget stacked above covers the view.
    void progressViewPaintsWhatLiesUnderIt() {
        Motion::instance().setReducedMotion(true); // the ring and the bar stand still
        auto* checkers = new test::Checkers(m_rig.window.get());
        checkers->setGeometry(0, 0, 1000, 1000);
        JunkCard* card = shown();
        checkers->lower();
        // No report arrives: nothing in the view changes between the pictures.
        QVERIFY(m_rig.engine->fault({{"path", "/speed/junk/progress"}, {"mode", "hang"}}));
        card->firstScanButton()->click();
        QTRY_VERIFY(card->progressView());
        JunkScanProgress* view = card->progressView();
        QTRY_VERIFY(view->holdsBackdrop());
        QVERIFY(view->testAttribute(Qt::WA_OpaquePaintEvent));
        const QRect box(view->mapTo(m_rig.window.get(), QPoint()), view->size());
        bool dropped = true;
        const auto seeThrough = [&] {
            QMoveEvent moved(view->pos(), view->pos());
            QCoreApplication::sendEvent(view, &moved); // drops the picture until the loop runs again
            const QImage image = m_rig.window->grab(box).toImage();
            dropped = dropped && !view->holdsBackdrop();
            return image;
        };
        const QImage held = m_rig.window->grab(box).toImage();
        QVERIFY(test::nearlySame(held, seeThrough()));
        QTRY_VERIFY(view->holdsBackdrop());

        auto* above = new QLabel(QStringLiteral("over the view"), m_rig.window.get());
        above->setAutoFillBackground(true);
        above->setGeometry(QRect(box.center(), QSize(200, 60)));
        above->show();
        above->raise();
        seeThrough();
        QTest::qWait(50);
        QVERIFY(!view->holdsBackdrop()); // see-through while something lies over it
        delete above;
        QTRY_VERIFY(view->holdsBackdrop());
        const QImage after = m_rig.window->grab(box).toImage();
        QVERIFY(test::nearlySame(after, seeThrough()));
        QVERIFY2(dropped, "a move drops the picture");
        QVERIFY(m_rig.engine->clearFaults());
        Motion::instance().setReducedMotion(false);
    }

    // "Clean " and the chosen size, the size drawn bold and counting to each new total; "Select
    // what to clean" is plain.
    void cleanButtonShowsTheSizeBold() {
        JunkCard* card = shown();
        QVERIFY(scanned(card));
        CardButton* button = card->cleanButton();
        const qint64 all = card->selectedTotal();
        QVERIFY(all > 0);
        QTRY_COMPARE(button->strongTailShown(), formatBytes(all));
        QCOMPARE(button->text(), "Clean " + formatBytes(all));
        // The size is drawn in a bold font, heavier than the button's own ("Clean ").
        QCOMPARE(button->font().weight(), QFont::DemiBold);
        QVERIFY(button->strongFont().weight() >= QFont::Bold);

        // A new total counts from the one shown.
        const QString key = card->categories()->first().key;
        QCOMPARE(card->selection().state(card->categories()->first()), Qt::Checked);
        card->toggleCategory(key);
        const qint64 less = card->selectedTotal();
        QVERIFY(less > 0 && less < all);
        QCOMPARE(button->strongTailShown(), formatBytes(all)); // not there at once
        QTRY_COMPARE(button->strongTailShown(), formatBytes(less));
        QCOMPARE(button->text(), "Clean " + formatBytes(less));

        // Nothing chosen: the plain label.
        for (const JunkCategory& c : *card->categories())
            for (int i = 0; i < 2 && card->selection().state(c) != Qt::Unchecked; ++i)
                card->toggleCategory(c.key);
        QCOMPARE(card->selectedTotal(), 0);
        QCOMPARE(button->text(), QString("Select what to clean"));
        QVERIFY(button->strongTailShown().isEmpty());
        QVERIFY(!button->isEnabled());
    }

    void sizeBarsShareOneTrack_data() {
        QTest::addColumn<bool>("firstHasParts");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<bool>("secondHasParts");
        QTest::addColumn<qint64>("second");
        QTest::addColumn<int>("width");
        const qint64 big = 3800LL << 20;
        const qint64 less = 3200LL << 20;
        for (const int width : {300, 900}) {
            const QByteArray in = " in " + QByteArray::number(width);
            QTest::newRow("equal, parts and none" + in) << true << big << false << big << width;
            QTest::newRow("equal, both with parts" + in) << true << big << true << big << width;
            QTest::newRow("equal, neither with parts" + in) << false << big << false << big << width;
            QTest::newRow("smaller without parts" + in) << false << less << true << big << width;
            QTest::newRow("smaller with parts" + in) << true << less << false << big << width;
        }
    }
    // Every bar is its bytes over the largest on one track, whether its row lists parts or not.
    void sizeBarsShareOneTrack() {
        QFETCH(bool, firstHasParts);
        QFETCH(qint64, first);
        QFETCH(bool, secondHasParts);
        QFETCH(qint64, second);
        QFETCH(int, width);
        const QList<JunkCategory> categories{junkCategory(QStringLiteral("one"), first, firstHasParts),
                                             junkCategory(QStringLiteral("two"), second, secondHasParts)};
        JunkSelection selection;
        selection.reset(categories, true);
        auto* column = new QWidget(m_rig.window.get());
        auto* layout = new QVBoxLayout(column);
        QList<CategoryRow*> rows;
        for (const JunkCategory& c : categories) {
            rows << new CategoryRow(c, {}, {});
            layout->addWidget(rows.last());
        }
        column->setFixedWidth(width);
        column->show();
        m_rig.window->show();
        const qint64 largest = std::max(first, second);
        for (CategoryRow* row : rows)
            row->sync(selection, Qt::red, largest);
        QTRY_VERIFY(!rows[0]->sizeBar()->bar()->growing() && !rows[1]->sizeBar()->bar()->growing());
        QCOMPARE(rows[0]->sizeBar()->width(), rows[1]->sizeBar()->width());
        QVERIFY(filled(rows[1]) > 0);
        const double ratio = filled(rows[0]) / filled(rows[1]);
        QVERIFY2(std::abs(ratio - double(first) / double(second)) < 0.01, qPrintable(QString::number(ratio)));
    }

    void deepScanBarsCompare_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 700;
    }
    // Docker lists no parts, the phone backups do: their bars still compare as their sizes.
    void deepScanBarsCompare() {
        QFETCH(int, width);
        JunkCard* card = shown(width);
        card->modePicker()->segment("Deep")->tap();
        QVERIFY(scanned(card, 41));
        QCOMPARE(card->wide(), width > 1000);
        CategoryRow* docker = card->row("docker");
        CategoryRow* phones = card->row("iphone_backups");
        QVERIFY(docker && phones);
        QVERIFY(!docker->category().listsParts());
        QVERIFY(phones->category().listsParts());
        QTRY_VERIFY(!docker->sizeBar()->bar()->growing() && !phones->sizeBar()->bar()->growing());
        QCOMPARE(docker->sizeBar()->width(), phones->sizeBar()->width());
        const double ratio = filled(docker) / filled(phones);
        const double bytes = double(docker->category().bytes) / double(phones->category().bytes);
        QVERIFY2(std::abs(ratio - bytes) < 0.01, qPrintable(QString("%1 against %2").arg(ratio).arg(bytes)));
    }

    // The clean: the body, the interim list, the freed line, then a fresh list with nothing ticked.
    // A rescan that started before it cannot bring back what it removed.
    void cleanThenFreshList() {
        RocketProgressDialog::setWaitForTests([](int) -> QCoro::Task<> { co_return; });
        JunkCard* card = shown();
        QVERIFY(scanned(card));
        const qint64 before = card->foundTotal();
        const qint64 chosen = card->selectedTotal();
        // A rescan that hangs in the engine until the clean is over.
        QVERIFY(m_rig.engine->fault({{"path", "/speed/junk"}, {"mode", "hang"}, {"count", 1}}));
        card->rescanButton()->click();
        QTRY_VERIFY(card->scanning());
        QVERIFY(card->cleanButton()->isEnabled()); // the scan flag does not block the clean
        card->cleanButton()->click();
        RocketProgressDialog* dialog = rocket(m_rig.window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->heading(), QString("Cleaning your PC"));
        QVERIFY(card->cleaning());
        QCOMPARE(card->cleanButton()->text(), QString("Cleaning…"));
        QVERIFY(card->cleanButton()->strongTailShown().isEmpty());
        // The clock moves on until the clean is over: moved once, it could move before the engine
        // has the clean, which would then wait on for good.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (dialog->heading() == QLatin1String("All done"))
                    return true;
                m_rig.engine->advance(1);
                QTest::qWait(100);
                return dialog->heading() == QLatin1String("All done");
            },
            30000));
        QVERIFY(dialog->summaryShown()->startsWith("Freed "));
        QVERIFY(dialog->summaryShown()->contains("Left for when you quit Google Chrome, Discord."));
        QSignalSpy settled(card, &JunkCard::settled);
        dialog->button()->click();
        QTRY_VERIFY(card->refreshing());
        QVERIFY(card->card()->status()->startsWith("Freed "));
        QVERIFY(card->card()->status()->endsWith(" · updating the list…"));
        QCOMPARE(card->freedBytes() > 0, true);
        // The interim list: the browser cache keeps its part in use, nothing is ticked.
        QVERIFY(card->foundTotal() < before);
        QVERIFY(card->foundTotal() <= before - chosen); // a cleaned category's unlisted parts go too
        QCOMPARE(card->selectedTotal(), 0);
        QVERIFY(!card->cleanButton()->isEnabled());
        QVERIFY(!card->rescanButton()->isEnabled());
        // The open category's pane shows what is left of it, not the parts just cleaned.
        QVERIFY(card->openKey());
        const JunkCategory& left = card->row(*card->openKey())->category();
        QCOMPARE(card->partsPane()->category().bytes, left.bytes);
        QCOMPARE(card->partsPane()->category().parts.size(), left.parts.size());
        QTest::qWait(300); // the engine has the refresh
        m_rig.engine->advance(8);
        QTRY_VERIFY_WITH_TIMEOUT(!card->refreshing(), 5000);
        QVERIFY(card->scanning()); // the rescan keeps its own flag
        QCOMPARE(card->selectedTotal(), 0);
        const qint64 fresh = card->foundTotal();
        // The hung rescan comes back late: its answer is older and does not apply.
        QVERIFY(m_rig.engine->clearFaults());
        QTest::qWait(300);
        m_rig.engine->advance(8);
        QTRY_VERIFY_WITH_TIMEOUT(!card->scanning(), 5000);
        QCOMPARE(card->foundTotal(), fresh);
        QCOMPARE(card->selectedTotal(), 0);
    }

    void cancelledOrFailedCleanKeepsEverything_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("failed") << false;
    }
    void cancelledOrFailedCleanKeepsEverything() {
        QFETCH(bool, cancel);
        RocketProgressDialog::setWaitForTests([](int) -> QCoro::Task<> { co_return; });
        JunkCard* card = shown();
        QVERIFY(scanned(card));
        card->togglePart("browser", "edge:Profile 1:Code Cache");
        const qint64 selected = card->selectedTotal();
        const qint64 found = card->foundTotal();
        Toasts toasts(m_rig.window.get());
        if (!cancel)
            QVERIFY(m_rig.failNext("/speed/clean", 1, "POST"));
        QSignalSpy settled(card, &JunkCard::settled);
        card->cleanButton()->click();
        RocketProgressDialog* dialog = rocket(m_rig.window.get());
        QVERIFY(dialog);
        if (cancel) {
            QTest::qWait(200);
            dialog->button()->click();
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(dialog->heading(), QString("Something went wrong"), 5000);
            dialog->button()->click();
        }
        QVERIFY(settled.wait(5000));
        QVERIFY(!card->cleaning());
        QVERIFY(!card->refreshing() && !card->scanning());
        QCOMPARE(card->selectedTotal(), selected);
        QCOMPARE(card->foundTotal(), found);
        QCOMPARE(toasts.spy.size(), 0);
        QVERIFY(!card->selection().ticked(*card->categories()->begin(), "nothing"));
    }

    void rowTaps_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("narrow") << 700 << false;
        QTest::newRow("wide") << 1100 << true;
    }
    void rowTaps() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        JunkCard* card = shown(width);
        QVERIFY(scanned(card));
        QTRY_COMPARE(card->wide(), wide);
        const QString key = card->categories()->at(1).key;
        card->tapRow(key);
        QCOMPARE(card->openKey(), std::optional(key));
        card->tapRow(key);
        QCOMPARE(card->openKey().has_value(), wide);
        // The fourth category's chip opens it.
        const QString fourth = card->categories()->at(3).key;
        card->summary()->chips().at(3)->setFocus();
        QTest::keyClick(card->summary()->chips().at(3), Qt::Key_Space);
        QCOMPARE(card->openKey(), std::optional(fourth));
        QVERIFY(card->row(fourth)->open());
        // Chips and size bars share their colours.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(card->summary()->chips().at(i)->color(),
                     card->row(card->categories()->at(i).key)->sizeBar()->color());
    }

    // The deep badge stands right after the name; a name too long for the row is cut and the badge
    // still shows whole beside it.
    void deepBadgeFollowsTheName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << "Docker" << false;
        QTest::newRow("long") << "iPhone and iPad backups of every device" << true;
    }
    void deepBadgeFollowsTheName() {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        JunkCategory category;
        category.key = QStringLiteral("docker");
        category.name = name;
        category.bytes = 3'000'000'000;
        category.deep = true;
        QWidget holder;
        auto* row = new CategoryRow(
            category, [] {}, [] {}, &holder);
        row->setGeometry(0, 0, 300, row->sizeHint().height());
        holder.resize(300, row->height());
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        const QRect label = row->nameLabel()->geometry();
        const QRect badge = row->badge()->geometry();
        QCOMPARE(row->nameLabel()->shownText() != name, cut);
        QVERIFY2(
            badge.left() > label.right() && badge.left() - label.right() <= 12,
            qPrintable(QString("name ends at %1, badge starts at %2").arg(label.right()).arg(badge.left())));
        QVERIFY(badge.width() >= row->badge()->sizeHint().width());
        QVERIFY(badge.right() < row->width());
        // The name takes no more room than its text: the badge is not pushed to the row's end.
        QVERIFY(label.width() <= row->nameLabel()->sizeHint().width());
    }

    void partsPaneOfTheBrowserCache() {
        JunkCard* card = shown(1100);
        QVERIFY(scanned(card));
        card->pick("browser");
        JunkPartsPane* pane = card->partsPane();
        QVERIFY(pane);
        QCOMPARE(pane->category().key, QString("browser"));
        QCOMPARE(pane->footnote(),
                 QString("…and 120 smaller ones, cleaned with the rest when all are ticked."));
        // Headings for Chrome and Edge, then 40 parts.
        QCOMPARE(pane->model()->itemCount(), 42);
        QCOMPARE(pane->model()->row(0).heading, QString("CHROME"));
        const qint64 whole = card->selection().selectedOf(pane->category());
        // "Select none" turns itself off: the focus goes to its neighbour, not down the window.
        pane->selectNoneButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pane->selectNoneButton(), Qt::Key_Space);
        QCOMPARE(card->selection().selectedOf(pane->category()), 0);
        QVERIFY(!pane->selectNoneButton()->isEnabled());
        QCOMPARE(pane->window()->focusWidget(), pane->selectAllButton());
        pane->selectAllButton()->click();
        QCOMPARE(card->selection().selectedOf(pane->category()), whole);
        // A tap on a part's row toggles it; the part in use does not react.
        JunkPartsView* list = pane->list();
        const int first = pane->model()->itemOfPart("chrome:Default:Cache");
        const int second = pane->model()->itemOfPart("chrome:Profile 1:Code Cache");
        list->scrollTo(pane->model()->index(FramedListModel::rowOf(first)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(first).center());
        QCOMPARE(card->selection().selectedOf(pane->category()), whole);
        QCOMPARE(list->toolTipAt(list->itemRect(first).center()).isEmpty(), false);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(second).center());
        QVERIFY(card->selection().selectedOf(pane->category()) < whole);
        QCOMPARE(card->selection().state(pane->category()), Qt::PartiallyChecked);
        QVERIFY(card->row("browser")->noteText().endsWith(" selected"));
        // A category without parts says what ticking it does.
        card->pick("recycle");
        QCOMPARE(card->partsPane()->wholeText(),
                 "Ticked, this empties it completely: " + formatBytes(1310LL << 20) + ".");
    }

    // The parts panes are made with the card: none of their views may open as a window of its
    // own on the way, which would take the activation (and so the keyboard focus) from the app.
    void opensNoWindowOfItsOwn() {
        struct Windows : QObject {
            QWidget* own = nullptr;
            QStringList opened;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (auto* w = qobject_cast<QWidget*>(o);
                    w && w != own && e->type() == QEvent::Show && w->isWindow())
                    opened << QString::fromLatin1(w->metaObject()->className());
                return false;
            }
        } windows;
        windows.own = m_rig.window.get();
        qApp->installEventFilter(&windows);
        JunkCard* card = shown(1100);
        QVERIFY(scanned(card));
        m_rig.window->resize(700, 1000);
        QTest::qWait(100);
        qApp->removeEventFilter(&windows);
        QVERIFY2(windows.opened.isEmpty(), qPrintable(windows.opened.join(", ")));
    }

    void manyPartsStayResponsive() {
        QVERIFY(m_rig.scenario("junk-many-parts"));
        JunkCard* card = shown(1100);
        QVERIFY(scanned(card));
        card->pick("app_caches");
        QCOMPARE(card->partsPane()->model()->itemCount(), 2002);
        card->toggleCategory("app_caches");
        QCOMPARE(card->selection().state(card->partsPane()->category()), Qt::Unchecked);
    }

    void layoutsInEveryState() {
        // On the page, which scrolls, as the user sees it.
        StatusController status(*m_rig.client);
        auto* page = m_rig.show(new CleanupPage(status, std::nullopt));
        JunkCard* card = page->junk();
        const auto check = [&](const char* state) {
            QStringList real = layoutFindingsEverywhere(m_rig.window.get(), [&] { return page; });
            // Known: the card's shadow layers are cut by the widget that wraps its panel.
            real.removeIf([](const QString& line) { return line.contains("BackLayer at "); });
            QVERIFY2(real.isEmpty(), qPrintable(QString(state) + ":\n" + real.join('\n')));
        };
        check("not scanned");
        card->firstScanButton()->click();
        QTRY_VERIFY(card->progressView());
        m_rig.engine->advance(1);
        QTest::qWait(600);
        check("first scan");
        QSignalSpy settled(card, &JunkCard::settled);
        m_rig.engine->advance(8);
        QVERIFY(settled.wait(5000));
        check("results");
    }

    void leavingWhileAScanWaits() {
        JunkCard* card = shown();
        Toasts toasts(m_rig.window.get());
        card->firstScanButton()->click();
        QTRY_VERIFY(card->progressView());
        QPointer<JunkScanProgress> progress = card->progressView();
        QTest::qWait(300);
        delete card;
        QVERIFY(!progress);
        m_rig.engine->advance(8);
        QTest::qWait(800);
        QCOMPARE(toasts.spy.size(), 0);
    }

    void pageFocus_data() {
        QTest::addColumn<QString>("focus"); // "none": no focus
        QTest::addColumn<int>("target");    // 0 none, 1 finder, 2 uninstaller
        QTest::newRow("none") << QString("none") << 0;
        QTest::newRow("uninstall") << QString("uninstall") << 2;
        QTest::newRow("disk") << QString("disk") << 1;
        QTest::newRow("empty") << QString("") << 1;
        QTest::newRow("other") << QString("other") << 1;
    }
    void pageFocus() {
        QFETCH(QString, focus);
        QFETCH(int, target);
        StatusController status(*m_rig.client);
        auto* page =
            m_rig.show(new CleanupPage(status, focus == "none" ? std::nullopt : std::optional(focus)));
        m_rig.window->resize(1000, 560);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        if (target == 0) {
            QTest::qWait(700);
            QCOMPARE(bar->value(), 0);
            return;
        }
        QWidget* card = target == 2 ? page->uninstaller() : page->finder();
        const auto topOf = [&](QWidget* w) { return w->mapTo(page->scrollArea()->widget(), QPoint()).y(); };
        QTRY_VERIFY(page->scrolled());
        QTRY_COMPARE(bar->value(), std::min(topOf(card), bar->maximum()));
        QVERIFY(bar->value() > 0);
    }
};

TALVIX_TEST_MAIN(JunkCardTest)
#include "junk_card_test.moc"
