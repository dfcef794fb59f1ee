/*
 * Builds a pill-shaped choice out of child buttons, with the track and the sliding highlight
 * painted by the parent beneath them. A tap runs from the segment's press handler to the page's
 * callback and changes nothing here; the page answers through setCurrent(), which moves the
 * selection and starts the slide. Layout goes from the widget's width to one scale factor, which
 * placeSegments() stores and hands to the segments before it places them. Natural sizes are
 * measured at scale 1, so drawing smaller does not change what the switch asks for.
 */
#include "kit/segmented_switch.h"

#include "kit/app_theme.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/tween.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace talvix {

namespace {

// Lengths and font sizes here are for scale 1 and are multiplied by the current scale where they
// are used.
constexpr double kSegmentedSwitchPadding = 16;
constexpr double kCompactPadding = 12;
constexpr double kSegmentedSwitchFontPx = 13.5;
constexpr double kCompactFontPx = 12.5;
constexpr double kAccessoryGap = 6;
constexpr double kSegmentedSwitchDisabledOpacity = 0.45;

Pressable::Behaviour segmentBehaviour() {
    Pressable::Behaviour b;
    b.hoverMs = 150;
    b.spinner = false;
    return b;
}

Pressable::Behaviour accessoryBehaviour() {
    Pressable::Behaviour b;
    b.hoverMs = 120;
    b.spinner = false;
    b.disabledOpacity = kSegmentedSwitchDisabledOpacity;
    return b;
}

// The radius is half the height, so the ends are half circles: a box 35 high gets a radius of
// 17.5.
QPainterPath pill(const QRectF& box) {
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    return path;
}

} // namespace

SegmentAccessory::SegmentAccessory(QString icon, const QString& tooltip, std::function<void()> onTap,
                                   QWidget* parent)
    : Pressable(std::move(onTap), accessoryBehaviour(), parent), m_icon(std::move(icon)) {
    // The button shows just an icon, so the tooltip also serves as its name for assistive tools.
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setPill(this);
    setFixedSize(kSize, kSize);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void SegmentAccessory::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? opacityShown() : kSegmentedSwitchDisabledOpacity);
    const ShieldColors& c = shield();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The tint grows from 1 to 2.5 times the hover colour's alpha as the hover fades in, and goes
    // to 3 times while pressed.
    if (hoverShown() > 0 || pressed())
        p.fillPath(pill(box), scaleAlpha(c.hover, pressed() ? 3.0 : 1.0 + 1.5 * hoverShown()));
    paintIcon(p, box, m_icon, mixColor(c.muted, AppTheme::instance().foreground(), hoverShown() * 0.6),
              IconStyle::Outlined, 14);
}

// The base class starts with an empty handler and the segment keeps the callback itself, so
// setSelected() can take the handler away and later put the same one back.
SwitchSegment::SwitchSegment(QString label, bool compact, std::function<void()> onTap, QWidget* parent)
    : Pressable({}, segmentBehaviour(), parent), m_label(std::move(label)), m_compact(compact),
      m_onTap(std::move(onTap)) {
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setPill(this);
    setAccessibleName(m_label);
    setOnPressed(m_onTap);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void SwitchSegment::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The selected segment takes no taps but keeps its full look (disabled opacity is 1).
    setOnPressed(selected ? std::function<void()>() : m_onTap);
    update();
}

// `accessory` must not be null. It becomes a child of the segment; its position is set by the next
// resize or change of scale, not here.
void SwitchSegment::setAccessory(SegmentAccessory* accessory) {
    m_accessory = accessory;
    accessory->setParent(this);
    accessory->setFixedSize(accessorySize(), accessorySize());
    updateGeometry();
}

void SwitchSegment::setScale(double scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    if (m_accessory)
        m_accessory->setFixedSize(accessorySize(), accessorySize());
    updateGeometry();
    // Called directly because the segment's own size may stay the same after rounding, and then no
    // resize event would move the cross.
    placeAccessory();
    update();
}

void SwitchSegment::tap() {
    if (m_selected || !m_onTap)
        return;
    // The copy keeps the callable alive while it runs, even if the segment and its m_onTap are
    // destroyed by it.
    const std::function<void()> onTap = m_onTap; // the callback may rebuild the switch
    onTap();
}

double SwitchSegment::padding() const {
    return (m_compact ? kCompactPadding : kSegmentedSwitchPadding) * m_scale;
}

// Rounded to whole pixels, as widget sizes are integers: 18 at scale 0.6 is 10.8, which gives 11.
int SwitchSegment::accessorySize() const {
    return int(std::round(SegmentAccessory::kSize * m_scale));
}

QFont SwitchSegment::labelFont(bool bold) const {
    QFont f = font();
    setPixelSizeF(f, (m_compact ? kCompactFontPx : kSegmentedSwitchFontPx) * m_scale);
    f.setWeight(bold ? QFont::DemiBold : QFont::Medium);
    return f;
}

