/*
 * Lays out and paints the building blocks of the settings page. Section and Row assemble child
 * widgets, while the exclusion list, the theme tile and the bell paint themselves. The list is one
 * widget with many rows: it works out their positions once per width, and painting, hit tests and
 * scrolling read those same positions, so they must be dropped when the rows change. Its owner
 * passes rows in and gets a row index back by signal; the list itself removes nothing. The tile
 * and the bell keep finished images and redo them when the size, scale or colour they depend on
 * changes.
 */
#include "features/settings/settings_views.h"

#include "kit/app_theme.h"
#include "kit/focus_ring.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace talvix::settings {

namespace {

// Counts how often picture() had to draw the bell anew instead of using its kept image.
int g_picturesMade = 0;

// The section's tile: the brand gradient with the icon in white.
QWidget* brandIconTile(const QString& icon) {
    // Made without a parent; the layout it is added to gives it one. The tile is also the
    // connection's receiver, so the connection ends with it.
    auto* tile = new IconSquare(42, 12, icon, 22);
    tile->setLook(QColor(), Qt::white, true);
    QObject::connect(&AppTheme::instance(), &AppTheme::changed, tile, qOverload<>(&QWidget::update));
    return tile;
}

// A tile takes taps whether selected or not; tapping the selected one changes nothing.
Pressable::Behaviour tileBehaviour() {
    Pressable::Behaviour b;
    b.hoverMs = 150;
    b.spinner = false;
    return b;
}

} // namespace

Section::Section(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : GlassPanel(parent) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    // Top alignment keeps the tile beside the title when the subtitle wraps onto more lines.
    header->addWidget(brandIconTile(icon), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = brandTitle(title, 18, 650);
    texts->addWidget(m_title);
    texts->addWidget(themedLabel(subtitle, 13, 400, &ShieldColors::muted, true));
    header->addLayout(texts, 1);
    column->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    column->addLayout(m_rows);
    setPadding(QMargins(20, 20, 20, 20));
    setChild(content);
}

void Section::addRow(QWidget* row) {
    m_rows->addWidget(row);
}

void Section::addSpace(int px) {
    // The layout already leaves its own 8 px between two rows, so only the rest is added:
    // addSpace(20) inserts 12 and the gap comes to 20. A `px` below 8 would make the spacer
    // negative.
    m_rows->addSpacing(px - m_rows->spacing());
}

Row::Row(const QString& icon, QWidget* leading, const QString& title, const QString& subtitle,
         QList<QWidget*> trailing, QWidget* choice, QWidget* parent)
    : QWidget(parent) {
    // The surface is a layer beneath the row, so the switch's shadow, which reaches past the
    // row's edge, paints over it from the row's parent, uncut.
    passShadowsThroughWhenCut(this);
    m_surface = new BackLayer(this, [](QPainter& p, const QRectF& box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(shield().panel);
        p.drawRoundedRect(box, 14, 14);
    });
    connect(&AppTheme::instance(), &AppTheme::changed, m_surface, qOverload<>(&QWidget::update));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 14, 16, 14);
    line->setSpacing(14);
    // `icon` counts only when no leading widget is given.
    QWidget* lead = leading ? leading : new IconView(icon, 20, &ShieldColors::accent);
    // A choice makes the row tall, so the lead stays up by the title instead of moving to the
    // middle.
    line->addWidget(lead, 0, choice ? Qt::AlignTop : Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel(title, 14.5, 600, {}, true);
    followForeground(m_title);
    m_subtitle = themedLabel(subtitle, 12.5, 400, &ShieldColors::muted, true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    if (choice) {
        texts->addSpacing(10);
        texts->addWidget(choice);
    }
    line->addLayout(texts, 1);
    for (QWidget* control : trailing)
        line->addWidget(control, 0, Qt::AlignVCenter);
}

void Row::setSubtitle(const QString& subtitle) {
    if (subtitle != m_subtitle->text())
        m_subtitle->setText(subtitle);
}

namespace {

// The measures of a row, as Row lays them out.
constexpr int kRowMarginX = 16;
// These repeat numbers written out in Row's constructor. A change there has to be made here too,
// or the exclusion rows no longer line up with the other rows.
constexpr int kRowMarginY = 14;
constexpr int kRowGap = 14;
constexpr int kRowIcon = 20;
constexpr int kTitleGap = 2;
constexpr int kRemoveSize = 32;

// Allows a break inside a word when no word boundary fits, since a long path without spaces would
// otherwise run past the text column.
QTextOption wrapAnywhere() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays `text` out at `width` from `top`; returns its height. Paints it when `painter` is given.
double layOutText(const QString& text, const QFont& font, double width, QPainter* painter = nullptr,
                  const QPointF& at = {}) {
    // Measuring and painting go through the same layout code, so a row's height and the text drawn
    // in it agree. Lines are placed relative to the layout's own origin; `at` matters only when
    // painting.
    QTextLayout layout(text, font);
    layout.setTextOption(wrapAnywhere());
    layout.beginLayout();
    double h = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, h));
        h += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, at);
    return h;
}

