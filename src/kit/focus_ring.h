#pragma once

// The one mark of keyboard focus: a ring just outside the focused control, in the theme's focus
// colour, width and gap, following the control's rounded shape. It shows while the focus came
// from the keyboard (Tab, Backtab, an arrow, a dialog opening) and goes with a mouse press, so a
// control Space or Enter acts on is always marked and a clicked one is not.
//
// The ring is a widget of its own above the control (a control cannot paint outside itself); it
// stays inside the scroll area the control sits in. Any control that takes Tab focus gets it;
// controls only tell their shape when it is not their rectangle with the theme's radius.

#include <QColor>
#include <QRectF>
#include <functional>

class QPainter;
class QWidget;

namespace talvix {

struct Theme;

// What the ring goes around: a rectangle in the control's own coordinates and its corner radius.
struct FocusShape {
    QRectF rect;
    double radius = 0;
};

namespace focus_ring {

// The ring's look in a theme: its colour, pen width, the gap it leaves outside a control's edge,
// and the corners of a control that names none of its own (the app's buttons and fields).
struct Look {
    QColor color;
    double width = 2;
    double gap = 2;
    double radius = 12;
};
Look lookOf(const Theme& theme);

// Starts following the application's focus (once; the kit's controls call it as they are made).
void install();

// The ring around `control` follows `shape` (asked again whenever it is placed).
void setShape(QWidget* control, std::function<FocusShape()> shape);
// The control's rectangle with these corners (a pill passes half its height).
void setRadius(QWidget* control, double radius);
// Corners of half the control's height (a pill, a round button).
void setPill(QWidget* control);
// `control` marks its focused part itself with paint() (a list whose rows carry it): no ring goes
// around it as a whole; it is repainted when the ring shows or goes.
void setDrawnInside(QWidget* control);
// The control's shape changed or moved inside it: the ring follows.
void reshape(QWidget* control);

// True while `control` has the focus and it came from the keyboard.
bool shownOn(const QWidget* control);
// Gives `control` the focus as the keyboard does (a dialog opening on it): the ring shows.
void focusFromKeyboard(QWidget* control);
// Tells how the focus came, as a key press (true) or a mouse press (false) does.
void setFromKeyboard(bool keyboard);

// The ring's rectangle around a shape (the gap and the pen's width outside it).
QRectF ringRect(const QRectF& shape, const Theme& theme);
// Paints the ring around `shape` with `radius` corners, for parts a control paints itself.
void paint(QPainter& p, const QRectF& shape, double radius);
// How far the ring reaches outside the shape it goes around.
double reach();

} // namespace focus_ring
} // namespace talvix