int SwitchSegment::widthAt(double scale) const {
    // Measured bold, so a segment keeps its size when it is selected.
    QFont f = labelFont(true);
    // labelFont() has applied the scale drawn now; this replaces it with the one asked about, so
    // the natural width can be measured while the segment is drawn smaller.
    setPixelSizeF(f, (m_compact ? kCompactFontPx : kSegmentedSwitchFontPx) * scale);
    double width = QFontMetricsF(f).horizontalAdvance(m_label) +
                   2 * (m_compact ? kCompactPadding : kSegmentedSwitchPadding) * scale;
    if (m_accessory)
        width += (kAccessoryGap + SegmentAccessory::kSize) * scale;
    // Rounded up so the label is not short of a fraction of a pixel. A regular label 50 wide at
    // scale 1 asks for 50 + 2 * 16 = 82, or 106 with an accessory (6 gap + 18).
    return int(std::ceil(width));
}

QSize SwitchSegment::sizeHint() const {
    // The segment fills the track inside its inset: 36 - 2 * 3 = 30 for the regular size, 24 for
    // the compact one.
    const int height = (m_compact ? SegmentedSwitch::kCompactHeight : SegmentedSwitch::kHeight) -
                       2 * SegmentedSwitch::kInset;
    return QSize(widthAt(m_scale), int(std::round(height * m_scale)));
}

void SwitchSegment::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    placeAccessory();
}

void SwitchSegment::placeAccessory() {
    if (!m_accessory)
        return;
    const int size = accessorySize();
    const double labelWidth = QFontMetricsF(labelFont(true)).horizontalAdvance(m_label);
    const double gap = kAccessoryGap * m_scale;
    const double content = labelWidth + gap + size;
    // Label, gap and cross are centred as one group, but the group does not start left of the
    // padding. In a regular segment 120 wide with a 50 wide label, the content is 74, left is 23
    // and the cross goes to x = 79.
    const double left = std::max(padding(), (width() - content) / 2);
    m_accessory->move(int(std::round(left + labelWidth + gap)), (height() - size) / 2);
}

void SwitchSegment::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(kSegmentedSwitchDisabledOpacity);
    const ShieldColors& c = shield();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!m_selected && (hoverShown() > 0 || pressed()))
        p.fillPath(pill(box), scaleAlpha(c.hover, pressed() ? 2.0 : 1.0 + hoverShown()));
    QRectF text = rect();
    if (m_accessory) {
        const double labelWidth = QFontMetricsF(labelFont(true)).horizontalAdvance(m_label);
        // Works back from the cross to the label's place (79 - 6 - 50 = 23 in the example above).
        // The box has the bold width and the text is centred in it, so selecting the segment does
        // not shift the cross.
        text = QRectF(m_accessory->x() - kAccessoryGap * m_scale - labelWidth, 0, labelWidth, height());
    }
    const QColor fg = AppTheme::instance().foreground();
    p.setPen(m_selected ? fg : withAlpha(fg, 0.8));
    p.setFont(labelFont(m_selected));
    p.drawText(text, Qt::AlignCenter, m_label);
}

SegmentedSwitch::SegmentedSwitch(QList<Segment> segments, QVariant current,
                                 std::function<void(const QVariant&)> onPicked, Size size, QWidget* parent)
    : QWidget(parent), m_options(std::move(segments)), m_current(std::move(current)),
      m_onPicked(std::move(onPicked)), m_size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (const Segment& option : m_options) {
        const QVariant value = option.value;
        auto* segment = new SwitchSegment(option.label, size == Size::compact, [this, value] {
            // The comparison is with the value at the time of the tap, since m_current may have
            // changed after the segment was made.
            if (m_onPicked && value != m_current) {
                const auto onPicked = m_onPicked; // the page may rebuild the switch
                onPicked(value);
            }
        });
        segment->setParent(this);
        if (option.accessory)
            segment->setAccessory(new SegmentAccessory(option.accessory->icon, option.accessory->tooltip,
                                                       option.accessory->onTap));
        m_segments.append(segment);
    }
    const int index = selectedIndex();
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setSelected(i == index);
    // Starts on the selected segment without a slide, or at -1, which paints no highlight.
    m_highlight = index;
    m_slide = new Tween(kSlideMs, QEasingCurve(QEasingCurve::OutCubic), this);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_highlight = v.toDouble();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    resize(sizeHint());
    // A widget that is not shown yet gets its resize event later, so the segments are placed by
    // hand to have valid boxes from the start.
    placeSegments();
}

SegmentedSwitch* SegmentedSwitch::ofTexts(const QList<std::pair<QString, QString>>& segments,
                                          const QString& current,
                                          std::function<void(const QString&)> onPicked, Size size,
                                          QWidget* parent) {
    QList<Segment> list;
    for (const auto& [value, label] : segments)
        list.append({QVariant(value), label});
    return new SegmentedSwitch(
        list, QVariant(current),
        [onPicked = std::move(onPicked)](const QVariant& v) {
            // The wrapper itself is a non-empty function, so the switch's own check passes even
            // when the page gave no callback; the empty case has to be caught here.
            if (onPicked)
                onPicked(v.toString());
        },
        size, parent);
}

