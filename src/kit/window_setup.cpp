#include "kit/window_setup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

namespace talvix {
namespace {

// The display under the pointer, else the primary one (the first when the primary is unknown).
int screenFor(const QList<ScreenArea>& screens, int primary, QPoint pointer) {
    for (int i = 0; i < screens.size(); ++i) {
        if (screens[i].geometry.contains(pointer))
            return i;
    }
    return primary >= 0 && primary < screens.size() ? primary : 0;
}

QRect workArea(const ScreenArea& screen) {
    // A display that reports no work area of its own is all work area.
    return screen.available.isEmpty() ? screen.geometry : screen.available;
}

} // namespace

WindowPlacement firstPlacement(const QList<ScreenArea>& screens, int primary, QPoint pointer, QSize size,
                               QSize minimum) {
    if (screens.isEmpty())
        return {size, minimum, QPoint(0, 0)};
    const QRect area = workArea(screens[screenFor(screens, primary, pointer)]);
    if (area.isEmpty())
        return {size, minimum, area.topLeft()};
    const QSize fitted = size.boundedTo(area.size());
    const QSize floor = minimum.boundedTo(fitted);
    const QPoint topLeft(area.left() + (area.width() - fitted.width()) / 2,
                         area.top() + (area.height() - fitted.height()) / 2);
    return {fitted, floor, topLeft};
}

void setUpDesktopWindow(QWidget* window) {
    if (!window)
        throw std::invalid_argument("there is no main window to set up");
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        throw std::runtime_error("there is no display to place the main window on");

    QList<ScreenArea> areas;
    areas.reserve(screens.size());
    for (const QScreen* screen : screens)
        areas.append({screen->geometry(), screen->availableGeometry()});
    const int primary = int(screens.indexOf(QGuiApplication::primaryScreen()));
    const QPoint pointer = QCursor::pos();
    const WindowPlacement placement = firstPlacement(areas, primary, pointer);

    // The app draws its own title bar and caption buttons.
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    // A state left over from the platform (full screen, maximised, minimised) would hide the
    // first size and place.
    window->setWindowState(window->windowState() &
                           ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    // Created on its display first, so a display of another pixel ratio gets the right scale.
    window->setScreen(screens[screenFor(areas, primary, pointer)]);
    window->setMinimumSize(placement.minimumSize);
    window->resize(placement.size);
    window->move(placement.topLeft);
    window->setWindowTitle(QStringLiteral("Talvix Antivirus"));
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace talvix