int textWidthOf(int width) {
    // What is left between the icon and the remove button: at 600 px, 600 - 32 - 20 - 28 - 32 =
    // 488. The floor of 40 keeps the line width positive in a very narrow widget.
    return std::max(40, width - 2 * kRowMarginX - kRowIcon - 2 * kRowGap - kRemoveSize);
}

} // namespace

ExclusionList::ExclusionList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("exclusionRules"));
    // The whole list is a single tab stop; the arrow keys then move m_current among the rows.
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setDrawnInside(this);
    // Without tracking, move events arrive only while a button is held, and the hover mark would
    // not follow the pointer.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Exclusions"));
    m_titleFont = pixelFont(14.5, QFont::DemiBold);
    m_textFont = pixelFont(12.5);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

ExclusionList::~ExclusionList() = default;

// Keeps the current index, so after a removal it rests on the row that moved up, or on the new
// last one. An empty list leaves it at 0, which names no row; the inner max keeps clamp's upper
// bound from falling below its lower one. Hover and press are forgotten because their indexes
// belong to the old rows: a press begun before new rows arrive must not remove a different rule on
// release.
void ExclusionList::setRows(QList<ExclusionRow> rows) {
    m_rows = std::move(rows);
    m_current = std::clamp(m_current, 0, std::max(0, count() - 1));
    m_hovered = -1;
    m_pressed = -1;
    dropLayouts();
    updateGeometry();
    update();
}

void ExclusionList::setCurrent(int index) {
    // Out-of-range indexes are ignored, which is what stops the Up and Down keys at the ends of
    // the list.
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    showCurrent();
    update();
}

void ExclusionList::dropLayouts() {
    // Needed when the rows' texts or fonts change. A new width needs no drop, as the width is the
    // key.
    m_heights.clear();
}

// Must add up the texts the way paintEvent() does: the title, the gap, then each subtitle line
// wrapped on its own. The button sets the least height: texts 26 px high give 32 + 28 = 60, texts
// 40 px high give 68.
int ExclusionList::rowHeight(const ExclusionRow& row, int textWidth) const {
    double text = layOutText(row.title, m_titleFont, textWidth) + kTitleGap;
    for (const QString& line : row.subtitle.split(QLatin1Char('\n')))
        text += layOutText(line, m_textFont, textWidth);
    return std::max({int(std::ceil(text)), kRowIcon, kRemoveSize}) + 2 * kRowMarginY;
}

// The reference points into the kept heights, so do not hold it across a call with another width,
// which may clear them. Callers here that hold one ask again only for the same width.
const ExclusionList::Heights& ExclusionList::heightsAt(int width) const {
    if (const auto it = m_heights.constFind(width); it != m_heights.constEnd())
        return *it;
    // Layouts ask for more than one width; a few are kept.
    if (m_heights.size() > 6)
        m_heights.clear();
    Heights h;
    const int textWidth = textWidthOf(width);
    int y = 0;
    for (const ExclusionRow& row : m_rows) {
        // A row is at least 60 px high, so y is 0 only before the first row. The gap thus falls
        // between rows, with none after the last: heights 60 and 68 give tops 0 and 60 + kGap, and
        // a total of 128 + kGap.
        if (y > 0)
            y += kGap;
        h.tops.append(y);
        h.heights.append(rowHeight(row, textWidth));
        y += h.heights.last();
    }
    h.total = y;
    return *m_heights.insert(width, h);
}

int ExclusionList::heightForWidth(int width) const {
    return heightsAt(width).total;
}

