/*
 * Runs an on/off switch whose track, thumb, icon, opacity and hover glow each follow a tween of
 * their own. A click, key or accessibility action ends in toggle(), which only hands the wanted
 * value to the owner's callback; the switch moves when setValue() is called. While any part of the
 * face is moving it is painted live, and at rest it comes from a pixmap cache shared by all
 * switches. The glow is painted apart from the face, by a back layer that has to be updated as
 * well when the values it reads change.
 */
#include "kit/talvix_switch.h"

#include "kit/app_theme.h"
#include "kit/curves.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace talvix {
namespace {

// The inset leaves a thumb 30 - 2 * 3 = 24 high, the figure written out in paintLook.
constexpr double kWidth = 52, kHeight = 30, kInset = 3;

// Reports the switch to assistive technology as a toggle with its value.
class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(TalvixSwitch* widget) : QAccessibleWidget(widget, QAccessible::CheckBox) {
        addControllingSignal(QStringLiteral("destroyed()"));
    }
    // The disabled flag is overwritten from active(), so an enabled widget that isn't active is
    // still announced as disabled.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        auto* sw = static_cast<TalvixSwitch*>(widget());
        s.checkable = true;
        s.checked = sw->value();
        s.disabled = !sw->active();
        return s;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    // Goes through toggle(), so an inactive or busy switch ignores the action as it ignores a
    // click.
    void doAction(const QString& name) override {
        if (name == toggleAction())
            static_cast<TalvixSwitch*>(widget())->toggle();
    }
};

// The class is matched by its full name as text, so renaming the class or its namespace means
// changing this string too. A null result leaves Qt to look further.
QAccessibleInterface* switchFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("talvix::TalvixSwitch") && object && object->isWidgetType())
        return new SwitchAccessible(static_cast<TalvixSwitch*>(object));
    return nullptr;
}

// `parent` is also the connection's context, so `apply`, which captures the switch, isn't called
// once that object is gone.
Tween* makeTween(QObject* parent, int ms, const QEasingCurve& curve, std::function<void(double)> apply) {
    auto* tween = new Tween(ms, curve, parent);
    QObject::connect(tween, &QVariantAnimation::valueChanged, parent,
                     [apply = std::move(apply)](const QVariant& v) { apply(v.toDouble()); });
    return tween;
}

// Everything a switch's face shows at one moment.
struct Look {
    // Filled by position in braces, so the order of the fields matters. `icon` is the progress
    // from the iconWasOn picture to the iconOn one.
    double on, position, icon, thumbWidth, opacity;
    bool iconOn, iconWasOn;
};

void paintLook(QPainter& p, const Look& look) {
    const ShieldColors& c = shield();
    const bool dark = AppTheme::instance().isDark();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QRectF track(0, 0, kWidth, kHeight);
    QPainterPath shape;
    shape.addRoundedRect(track, kHeight / 2, kHeight / 2);
    const double on = std::clamp(look.on, 0.0, 1.0);
    // The two tracks cross-fade: at on = 0.25 the grey one has 75% of its alpha and the gradient
    // 25%.
    if (on < 1)
        p.fillPath(shape, scaleAlpha(dark ? withAlpha(Qt::white, 0.12) : QColor(0xD5, 0xDE, 0xE8), 1 - on));
    if (on > 0) {
        p.save();
        // setOpacity replaces the painter's opacity instead of multiplying it, so look.opacity is
        // included again here; restore() brings it back for the thumb.
        p.setOpacity(look.opacity * on);
        p.fillPath(shape, c.brandGradient(track));
        p.restore();
    }

    // The travel shrinks as the thumb widens, so a pressed thumb grows inwards. At 24 wide it is
    // 22 and x runs from 3 to 25; at 29 it is 17 and x runs from 3 to 20, with the right edge at
    // 49 both times. The position isn't clamped, so an overshooting curve carries the thumb past
    // its end.
    const double span = kWidth - 2 * kInset - look.thumbWidth;
    const QRectF thumb(kInset + span * look.position, kInset, look.thumbWidth, 24);
    paintShadow(p, thumb, 12, {withAlpha(Qt::black, 0.22), QPointF(0, 1.5), 4});
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(thumb, 12, 12);

    auto drawIcon = [&](bool iconOn, double scale) {
        if (scale <= 0.01)
            return;
        const QColor color = iconOn ? c.brand : scaleAlpha(c.muted, 0.8);
        p.save();
        p.translate(thumb.center());
        p.scale(scale, scale);
        paintIcon(p, QRectF(-7.5, -7.5, 15, 15), iconOn ? u"check" : u"close", color, IconStyle::Filled, 15);
        p.restore();
    };
    // The old icon shrinks while the new one grows over it: at icon = 0.25 they are drawn at 0.75
    // and 0.25 of full size.
    if (look.icon < 1)
        drawIcon(look.iconWasOn, 1 - look.icon);
    drawIcon(look.iconOn, look.icon);
}

