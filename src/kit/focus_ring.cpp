/*
 * Draws one shared outline around the focused control when the focus is the keyboard's. A filter
 * on the application tracks key, mouse and focus events; retarget() picks the control that gets
 * the ring, and place() puts the Ring widget over it, within the surrounding viewport or window.
 * Controls can register their own shape or draw their mark themselves, in which case they are
 * repainted instead. The registrations and the current target live in a single Keeper, created on
 * first use, which needs the QApplication to exist.
 */
#include "kit/focus_ring.h"

#include "kit/app_theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <cmath>

namespace talvix::focus_ring {
namespace {

// The pen is centred on its path, so the path lies gap + width / 2 outside the shape. With a gap
// of 2 and a width of 2 the path is 3 out and the stroke covers 2 to 4. The radius grows by the
// same amount, which keeps the corners concentric.
void strokeRing(QPainter& p, const QRectF& shape, double radius, const Theme& theme) {
    const Look look = lookOf(theme);
    const double out = look.gap + look.width / 2;
    const double r = std::max(0.0, radius) + out;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.color, look.width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shape.adjusted(-out, -out, out, out), r, r);
    p.restore();
}

// The ring itself: takes no input and paints only its outline.
class Ring : public QWidget {
public:
    explicit Ring(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("talvixFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    void setShape(const FocusShape& shape) {
        m_shape = shape;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        strokeRing(p, m_shape.rect, m_shape.radius, AppTheme::instance().current());
    }

private:
    // In the ring's own coordinates, not the control's.
    FocusShape m_shape;
};

// Follows the application's focus and how it came: the last key press or mouse press decides
// whether the ring shows; a focus given by Tab, Backtab or a shortcut always counts as the keyboard's.
class Keeper : public QObject {
public:
    static Keeper& instance() {
        static auto* keeper = new Keeper(qApp);
        return *keeper;
    }

    bool keyboard() const { return m_keyboard; }
    void setKeyboard(bool keyboard) {
        if (keyboard == m_keyboard)
            return;
        m_keyboard = keyboard;
        retarget();
    }

    void setShape(QWidget* control, std::function<FocusShape()> shape) {
        // Both tables share one clean-up connection, made when a control first enters either of
        // them. The entries are keyed by address, so a stale one could otherwise be taken for a
        // new control at the same place.
        if (!m_shapes.contains(control) && !m_inside.contains(control))
            connect(control, &QObject::destroyed, this, [this, control] {
                m_shapes.remove(control);
                m_inside.remove(control);
            });
        m_shapes.insert(control, std::move(shape));
        if (control == m_target)
            place();
    }
    void setDrawnInside(QWidget* control) {
        if (!m_shapes.contains(control) && !m_inside.contains(control))
            connect(control, &QObject::destroyed, this, [this, control] {
                m_shapes.remove(control);
                m_inside.remove(control);
            });
        m_inside.insert(control);
        if (control == m_target)
            retarget();
    }
    void reshape(QWidget* control) {
        if (control == m_target)
            place();
    }

