// The first size and place of the main window, its set-up on a real top-level, and the edge
// resizing of the frameless window.
#include "kit/frameless_resize.h"
#include "kit/window_setup.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <stdexcept>

using namespace talvix;

// QTest::addColumn and QFETCH find a column's type through its metatype. The macro has to stand at
// global scope and ahead of the class that uses the list type.
Q_DECLARE_METATYPE(QList<talvix::ScreenArea>)

namespace {

// A row that gives no work area gets one equal to the full geometry, meaning a display without a
// task bar. The left-out argument is a default QRect, which isNull() recognises by its zero width
// and height.
ScreenArea screen(QRect geometry, QRect available = {}) {
    return {geometry, available.isNull() ? geometry : available};
}

// Tests three state bits instead of comparing with Qt::WindowNoState, because an active window can
// also carry Qt::WindowActive and would fail a plain comparison.
bool normalState(const QWidget& w) {
    return !(w.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

} // namespace

class WindowSetupTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the displays, the index of the primary one and the pointer, then the
    // placement expected from them. The expected corner is the work area's origin plus half the
    // space left over: for 2560 x 1400 that is (2560 - 1240) / 2 = 660 and (1400 - 800) / 2 = 300.
    void firstPlacement_data() {
        QTest::addColumn<QList<ScreenArea>>("screens");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QPoint>("topLeft");

        // The size and minimum expected wherever the work area has room for both. Rows for smaller
        // displays spell out their own values.
        const QSize full(1240, 800), floor(1000, 660);
        const QRect left(0, 0, 1920, 1080), right(1920, 0, 1920, 1080);
        QTest::newRow("one large display") << QList{screen(QRect(0, 0, 2560, 1440), QRect(0, 0, 2560, 1400))}
                                           << 0 << QPoint(10, 10) << full << floor << QPoint(660, 300);
        // The second display starts at x 1920, so the corner is 1920 + (1920 - 1240) / 2 = 2260.
        // Its work area is 1040 high, which gives y = (1040 - 800) / 2 = 120.
        QTest::newRow("pointer on the second display")
            << QList{screen(left), screen(right, QRect(1920, 0, 1920, 1040))} << 0 << QPoint(2500, 500)
            << full << floor << QPoint(2260, 120);
        // The primary index is 1 here, so a fallback that simply took the first display would give
        // x 340 instead of 2260 and fail.
        QTest::newRow("pointer outside every display: primary")
            << QList{screen(left), screen(right)} << 1 << QPoint(-500, -500) << full << floor
            << QPoint(2260, 140);
        // The first display ends at x 1919 and the second begins at 2000, so x 1960 belongs to
        // neither, although it lies between them.
        QTest::newRow("pointer in a gap between displays: primary")
            << QList{screen(left), screen(QRect(2000, 0, 1920, 1080))} << 0 << QPoint(1960, 500) << full
            << floor << QPoint(340, 140);
        // Index 7 is out of range for two displays and the pointer is on neither, so both ways of
        // choosing fail and the first entry is used.
        QTest::newRow("primary unknown: first display")
            << QList{screen(left), screen(right)} << 7 << QPoint(-1, -1) << full << floor << QPoint(340, 140);
        // Negative coordinates are valid on a desktop: -1920 + 340 = -1580.
        QTest::newRow("display left of the primary")
            << QList{screen(left), screen(QRect(-1920, 0, 1920, 1080))} << 0 << QPoint(-100, 100) << full
            << floor << QPoint(-1580, 140);
        // Only the height is cut, from 800 to 728. The width still fits and is centred at (1366 -
        // 1240) / 2 = 63, and the minimum height of 660 stays below 728.
        QTest::newRow("1366 x 768 with a task bar: cut to the work area")
            << QList{screen(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728))} << 0 << QPoint(5, 5)
            << QSize(1240, 728) << floor << QPoint(63, 0);
        // Both sides are cut, to 1024 and 560. The minimum keeps its width of 1000 but its height
        // must drop from 660 to 560, or it would be larger than the window itself.
        QTest::newRow("1024 x 600: minimum cut too")
            << QList{screen(QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 560))} << 0 << QPoint(5, 5)
            << QSize(1024, 560) << QSize(1000, 560) << QPoint(0, 0);
        // Centring counts from the work area and not from the display: 48 + (1872 - 1240) / 2 =
        // 364.
        QTest::newRow("task bar on the left") << QList{screen(left, QRect(48, 0, 1872, 1080))} << 0
                                              << QPoint(900, 500) << full << floor << QPoint(364, 140);
        // The same rule vertically: 40 + (1040 - 800) / 2 = 160.
        QTest::newRow("task bar at the top") << QList{screen(left, QRect(0, 40, 1920, 1040))} << 0
                                             << QPoint(900, 500) << full << floor << QPoint(340, 160);
        // Qt reports displays in device-independent pixels: a 3840 x 2160 panel at 150 % is
        // 2560 x 1440, a 2560 x 1440 panel at 200 % only 1280 x 720.
        QTest::newRow("4K at 150 %") << QList{screen(QRect(0, 0, 2560, 1440), QRect(0, 0, 2560, 1408))} << 0
                                     << QPoint(1, 1) << full << floor << QPoint(660, 304);
        QTest::newRow("1440p at 200 %") << QList{screen(QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 680))} << 0
                                        << QPoint(1, 1) << QSize(1240, 680) << floor << QPoint(20, 0);
        // With no work area there is nothing to cut to or centre in, so the full size at the
        // origin is expected.
        QTest::newRow("no display") << QList<ScreenArea>{} << 0 << QPoint(1, 1) << full << floor
                                    << QPoint(0, 0);
    }
    void firstPlacement() {
        QFETCH(QList<ScreenArea>, screens);
        QFETCH(int, primary);
        QFETCH(QPoint, pointer);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QFETCH(QPoint, topLeft);
        // The qualification is needed: inside this class the plain name finds the test slot, which
        // hides the free function.
        const WindowPlacement placement = talvix::firstPlacement(screens, primary, pointer);
        QCOMPARE(placement.size, size);
        QCOMPARE(placement.minimumSize, minimum);
        QCOMPARE(placement.topLeft, topLeft);
        // The whole window, with its title bar, lies in one work area.
        const QRect window(placement.topLeft, placement.size);
        // Starts as true for an empty list, where the loop has no work area to compare with.
        // Otherwise a single display must contain the whole rectangle, so a window straddling two
        // displays fails.
        bool inside = screens.isEmpty();
        for (const ScreenArea& s : screens)
            inside = inside || s.available.contains(window);
        QVERIFY2(inside, "the window reaches beyond the work area");
    }

    void setUpBringsAWindowBackToNormal_data() {
        // The state travels as an int and is cast back to Qt::WindowStates in the test.
        QTest::addColumn<int>("leftover");
        QTest::newRow("normal") << int(Qt::WindowNoState);
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    }
    void setUpBringsAWindowBackToNormal() {
        QFETCH(int, leftover);
        // Set before the window is set up, because the display under the pointer decides the work
        // area that the centre is compared with further down.
        QCursor::setPos(100, 100);
        QWidget window;
        window.resize(300, 200);
        window.setWindowState(Qt::WindowStates(leftover));
        window.show();
        // A minimised window may never be exposed, so for that row a timed-out wait is accepted.
        QVERIFY(QTest::qWaitForWindowExposed(&window) || leftover == Qt::WindowMinimized);
        // If the platform ignored the requested state, the test would pass without having undone
        // anything, so it is skipped instead.
        if (leftover != Qt::WindowNoState && !(window.windowState() & Qt::WindowStates(leftover)))
            QSKIP("the platform did not take the left-over state");

        setUpDesktopWindow(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window system may report a state change later, so this polls. The size checks after
        // it rely on the window being back to normal.
        QTRY_VERIFY(normalState(window));
        QCOMPARE(window.size(), QSize(1240, 800));
        QCOMPARE(window.minimumSize(), QSize(1000, 660));
        QCOMPARE(window.windowTitle(), QStringLiteral("Talvix Antivirus"));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.isVisible());
        // Centred in the work area of the display under the pointer.
        const QRect area = QGuiApplication::screenAt(QPoint(100, 100))->availableGeometry();
        QCOMPARE(window.geometry().center(), area.center());

        // The user cannot make it smaller than the minimum.
        window.resize(400, 300);
        // QWidget::resize() is bounded by the minimum size, so asking for 400 x 300 ends at 1000 x
        // 660.
        QCOMPARE(window.size(), QSize(1000, 660));
    }

    // Rows name displays by text, which the test resolves to QScreen pointers at run time. An
    // empty size means that it depends on which display is the primary one.
    void setUpOpensOnTheDisplayUnderThePointer_data() {
        QTest::addColumn<QString>("pointerOn");
        QTest::addColumn<QString>("opensOn");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain display") << "wide"
                                       << "wide" << QSize(1240, 800);
        // 2560 x 1440 at 200 % is 1280 x 720: cut to its height, title bar on screen.
        QTest::newRow("dense display") << "dense"
                                       << "dense" << QSize(1240, 720);
        QTest::newRow("pointer outside every display: primary") << QString() << "primary" << QSize();
    }
    void setUpOpensOnTheDisplayUnderThePointer() {
        QFETCH(QString, pointerOn);
        QFETCH(QString, opensOn);
        QFETCH(QSize, size);
        QScreen* wide = nullptr;
        QScreen* dense = nullptr;
        for (QScreen* s : QGuiApplication::screens()) {
            if (s->name() == QLatin1String("wide"))
                wide = s;
            if (s->name() == QLatin1String("dense"))
                dense = s;
        }
        // The expected sizes hold only for the displays that main() configures, so the test is
        // skipped if a platform reports others.
        if (!wide || !dense)
            QSKIP("needs the two displays of this test's platform configuration");
        // Checks the scaling first: a wrong factor would make the later size failures misleading.
        QCOMPARE(dense->geometry().size(), QSize(1280, 720));
        QScreen* expected = opensOn == QLatin1String("wide")    ? wide
                            : opensOn == QLatin1String("dense") ? dense
                                                                : QGuiApplication::primaryScreen();
        // A default QSize is -1 x -1 and counts as empty. Only the row that falls back to the
        // primary display gets its size here.
        if (size.isEmpty())
            size = expected == dense ? QSize(1240, 720) : QSize(1240, 800);
        const QPoint pointer = pointerOn.isEmpty()                  ? QPoint(-3000, -3000)
                               : pointerOn == QLatin1String("wide") ? wide->geometry().center()
                                                                    : dense->geometry().center();
        // The position must be set before setUpDesktopWindow() runs. The checks after it prove
        // that the pointer really landed where the row needs it.
        QCursor::setPos(pointer);
        if (pointerOn.isEmpty())
            QVERIFY(!QGuiApplication::screenAt(QCursor::pos())); // mapped, but still off every display
        else
            QCOMPARE(QCursor::pos(), pointer);

        QWidget window;
        setUpDesktopWindow(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.screen(), expected);
        QCOMPARE(window.size(), size);
        QCOMPARE(window.minimumSize(), QSize(1000, 660));
        QVERIFY(expected->availableGeometry().contains(window.geometry()));
        QCOMPARE(window.geometry().center(), expected->availableGeometry().center());
        // The pointer is shared by the whole process, so it goes back to a point on the first
        // display before the next row or test.
        QCursor::setPos(100, 100);
    }

    void setUpWithoutAWindowThrows() {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, setUpDesktopWindow(nullptr));
    }

    // Positions are relative to a window of 1000 x 600, so valid x values stay below 1000 and y
    // values below 600. Corner rows expect two edges combined, and opposite corners share one
    // diagonal cursor.
    void resizeEdges_data() {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("edges");
        QTest::addColumn<int>("cursor");
        const int none = 0;
        QTest::newRow("middle") << QPointF(500, 300) << none << int(Qt::ArrowCursor);
        QTest::newRow("left") << QPointF(0, 300) << int(Qt::LeftEdge) << int(Qt::SizeHorCursor);
        QTest::newRow("just inside the left band")
            << QPointF(5.5, 300) << int(Qt::LeftEdge) << int(Qt::SizeHorCursor);
        // Together with the row before it this fixes the limit of the band: 5.5 is still inside, 6
        // is not.
        QTest::newRow("just past the left band") << QPointF(6, 300) << none << int(Qt::ArrowCursor);
        QTest::newRow("right") << QPointF(995, 300) << int(Qt::RightEdge) << int(Qt::SizeHorCursor);
        QTest::newRow("top") << QPointF(500, 2) << int(Qt::TopEdge) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << QPointF(500, 599) << int(Qt::BottomEdge) << int(Qt::SizeVerCursor);
        QTest::newRow("top left") << QPointF(1, 1) << int(Qt::TopEdge | Qt::LeftEdge)
                                  << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom right")
            << QPointF(999, 599) << int(Qt::BottomEdge | Qt::RightEdge) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top right") << QPointF(998, 3) << int(Qt::TopEdge | Qt::RightEdge)
                                   << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom left") << QPointF(2, 597) << int(Qt::BottomEdge | Qt::LeftEdge)
                                     << int(Qt::SizeBDiagCursor);
        // x 1000 is one past the last column, so it counts as outside and not as the right edge.
        QTest::newRow("outside") << QPointF(1000, 300) << none << int(Qt::ArrowCursor);
    }
    void resizeEdges() {
        QFETCH(QPointF, pos);
        QFETCH(int, edges);
        QFETCH(int, cursor);
        // The edges found are passed on to cursorFor(), so the edge comparison comes first and
        // shows which of the two steps went wrong.
        const Qt::Edges found = FramelessResize::edgesAt(QSize(1000, 600), pos);
        QCOMPARE(int(found), edges);
        QCOMPARE(int(FramelessResize::cursorFor(found)), cursor);
    }

    void resizeCursorShowsOnlyInTheBand() {
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(600, 400);
        auto* child = new QWidget(&window); // presses and moves over children count too
        // The child covers the whole window and has a cursor of its own. Mouse moves therefore
        // land on the child, and only an application-wide override can show a resize cursor over
        // it.
        child->setGeometry(0, 0, 600, 400);
        child->setCursor(Qt::PointingHandCursor);
        new FramelessResize(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow* handle = window.windowHandle();
        // overrideCursor() is null when nothing is overridden. Qt::BitmapCursor stands for that
        // case, as no comparison here expects it.
        auto overriding = [] {
            return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                                     : Qt::BitmapCursor;
        };

        QTest::mouseMove(handle, QPoint(597, 200));
        QCOMPARE(overriding(), Qt::SizeHorCursor);
        QTest::mouseMove(handle, QPoint(598, 398));
        QCOMPARE(overriding(), Qt::SizeFDiagCursor);
        // Away from the edges the override must be removed altogether, or the child's own cursor
        // would stay hidden.
        QTest::mouseMove(handle, QPoint(300, 200));
        QVERIFY(!QGuiApplication::overrideCursor());

        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        // The width is read after the window is maximised, so the point is two pixels from the new
        // right edge, where a normal window would show the resize cursor.
        QTest::mouseMove(handle, QPoint(window.width() - 2, 200));
        QVERIFY(!QGuiApplication::overrideCursor()); // no resizing a maximised window
    }

    // An override cursor belongs to the application and not to a window, so one left behind would
    // outlive both. The helper is deleted while its override is active to check that it takes it
    // back.
    void resizeCursorIsReleasedWithTheHelper() {
        QWidget window;
        window.resize(600, 400);
        auto* resize = new FramelessResize(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(window.windowHandle(), QPoint(2, 200));
        QVERIFY(QGuiApplication::overrideCursor());
        delete resize;
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

// Two displays for the placement tests: a plain 1920 x 1080 one and, right of it, a 2560 x 1440
// panel at 200 % (1280 x 720 device-independent pixels).
int main(int argc, char** argv) {
    // Declared before the application, so the folder with the configuration is removed only after
    // the QApplication is destroyed.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    // The second display starts at x 1920, exactly where the first ends, so there is no gap. Its
    // scale is 192 / 96 = 2. The test that opens windows on both displays looks them up by these
    // names.
    file.write(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false, "screens": [
        {"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96},
        {"name": "dense", "x": 1920, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 192,
         "logicalBaseDpi": 96}
    ]})");
    // Closing writes out buffered data, which must be on disk before the platform plugin reads the
    // file.
    file.close();
    // Must come before the QApplication, whose constructor picks and loads the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    WindowSetupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_setup_test.moc"
