// The progress dialog on a hand-stepped clock: the pacing of the steps, Done after the later of the
// task and the last step, failures, cancelling, and what the dialog gives back.

#include "core/activity.h"
#include "core/crash_log.h"
#include "core/engine/engine_exception.h"
#include "kit/modal_overlay.h"
#include "kit/rocket_progress.h"
#include "kit/scenes/mongoose_flight.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <stdexcept>
#include <vector>

using namespace talvix;

// A result the test hands over when it likes.
class Outcome : public QObject {
    Q_OBJECT
public:
    // Stays true after the signal, so that a job begun later knows not to wait for it.
    bool settled = false;
    std::optional<QJsonObject> value;
    std::exception_ptr error;
    // A nullopt is a success without a result, not a failure. The value is stored before settle,
    // because the waiting coroutine reads it as soon as it resumes.
    void succeed(std::optional<QJsonObject> v) {
        value = std::move(v);
        settle();
    }
    void fail(std::exception_ptr e) {
        error = std::move(e);
        settle();
    }
signals:
    void done();

private:
    void settle() {
        // Set before the signal, so that whatever the signal wakes already sees the outcome as
        // settled.
        settled = true;
        emit done();
        for (int i = 0; i < 6; ++i) // what waited on it goes on now, at the test's present time
            QCoreApplication::processEvents();
    }
};

namespace {

// Turns an Outcome into a coroutine, with the pointer held by value so that it outlives the lambda
// that made the call. The Outcome must exist until the job has resumed, since it is read again
// after the wait.
QCoro::Task<std::optional<QJsonObject>> job(QPointer<Outcome> outcome) {
    // The signal is emitted once per settling; waiting for it after that would never end.
    if (!outcome->settled)
        co_await qCoro(outcome.data(), &Outcome::done);
    // An error wins over a value and is thrown inside the coroutine, so it reaches whoever awaits
    // the task.
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return outcome->value;
}

QCoro::Task<QJsonObject> plainJob(QPointer<Outcome> outcome) {
    auto value = co_await job(outcome);
    // A missing value becomes an empty object, so this kind of task ends with either an object or
    // an exception.
    co_return value.value_or(QJsonObject());
}

QCoro::Task<> cancelJob(QPointer<Outcome> outcome) {
    // The value is dropped, but an error still passes to the awaiting side.
    co_await job(outcome);
}

// Waits that end only when the test moves its clock past them.
class ManualTime {
public:
    qint64 now = 0;

    // Suspends the caller on a real QTimer that is set far too long to fire by itself (about 11
    // days). The timer lives in the coroutine's frame and m_pending keeps a plain pointer to it,
    // so the entry is good only while the coroutine is suspended here.
    QCoro::Task<> wait(int ms) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(1'000'000'000); // held; moved to 0 when due
        m_pending.push_back({now + ms, &timer});
        co_await timer;
    }
    int pending() const { return int(m_pending.size()); }
    // Ends the due waits one by one, earliest first, and lets the woken code run before looking
    // again, because it may ask for new waits. For example, with code that waits 900 ms over and
    // over, a jump from 0 to 2000 ends the waits due at 900 and 1800 and leaves the one due at
    // 2700. A wait due exactly at t ends too.
    void advanceTo(qint64 t) {
        for (;;) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(),
                                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
            if (next == m_pending.end() || next->due > t)
                break;
            // The clock stops at the due time, not at t, so a wait begun by the woken code is
            // counted from the right moment.
            now = next->due;
            QTimer* timer = next->timer;
            // Erased before the timer fires: settle can add waits to the vector, which would make
            // the iterator invalid.
            m_pending.erase(next);
            timer->start(0);
            settle();
        }
        // Covers the stretch after the last due wait, and the case where nothing was pending.
        now = t;
        settle();
    }
    static void settle() {
        // One pass may only post the event that the next one delivers, so a chain of resumed
        // coroutines needs several.
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

private:
    struct Pending {
        qint64 due;
        QTimer* timer;
    };
    std::vector<Pending> m_pending;
};

struct Opened {
    // Tells a dialog that closed with nothing from one that is still open; both have an empty
    // result.
    bool finished = false;
    std::optional<QJsonObject> result;
};

template <typename T>
QCoro::Task<> open(QWidget* context, RocketProgress<T> args, std::shared_ptr<Opened> opened) {
    // The test drops the task returned by open, and QCoro keeps the coroutine running regardless.
    // The shared Opened is therefore the one way back to the test, and it stays alive for both
    // sides.
    auto result = co_await showRocketProgress<T>(context, std::move(args));
    if (result)
        opened->result = *result;
    // Set last, so that a test that sees it true can read the result.
    opened->finished = true;
}

QList<RocketStep> steps(int n) {
    QList<RocketStep> out;
    // Numbered from 0: two steps read "Doing 0…" and "Doing 1…", and "Did 0" and "Did 1" once
    // past.
    for (int i = 0; i < n; ++i)
        out << RocketStep{QStringLiteral("Doing %1…").arg(i), QStringLiteral("Did %1").arg(i)};
    return out;
}

QString summaryOf(const QJsonObject& o) {
    // An object without "mb" gives "Freed 0 MB".
    return QStringLiteral("Freed %1 MB").arg(o.value("mb").toInt());
}

} // namespace

