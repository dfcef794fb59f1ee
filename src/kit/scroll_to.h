#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

namespace talvix {

// Scrolls `area` so that the top edge of `target` (a widget inside it) comes to the top of the
// visible part, or as near as the range allows, over `durationMs` on an ease-out cubic curve (at
// once while the animation gate is closed). A scroll started before on the same area gives way.
// Nothing happens when `target` is null or not inside `area`.
void scrollToWidget(QScrollArea* area, QWidget* target, int durationMs = 500);

// Keeps `target`'s top at the top of `area` while cards above it or the page's length change
// (answers that arrive late): scrolls as `scrollToWidget` once the area is shown (at once when it
// already is) and again after each change, until the user scrolls (wheel, scroll bar, keys), moves
// the focus into the area (mouse, Tab, Backtab, shortcut) or presses a key or the mouse in it. A
// control that hides and passes its focus on by itself does not end it. A newer follower on the
// same area replaces this one.
class ScrollFollower : public QObject {
    Q_OBJECT
public:
    // Starts following; the follower belongs to `area`.
    static ScrollFollower* follow(QScrollArea* area, QWidget* target, int durationMs = 500);
    // The area's current follower, or null.
    static ScrollFollower* of(QScrollArea* area);
    // Ends the following of `area`, if any.
    static void stopOn(QScrollArea* area);

    bool following() const { return m_following; }
    // A scroll to the target has been asked for.
    bool scrolled() const { return m_scrolled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScrollFollower(QScrollArea* area, QWidget* target, int durationMs);
    void stop();
    void scrollSoon();
    void userMoved();

    QScrollArea* m_area;
    // The area and its content as plain widgets: the application's filter also sees the events sent
    // while the area is being taken down, when it is no longer a QScrollArea.
    QWidget* m_areaWidget;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_target;
    int m_durationMs;
    bool m_following = true;
    bool m_scrolled = false;
    bool m_pending = false;
    // The widget that last lost the focus: when it went away or hid, the focus that follows was
    // passed on by the app, not moved by the user.
    bool m_sawFocusOut = false;
    QPointer<QWidget> m_focusOut;
};

// Leaves `area` and its viewport unfilled, so what lies behind it (the backdrop, the cards'
// surfaces and shadows painted beside it) shows through. Done with the fill flags rather than a
// style sheet of the area's own: such a sheet runs the area and everything inside it through a
// sheet style of its own, at several kilobytes per widget.
void setSeeThrough(QAbstractScrollArea* area);

// Puts `content` into `area` with both left unfilled (as above), so what lies behind shows through.
// QScrollArea::setWidget() turns the content's background fill on; this turns it off after.
void setSeeThroughContent(QScrollArea* area, QWidget* content);

} // namespace talvix