// Does not call the page's callback, so the page can call this from within it without a loop.
void SegmentedSwitch::setCurrent(const QVariant& value) {
    if (value == m_current)
        return;
    m_current = value;
    const int index = selectedIndex();
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setSelected(i == index);
    m_slide->stop();
    if (index < 0 || m_highlight < 0) {
        // Nothing to slide from or to: the highlight appears or goes at once.
        m_highlight = index;
        update();
        return;
    }
    // Starts from where the highlight is painted now, so a change in the middle of a slide, say at
    // 0.4, goes on from there without a jump.
    m_slide->play(m_highlight, double(index));
}

// With duplicate values the first match wins; -1 means the current value is none of the options.
int SegmentedSwitch::selectedIndex() const {
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == m_current)
            return i;
    }
    return -1;
}

SwitchSegment* SegmentedSwitch::segment(const QString& label) const {
    for (SwitchSegment* s : m_segments) {
        if (s->label() == label)
            return s;
    }
    return nullptr;
}

// The widest label sets the width for all segments. Measuring at scale 1 rather than m_scale keeps
// the size hint from shrinking along with the drawing, which would feed back into the scale.
int SegmentedSwitch::segmentWidth() const {
    int widest = 0;
    for (const SwitchSegment* s : m_segments)
        widest = std::max(widest, s->widthAt(1));
    return widest;
}

int SegmentedSwitch::naturalHeight() const {
    return m_size == Size::compact ? kCompactHeight : kHeight;
}

// Three segments whose widest needs 82 ask for 3 * 82 + 2 * 3 = 252.
QSize SegmentedSwitch::sizeHint() const {
    return QSize(int(m_segments.size()) * segmentWidth() + 2 * kInset, naturalHeight());
}

QSize SegmentedSwitch::minimumSizeHint() const {
    const QSize natural = sizeHint();
    if (!m_fit)
        return natural;
    // Only the width may shrink: a natural 252 gives 151.2, rounded up to 152, while the height
    // stays, so the row does not change height.
    return QSize(int(std::ceil(natural.width() * kMinScale)), natural.height());
}

void SegmentedSwitch::setScaleToFit(bool on) {
    if (on == m_fit)
        return;
    m_fit = on;
    // Maximum lets a layout give less than the size hint but not more; Fixed holds the width at
    // the hint.
    setSizePolicy(on ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    placeSegments();
}

QRectF SegmentedSwitch::track() const {
    // Scaled down, the pill keeps its proportions and sits in the middle of the row.
    const double h = naturalHeight() * m_scale;
    return QRectF(0, (height() - h) / 2, width(), h);
}

// `position` may be fractional, which is how the sliding highlight gets its box. At scale 1 and
// width 252 with three segments, each is 82 wide, so position 1.5 starts at 3 + 123 = 126.
QRectF SegmentedSwitch::segmentBox(double position) const {
    const QRectF pill = track();
    const double inset = kInset * m_scale;
    const double inner = std::max(0.0, pill.width() - 2 * inset);
    const double w = m_segments.isEmpty() ? 0 : inner / m_segments.size();
    return QRectF(pill.left() + inset + position * w, pill.top() + inset, w, pill.height() - 2 * inset);
}

void SegmentedSwitch::placeSegments() {
    double scale = 1;
    if (m_fit) {
        const int natural = sizeHint().width();
        // A width of 200 against a natural 252 gives about 0.79. Below 0.6 the scale stops
        // falling, though the boxes still follow the width.
        scale = natural > 0 ? std::clamp(double(width()) / natural, kMinScale, 1.0) : 1.0;
    }
    if (scale != m_scale) {
        // Must be stored before the boxes are computed below, because track() and segmentBox()
        // read it.
        m_scale = scale;
        for (SwitchSegment* s : m_segments)
            s->setScale(scale);
        update();
    }
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRectF box = segmentBox(i);
        // Whole pixels that meet without gaps, whatever the division leaves over.
        const int left = int(std::round(box.left()));
        const int right = int(std::round(box.right()));
        const int top = int(std::round(box.top()));
        const int bottom = int(std::round(box.bottom()));
        m_segments[i]->setGeometry(left, top, right - left, bottom - top);
    }
}

void SegmentedSwitch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSegments();
}

void SegmentedSwitch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        // Segment widths are measured from the font, so the layout has to ask for the size hint
        // again.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void SegmentedSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The segments dim their own labels in the same way, as this painter's opacity does not reach
    // child widgets.
    if (!isEnabled())
        p.setOpacity(kSegmentedSwitchDisabledOpacity);
    const ShieldColors& c = shield();
    // A touch of the hover tint keeps the track visible on a card of the same panel colour.
    const QRectF box = track().adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(pill(box), alphaBlend(c.hover, c.panel));
    // Child widgets are painted after their parent, so the highlight lies under the labels.
    if (m_highlight >= 0)
        p.fillPath(pill(segmentBox(m_highlight)), withAlpha(c.brand, 0.24));
}

} // namespace talvix
