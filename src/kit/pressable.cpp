/*
 * Turns pointer, key and state changes into one press behaviour for kit controls, and lets Enter
 * work Qt's own buttons through an application-wide event filter. Setters and hover events change
 * a flag and call refresh(), which works out opacity, cursor, hover target and spinner from the
 * flags and reports through lookChanged(). A mouse press arms the control and the release inside
 * it runs the callback, while a key runs it directly.
 */
#include "kit/pressable.h"

#include "kit/focus_ring.h"
#include "kit/spinner.h"
#include "kit/tween.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace talvix {

namespace {

// Hands Enter and Return on a focused button on as Space, so each button's own handling of
// Space (busy, menus, auto-repeat) decides what they do.
class EnterAsSpace : public QObject {
public:
    explicit EnterAsSpace(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries KeypadModifier, so that one is let through; Ctrl+Enter or
        // Shift+Enter stay as they are.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A Pressable is no QAbstractButton, so it passes here and answers Enter in its own
        // keyPressEvent().
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !onPage(button))
            return false;
        // Press and release are both translated, with the repeat flag kept, so the button sees a
        // matching pair. The new event passes this filter again but is no Enter, so it is not
        // translated twice.
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        QApplication::sendEvent(button, &space);
        return true;
    }

private:
    // Not in a dialog that answers Enter itself (Qt's own, or the overlay's).
    static bool onPage(const QWidget* w) {
        for (; w; w = w->parentWidget())
            if (qobject_cast<const QDialog*>(w) || w->inherits("talvix::ModalOverlay"))
                return false;
        return true;
    }
};

} // namespace

void pressButtonsByEnter() {
    // Clears itself when the application object deletes the filter, so a later application gets a
    // new one.
    static QPointer<EnterAsSpace> filter;
    if (!filter && qApp)
        filter = new EnterAsSpace(qApp);
}

Pressable::Pressable(std::function<void()> onPressed, Behaviour behaviour, QWidget* parent)
    : QWidget(parent), m_onPressed(std::move(onPressed)), m_behaviour(behaviour) {
    focus_ring::install();
    pressButtonsByEnter();
    // Set without the tween, so a control made without a callback starts out faded instead of
    // fading in front of the user.
    m_opacity = m_opacityTarget = active() ? 1.0 : behaviour.disabledOpacity;
    m_opacityTween = new Tween(200, QEasingCurve(QEasingCurve::Linear), this);
    connect(m_opacityTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        lookChanged(Change::opacity);
    });
    if (behaviour.hoverMs > 0) {
        m_hoverTween = new Tween(behaviour.hoverMs, QEasingCurve(QEasingCurve::Linear), this);
        connect(m_hoverTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_hoverValue = v.toDouble();
            lookChanged(Change::hover);
        });
    }
    if (behaviour.spinner) {
        m_spinner = new SpinnerTicker(this);
        connect(m_spinner, &SpinnerTicker::tick, this, qOverload<>(&QWidget::update));
    }
}

void Pressable::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    refresh();
}

void Pressable::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    refresh();
}

void Pressable::refresh() {
    const bool on = active();
    const double opacity = on || m_busy ? 1.0 : m_behaviour.disabledOpacity;
    if (opacity != m_opacityTarget) {
        m_opacityTarget = opacity;
        // Starts from the opacity shown now, so a change in mid-fade turns round without a jump.
        // Comparing with the target above keeps repeated calls from restarting the fade.
        m_opacityTween->play(m_opacity, opacity);
    }
    if (on)
        setCursor(Qt::PointingHandCursor);
    else if (m_busy)
        setCursor(Qt::BusyCursor);
    else
        setCursor(m_behaviour.disabledCursor);
    // Going busy or losing the callback drops a held press, so the release that follows runs
    // nothing.
    if (!on)
        setPressed(false);
    // m_hover itself is kept while inactive: a control that becomes active again under a resting
    // pointer gets its hover look back.
    const double hover = m_hover && on ? 1.0 : 0.0;
    if (m_hoverTween && hover != m_hoverTarget) {
        m_hoverTarget = hover;
        m_hoverTween->play(m_hoverValue, hover);
    }
    if (m_spinner)
        m_spinner->setActive(m_busy && isVisible());
    lookChanged(Change::state);
}

void Pressable::setPressed(bool pressed) {
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    pressChanged(pressed);
}

void Pressable::fire() {
    const std::function<void()> onPressed = m_onPressed; // the callback may delete this control
    onPressed();
}

void Pressable::enterEvent(QEnterEvent* event) {
    m_hover = true;
    refresh();
    QWidget::enterEvent(event);
}

void Pressable::leaveEvent(QEvent* event) {
    m_hover = false;
    refresh();
    QWidget::leaveEvent(event);
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !active()) {
        event->ignore();
        return;
    }
    setPressed(true);
}

// Qt sends this in place of the second press; without it the second release would find m_pressed
// off and be lost.
void Pressable::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void Pressable::mouseMoveEvent(QMouseEvent* event) {
    if (!m_behaviour.dragCancels) {
        event->ignore();
        return;
    }
    // Coming back inside does not arm the press again; that takes a new button press.
    if (m_pressed && !rect().contains(event->position().toPoint()))
        setPressed(false);
}

void Pressable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Worked out before setPressed(false) below clears the flag it reads.
    const bool tap = m_pressed && active() && rect().contains(event->position().toPoint());
    setPressed(false);
    if (!tap)
        return;
    // Nothing may touch members after fire(), as the callback may have deleted the control; so the
    // pressed look and tapped() come first.
    tapped(event->position());
    fire();
}

void Pressable::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_behaviour.keys && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        active()) {
        fire();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Pressable::showEvent(QShowEvent* event) {
    // refresh() leaves the spinner stopped while the control is hidden, so one that went busy
    // unseen starts turning here.
    if (m_spinner)
        m_spinner->setActive(m_busy);
    QWidget::showEvent(event);
}

void Pressable::hideEvent(QHideEvent* event) {
    if (m_spinner)
        m_spinner->setActive(false);
    QWidget::hideEvent(event);
}

} // namespace talvix
