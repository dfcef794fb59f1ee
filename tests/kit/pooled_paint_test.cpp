/*
 * Checks from the outside what paintPooled promises: the work runs on a pool thread, the caller
 * gets control back only when it has ended, and the picture equals one painted directly. A full
 * pool, a nested call and a throwing callback are tried as well. All of this happens on the
 * process-wide QThreadPool, so the tests that narrow it put its thread count back.
 */
#include "kit/pooled_paint.h"
#include "support/test_main.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <stdexcept>

using namespace talvix;

namespace {

QImage glow(const std::function<void(const std::function<void()>&)>& run) {
    QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
    // The work captures image by reference and image is returned right after, so run must not come
    // back before the work has ended.
    run([&] {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(QPointF(300, 200), 600);
        gradient.setColorAt(0, QColor(40, 120, 250, 90));
        gradient.setColorAt(1, QColor(40, 120, 250, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(QPointF(300, 200), 600, 600);
    });
    return image;
}

// Holds every thread of the global pool until released.
struct BusyPool {
    explicit BusyPool(int threads) : m_was(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        for (int i = 0; i < threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_release.acquire();
            });
        // Starting a task only queues it; one permit per task proves that each has taken its
        // thread.
        m_started.acquire(threads);
    }
    ~BusyPool() {
        // The permits must come before waitForDone, which would otherwise wait for ever on the
        // blocked tasks.
        m_release.release(QThreadPool::globalInstance()->maxThreadCount());
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_was);
    }
    int m_was;
    QSemaphore m_started, m_release;
};

} // namespace

class PooledPaintTest : public QObject {
    Q_OBJECT

private slots:
    void paintsOnAPoolThreadTheSamePicture() {
        bool onPool = false;
        paintPooled([&] { onPool = QThreadPool::globalInstance()->contains(QThread::currentThread()); });
        QVERIFY(onPool);
        const QImage here = glow([](const std::function<void()>& work) { work(); });
        const QImage pooled = glow(paintPooled);
        QCOMPARE(pooled, here);
    }

    void runsHereWhenNoPoolThreadIsFree() {
        BusyPool busy(1);
        QThread* ranOn = nullptr;
        paintPooled([&] { ranOn = QThread::currentThread(); });
        QCOMPARE(ranOn, QThread::currentThread());
    }

    void nestedCallsDoNotWaitForThemselves() {
        const int was = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        int depth = 0;
        paintPooled([&] { paintPooled([&] { depth = 2; }); });
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once.
        QThreadPool::globalInstance()->setMaxThreadCount(was);
        QCOMPARE(depth, 2);
    }

    void anExceptionReachesTheCaller() {
        bool caught = false;
        try {
            paintPooled([] { throw std::runtime_error("no memory for the picture"); });
        } catch (const std::runtime_error& e) {
            caught = QByteArray(e.what()) == "no memory for the picture";
        }
        QVERIFY(caught);
    }
};

TALVIX_TEST_GUILESS_MAIN(PooledPaintTest)
#include "pooled_paint_test.moc"
