/*
 * Shows what a junk scan found as a total that counts up, a line with the selected bytes, a bar
 * split by category and a legend of chips. JunkSummary::setCategories builds the summary entries
 * once and gives the same list to the bar and the chips, so the two agree on order and colour. The
 * bar keeps its entries and weights in two lists paired by index, and both painting and tooltips
 * take their geometry from segmentBoxes. Colours are looked up when painting, so a theme change
 * needs no more than a repaint.
 */
#include "features/cleanup/junk_summary.h"

#include "core/format/format.h"
#include "features/cleanup/junk_views.h"
#include "kit/app_theme.h"
#include "kit/flow_layout.h"
#include "kit/focus_ring.h"
#include "kit/plain_label.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

namespace talvix::cleanup {

namespace {

constexpr int kDot = 9;

Pressable::Behaviour chipBehaviour() {
    Pressable::Behaviour b;
    b.hoverMs = 150;
    b.spinner = false;
    return b;
}

// sizeHint and paintEvent both measure with this font and chipSize; a font changed in only one of
// the two would clip or misplace the text.
QFont chipName() {
    return pixelFont(12.5, QFont::DemiBold);
}

QFont chipSize() {
    return pixelFont(12.5);
}

QColor paletteColor(int index) {
    return junkPalette(shield()).value(index);
}

} // namespace

SplitBar::SplitBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

// The filter has to be the same as the one in splitWeights (bytes above 0), because segment i is
// later matched with m_entries[i].
void SplitBar::setEntries(const QList<SummaryEntry>& entries) {
    m_entries.clear();
    for (const SummaryEntry& e : entries) {
        if (e.bytes > 0)
            m_entries.append(e);
    }
    m_weights = splitWeights(entries);
    update();
}

QList<QRectF> SplitBar::segmentBoxes() const {
    QList<QRectF> boxes;
    double sum = 0;
    for (int w : m_weights)
        sum += w;
    // There are no weights when nothing has bytes; leaving here also keeps the division below away
    // from zero.
    if (sum <= 0)
        return boxes;
    double x = 0;
    for (int w : m_weights) {
        // Divides by the real sum because rounded weights need not add up to 1000. Weights 750 and
        // 250 on a bar 400 wide give boxes from 0 to 300 and from 300 to 400.
        const double width = w / sum * this->width();
        boxes.append(QRectF(x, 0, width, height()));
        x += width;
    }
    return boxes;
}

QString SplitBar::toolTipAt(const QPoint& at) const {
    const QList<QRectF> boxes = segmentBoxes();
    for (qsizetype i = 0; i < boxes.size() && i < m_entries.size(); ++i) {
        // QRectF::contains counts the edges as inside, so a point exactly between two segments
        // gets the left one's text.
        if (boxes[i].contains(at))
            return m_entries[i].name + QStringLiteral(" · ") + formatBytes(m_entries[i].bytes);
    }
    return {};
}

// The text depends on the segment under the pointer, so the tooltip event is answered here instead
// of through a fixed widget tooltip. An empty text hides the tip left from another segment.
bool SplitBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void SplitBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect());
    QPainterPath pill;
    pill.addRoundedRect(all, all.height() / 2, all.height() / 2);
    // The track goes down first and stays visible when there are no segments. The clip set after
    // it gives the outer segments the pill's round ends, since they are filled as plain
    // rectangles.
    p.fillPath(pill, shield().divider);
    p.setClipPath(pill);
    const QList<QRectF> boxes = segmentBoxes();
    for (qsizetype i = 0; i < boxes.size() && i < m_entries.size(); ++i)
        p.fillRect(boxes[i], paletteColor(m_entries[i].palette));
}