QSize ExclusionList::sizeHint() const {
    // Without a width yet, 600 px stands in so that a height can be worked out.
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

QSize ExclusionList::minimumSizeHint() const {
    // The same sum as textWidthOf() with its 40 px floor, 152 in all. The height is left at 0
    // because it depends on the width.
    return QSize(2 * kRowMarginX + kRowIcon + 2 * kRowGap + kRemoveSize + 40, 0);
}

QRect ExclusionList::rowRect(int index) const {
    const Heights& h = heightsAt(width());
    // An index without a row gives a null rectangle, which removeRect() passes on.
    if (index < 0 || index >= h.tops.size())
        return {};
    return QRect(0, h.tops[index], width(), h.heights[index]);
}

QRect ExclusionList::removeRect(int index) const {
    const QRect row = rowRect(index);
    if (row.isNull())
        return {};
    // QRect::right() is the last pixel inside, hence the + 1: in a row 600 px wide the button
    // starts at 599 + 1 - 16 - 32 = 552 and leaves the 16 px margin free.
    return QRect(row.right() + 1 - kRowMarginX - kRemoveSize, row.center().y() - kRemoveSize / 2, kRemoveSize,
                 kRemoveSize);
}

int ExclusionList::removeAt(const QPoint& at) const {
    const Heights& h = heightsAt(width());
    // The first row that ends below the point.
    const auto it = std::upper_bound(h.tops.begin(), h.tops.end(), at.y());
    // upper_bound gives the first top greater than y, so the row before it is the one candidate.
    // With tops 0 and 68, y = 70 gives row 1 and y = -1 gives -1. A point in a gap yields the row
    // above it, and the button's rectangle then turns it away.
    const int index = int(it - h.tops.begin()) - 1;
    return index >= 0 && removeRect(index).contains(at) ? index : -1;
}

// Looks upward for the nearest scroll area and does nothing when there is none. The vertical
// margin is measured from the row's centre: half the row plus 8 px brings the whole row into view
// with a little room around it.
void ExclusionList::showCurrent() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            const QRect r = rowRect(m_current);
            const QPoint centre = mapTo(scroll->widget(), r.center());
            scroll->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 8);
            return;
        }
    }
}

bool ExclusionList::event(QEvent* event) {
    // Rows are not widgets and cannot carry tooltips, so the tip is chosen by position. Passing
    // the button's rectangle makes Qt hide the tip once the pointer leaves that button.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (removeAt(help->pos()) >= 0)
            QToolTip::showText(help->globalPos(), QStringLiteral("Remove exclusion"), this,
                               removeRect(removeAt(help->pos())));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ExclusionList::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    const QColor foreground = AppTheme::instance().foreground();
    const Heights& h = heightsAt(width());
    const int textWidth = textWidthOf(width());
    const QRect dirty = event->rect();
    for (int i = 0; i < count(); ++i) {
        const QRect row(0, h.tops[i], width(), h.heights[i]);
        // Tops ascend, so the first row below the dirty area ends the loop, while rows above it
        // are merely skipped. A long list then lays out text only for the rows being repainted.
        if (row.top() > dirty.bottom())
            break;
        if (row.bottom() < dirty.top())
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(c.panel);
        p.drawRoundedRect(QRectF(row), 14, 14);
        paintIcon(p, QRectF(kRowMarginX, row.center().y() - kRowIcon / 2.0, kRowIcon, kRowIcon),
                  m_rows[i].icon, c.accent, IconStyle::Outlined, kRowIcon);
        // The texts are centred on the row, as the row's labels are.
        const ExclusionRow& r = m_rows[i];
        // The sum of rowHeight() before rounding and the least height; the space left over is
        // halved. Texts 26 px high in a 60 px row start 17 px below its top.
        double text = layOutText(r.title, m_titleFont, textWidth) + kTitleGap;
        const QStringList lines = r.subtitle.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            text += layOutText(line, m_textFont, textWidth);
        const double left = kRowMarginX + kRowIcon + kRowGap;
        double y = row.top() + (row.height() - text) / 2;
        p.setPen(foreground);
        y += layOutText(r.title, m_titleFont, textWidth, &p, QPointF(left, y)) + kTitleGap;
        p.setPen(c.muted);
        for (const QString& line : lines)
            y += layOutText(line, m_textFont, textWidth, &p, QPointF(left, y));

        const QRectF remove(removeRect(i));
        // A pressed button stays marked while the pointer is dragged off it.
        if (i == m_hovered || i == m_pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.hover);
            p.drawEllipse(remove);
        }
        // Focus is shown around the current row's button, the thing Space or Delete would act on,
        // rather than around the whole list.
        if (focus_ring::shownOn(this) && i == m_current)
            focus_ring::paint(p, remove, remove.height() / 2);
        paintIcon(p, remove, u"close", c.muted, IconStyle::Outlined, 20);
    }
}

