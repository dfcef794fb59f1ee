#pragma once

// The press handling every kit button shares: hover and press flags, Space and Enter, the busy
// spinner, and the faded disabled look with its cursor.

#include <QPointF>
#include <QWidget>
#include <functional>

namespace talvix {

class SpinnerTicker;
class Tween;

// Enter and Return press a focused push or tool button on a page as Space does: down with the
// key, a click as it comes up. Qt gives them to buttons only inside its own dialogs, and the
// overlay's dialogs handle them themselves. Once per application; the app's theme and the kit's
// buttons call it as they are installed or made.
void pressButtonsByEnter();

// A widget that runs a callback when tapped. Without a callback it is disabled (faded, its
// disabled cursor); busy keeps full opacity, shows the spinner's pointer and takes no taps.
// A subclass paints itself from opacityShown(), hoverShown(), pressed() and spinner().
class Pressable : public QWidget {
    Q_OBJECT
public:
    // How a kind of control reacts, fixed when it is made.
    struct Behaviour {
        double disabledOpacity = 1;
        Qt::CursorShape disabledCursor = Qt::ArrowCursor;
        int hoverMs = 0;         // 0: no hover fade
        bool keys = true;        // Space, Return and Enter press it
        bool dragCancels = true; // dragging off drops the press at once
        bool spinner = true;
    };

    void setOnPressed(std::function<void()> onPressed);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    // A callback is set and the control is not busy.
    bool active() const { return m_onPressed && !m_busy; }
    bool pressed() const { return m_pressed; }
    bool hovered() const { return m_hover; }
    // Opacity now: 1 while active or busy, the disabled opacity otherwise (faded between).
    double opacityShown() const { return m_opacity; }
    // 0..1: how far the hover look has come in; it only comes in while active.
    double hoverShown() const { return m_hoverValue; }
    // The busy spinner's clock; null for controls that are never busy.
    SpinnerTicker* spinner() const { return m_spinner; }

protected:
    // What moved, so a subclass repaints only the layers that show it.
    enum class Change { opacity, hover, state };

    Pressable(std::function<void()> onPressed, Behaviour behaviour, QWidget* parent);

    // Re-reads the state after a subclass changed what it shows.
    void refresh();
    virtual void lookChanged(Change) { update(); }
    virtual void pressChanged(bool) {}
    // A pointer tap at `at`, just before the callback runs.
    virtual void tapped(const QPointF& at) { Q_UNUSED(at); }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A second click in quick succession is a click too.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setPressed(bool pressed);
    void fire();

    std::function<void()> m_onPressed;
    Behaviour m_behaviour;
    bool m_busy = false;
    bool m_hover = false;
    bool m_pressed = false;
    double m_opacity;
    double m_opacityTarget;
    double m_hoverValue = 0;
    double m_hoverTarget = 0;
    Tween* m_opacityTween;
    Tween* m_hoverTween = nullptr;
    SpinnerTicker* m_spinner = nullptr;
};

} // namespace talvix
