#include "core/activity.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

using namespace talvix;

namespace {

// Holds jobs at a point of our choosing, so that they overlap.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

QCoro::Task<int> answerAfter(Gate& gate, int value) {
    co_await qCoro(&gate, &Gate::opened);
    co_return value;
}

QCoro::Task<> failAfter(Gate& gate) {
    co_await qCoro(&gate, &Gate::opened);
    throw std::runtime_error("job failed");
}

QCoro::Task<> nothingAfter(Gate& gate) {
    co_await qCoro(&gate, &Gate::opened);
}

// The text of the error the task ends with, empty when it completes. (QCoro::waitFor never
// returns for a task that throws, so the error is caught inside a coroutine.)
QCoro::Task<QString> errorOf(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::runtime_error& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class ActivityTest : public QObject {
    Q_OBJECT
private slots:
    void countsOverlappingJobs() {
        Gate gate;
        QSignalSpy changed(&activity(), &ActivityMonitor::changed);
        QCOMPARE(activity().count(), 0);
        auto first = activity().run(answerAfter(gate, 7));
        auto second = activity().run(nothingAfter(gate));
        QCOMPARE(activity().count(), 2);
        QCOMPARE(changed.size(), 2);

        gate.open();
        QCOMPARE(QCoro::waitFor(first), 7);
        QCoro::waitFor(second);
        QCOMPARE(activity().count(), 0);
        QCOMPARE(changed.size(), 4);
    }

    void failingJobLowersTheCountAndPassesTheErrorOn() {
        Gate gate;
        QSignalSpy changed(&activity(), &ActivityMonitor::changed);
        auto error = errorOf(activity().run(failAfter(gate)));
        QCOMPARE(activity().count(), 1);
        gate.open();
        QCOMPARE(QCoro::waitFor(error), QStringLiteral("job failed"));
        QCOMPARE(activity().count(), 0);
        QCOMPARE(changed.size(), 2);
    }
};

TALVIX_TEST_GUILESS_MAIN(ActivityTest)
#include "activity_test.moc"