void ExclusionList::mouseMoveEvent(QMouseEvent* event) {
    const int over = removeAt(event->position().toPoint());
    // Repaints when the pointer enters or leaves a button, not on each move.
    if (over != m_hovered) {
        m_hovered = over;
        setCursor(over >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void ExclusionList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A press only remembers the button; the request follows on release. A press elsewhere
        // goes on to QWidget, which leaves it to the parent.
        m_pressed = removeAt(event->position().toPoint());
        if (m_pressed >= 0) {
            // Set directly rather than through setCurrent(), which would scroll and could move the
            // button from under the pointer before the release.
            m_current = m_pressed;
            update();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void ExclusionList::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and cleared before the signal, since its receiver may call setRows() and change the
    // rows at once.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed >= 0 && event->button() == Qt::LeftButton) {
        update();
        // Releasing anywhere but on the same button cancels the removal.
        if (removeAt(event->position().toPoint()) == pressed)
            emit removeRequested(pressed);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ExclusionList::leaveEvent(QEvent* event) {
    // No move event comes from outside the widget, so the hover mark has to be cleared here.
    if (m_hovered >= 0) {
        m_hovered = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

void ExclusionList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrent(m_current - 1);
        return;
    case Qt::Key_Down:
        setCurrent(m_current + 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
        // An empty list still has m_current at 0, so the range is checked before asking for a
        // removal.
        if (m_current >= 0 && m_current < count())
            emit removeRequested(m_current);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ExclusionList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Whether the focus ring is painted depends on the focus, so gaining or losing it needs a
    // repaint.
    update();
}

void ExclusionList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ExclusionList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        dropLayouts();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

// m_shown is how far the selected look has come, 0 to 1. It starts at its end value, so a tile
// created as selected appears so without an animation.
ThemeTile::ThemeTile(ThemeMode mode, QString label, bool selected, std::function<void()> onTap,
                     QWidget* parent)
    : Pressable(std::move(onTap), tileBehaviour(), parent), m_mode(mode), m_label(std::move(label)),
      m_selected(selected), m_shown(selected ? 1 : 0) {
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setRadius(this, 16);
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tween = new Tween(kChangeMs, QEasingCurve(QEasingCurve::OutCubic), this);
    connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

QSize ThemeTile::sizeHint() const {
    // 10 px inside, the preview, 10 px, the label line.
    return QSize(kWidth, 10 + kPreviewHeight + 10 + 22 + 10);
}

void ThemeTile::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Starts from what is shown now: a tile deselected at 0.6 runs from 0.6 to 0 instead of
    // jumping to 1 first.
    m_tween->play(m_shown, selected ? 1.0 : 0.0);
}

ThemeTile::Colours ThemeTile::lightPreview() {
    return {QColor(0xEE, 0xF5, 0xFA), QColor(Qt::white), QColor(0xD5, 0xE2, 0xEE)};
}

ThemeTile::Colours ThemeTile::darkPreview() {
    return {QColor(0x06, 0x11, 0x1F), QColor(0x13, 0x25, 0x3D), QColor(0x22, 0x3A, 0x57)};
}

void ThemeTile::paintPreview(QPainter& p, const QRectF& box, const Colours& c, const QColor& accent,
                             const QRectF& frame) {
    paintPreviewBase(p, box, c, frame);
    paintPreviewAccent(p, box, accent);
}

// The preview's shapes in the accent lie on top of the others and overlap none drawn after
// them, so the rest can be kept in an image and the accent drawn over it.
void ThemeTile::paintPreviewBase(QPainter& p, const QRectF& box, const Colours& c, const QRectF& frame) {
    // `frame` is the rounded background and `box` the area the shapes are placed in. They differ
    // for "System", where each half passes the whole preview as its frame, so that only the outer
    // corners are rounded and the seam stays straight.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c.background);
    p.drawRoundedRect(frame, kPreviewRadius, kPreviewRadius);
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    // Sidebar with four bars, the first in the accent colour.
    const QRectF side(inner.left(), inner.top(), 26, inner.height());
    p.setBrush(c.panel);
    p.drawRoundedRect(side, 5, 5);
    p.setBrush(c.line);
    // Starts at 1 because bar 0, 8 px below the sidebar's top, belongs to paintPreviewAccent().
    // The others follow at 18, 28 and 38.
    for (int i = 1; i < 4; ++i)
        p.drawRoundedRect(QRectF(side.left() + 5, side.top() + 8 + i * 10, side.width() - 10, 4), 2, 2);
    const double x = side.right() + 6;
    const QRectF header(x, inner.top(), inner.right() - x, 28);
    p.setBrush(c.panel);
    p.drawRoundedRect(header, 5, 5);
    const double top = header.bottom() + 6;
    // Two cards share the header's width with 6 px between them: 100 px gives 47 each.
    const double w = (header.width() - 6) / 2;
    p.drawRoundedRect(QRectF(x, top, w, inner.bottom() - top), 5, 5);
    p.drawRoundedRect(QRectF(x + w + 6, top, w, inner.bottom() - top), 5, 5);
    p.restore();
}

void ThemeTile::paintPreviewAccent(QPainter& p, const QRectF& box, const QColor& accent) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    // Works out the inner area, sidebar and header again with the numbers of paintPreviewBase().
    // The two must stay equal, or the accent bar and circle slip off the shapes beneath them.
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    const QRectF side(inner.left(), inner.top(), 26, inner.height());
    p.drawRoundedRect(QRectF(side.left() + 5, side.top() + 8, side.width() - 10, 4), 2, 2);
    const double x = side.right() + 6;
    const QRectF header(x, inner.top(), inner.right() - x, 28);
    p.drawEllipse(QRectF(header.left() + 6, header.center().y() - 9, 18, 18));
    p.restore();
}

// Each half of "System" is clipped to itself with a rectangle: a rounded clip path made a mask
// on every paint of a theme change.
void ThemeTile::paintPreviews(QPainter& p, const QRectF& preview, const QColor* accent) const {
    // Without an accent this paints the part that can be kept; with one, only the accent shapes.
    const auto one = [&](const QRectF& box, const Colours& c) {
        if (accent)
            paintPreviewAccent(p, box, *accent);
        else
            paintPreviewBase(p, box, c, preview);
    };
    if (m_mode == ThemeMode::Light) {
        one(preview, lightPreview());
    } else if (m_mode == ThemeMode::Dark) {
        one(preview, darkPreview());
    } else {
        const double half = preview.width() / 2;
        const QRectF left(preview.left(), preview.top(), half, preview.height());
        const QRectF right(preview.left() + half, preview.top(), half, preview.height());
        p.save();
        p.setClipRect(left, Qt::IntersectClip);
        one(left, lightPreview());
        // Replaces the left half's clip. Intersecting with it would leave nothing to draw in.
        p.setClipRect(right);
        one(right, darkPreview());
        p.restore();
    }
}

void ThemeTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    const double t = m_shown;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    // Two steps: hovering moves the panel colour towards a 6% brand tint, then selection moves
    // that towards a 16% one. On a fully selected tile the hover tint no longer shows.
    const QColor rest = mixColor(c.panel, alphaBlend(withAlpha(c.brand, 0.06), c.panel), hoverShown());
    p.setBrush(mixColor(rest, alphaBlend(withAlpha(c.brand, 0.16), c.panel), t));
    p.drawRoundedRect(box, 16, 16);

    // The previews do not change with the theme but for their accent: the rest is drawn once.
    const QRectF preview(10, 10, width() - 20, kPreviewHeight);
    const double dpr = devicePixelRatioF();
    // The image's width is in device pixels, so it is compared with the scaled width: 200 px at a
    // scale of 1.5 is 300. The theme is no part of the test, because the kept colours are fixed.
    if (m_preview.isNull() || m_preview.devicePixelRatio() != dpr ||
        m_preview.width() != int(std::ceil(width() * dpr))) {
        m_preview = QImage(QSize(int(std::ceil(width() * dpr)), int(std::ceil((preview.bottom() + 1) * dpr))),
                           QImage::Format_ARGB32_Premultiplied);
        m_preview.setDevicePixelRatio(dpr);
        m_preview.fill(Qt::transparent);
        QPainter base(&m_preview);
        base.setRenderHint(QPainter::Antialiasing);
        paintPreviews(base, preview, nullptr);
    }
    p.drawImage(QPointF(0, 0), m_preview);
    const QColor accent = c.brand;
    paintPreviews(p, preview, &accent);

    const QRectF line(10, preview.bottom() + 10, width() - 20, 22);
    const QRectF mark(line.left(), line.top(), 20, line.height());
    // Colours blend with the animation, but an icon's shape and the label's weight cannot, so
    // those switch halfway.
    paintIcon(p, mark, t >= 0.5 ? u"check_circle" : u"radio_button_unchecked", mixColor(c.muted, c.brand, t),
              t >= 0.5 ? IconStyle::Filled : IconStyle::Outlined, 20);
    QFont f = font();
    setPixelSizeF(f, 14);
    f.setWeight(t >= 0.5 ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(AppTheme::instance().foreground());
    // 20 px for the mark and 8 px of space; a label too long for the rest ends in an ellipsis.
    const QRectF text = line.adjusted(28, 0, 0, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(m_label, Qt::ElideRight, text.width()));
}

MotionBellIcon::MotionBellIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    // Lets clicks and hovering pass to the widget beneath the bell.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

int MotionBellIcon::picturesMade() {
    return g_picturesMade;
}

// One white picture is shared by all bells and kept for the last scale asked for; another scale
// replaces it. The colour is added later in paintEvent(), so a theme change needs no new drawing
// or blur.
QImage MotionBellIcon::picture(double dpr) {
    static QImage cached;
    static double cachedDpr = 0;
    if (!cached.isNull() && cachedDpr == dpr)
        return cached;
    ++g_picturesMade;
    const int edge = int(std::ceil(kSize * dpr));
    QImage out(edge, edge, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A blur three times as wide as it is high: blur a copy stretched vertically by that factor
    // with the horizontal strength, then squeeze it back.
    struct Ghost {
        double shift;
        double opacity;
        double sigmaX;
        double sigmaY;
    };
    // Painted in order, from the faintest and farthest left to the sharp bell, which therefore
    // lies on top. Shifts and blur strengths are in logical pixels and scaled by `dpr` below.
    const Ghost ghosts[] = {{-7, 0.25, 2.2, 0.66}, {-3.5, 0.5, 1.2, 0.36}, {1, 1, 0, 0}};
    for (const Ghost& g : ghosts) {
        // For the first ghost 2.2 / 0.66 is about 3.33: blurred by 2.2 both ways and squeezed by
        // that factor, it keeps 2.2 across and 0.66 down. The sharp bell has no blur and takes 1,
        // which avoids dividing by zero.
        const double stretch = g.sigmaY > 0 ? g.sigmaX / g.sigmaY : 1;
        QImage layer(edge, int(std::ceil(edge * stretch)), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before blurImage() works on the same image.
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.scale(dpr, dpr * stretch);
            const QRectF bell(kSize / 2.0 - 10 + g.shift, kSize / 2.0 - 10, 20, 20);
            paintIcon(lp, bell, u"notifications", Qt::white, IconStyle::Filled, 20);
        }
        if (g.sigmaX > 0)
            blurImage(layer, g.sigmaX * dpr);
        painter.setOpacity(g.opacity);
        // Drawing the tall layer into a square undoes the stretch.
        painter.drawImage(QRectF(0, 0, edge, edge), layer);
    }
    // Painting has to end before the image is copied into the kept one.
    painter.end();
    cached = out;
    cachedDpr = dpr;
    return cached;
}

void MotionBellIcon::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    const QColor accent = shield().accent;
    // Each bell keeps its own tinted copy and makes it again when the accent or the screen's scale
    // changes.
    if (m_tinted.isNull() || m_tint != accent.rgba() || m_dpr != dpr) {
        m_tinted = tinted(picture(dpr), accent);
        // The shared picture carries no scale of its own; setting it here makes the image cover
        // kSize logical pixels instead of its full pixel count.
        m_tinted.setDevicePixelRatio(dpr);
        m_tint = accent.rgba();
        m_dpr = dpr;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_tinted);
}

} // namespace talvix::settings
