/*
 * Builds a wrapping line of pill-shaped chips from value and label pairs and reports a tap on an
 * unselected one. A tap runs the chip's press handler, then the line's lambda, which compares the
 * value with the current one and tells the page; the look does not change until the page calls
 * setCurrent(). That call gives the chips their new state, and a chip that changes swaps its press
 * handler and animates one number from 0 to 1, from which paintEvent() takes fill, text colour and
 * weight. Options and chips are parallel lists, so an index fits both.
 */
#include "kit/choice_chips.h"

#include "kit/app_theme.h"
#include "kit/flow_layout.h"
#include "kit/focus_ring.h"
#include "kit/tween.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace talvix {

namespace {

constexpr double kPadding = 14;
constexpr double kFontPx = 13;

} // namespace

namespace {

// A selected chip takes no taps but keeps its full look.
Pressable::Behaviour chipBehaviour() {
    Pressable::Behaviour b;
    b.hoverMs = 150;
    b.spinner = false;
    return b;
}

} // namespace

// The shown state starts at its end value, so a chip built as selected appears selected at once,
// without an animation.
ChoiceChip::ChoiceChip(QString label, bool selected, std::function<void()> onTap, QWidget* parent)
    : Pressable({}, chipBehaviour(), parent), m_label(std::move(label)), m_selected(selected),
      m_onTap(std::move(onTap)), m_shown(selected ? 1 : 0) {
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setPill(this);
    setAccessibleName(m_label);
    // A selected chip gets no press handler, but m_onTap keeps the callback so that
    // setSelected(false) can install it later.
    if (!selected)
        setOnPressed(m_onTap);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tween = new Tween(kChangeMs, QEasingCurve(QEasingCurve::OutCubic), this);
    connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void ChoiceChip::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    setOnPressed(selected ? std::function<void()>() : m_onTap);
    // Starts from what is painted now: a change reversed at 0.4 runs back from 0.4 instead of
    // jumping to an end first.
    m_tween->play(m_shown, selected ? 1.0 : 0.0);
}

void ChoiceChip::tap() {
    if (m_selected || !m_onTap)
        return;
    const std::function<void()> onTap = m_onTap; // the callback may rebuild the line
    onTap();
}

QFont ChoiceChip::labelFont(bool bold) const {
    QFont f = font();
    setPixelSizeF(f, kFontPx);
    f.setWeight(bold ? QFont::Bold : QFont::Medium);
    return f;
}

QSize ChoiceChip::sizeHint() const {
    // Measured bold, so the chip keeps its size when it is selected.
    const double text = QFontMetricsF(labelFont(true)).horizontalAdvance(m_label);
    // A label 40.3 px wide gives 40.3 + 28 = 68.3, rounded up to 69 so that the text is not cut.
    return QSize(int(std::ceil(text + 2 * kPadding)), kHeight);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const double t = m_shown;
    // The two fills cross-fade: the plain one at 1 - t, the gradient at t. At either end just one
    // of them is painted.
    if (t < 1) {
        const QColor fill = mixColor(c.hover, alphaBlend(withAlpha(c.brand, 0.12), c.hover), hoverShown());
        p.fillPath(shape, scaleAlpha(fill, 1 - t));
    }
    if (t > 0) {
        p.setOpacity(t);
        p.fillPath(shape, c.brandGradient(box));
        p.setOpacity(1);
    }
    const QColor unselected = withAlpha(AppTheme::instance().foreground(), 0.8);
    p.setPen(mixColor(unselected, Qt::white, t));
    // A font weight cannot be blended like the colours, so it switches halfway.
    p.setFont(labelFont(t >= 0.5));
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

ChoiceChips::ChoiceChips(QList<Option> options, QVariant current,
                         std::function<void(const QVariant&)> onPicked, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_current(std::move(current)),
      m_onPicked(std::move(onPicked)) {
    auto* flow = new FlowLayout(this, kSpacing, kSpacing);
    for (const Option& option : m_options) {
        const QVariant value = option.value;
        // The comparison is made at tap time, so a value that became current after construction is
        // not reported again.
        auto* chip = new ChoiceChip(option.label, value == m_current, [this, value] {
            if (m_onPicked && value != m_current)
                m_onPicked(value);
        });
        m_chips.append(chip);
        flow->addWidget(chip);
    }
}

ChoiceChips* ChoiceChips::ofTexts(const QList<std::pair<QString, QString>>& options, const QString& current,
                                  std::function<void(const QString&)> onPicked, QWidget* parent) {
    QList<Option> list;
    for (const auto& [value, label] : options)
        list.append({QVariant(value), label});
    return new ChoiceChips(
        list, QVariant(current),
        [onPicked = std::move(onPicked)](const QVariant& v) { onPicked(v.toString()); }, parent);
}

// Numbers travel as qint64 variants and are turned back with toLongLong() before the page sees
// them.
ChoiceChips* ChoiceChips::ofNumbers(const QList<std::pair<qint64, QString>>& options, qint64 current,
                                    std::function<void(qint64)> onPicked, QWidget* parent) {
    QList<Option> list;
    for (const auto& [value, label] : options)
        list.append({QVariant(value), label});
    return new ChoiceChips(
        list, QVariant(current),
        [onPicked = std::move(onPicked)](const QVariant& v) { onPicked(v.toLongLong()); }, parent);
}

// Selects without calling onPicked, so a page may call it from inside that callback. A chip whose
// state stays the same ignores the call, and a value that matches no option clears the selection.
void ChoiceChips::setCurrent(const QVariant& value) {
    m_current = value;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_options[i].value == m_current);
}

// Compares values, not what the chips show, so the answer is right even in the middle of an
// animation; of equal values the first counts.
int ChoiceChips::selectedIndex() const {
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == m_current)
            return i;
    }
    return -1;
}

ChoiceChip* ChoiceChips::chip(const QString& label) const {
    for (ChoiceChip* c : m_chips) {
        if (c->label() == label)
            return c;
    }
    return nullptr;
}

} // namespace talvix