LegendChip::LegendChip(const SummaryEntry& entry, std::function<void()> onTap, QWidget* parent)
    : Pressable(std::move(onTap), chipBehaviour(), parent), m_entry(entry) {
    setAccessibleName(entry.name);
    // An entry without a key opens no category, so its chip is kept out of the tab order.
    setFocusPolicy(entry.key ? Qt::StrongFocus : Qt::NoFocus);
    focus_ring::setPill(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

QColor LegendChip::color() const {
    return paletteColor(m_entry.palette);
}

// Adds up the distances paintEvent uses: 10 before the dot, the dot's 9, a gap of 7, the name, a
// gap of 6, the size and 12 at the end. A name 60 wide and a size 40 wide make 144. Change both
// methods together.
QSize LegendChip::sizeHint() const {
    const double name = QFontMetricsF(chipName()).horizontalAdvance(m_entry.name);
    const double size = QFontMetricsF(chipSize()).horizontalAdvance(formatBytes(m_entry.bytes));
    return QSize(int(std::ceil(10 + kDot + 7 + name + 6 + size + 12)), 28);
}

void LegendChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    const QColor colour = color();
    const QRectF box = QRectF(rect());
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // The background's opacity is 0.10 when hoverShown() is 0 and 0.16 when it is 1.
    p.fillPath(pill, withAlpha(colour, 0.10 + 0.06 * hoverShown()));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(10, (height() - kDot) / 2.0, kDot, kDot));
    double x = 10 + kDot + 7;
    p.setFont(chipName());
    p.setPen(AppTheme::instance().foreground());
    const double name = QFontMetricsF(chipName()).horizontalAdvance(m_entry.name);
    // The spare pixel keeps a fractional text width from cutting the last letter; the position of
    // the size below does not include it.
    p.drawText(QRectF(x, 0, name + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_entry.name);
    x += name + 6;
    p.setFont(chipSize());
    p.setPen(c.muted);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
               formatBytes(m_entry.bytes));
}

// The widgets are created without a parent. They get this one as their parent when their layouts
// join the column, and it then deletes them.
JunkSummary::JunkSummary(std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_headline = new QBoxLayout(QBoxLayout::LeftToRight);
    m_headline->setSpacing(12);
    m_totalLabel = new GradientBytes(kTotalMs, 40, QFont::ExtraBold);
    m_headline->addWidget(m_totalLabel, 0, Qt::AlignBottom | Qt::AlignLeft);
    m_selected = themedLabel(summaryFoundLine(0), 14, QFont::Normal, &ShieldColors::muted);
    m_selected->setContentsMargins(0, 0, 0, 6);
    m_headline->addWidget(m_selected, 0, Qt::AlignBottom | Qt::AlignLeft);
    m_headline->addStretch(1);
    column->addLayout(m_headline);
    m_bar = new SplitBar;
    column->addWidget(m_bar);
    m_legend = new QWidget;
    m_legendLayout = new FlowLayout(m_legend, 8, 8);
    m_legendLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_legend);
}

// Replaces the whole content. The total covers all the categories passed in, including those that
// have no chip of their own.
void JunkSummary::setCategories(const QList<JunkCategory>& categories) {
    m_entries = summaryEntries(categories);
    m_total = 0;
    for (const JunkCategory& c : categories)
        m_total = addBytes(m_total, c.bytes);
    // The first total counts up from 0; later ones move from the one shown.
    m_totalLabel->setValue(double(m_total));
    m_counted = true;
    m_bar->setEntries(m_entries);
    // takeAt hands over the layout item but not its widget, so both are disposed of. The chip is
    // hidden at once and deleted later, because its own tap handler may still be running when the
    // list is replaced.
    while (QLayoutItem* item = m_legendLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const SummaryEntry& e : m_entries) {
        std::function<void()> tap;
        if (e.key) {
            // The key is copied into the handler because `e` refers to an element of m_entries,
            // which the next call replaces.
            const QString key = *e.key;
            tap = [this, key] {
                if (m_onPick)
                    m_onPick(key);
            };
        }
        auto* chip = new LegendChip(e, tap);
        m_legendLayout->addWidget(chip);
    }
    placeHeadline();
}

void JunkSummary::setSelected(qint64 selected) {
    const QString line = summaryFoundLine(selected);
    if (m_selected->text() != line)
        m_selected->setText(line);
}

QString JunkSummary::selectedLine() const {
    return m_selected->text();
}

// Reads the layout rather than the child widgets, since replaced chips remain children until their
// deferred deletion runs.
QList<LegendChip*> JunkSummary::chips() const {
    QList<LegendChip*> list;
    for (int i = 0; i < m_legendLayout->count(); ++i) {
        if (auto* chip = qobject_cast<LegendChip*>(m_legendLayout->itemAt(i)->widget()))
            list.append(chip);
    }
    return list;
}

void JunkSummary::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHeadline();
}

void JunkSummary::placeHeadline() {
    // The total and the selected line share a row while both fit, else they stack.
    const QFontMetrics big(m_totalLabel->font());
    // Measures the final total, not the number currently counting up, so the direction does not
    // flip during the animation. The 12 repeats the headline's spacing and must follow it. Widths
    // of 180 and 200 need 392: at 392 they share a row, at 391 they stack.
    const int need = big.horizontalAdvance(formatBytes(m_total)) + 12 + m_selected->sizeHint().width();
    const auto direction = need <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_headline->direction() != direction)
        m_headline->setDirection(direction);
}

} // namespace talvix::cleanup