// A look at rest is the same for every switch in that state: a long list of rules repaints them
// on every scroll step, so each look is drawn once and kept.
const QPixmap& restingLook(const Look& look, qreal ratio) {
    static QHash<QString, QPixmap> looks;
    const ShieldColors& c = shield();
    // Holds the look, the pixel ratio and the theme values that tell one picture from another.
    // Anything new that paintLook depends on must be added, or old pictures will go on being
    // shown.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                            .arg(look.on)
                            .arg(look.position)
                            .arg(look.icon)
                            .arg(look.thumbWidth)
                            .arg(look.iconOn)
                            .arg(look.iconWasOn)
                            .arg(look.opacity)
                            .arg(ratio)
                            .arg(AppTheme::instance().isDark())
                            .arg(c.brand.rgba())
                            .arg(c.muted.rgba());
    auto found = looks.constFind(key);
    if (found == looks.cend()) {
        // Keeps the cache to 33 pictures at most. Clearing or inserting can invalidate a reference
        // returned earlier, so callers draw the pixmap at once and don't keep it.
        if (looks.size() > 32)
            looks.clear();
        // Sized in device pixels, 78 by 45 at a ratio of 1.5, while paintLook still draws in 52 by
        // 30 units.
        QPixmap pixmap((QSizeF(kWidth, kHeight) * ratio).toSize());
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter face(&pixmap);
        paintLook(face, look);
        face.end();
        found = looks.insert(key, pixmap);
    }
    return *found;
}

} // namespace

// Starts at rest in the given state, with the icon change already complete. The opacity is read
// from the member because the parameter has been moved from, which needs m_onChanged to be
// initialised before m_opacity.
TalvixSwitch::TalvixSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged)), m_on(value ? 1 : 0),
      m_position(value ? 1 : 0), m_icon(1), m_opacity(m_onChanged ? 1.0 : 0.45), m_opacityTarget(m_opacity),
      m_iconOn(value), m_iconWasOn(value) {
    // A static initialiser, so the factory is installed once, by the first switch made.
    static const bool factory = (QAccessible::installFactory(switchFactory), true);
    Q_UNUSED(factory);
    setFixedSize(int(kWidth), int(kHeight));
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setPill(this);
    auto repaint = [this] {
        update();
        m_back->update();
    };
    m_trackTween = makeTween(this, 260, curves::outCubic(), [this, repaint](double v) {
        m_on = v;
        repaint();
    });
    m_thumbTween = makeTween(this, 320, curves::outBack(), [this](double v) {
        m_position = v;
        update();
    });
    m_widthTween = makeTween(this, 160, QEasingCurve(QEasingCurve::Linear), [this](double v) {
        m_thumbWidth = v;
        update();
    });
    m_iconTween = makeTween(this, 220, QEasingCurve(QEasingCurve::Linear), [this](double v) {
        m_icon = v;
        update();
    });
    m_opacityTween = makeTween(this, 200, QEasingCurve(QEasingCurve::Linear), [this, repaint](double v) {
        m_opacity = v;
        repaint();
    });
    m_hoverTween = makeTween(this, 260, curves::outCubic(), [this](double v) {
        m_hoverValue = v;
        m_back->update();
    });
    m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintBack(p, box); });
    // Room for the widest glow paintBack draws, a blur of 10 + 4 at full hover.
    m_back->setMargins(shadowReach({Qt::black, QPointF(0, 3), 14}));
    connect(&AppTheme::instance(), &AppTheme::changed, this, repaint);
    refresh();
}

// Never calls the callback, so an owner may call this from inside it without a loop. Track and
// thumb start from where they are now, so a change in mid-flight turns back without a jump.
void TalvixSwitch::setValue(bool value) {
    if (value == m_value)
        return;
    m_value = value;
    m_trackTween->play(m_on, value ? 1.0 : 0.0);
    m_thumbTween->play(m_position, value ? 1.0 : 0.0);
    m_iconWasOn = m_iconOn;
    m_iconOn = value;
    m_iconTween->play(0.0, 1.0);
    QAccessible::State changed;
    // Marks which state changed, not its new value; that is read through state(), so m_value must
    // be set by now.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TalvixSwitch::setOnChanged(std::function<void(bool)> onChanged) {
    m_onChanged = std::move(onChanged);
    refresh();
}

