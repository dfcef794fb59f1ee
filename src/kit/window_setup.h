#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace talvix {

// One display as the window system reports it, in device-independent pixels.
struct ScreenArea {
    QRect geometry;  // the whole display
    QRect available; // its work area (without task bars and docks)
};

// Where and how large the main window first opens.
struct WindowPlacement {
    QSize size;
    QSize minimumSize;
    QPoint topLeft;

    bool operator==(const WindowPlacement&) const = default;
};

inline constexpr QSize kWindowSize{1240, 800};
inline constexpr QSize kMinimumWindowSize{1000, 660};

// Centred in the work area of the display that holds `pointer` (the primary one when none
// does). Size and minimum size are cut to that work area, so a small display still shows the
// whole window with its title bar on screen. With no display at all the window keeps its
// sizes at the origin.
WindowPlacement firstPlacement(const QList<ScreenArea>& screens, int primary, QPoint pointer,
                               QSize size = kWindowSize, QSize minimum = kMinimumWindowSize);

// Readies the main window before it is first shown: frameless, back to a normal state
// (leaves full screen, unmaximises, restores from minimised), placed by firstPlacement on the
// displays the application knows, titled, then shown, raised and activated. Throws when there
// is no window or no display to place it on.
void setUpDesktopWindow(QWidget* window);

} // namespace talvix