    // Chooses the ring's control afresh from the application's focus. A control gets the ring when
    // the keyboard mode is on, it accepts Tab focus and it does not draw its own mark; otherwise
    // the target is null and place() hides the ring.
    void retarget() {
        QWidget* focused = QApplication::focusWidget();
        // A control marking its own focused part repaints when that mark comes or goes.
        if (m_inside.contains(m_marked))
            repaint(m_marked);
        m_marked = focused;
        if (m_inside.contains(focused))
            repaint(focused);
        QWidget* target =
            m_keyboard && focused && (focused->focusPolicy() & Qt::TabFocus) && !m_inside.contains(focused)
                ? focused
                : nullptr;
        if (target != m_target) {
            unwatch();
            m_target = target;
            watch();
        }
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            setKeyboard(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            setKeyboard(false);
            break;
        case QEvent::FocusIn: {
            // Other reasons, such as a window becoming active or focus set by code, leave the mode
            // as the last input set it. The flag is written directly because retarget() follows
            // anyway.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::MouseFocusReason)
                m_keyboard = false;
            else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason)
                m_keyboard = true;
            retarget();
            break;
        }
        case QEvent::FocusOut:
            if (watched == m_target || watched == m_marked)
                retarget();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            // Moving or hiding a parent between the control and the ring's parent shifts the
            // control without an event of its own. The ring is not in the chain, so the events
            // that place() causes on it do not lead back here.
            if (m_target && m_chain.contains(watched))
                place();
            break;
        default:
            break;
        }
        // The filter watches and lets every event through.
        return false;
    }

private:
    explicit Keeper(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    static void repaint(QWidget* w) {
        if (!w)
            return;
        w->update();
        // A scroll area paints its content on the viewport, which update() on the area itself does
        // not repaint.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            area->viewport()->update();
    }

    // Where the ring lives: the viewport of the scroll area around the control (so it scrolls
    // with it and stays inside the view) or else the window.
    static QWidget* ringParent(QWidget* control) {
        for (QWidget* p = control->parentWidget(); p; p = p->parentWidget()) {
            if (p->isWindow())
                return p;
            auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
            if (area && area->viewport() == p)
                return p;
        }
        return control;
    }

    // Collects the control and its parents up to, but without, the ring's parent, because the ring
    // moves along with that one. For a button in a row in a viewport, the chain is the button and
    // the row.
    void watch() {
        if (!m_target)
            return;
        QWidget* top = ringParent(m_target);
        for (QWidget* w = m_target; w && w != top; w = w->parentWidget())
            m_chain.insert(w);
    }
    void unwatch() { m_chain.clear(); }

    FocusShape shapeOf(QWidget* control) const {
        // An empty function counts as no shape: the control's rectangle with the look's default
        // radius is used.
        if (auto found = m_shapes.constFind(control); found != m_shapes.cend() && *found)
            return (*found)();
        return {QRectF(control->rect()), lookOf(AppTheme::instance().current()).radius};
    }

    // Puts the ring over the target, or hides it when there is no target, the target is not
    // visible or it is itself a window. Safe to repeat, as each call works everything out from the
    // current geometry.
    void place() {
        if (!m_target || !m_target->isVisible() || m_target->window() == m_target) {
            if (m_ring)
                m_ring->hide();
            return;
        }
        QWidget* parent = ringParent(m_target);
        if (!m_ring)
            m_ring = new Ring(parent);
        else if (m_ring->parentWidget() != parent)
            m_ring->setParent(parent);
        const Theme& theme = AppTheme::instance().current();
        FocusShape shape = shapeOf(m_target);
        // Still in the control's coordinates. For a 100 by 30 control at (20, 10) with gap and
        // width of 2, the box is (-4, -4, 108, 38), the shape moves to (4, 4) inside it and the
        // ring lands at (16, 6). Aligning rounds outwards, so fractions are not clipped.
        const QRect box = ringRect(shape.rect, theme).toAlignedRect();
        const QPoint at = m_target->mapTo(parent, QPoint(0, 0));
        shape.rect.translate(-box.topLeft());
        m_ring->setShape(shape);
        m_ring->setGeometry(box.translated(at));
        // Needed after setParent() too, which hides a widget; raising then puts the ring above its
        // siblings.
        m_ring->show();
        m_ring->raise();
    }

    bool m_keyboard = false;
    // The control wearing the ring; null when none does.
    QPointer<QWidget> m_target;
    // The control focused at the last retarget(), whether or not it got the ring, so that its own
    // mark can be repainted when the focus leaves.
    QPointer<QWidget> m_marked;
    QPointer<Ring> m_ring;
    QSet<QObject*> m_chain;
    QHash<const QWidget*, std::function<FocusShape()>> m_shapes;
    QSet<const QWidget*> m_inside;
};

} // namespace

Look lookOf(const Theme& theme) {
    // From the theme's primary colour: lighter in the dark theme and deeper in the light one, so
    // the ring stands out from a brand-filled face (across the gap) as well as from the page.
    Look look;
    // darker(130) divides the HSV value by 1.3: a value of 208 becomes 160.
    look.color = theme.dark ? mixColor(theme.primary, Qt::white, 0.35) : theme.primary.darker(130);
    return look;
}

// Creating the keeper installs its event filter; input from before that is not taken into account.
void install() {
    Keeper::instance();
}

void setShape(QWidget* control, std::function<FocusShape()> shape) {
    Keeper::instance().setShape(control, std::move(shape));
}

void setRadius(QWidget* control, double radius) {
    // Evaluated at each placing, so the ring follows the control's current size. The captured
    // pointer stays valid because the entry is removed when the control is destroyed.
    setShape(control, [control, radius] { return FocusShape{QRectF(control->rect()), radius}; });
}

void setPill(QWidget* control) {
    // Half the current height as radius: a control 32 high gets 16.
    setShape(control, [control] { return FocusShape{QRectF(control->rect()), control->height() / 2.0}; });
}

void setDrawnInside(QWidget* control) {
    Keeper::instance().setDrawnInside(control);
}

// For a shape that changes without the control moving or resizing, which no watched event would
// report. Does nothing unless the control wears the ring.
void reshape(QWidget* control) {
    Keeper::instance().reshape(control);
}

// Also true for controls that draw their own mark, so they can ask this while painting.
bool shownOn(const QWidget* control) {
    return control && control->hasFocus() && Keeper::instance().keyboard();
}

void focusFromKeyboard(QWidget* control) {
    Keeper& keeper = Keeper::instance();
    control->setFocus(Qt::OtherFocusReason);
    keeper.setKeyboard(true);
    // setKeyboard() returns early when the mode was already on, so the target is chosen again
    // explicitly.
    keeper.retarget();
}

void setFromKeyboard(bool keyboard) {
    Keeper::instance().setKeyboard(keyboard);
}

// The outer edge of the stroke, gap + width beyond the shape on each side, whereas strokeRing()
// measures to the middle of the pen.
QRectF ringRect(const QRectF& shape, const Theme& theme) {
    const Look look = lookOf(theme);
    const double out = look.gap + look.width;
    return shape.adjusted(-out, -out, out, out);
}

void paint(QPainter& p, const QRectF& shape, double radius) {
    strokeRing(p, shape, radius, AppTheme::instance().current());
}

// How far the ring extends beyond a shape in the current theme, so the room a control needs around
// it to show the ring whole.
double reach() {
    const Look look = lookOf(AppTheme::instance().current());
    return look.gap + look.width;
}

} // namespace talvix::focus_ring