void TalvixSwitch::refresh() {
    const double opacity = active() ? 1.0 : 0.45;
    // Compared with the target, not the current opacity, so a call during a fade doesn't restart
    // it.
    if (opacity != m_opacityTarget) {
        m_opacityTarget = opacity;
        m_opacityTween->play(m_opacity, opacity);
    }
    setCursor(active() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // mouseReleaseEvent returns early on an inactive switch, so the press has to be dropped here
    // or the thumb would stay wide.
    if (!active())
        setPressed(false);
    update();
}

void TalvixSwitch::setPressed(bool pressed) {
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    m_widthTween->play(m_thumbWidth, pressed ? 29.0 : 24.0);
}

// Being busy blocks presses and toggling but leaves the opacity alone. Dropping the press means
// that a button already held down no longer counts as a tap when released.
void TalvixSwitch::setBusy(bool busy) {
    m_busy = busy;
    setCursor(busy ? Qt::BusyCursor : active() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (busy)
        setPressed(false);
}

// The callback may delete the switch, so callers must not touch it after this returns.
void TalvixSwitch::toggle() {
    if (!active() || m_busy)
        return;
    const std::function<void(bool)> onChanged = m_onChanged; // the callback may delete the switch
    onChanged(!m_value);
}

void TalvixSwitch::paintBack(QPainter& p, const QRectF& box) {
    if (m_on <= 0)
        return;
    p.setOpacity(m_opacity * m_on);
    const double t = m_hoverValue;
    // The glow grows with the hover: at t = 0.5 its alpha is 0.45 and its blur 12.
    paintShadow(p, box, kHeight / 2, {withAlpha(shield().brand, 0.35 + 0.2 * t), QPointF(0, 3), 10 + 4 * t});
}

void TalvixSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto end = [](double v) { return v == 0 || v == 1; };
    // Only end states may go to the cache, since each frame of a tween would add a key of its own
    // and push out the useful ones. A thumb held at 29 counts as resting too.
    const bool resting = end(m_on) && end(m_position) && end(m_icon) &&
                         (m_thumbWidth == 24 || m_thumbWidth == 29) && m_opacity == m_opacityTarget;
    if (!resting) {
        paintFace(p);
        return;
    }
    p.drawPixmap(0, 0,
                 restingLook({m_on, m_position, m_icon, m_thumbWidth, m_opacity, m_iconOn, m_iconWasOn},
                             devicePixelRatioF()));
}

void TalvixSwitch::paintFace(QPainter& p) {
    paintLook(p, {m_on, m_position, m_icon, m_thumbWidth, m_opacity, m_iconOn, m_iconWasOn});
}

void TalvixSwitch::paintAtRest(QPainter& p, const QPointF& topLeft, bool on, bool usable) {
    const double value = on ? 1 : 0;
    const Look look{value, value, 1, 24, usable ? 1.0 : 0.45, on, on};
    p.save();
    if (on) {
        p.setOpacity(look.opacity);
        paintShadow(p, QRectF(topLeft, QSizeF(kWidth, kHeight)), kHeight / 2,
                    {withAlpha(shield().brand, 0.35), QPointF(0, 3), 10});
        // The pixmap already carries the look's opacity; leaving 0.45 set would dim it twice, to
        // about 0.2.
        p.setOpacity(1);
    }
    p.drawPixmap(topLeft, restingLook(look, p.device()->devicePixelRatioF()));
    p.restore();
}

void TalvixSwitch::enterEvent(QEnterEvent* event) {
    m_hover = true;
    m_hoverTween->play(m_hoverValue, 1.0);
    QWidget::enterEvent(event);
}

void TalvixSwitch::leaveEvent(QEvent* event) {
    m_hover = false;
    m_hoverTween->play(m_hoverValue, 0.0);
    QWidget::leaveEvent(event);
}

void TalvixSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !active() || m_busy) {
        event->ignore();
        return;
    }
    setPressed(true);
}

// Dragging out cancels the press for good: coming back with the button still held doesn't restore
// it.
void TalvixSwitch::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed && !rect().contains(event->position().toPoint()))
        setPressed(false);
}

void TalvixSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !active()) {
        event->ignore();
        return;
    }
    // Read before setPressed(false) clears m_pressed.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    setPressed(false);
    if (tap)
        toggle();
}

void TalvixSwitch::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && active()) {
        toggle(); // nothing while busy, but the key is taken
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace talvix