class RocketProgressTest : public QObject {
    Q_OBJECT

    ManualTime m_time;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<test::TestHome> m_home;
    // Both outcomes are made without a parent in init and deleted by hand in cleanup.
    QPointer<Outcome> m_outcome;
    QPointer<Outcome> m_cancel;

    // Opens the dialog with a task of T whose outcome m_outcome settles.
    template <typename T> std::shared_ptr<Opened> start(int n, bool withCancel = false) {
        auto opened = std::make_shared<Opened>();
        RocketProgress<T> args;
        args.steps = steps(n);
        args.title = QStringLiteral("Cleaning up");
        args.summary = summaryOf;
        QPointer<Outcome> outcome = m_outcome;
        // The task's type must match T: a plain object goes through plainJob, an optional one
        // through job, which can hand back nothing.
        if constexpr (std::is_same_v<T, QJsonObject>)
            args.task = [outcome] { return plainJob(outcome); };
        else
            args.task = [outcome] { return job(outcome); };
        // Without withCancel the dialog gets no onCancel at all.
        if (withCancel) {
            QPointer<Outcome> cancel = m_cancel;
            args.onCancel = [cancel] { return cancelJob(cancel); };
        }
        open<T>(m_window.get(), std::move(args), opened);
        ManualTime::settle(); // the first frame: the run begins
        return opened;
    }
    // Null when the window holds no dialog; the same goes for overlay.
    RocketProgressDialog* dialog() const { return m_window->findChild<RocketProgressDialog*>(); }
    ModalOverlay* overlay() const { return m_window->findChild<ModalOverlay*>(); }

private slots:
    void init() {
        m_home = std::make_unique<test::TestHome>();
        CrashLog::resetForTests();
        // Each test starts again at 0 ms with no waits left over.
        m_time = ManualTime();
        // Must be in place before a dialog opens, so that its waits land in m_time. The function
        // captures this, and cleanup takes it out again.
        RocketProgressDialog::setWaitForTests([this](int ms) { return m_time.wait(ms); });
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 720);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_outcome = new Outcome;
        m_cancel = new Outcome;
    }
    void cleanup() {
        // The order matters from here on: settle the outcomes, run out the clock, drop the window,
        // and only then delete the outcomes, so that no coroutine is still waiting on an object
        // that goes away.
        if (m_outcome && !m_outcome->settled)
            m_outcome->succeed(std::nullopt); // let nothing wait for ever
        if (m_cancel && !m_cancel->settled)
            m_cancel->succeed(std::nullopt);
        // Far enough ahead to end the waits still pending, so that the coroutines holding those
        // timers can finish.
        m_time.advanceTo(m_time.now + 100000);
        m_window.reset();
        ManualTime::settle();
        delete m_outcome;
        delete m_cancel;
        RocketProgressDialog::setWaitForTests({});
        m_home.reset();
    }

    void stepsAdvanceEvery900msAndDoneFollowsTheLater_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("taskEnds");
        QTest::addColumn<int>("doneAt");
        // Done comes 500 ms after the later of the task's end and the last step's start, which is
        // (steps - 1) * 900. Here that is max(200, 1800) + 500 = 2300; in the next row it is
        // max(3000, 900) + 500 = 3500.
        QTest::newRow("quick task, three steps") << 3 << 200 << 2300;
        QTest::newRow("slow task, two steps") << 2 << 3000 << 3500;
        QTest::newRow("one step") << 1 << 1200 << 1700;
        QTest::newRow("no steps") << 0 << 0 << 500;
    }
    void stepsAdvanceEvery900msAndDoneFollowsTheLater() {
        QFETCH(int, steps);
        QFETCH(int, taskEnds);
        QFETCH(int, doneAt);
        auto opened = start<QJsonObject>(steps);
        RocketProgressDialog* d = dialog();
        QVERIFY(d && d->started());
        QCOMPARE(activity().count(), 1);
        QCOMPARE(d->heading(), QStringLiteral("Cleaning up"));
        QCOMPARE(d->button()->text(), QStringLiteral("Cancel"));
        if (steps > 0) {
            QCOMPARE(d->row(0), RocketProgressDialog::Row::current);
            QCOMPARE(d->rowText(0), QStringLiteral("Doing 0…"));
        }
        bool succeeded = false;
        for (qint64 t = 0; t <= doneAt + 100; t += 50) {
            // The clock moves first, so the outcome below is handed over at exactly t.
            m_time.advanceTo(t);
            if (!succeeded && t >= taskEnds) {
                m_outcome->succeed(QJsonObject{{"mb", 42}});
                ManualTime::settle();
                succeeded = true;
                // The activity ends with the task, not with the Done view that may follow much
                // later.
                QCOMPARE(activity().count(), 0);
            }
            // A new step begins every 900 ms: at 1750 the step is 1, at 1800 it is 2. It is held
            // at the last one until doneAt and then equals the number of steps, meaning that every
            // row is past. The inner max keeps the index at 0 when there are no steps.
            const int expectedStep =
                t >= doneAt ? steps : std::min<int>(int(t / 900), std::max(0, steps - 1));
            QVERIFY2(d->step() == expectedStep,
                     qPrintable(QStringLiteral("at %1 ms: step %2").arg(t).arg(d->step())));
            QCOMPARE(d->done(), t >= doneAt);
            QVERIFY(!opened->finished);
        }
        QCOMPARE(d->heading(), QStringLiteral("All done"));
        for (int i = 0; i < steps; ++i) {
            QCOMPARE(d->row(i), RocketProgressDialog::Row::past);
            QCOMPARE(d->rowText(i), QStringLiteral("Did %1").arg(i));
        }
        QCOMPARE(d->summaryShown(), std::optional<QString>(QStringLiteral("Freed 42 MB")));
        QVERIFY(d->flight()->done()); // the landing starts
        QCOMPARE(d->button()->text(), QStringLiteral("Done"));
        d->button()->click();
        // Closing may take real time, which the manual clock doesn't control, so this polls.
        QTRY_VERIFY(opened->finished);
        QCOMPARE(opened->result, std::optional<QJsonObject>(QJsonObject{{"mb", 42}}));
    }

    void aSlowTaskKeepsTheLastStepSpinning() {
        auto opened = start<QJsonObject>(2);
        // The last step began at 900, so only the unfinished task holds the dialog back. Cleanup
        // settles it.
        m_time.advanceTo(5000);
        RocketProgressDialog* d = dialog();
        QCOMPARE(d->step(), 1);
        QCOMPARE(d->row(1), RocketProgressDialog::Row::current);
        QCOMPARE(d->row(0), RocketProgressDialog::Row::past);
        QVERIFY(!d->done());
        QVERIFY(!d->flight()->done());
    }

    void failures_data() {
        QTest::addColumn<bool>("engine");
        QTest::addColumn<QString>("line");
        // An engine error's own message is shown to the user; any other exception is replaced by
        // the fixed text.
        QTest::newRow("engine") << true << "The Talvix engine took too long to answer.";
        QTest::newRow("other") << false << RocketProgressDialog::kFailedText;
    }
    void failures() {
        QFETCH(bool, engine);
        QFETCH(QString, line);
        auto opened = start<QJsonObject>(3);
        // The failure arrives during step 1 and must wait until the last of the three steps
        // begins, at 2 * 900 = 1800.
        m_time.advanceTo(1000);
        m_outcome->fail(engine ? std::make_exception_ptr(EngineException(line))
                               : std::make_exception_ptr(std::runtime_error("bad_alloc in the cleaner")));
        m_time.advanceTo(1800); // the outcome is taken after the last step, with no 500 ms wait
        RocketProgressDialog* d = dialog();
        QCOMPARE(d->heading(), QStringLiteral("Something went wrong"));
        QCOMPARE(d->error(), std::optional<QString>(line));
        QCOMPARE(d->step(), 2);
        QCOMPARE(d->row(2), RocketProgressDialog::Row::stalled); // no spinner, an empty circle
        QVERIFY(!d->summaryShown());
        QVERIFY(!d->flight()->done()); // flies on
        QCOMPARE(d->button()->text(), QStringLiteral("Done"));
        QFile log(m_home->file("app-errors.log"));
        // A log that can't be opened counts as not logged, which is the expected outcome for the
        // engine row.
        const bool logged =
            log.open(QIODevice::ReadOnly) && log.readAll().contains("bad_alloc in the cleaner");
        QCOMPARE(logged, !engine); // the detail of a strange error goes to the log only
        d->button()->click();
        QTRY_VERIFY(opened->finished);
        QVERIFY(!opened->result);
    }

    void aTaskWithoutResultShowsNoSummary() {
        auto opened = start<std::optional<QJsonObject>>(1);
        m_outcome->succeed(std::nullopt);
        // With one step and the outcome at 0 ms, Done is due at 500.
        m_time.advanceTo(600);
        RocketProgressDialog* d = dialog();
        QVERIFY(d->done());
        QCOMPARE(d->heading(), QStringLiteral("All done"));
        QVERIFY(!d->summaryShown());
        d->button()->click();
        QTRY_VERIFY(opened->finished);
        QVERIFY(!opened->result);
    }

    void aSummaryThatThrowsShowsThePlainDoneView() {
        // Built by hand because start always passes summaryOf, and here the summary has to throw.
        // No steps are given, so Done is again due at 500.
        auto opened = std::make_shared<Opened>();
        QPointer<Outcome> outcome = m_outcome;
        RocketProgress<QJsonObject> args;
        args.title = QStringLiteral("Boosting");
        args.task = [outcome] { return plainJob(outcome); };
        args.summary = [](const QJsonObject&) -> QString { throw std::runtime_error("no summary today"); };
        open<QJsonObject>(m_window.get(), std::move(args), opened);
        ManualTime::settle();
        m_outcome->succeed(QJsonObject{{"mb", 1}});
        m_time.advanceTo(600);
        RocketProgressDialog* d = dialog();
        QVERIFY(d->done());
        QCOMPARE(d->heading(), QStringLiteral("All done"));
        QVERIFY(!d->summaryShown());
        QFile log(m_home->file("app-errors.log"));
        QVERIFY(log.open(QIODevice::ReadOnly) && log.readAll().contains("no summary today"));
        d->button()->click();
        QTRY_VERIFY(opened->finished);
        QVERIFY(opened->result); // the result still comes back
    }

    void cancelWaitsForOnCancelAndReturnsNothing() {
        auto opened = start<QJsonObject>(3, true);
        m_time.advanceTo(1000);
        RocketProgressDialog* d = dialog();
        d->button()->click();
        // The click alone must not close the dialog: it now waits for m_cancel, which the clock
        // can't settle.
        QVERIFY(d->cancelling());
        QCOMPARE(d->button()->text(), QStringLiteral("Cancelling…"));
        QVERIFY(!d->button()->isEnabled()); // a second press is impossible
        m_time.advanceTo(1500);
        QVERIFY(!opened->finished);
        m_cancel->fail(std::make_exception_ptr(std::runtime_error("the engine would not stop"))); // ignored
        QTRY_VERIFY(opened->finished);
        QVERIFY(!opened->result);
        // The task runs on unobserved; its outcome is dropped.
        m_outcome->succeed(QJsonObject{{"mb", 3}});
        // Late success must neither reopen anything nor leave the activity counted.
        m_time.advanceTo(4000);
        QCOMPARE(activity().count(), 0);
    }

    void anOutcomeDuringCancelKeepsTheDialogOpen() {
        auto opened = start<QJsonObject>(2, true);
        m_time.advanceTo(1000);
        RocketProgressDialog* d = dialog();
        d->button()->click();
        // At 1000 the last step, begun at 900, is already running, so Done is due at 1000 + 500 =
        // 1500, even though the cancel is still pending.
        m_outcome->succeed(QJsonObject{{"mb", 7}});
        m_time.advanceTo(1500);
        QVERIFY(d->done());
        QCOMPARE(d->button()->text(), QStringLiteral("Done"));
        QVERIFY(d->button()->isEnabled());
        m_cancel->succeed(std::nullopt); // the cancel ends after the outcome: the dialog stays
        ManualTime::settle();
        // Spends real time as well, so that a close set off by the ended cancel would have
        // happened by now.
        QTest::qWait(50);
        QVERIFY(!opened->finished);
        // Looked up afresh, because a closed dialog would make d a dangling pointer.
        QVERIFY(dialog());
        dialog()->button()->click();
        QTRY_VERIFY(opened->finished);
        QCOMPARE(opened->result, std::optional<QJsonObject>(QJsonObject{{"mb", 7}}));
    }

    void aFailureDuringCancelClosesWithNothing() {
        auto opened = start<QJsonObject>(2, true);
        m_time.advanceTo(1000);
        RocketProgressDialog* d = dialog();
        d->button()->click();
        m_outcome->fail(std::make_exception_ptr(std::runtime_error("stopped")));
        // The last step has begun, so without the cancel this failure would be on show; while
        // cancelling it stays hidden and the button keeps its text.
        m_time.advanceTo(1500);
        QVERIFY(!d->error());
        QCOMPARE(d->button()->text(), QStringLiteral("Cancelling…"));
        m_cancel->succeed(std::nullopt);
        QTRY_VERIFY(opened->finished);
        QVERIFY(!opened->result);
    }

    void aClickBesideOrEscapeDoesNotClose() {
        auto opened = start<QJsonObject>(2);
        QTRY_VERIFY(overlay());
        // A point in the overlay's corner, outside the dialog in its middle.
        QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(overlay(), Qt::Key_Escape);
        ManualTime::settle();
        // Both are checked: the overlay has not begun to close, and the opener has not been
        // resumed.
        QVERIFY(!overlay()->closed());
        QVERIFY(!opened->finished);
    }
};

TALVIX_TEST_MAIN(RocketProgressTest)
#include "rocket_progress_test.moc"
