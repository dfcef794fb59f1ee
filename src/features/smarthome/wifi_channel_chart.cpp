/*
 * Draws the Wi-Fi networks of one band as hills over a signal scale, under a legend and a menu of
 * channel ranges. WifiSpectrumChart holds the data, the chosen range and the grow animation, and
 * pushToPlot hands them to SpectrumPlot as one SpectrumInputs, again on every animation step. The
 * plot turns them into ordered hills and colours in relayout, then paints from stored layers: the
 * static background, the frame with the hills, the glow and the label pictures. Each layer has its
 * own validity test, so whoever adds an input must decide which layers it spoils. Hover belongs to
 * the plot alone.
 */
#include "features/smarthome/wifi_channel_chart.h"

#include "features/smarthome/signal_level.h"
#include "kit/app_theme.h"
#include "kit/curves.h"
#include "kit/flow_layout.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/pooled_paint.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <cmath>

namespace talvix::smarthome {

namespace {

// Name labels appear once the hills have grown past this share of their height.
constexpr double kLabelsFrom = 0.85;

QFont smallFont(double px, int weight) {
    QFont f = AppTheme::instance().current().font();
    setPixelSizeF(f, px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor onSurface(double opacity) {
    return withAlpha(AppTheme::instance().current().onSurface, opacity);
}

// Lays the text out on one line and paints it centred vertically on `point`; horizontally its
// left edge, centre or right edge is at the point.
void paintLine(QPainter& p, const QString& s, QPointF point, const QFont& font, const QColor& color,
               Qt::Alignment alignment) {
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF m(font);
    // The text is measured with the font it is drawn in, so a point can be its left edge, its
    // centre or its right edge: with a width of 40 at x 70, right alignment starts it at 30.
    const double width = m.horizontalAdvance(s);
    double left = point.x();
    if (alignment & Qt::AlignHCenter)
        left -= width / 2;
    else if (alignment & Qt::AlignRight)
        left -= width;
    // The rectangle is one pixel wider than the measured text, which leaves room for rounding at
    // the last letter.
    p.drawText(QRectF(left, point.y() - m.height() / 2, width + 1, m.height()),
               Qt::AlignLeft | Qt::AlignVCenter, s);
}

// The second line of the detail box.
QString whoseLine(const SpectrumEntry& e) {
    // The user's own network is tested first, so an entry marked both mine and yours counts as
    // mine.
    if (e.mine)
        return QStringLiteral("Your network, the one this PC uses");
    if (e.yours)
        return QStringLiteral("Your router's other network");
    return QStringLiteral("A neighbour's network");
}

// The points of `line` that keep it within `tolerance` px of where it was: a hill's gentle feet
// and top need far fewer of its 41 points than its sides, a low or growing hill fewer than a
// tall one. Fewer, longer segments rasterise in about two thirds of the time.
QPolygonF thinned(const QPolygonF& line, double tolerance) {
    QPolygonF out;
    if (line.isEmpty())
        return out;
    out.reserve(line.size());
    // The anchor is the last point kept. The end moves forward while every point between the two
    // stays close enough to the straight line joining them.
    qsizetype anchor = 0;
    out << line[0];
    for (qsizetype end = 2; end < line.size(); ++end) {
        const QPointF a = line[anchor];
        const QPointF d = line[end] - a;
        const double length = std::hypot(d.x(), d.y());
        bool fits = true;
        for (qsizetype k = anchor + 1; k < end && fits; ++k) {
            const QPointF v = line[k] - a;
            // The cross product divided by the length is the distance from the line: with d = (4,
            // 0) and v = (2, 0.1) it is 0.4 / 4 = 0.1 px, which fits a tolerance of 0.2. When both
            // ends coincide there is no line, and the distance to the anchor counts instead.
            const double off =
                length > 1e-9 ? std::abs(v.x() * d.y() - v.y() * d.x()) / length : std::hypot(v.x(), v.y());
            fits = off <= tolerance;
        }
        if (!fits) {
            // The point before this end still fitted in the round before, or is the anchor's
            // direct neighbour, so a segment up to it keeps the tolerance.
            anchor = end - 1;
            out << line[anchor];
        }
    }
    // The last point is kept whatever the loop decided, so the hill ends where it did. A line of
    // one point is already complete.
    if (line.size() > 1)
        out << line.back();
    return out;
}

QString wifiChannelChartNumberText(double v) {
    return QString::number(v, 'g', 10);
}

// The detail box's four lines: the name, whose it is, the signal and the channel. Their sizes are
// kept here: a fractional size is stored in points, so the font's pixelSize() is -1.
constexpr double kDetailPx[4] = {12.5, 11.5, 11.5, 11.5};
constexpr int kDetailWeight[4] = {QFont::Bold, QFont::Medium, QFont::Bold, QFont::Medium};

QFont detailFont(int line) {
    return smallFont(kDetailPx[line], kDetailWeight[line]);
}

// Line height 1.25: 16 px for the first line, 14 px for the others.
double detailLineHeight(int line) {
    return std::round(kDetailPx[line] * 1.25);
}

} // namespace

// Relayout goes round this list for the neighbours' hills, and the legend's dots take its first
// three colours, so it needs at least three entries.
const QList<QColor>& neighbourColours() {
    static const QList<QColor> colours = {
        QColor(0x8B, 0x5C, 0xF6), // violet
        QColor(0xF5, 0x9E, 0x0B), // amber
        QColor(0xEC, 0x48, 0x99), // pink
        QColor(0x64, 0x74, 0x8B), // slate
        QColor(0x10, 0xB9, 0x81), // emerald
        QColor(0xEF, 0x44, 0x44), // red
    };
    return colours;
}

// --- Plot ------------------------------------------------------------------------------------

SpectrumPlot::SpectrumPlot(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    // Without tracking, Qt sends move events while a button is held down, and the detail box would
    // not follow a plain hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        m_staticValid = false;
        m_grownValid = false;
        m_glowValid = false;
        update();
    });
}

// Made anew from the current inputs and size on each call, so there is no stored scale to go stale
// after a resize or a new span.
SpectrumScale SpectrumPlot::scale() const {
    return SpectrumScale(m_in.span, QSizeF(width(), height()), m_in.band24);
}

// Takes new inputs and marks as stale just the layers they affect, then lays out and repaints.
// Equal inputs return early, so a repeated push costs no paint.
void SpectrumPlot::setInputs(SpectrumInputs inputs) {
    // The chart does not know where the mouse is. Keeping the plot's own hover point stops every
    // animation step from closing the detail box.
    inputs.hover = m_in.hover;
    if (inputs == m_in)
        return;
    // These inputs shape the background or the full height of the hills; the growth is left out
    // because neither the background nor the blurred glow depends on it.
    const bool sameStatic = inputs.visible == m_in.visible && inputs.span == m_in.span &&
                            inputs.band24 == m_in.band24 && inputs.best == m_in.best &&
                            inputs.quality == m_in.quality;
    if (!sameStatic) {
        m_staticValid = false;
        m_glowValid = false;
    }
    // A new growth value spoils the frame with the hills but leaves the background and the glow
    // usable.
    if (!sameStatic || inputs.grow != m_in.grow)
        m_grownValid = false;
    m_in = std::move(inputs);
    relayout();
    update();
}

void SpectrumPlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every position comes from the widget's size, so all three layers and the hills have to be
    // made again.
    m_staticValid = false;
    m_grownValid = false;
    m_glowValid = false;
    relayout();
}

// Works out all that painting and hovering need from m_in. m_order, m_colours and m_hills run in
// parallel, one entry per hill in paint order, and a paint index means a place in them.
void SpectrumPlot::relayout() {
    m_order = paintOrder(m_in.visible);
    m_colours.clear();
    m_byBssid.clear();
    const ShieldColors& c = shield();
    // Counts the neighbours alone, so the user's own networks use up no colour of the list. With
    // six colours the seventh neighbour gets the first one again.
    int neighbour = 0;
    for (const SpectrumEntry& e : m_order) {
        QColor colour;
        if (e.mine)
            colour = c.brand;
        else if (e.yours)
            colour = c.accent;
        else
            colour = neighbourColours().at(neighbour++ % neighbourColours().size());
        m_colours << colour;
        // Entries without a "bssid" stay out of the table; colourFor then falls back to the colour
        // at their position.
        if (e.bssid)
            m_byBssid.insert(*e.bssid, colour);
    }
    const SpectrumScale s = scale();
    // The hills are made at the current growth, so the area that reacts to the mouse is the one on
    // screen and not the final shape.
    m_hills.clear();
    for (const SpectrumEntry& e : m_order)
        m_hills << s.hill(e, peakDbm(e, m_in.quality), m_in.grow);
    m_hovered.reset();
    // The search runs to the end without a break: later hills are painted over earlier ones, so
    // where several lie under the mouse the last hit is the one on top.
    if (m_in.hover)
        for (int i = 0; i < m_hills.size(); ++i)
            if (m_hills[i].containsPoint(*m_in.hover, Qt::OddEvenFill))
                m_hovered = i;
}

QColor SpectrumPlot::colourOf(int paintIndex) const {
    // An index outside the list gives an invalid colour instead of a failed access.
    return m_colours.value(paintIndex);
}

// The remembered colour of its "bssid"; without one, the colour of its own position.
QColor SpectrumPlot::colourFor(const SpectrumEntry& e, int paintIndex) const {
    if (e.bssid)
        return m_byBssid.value(*e.bssid, m_colours.value(paintIndex));
    return m_colours.value(paintIndex);
}

// Also the key for the stored widths and part of the key for the stored pictures. The added words
// keep the user's network apart from a neighbour with the same name.
QString SpectrumPlot::labelText(const SpectrumEntry& e) const {
    return networkName(e) + (e.mine ? QStringLiteral("  ·  Your network") : QString());
}

// Measured once per text: the labels are placed again on every grow frame.
double SpectrumPlot::labelWidth(const SpectrumEntry& e) const {
    const QString text = labelText(e);
    auto it = m_labelWidths.constFind(text);
    if (it != m_labelWidths.constEnd())
        return *it;
    // A bound on memory: when more than 512 texts have piled up the whole table is dropped and
    // filled again as labels are measured.
    if (m_labelWidths.size() > 512)
        m_labelWidths.clear();
    // The name and the added words are measured separately because labelImage draws them in
    // different weights; fonts and sizes must be the same in both places.
    double w = QFontMetricsF(smallFont(11.5, QFont::Bold)).horizontalAdvance(networkName(e));
    if (e.mine)
        w += QFontMetricsF(smallFont(11.5, QFont::Medium))
                 .horizontalAdvance(QStringLiteral("  ·  Your network"));
    m_labelWidths.insert(text, w);
    return w;
}

// Chooses places for the name labels at the current size. A label is placed at its hill's full
// peak, not at the height reached so far, so labels do not travel with the growing hills.
QList<SpectrumPlot::Label> SpectrumPlot::labels() const {
    QList<Label> out;
    if (m_in.grow <= kLabelsFrom)
        return out;
    const SpectrumScale s = scale();
    // Remembers which paint index each wanted rectangle belongs to, because entries skipped below
    // leave the two lists with different positions.
    QList<int> owners;
    QList<QRectF> wanted;
    int mine = -1;
    for (int i = 0; i < m_order.size(); ++i) {
        const SpectrumEntry& e = m_order[i];
        // A network centred outside the shown span has no peak in view for a label to stand at.
        if (e.channel < m_in.span.lo || e.channel > m_in.span.hi)
            continue;
        const double w = labelWidth(e);
        // 11.5 px times 1.2 is 13.8, rounded to a text height of 14 px.
        const double h = std::round(11.5 * 1.2);
        // This is a position in the wanted list, not a paint index, since placeLabels knows
        // nothing of skipped entries. It stays -1 if the user's network has no label.
        if (e.mine && mine < 0)
            mine = int(wanted.size());
        owners << i;
        wanted << labelRect(QSizeF(w, h), s.x(e.channel), s.y(peakDbm(e, m_in.quality)), s);
    }
    const QList<std::optional<QRectF>> placed = placeLabels(wanted, mine, SpectrumScale::kTop);
    // A rectangle that got no place is left out, and that network simply has no label.
    for (qsizetype k = 0; k < placed.size(); ++k)
        if (placed[k])
            out.append({owners[k], *placed[k]});
    return out;
}

QList<QRectF> SpectrumPlot::labelRects() const {
    QList<QRectF> out;
    for (const Label& l : labels())
        out << l.rect;
    return out;
}

// Returns either nothing or exactly four lines. detailBox, detailBaselines and paintDetail index
// four lines without looking at the count, so a line added here needs a change there and in the
// size and weight tables.
QStringList SpectrumPlot::detailLines() const {
    if (!m_hovered || !m_in.hover)
        return {};
    const SpectrumEntry& e = m_order.at(*m_hovered);
    const SignalLevel level = levelOfNetwork(e, m_in.quality);
    return {networkName(e), whoseLine(e),
            levelLabel(level) + QStringLiteral(" signal here (") + wifiChannelChartNumberText(e.dbm) +
                QStringLiteral(" dBm)"),
            QStringLiteral("Channel ") + QString::number(e.channel) + QStringLiteral(", ") +
                QString::number(std::llround(e.width())) + QStringLiteral(" MHz wide")};
}

// Sizes the box from its lines and lets detailRect place it by the mouse. The lines take 16 + 3
// and three times 14 + 3, together 70 px; with 16 px of padding the box is 86 px high.
QRectF SpectrumPlot::detailBox() const {
    const QStringList lines = detailLines();
    if (lines.isEmpty())
        return {};
    double widest = 0;
    double height = 0;
    for (int i = 0; i < 4; ++i) {
        widest = std::max(widest, QFontMetricsF(detailFont(i)).horizontalAdvance(lines[i]));
        height += detailLineHeight(i) + 3;
    }
    return detailRect(QSizeF(widest + 24, height + 16), *m_in.hover, width());
}

QList<double> SpectrumPlot::detailBaselines() const {
    QList<double> out;
    const QRectF box = detailBox();
    if (box.isNull())
        return out;
    // Follows the same steps as paintDetail, 8 px from the top and 3 px between lines; a change to
    // one must be made in the other.
    double y = box.top() + 8;
    for (int i = 0; i < 4; ++i) {
        const double h = detailLineHeight(i);
        const QFontMetricsF m(detailFont(i));
        out << y + h / 2 - m.height() / 2 + m.ascent(); // where paintLine puts it
        y += h + 3;
    }
    return out;
}

// Paints what depends on neither growth nor hover: the level bands, the axes, the channel numbers
// and the line of the best channel. Anything that changes during the animation must stay out, as
// this layer is kept.
void SpectrumPlot::paintStatic(QPainter& p) const {
    const SpectrumScale s = scale();
    const ShieldColors& c = shield();
    const double right = s.w() + SpectrumScale::kLeft;
    const double base = s.base();
    const QFont bandFont = smallFont(12, QFont::Bold);
    const QList<ChartBand>& bands = chartBands();
    for (int i = 0; i < bands.size(); ++i) {
        const ChartBand& b = bands[i];
        const QColor colour = levelColour(b.level, c);
        const double top = s.y(b.top);
        const double bottom = s.y(b.bottom);
        p.fillRect(QRectF(SpectrumScale::kLeft, top, s.w(), bottom - top),
                   withAlpha(colour, b.level == SignalLevel::excellent ? 0.07 : 0.045));
        // The first band has no other band above it, so no dividing line is drawn at its top.
        if (i > 0) {
            p.setPen(QPen(onSurface(0.08), 1));
            p.drawLine(QPointF(SpectrumScale::kLeft, top), QPointF(right, top));
        }
        // The names of the levels end at x = 70, just inside the left margin's edge or beyond it
        // according to kLeft, and sit halfway up their band.
        paintLine(p, levelLabel(b.level), QPointF(70, (top + bottom) / 2), bandFont, colour, Qt::AlignRight);
    }
    p.setPen(QPen(onSurface(0.22), 1.2));
    p.drawLine(QPointF(SpectrumScale::kLeft, base), QPointF(right, base));
    p.drawLine(QPointF(SpectrumScale::kLeft, SpectrumScale::kTop), QPointF(SpectrumScale::kLeft, base));

    const std::optional<int> mine = mineChannel(m_in.visible);
    const QFont regular = smallFont(11, QFont::Normal);
    const QFont bold = smallFont(11, QFont::Bold);
    // On a wide range at a narrow width not every tick can carry its number.
    const QList<int> ticks = ticksFor(m_in.span, m_in.band24);
    // The widths are taken in bold, the weight used for the best channel and the user's own, so
    // that a number turned bold still has its room.
    const QFontMetricsF boldMetrics(bold);
    double widest = 0;
    for (int n : ticks)
        widest = std::max(widest, boldMetrics.horizontalAdvance(QString::number(n)));
    // The two channels the reader looks for are passed along as the ones to keep when numbers have
    // to be dropped.
    QList<int> keep;
    if (m_in.best)
        keep << *m_in.best;
    if (mine)
        keep << *mine;
    const QList<int> numbered = labelledTicks(ticks, s, widest, keep);
    p.setPen(QPen(onSurface(0.22), 1.2));
    // Every tick gets its short mark, even one whose number was dropped for lack of room.
    for (int n : ticks) {
        const double x = s.x(n);
        p.drawLine(QPointF(x, base), QPointF(x, base + 5));
    }
    for (int n : numbered) {
        const double x = s.x(n);
        // An empty optional is unequal to every number, so no test for a value is needed. If the
        // user is already on the best channel, the best channel's colour wins.
        if (n == m_in.best)
            paintLine(p, QString::number(n), QPointF(x, base + 15), bold, c.safe, Qt::AlignHCenter);
        else if (n == mine)
            paintLine(p, QString::number(n), QPointF(x, base + 15), bold, onSurface(1), Qt::AlignHCenter);
        else
            paintLine(p, QString::number(n), QPointF(x, base + 15), regular, c.muted, Qt::AlignHCenter);
    }
    paintLine(p, QStringLiteral("Channel"), QPointF(s.w() / 2 + SpectrumScale::kLeft, base + 34),
              smallFont(11, QFont::DemiBold), c.muted, Qt::AlignHCenter);

    if (m_in.best) {
        QPen dash(withAlpha(c.safe, 0.7), 1.4);
        // Qt counts dashes in pen widths, so 4 px have to be divided by the pen's 1.4. The flat
        // cap keeps the dashes from growing into the gaps.
        dash.setDashPattern({4 / 1.4, 4 / 1.4});
        dash.setCapStyle(Qt::FlatCap);
        p.setPen(dash);
        const double x = s.x(*m_in.best);
        p.drawLine(QPointF(x, SpectrumScale::kTop), QPointF(x, base));
    }
}

// The soft glow around the user's hill: blurred once from the grown hill and, while the hills
// grow, stretched to the hill's height (every hill is its grown shape scaled up from the base).
void SpectrumPlot::paintGlow(QPainter& p, const SpectrumEntry& e, const QPolygonF& hill,
                             const QColor& colour) const {
    const SpectrumScale s = scale();
    const double dpr = m_paintDpr;
    const double base = s.base();
    // The shape at full growth, whatever the growth is now; the stored picture is made from it and
    // can then serve every frame of the animation.
    const QPolygonF grown = s.hill(e, peakDbm(e, m_in.quality), 1);
    const QRectF grownBox = grown.boundingRect();
    // The pixel ratio is checked here as well, because moving to another screen can change it
    // without changing the inputs.
    if (!m_glowValid || m_glowDpr != dpr) {
        m_glowValid = true;
        m_glowDpr = dpr;
        // 14 px on each side leave room for the blur to fade out; whatever lies outside the widget
        // is cut off to keep the picture small.
        m_glowArea = grownBox.adjusted(-14, -14, 14, 14).intersected(QRectF(0, 0, width(), height()));
        m_glow = QImage((m_glowArea.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (!m_glow.isNull()) {
            m_glow.setDevicePixelRatio(dpr);
            m_glow.fill(Qt::transparent);
            QPainter g(&m_glow);
            g.setRenderHint(QPainter::Antialiasing);
            g.translate(-m_glowArea.topLeft());
            g.setPen(QPen(withAlpha(colour, 0.35), 6));
            g.setBrush(Qt::NoBrush);
            g.drawPolyline(grown);
            g.end();
            // The blur works on the picture's own pixels, so its radius is multiplied by the pixel
            // ratio to look the same on every screen.
            blurImage(m_glow, 4 * dpr);
        }
    }
    // Without a picture there is nothing to draw, and a hill without height would make the
    // division below fail.
    if (m_glow.isNull() || base - grownBox.top() <= 0)
        return;
    // With the base at 200, a full peak at 50 and the current one at 125, k is 75 / 150 = 0.5. A
    // glow area starting at 36 is then drawn from 200 - 164 * 0.5 = 118, so it shrinks towards the
    // base along with the hill.
    const double k = (base - hill.boundingRect().top()) / (base - grownBox.top());
    const QRectF target(m_glowArea.left(), base - (base - m_glowArea.top()) * k, m_glowArea.width(),
                        m_glowArea.height() * k);
    p.drawImage(target, m_glow);
}

// Paints the hills in order, each with its fill, glow and outline, and the labels last so that no
// hill covers a name.
void SpectrumPlot::paintHills(QPainter& p, const QList<Label>& labels) const {
    const SpectrumScale s = scale();
    p.save();
    // A wide hill near the edge can reach beyond the axes; the clip cuts it there. It is lifted
    // again before the labels.
    p.setClipRect(s.plotRect());
    for (int i = 0; i < m_order.size(); ++i) {
        const SpectrumEntry& e = m_order[i];
        // A fifth of a pixel is too little to see, while the outline needs fewer segments.
        const QPolygonF hill = thinned(m_hills[i], 0.2);
        const QColor colour = m_colours[i];
        const QRectF box = hill.boundingRect();
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, withAlpha(colour, e.mine ? 0.42 : 0.26));
        fill.setColorAt(1, withAlpha(colour, 0.02));
        // The outline covers the fill's edge: the fill needs no smoothing of its own.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPolygon(hill);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The glow takes the full hill instead of the thinned one, and is left out while the hill
        // is still practically flat.
        if (e.mine && box.height() > 0.5)
            paintGlow(p, e, m_hills[i], colour);
        // The outline as separate square-capped segments: the painter rasterises those directly,
        // where a joined line goes through its much slower stroker. Its bends are too slight to
        // show the difference.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, e.mine ? 2.6 : 1.6, Qt::SolidLine, Qt::SquareCap));
        // Room for 48 lines without a heap allocation, enough for the 40 segments of a hill of 41
        // points.
        QVarLengthArray<QLineF, 48> segments;
        // Segments of no length are skipped: with square caps they would show as a dot.
        for (qsizetype k = 1; k < hill.size(); ++k)
            if (hill[k - 1] != hill[k])
                segments.append(QLineF(hill[k - 1], hill[k]));
        p.drawLines(segments.constData(), int(segments.size()));
    }
    p.restore();

    // The pictures belong to the labels by position. paintEvent fills m_labelImages from the same
    // list just before, and the second bound guards the access if the lists ever differ in length.
    for (qsizetype k = 0; k < labels.size() && k < m_labelImages.size(); ++k)
        p.drawImage(labels[k].rect.topLeft(), m_labelImages[k]);
}

// A name label as it is painted: the pill and its text, drawn once per text, colour and theme.
// Only the labels' places change while the hills grow.
QImage SpectrumPlot::labelImage(const SpectrumEntry& e, int paintIndex, QSizeF pill) {
    const QColor colour = colourFor(e, paintIndex);
    const QColor surface = AppTheme::instance().current().surface;
    // The key holds everything that changes the picture: text, both colours, whose network it is
    // and the pixel ratio. A new theme or screen thus misses the old entries instead of showing
    // them.
    const QString key = labelText(e) + u'|' + colour.name(QColor::HexArgb) + surface.name(QColor::HexArgb) +
                        (e.mine ? u'm' : u'o') + QString::number(m_paintDpr);
    auto it = m_labelCache.constFind(key);
    if (it != m_labelCache.constEnd())
        return *it;
    if (m_labelCache.size() > 512)
        m_labelCache.clear();
    // The extra pixel each way keeps the pill's edge from being cut off when its size is rounded
    // to whole pixels.
    QImage image((pill * m_paintDpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(m_paintDpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), pill);
    p.setPen(Qt::NoPen);
    p.setBrush(e.mine ? colour : withAlpha(surface, 0.92));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFont bold = smallFont(11.5, QFont::Bold);
    const QFont medium = smallFont(11.5, QFont::Medium);
    const QColor ink = e.mine ? QColor(Qt::white) : colour;
    // The sum comes to half the height: 4 + (22 - 8) / 2 = 11 for a pill 22 px high, the middle
    // that paintLine expects.
    const QPointF start(8, 4 + (box.height() - 8) / 2);
    paintLine(p, networkName(e), start, bold, ink, Qt::AlignLeft);
    // The added words start where the bold name ends, so their offset is measured with the bold
    // font.
    if (e.mine)
        paintLine(p, QStringLiteral("  ·  Your network"),
                  QPointF(start.x() + QFontMetricsF(bold).horizontalAdvance(networkName(e)), start.y()),
                  medium, ink, Qt::AlignLeft);
    p.end();
    m_labelCache.insert(key, image);
    return image;
}

// Painted straight onto the widget on top of the finished frame, so moving the mouse does not make
// the hills be drawn again.
void SpectrumPlot::paintDetail(QPainter& p) const {
    const QStringList lines = detailLines();
    if (lines.isEmpty())
        return;
    const ShieldColors& c = shield();
    const SpectrumEntry& e = m_order.at(*m_hovered);
    const QRectF box = detailBox();
    paintShadow(p, box.translated(0, 3), 12, Shadow{QColor(0, 0, 0, 46), QPointF(0, 0), (8 - 0.5) / 0.577});
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::instance().current().surface);
    p.drawRoundedRect(box, 12, 12);
    // Cutting a 4 px strip out of the rounded box gives a coloured edge that follows the round
    // corners on the left.
    QPainterPath bar;
    bar.addRoundedRect(box, 12, 12);
    QPainterPath strip;
    strip.addRect(QRectF(box.left(), box.top(), 4, box.height()));
    p.setBrush(e.bssid ? m_byBssid.value(*e.bssid, c.brand) : m_colours.value(*m_hovered, c.brand));
    p.drawPath(bar.intersected(strip));
    const SignalLevel level = levelOfNetwork(e, m_in.quality);
    const QColor inks[4] = {onSurface(1), c.muted, levelColour(level, c), c.muted};
    // The four heights and gaps must match detailBox, which made the box just large enough for
    // them.
    double y = box.top() + 8;
    for (int i = 0; i < 4; ++i) {
        const double h = detailLineHeight(i);
        paintLine(p, lines[i], QPointF(box.left() + 14, y + h / 2), detailFont(i), inks[i], Qt::AlignLeft);
        y += h + 3;
    }
}

// Brings the layers up to date from the bottom up: background, then hills, then the widget itself
// with the detail box. A paint caused by hovering over a grown chart copies the stored frame and
// draws the box.
void SpectrumPlot::paintEvent(QPaintEvent*) {
    ++m_paints;
    m_paintDpr = devicePixelRatioF();
    const QSize pixels = size() * m_paintDpr;
    // Comparing sizes in device pixels also catches a change of pixel ratio, which sends no new
    // inputs.
    if (!m_staticValid || m_static.size() != pixels) {
        m_static = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_static.setDevicePixelRatio(m_paintDpr);
        m_static.fill(Qt::transparent);
        QPainter lp(&m_static);
        lp.setRenderHint(QPainter::Antialiasing);
        paintStatic(lp);
        m_staticValid = true;
        // The frame contains a copy of the background, so a new background makes it stale.
        m_grownValid = false;
    }
    // The hills over the static layer, as one picture: kept once grown, else made for this frame.
    if (!m_grownValid || m_frame.size() != pixels) {
        const QList<Label> labels = this->labels();
        // The label pictures and their cache are completed here, before the drawing is handed to
        // the pool, where paintHills just reads them.
        m_labelImages.clear();
        for (const Label& l : labels)
            m_labelImages << labelImage(m_order[l.paintIndex], l.paintIndex, l.rect.size());
        if (m_frame.size() != pixels) {
            m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_frame.setDevicePixelRatio(m_paintDpr);
        }
        // Qt's raster engine hands every larger fill and line out to the thread pool, unless it
        // already runs there; drawn by one pool thread, a frame of 80 hills costs a third.
        paintPooled([&] {
            // The block captures by reference and m_frame is drawn right after it, so this drawing
            // has to be over when paintPooled returns.
            QPainter lp(&m_frame);
            // Copying in Source mode replaces the old frame, transparent pixels included, so the
            // picture needs no clearing first. SourceOver must be set back before the hills, whose
            // colours are translucent.
            lp.setCompositionMode(QPainter::CompositionMode_Source);
            lp.drawImage(0, 0, m_static);
            lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
            lp.setRenderHint(QPainter::Antialiasing);
            paintHills(lp, labels);
        });
        // A frame made during the animation is not kept: every later paint makes it anew until the
        // growth reaches 1.
        m_grownValid = m_in.grow >= 1;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, m_frame);
    paintDetail(p);
}

void SpectrumPlot::mouseMoveEvent(QMouseEvent* event) {
    m_in.hover = event->position();
    // Relayout finds the hill under the new point. No layer is marked stale, since hover changes
    // none of them.
    relayout();
    update();
}

void SpectrumPlot::leaveEvent(QEvent*) {
    // When no point is set there is no box to remove, so the repaint is spared.
    if (!m_in.hover)
        return;
    m_in.hover.reset();
    relayout();
    update();
}

// --- Legend ----------------------------------------------------------------------------------

namespace {

enum class MarkKind { solid, dots, dash };

class LegendMark : public QWidget {
public:
    // The role may be null, as for the dots, which take their colours from neighbourColours
    // instead.
    LegendMark(MarkKind kind, QColor ShieldColors::*role) : m_kind(kind), m_role(role) {
        setFixedSize(kind == MarkKind::solid  ? QSize(18, 10)
                     : kind == MarkKind::dots ? QSize(26, 10)
                                              : QSize(14, 14));
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor colour = m_role ? shield().*m_role : QColor();
        if (m_kind == MarkKind::solid) {
            QLinearGradient g(0, 0, 0, height());
            g.setColorAt(0, colour);
            g.setColorAt(1, withAlpha(colour, 0.35));
            p.setBrush(g);
            p.drawRoundedRect(rect(), 5, 5);
        } else if (m_kind == MarkKind::dots) {
            for (int i = 0; i < 3; ++i) {
                p.setBrush(withAlpha(neighbourColours().at(i), 0.85));
                // Circles of 10 px set 8 px apart overlap by 2 px, and the last one ends at 26,
                // the width fixed for this mark.
                p.drawEllipse(QRectF(i * 8, 0, 10, 10));
            }
        } else {
            // The dash mark: a 2 px dashed line down the middle, 3 px dashes every 5 px.
            p.setBrush(colour);
            // At a height of 14 the dashes start at 0, 5 and 10; the minimum cuts a dash that
            // would run past the lower edge.
            for (double y = 0; y < height(); y += 5)
                p.drawRect(QRectF(width() / 2.0 - 1, y, 2, std::min(3.0, height() - y)));
        }
    }

private:
    MarkKind m_kind;
    QColor ShieldColors::*m_role;
};

// The entry has no parent yet; adding it to the legend's layout gives it one.
QWidget* legendEntry(MarkKind kind, QColor ShieldColors::*role, const QString& label) {
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(new LegendMark(kind, role), 0, Qt::AlignVCenter);
    QLabel* text = themedLabel(label, 12, QFont::Normal, &ShieldColors::muted);
    text->setObjectName(QStringLiteral("legendText"));
    row->addWidget(text);
    return entry;
}

} // namespace

// --- Range selector --------------------------------------------------------------------------

RangeButton::RangeButton(QWidget* parent) : QToolButton(parent) {
    setToolTip(QStringLiteral("Show other channels"));
    // A press opens the menu at once; the button has no click action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    // With auto-raise on, QToolButton repaints when the mouse enters or leaves, which the hover
    // background in paintEvent depends on.
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setRadius(this, 8);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void RangeButton::setLabel(const QString& label) {
    m_label = label;
    // The full text is kept in the button although paintEvent draws the two parts itself, in
    // different weights, from m_label.
    setText(QStringLiteral("Channels ") + label);
    updateGeometry();
    update();
}

// Must agree with paintEvent. The 28 px are 6 on the left, 1 before the arrow, 16 for the arrow
// and 5 on the right.
QSize RangeButton::sizeHint() const {
    const QFontMetrics regular(smallFont(12, QFont::Normal));
    const QFontMetrics bold(smallFont(12, QFont::Bold));
    return QSize(regular.horizontalAdvance(QStringLiteral("Channels ")) + bold.horizontalAdvance(m_label) +
                     28,
                 std::max(24, bold.height() + 8));
}

// Draws the whole button without calling the base class, so Qt adds no frame or menu arrow of its
// own.
void RangeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.accent, 0.1));
        p.drawRoundedRect(rect(), 8, 8);
    }
    const QFont regular = smallFont(12, QFont::Normal);
    const QFont bold = smallFont(12, QFont::Bold);
    const double mid = height() / 2.0;
    paintLine(p, QStringLiteral("Channels "), QPointF(6, mid), regular, c.muted, Qt::AlignLeft);
    const double x = 6 + QFontMetricsF(regular).horizontalAdvance(QStringLiteral("Channels "));
    paintLine(p, m_label, QPointF(x, mid), bold, c.accent, Qt::AlignLeft);
    paintIcon(p, QRectF(x + QFontMetricsF(bold).horizontalAdvance(m_label) + 1, mid - 8, 16, 16),
              u"arrow_drop_down", c.accent);
}

// --- Chart -----------------------------------------------------------------------------------

WifiSpectrumChart::WifiSpectrumChart(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_legendRow = new QWidget;
    auto* row = new QHBoxLayout(m_legendRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_legend = new QWidget;
    new FlowLayout(m_legend, 14, 6);
    m_legend->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_legend, 1);
    m_range = new RangeButton;
    m_menu = new QMenu(m_range);
    m_range->setMenu(m_menu);
    row->addWidget(m_range, 0, Qt::AlignTop);
    column->addWidget(m_legendRow);

    m_plot = new SpectrumPlot;
    column->addWidget(m_plot);

    // The tween runs evenly from 0 to 1; pushToPlot applies the easing, so the curve is set in one
    // place.
    m_grow = new Tween(kGrowMs, QEasingCurve::Linear, this);
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(1.0);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this] { pushToPlot(); });
    // One more push at the end makes sure that the plot receives the final value, without which
    // paintEvent would not keep its frame.
    connect(m_grow, &QAbstractAnimation::finished, this, [this] { pushToPlot(); });
    // Started last because its value changes lead to pushToPlot, which needs m_plot.
    m_grow->play();
}

WifiSpectrumChart::~WifiSpectrumChart() = default;

double WifiSpectrumChart::growValue() const {
    return m_grow->valueOr(1.0).toDouble();
}

bool WifiSpectrumChart::growing() const {
    return m_grow->state() == QAbstractAnimation::Running;
}

Span WifiSpectrumChart::span() const {
    return spanOf(m_band, m_rangeIndex, m_networks);
}

// Takes new data for a band. New networks in the same band keep the chosen range and do not
// restart the animation, so a fresh scan does not make the chart jump back.
void WifiSpectrumChart::setInputs(QList<SpectrumEntry> networks, QString band, std::optional<int> recommended,
                                  std::optional<QString> quality) {
    // Compared before the band is moved into its member. The first call does not count as a
    // change, because the constructor has already started the animation.
    const bool bandChanged = m_hasBand && band != m_band;
    m_hasBand = true;
    m_networks = std::move(networks);
    m_band = std::move(band);
    m_recommended = recommended;
    m_quality = std::move(quality);
    if (bandChanged) {
        // The index points into the ranges of the old band and could mean other channels, or none,
        // in the new one.
        m_rangeIndex.reset();
        m_grow->play();
    }
    rebuild();
}

// The choice holds until the band changes. The hills grow again because another part of the
// spectrum comes into view.
void WifiSpectrumChart::chooseRange(int index) {
    m_rangeIndex = index;
    m_grow->play();
    rebuild();
}

QStringList WifiSpectrumChart::legendTexts() const {
    return m_legendShown;
}

void WifiSpectrumChart::rebuild() {
    const Span s = span();
    const QList<SpectrumEntry> visible = visibleIn(m_networks, s);
    // The best channel is worked out from the visible networks and the span, exactly as in
    // pushToPlot, so that the legend and the plot agree on whether there is one.
    const std::optional<int> best = bestChannel(m_recommended, mineChannel(visible), s);
    rebuildLegend(visible, best);

    const QList<ChannelRange>& ranges = rangesFor(m_band);
    // A band without ranges has nothing to choose, so the button is hidden and its menu left as it
    // is.
    m_range->setVisible(!ranges.isEmpty());
    if (!ranges.isEmpty()) {
        // Without a choice the automatic range is marked in the menu, so the user can see which
        // one is in use.
        const int current = m_rangeIndex.value_or(autoRange(m_band, m_networks));
        // An index outside the list shows the first range's label instead of failing.
        m_range->setLabel(ranges.value(current, ranges.first()).label);
        m_menu->clear();
        auto* group = new QActionGroup(m_menu);
        for (int i = 0; i < ranges.size(); ++i) {
            QAction* a = m_menu->addAction(QStringLiteral("Channels ") + ranges[i].label);
            a->setCheckable(true);
            a->setChecked(i == current);
            a->setData(i);
            group->addAction(a);
            // The index is captured by value, since the loop variable is gone by the time the user
            // picks an entry.
            connect(a, &QAction::triggered, this, [this, i] { chooseRange(i); });
        }
    }
    pushToPlot();
}

void WifiSpectrumChart::rebuildLegend(const QList<SpectrumEntry>& visible, std::optional<int> best) {
    QStringList entries;
    const bool mine =
        std::any_of(visible.begin(), visible.end(), [](const SpectrumEntry& e) { return e.mine; });
    // The three groups shut each other out in the order relayout uses for colours, so every
    // visible network counts towards exactly one legend entry.
    const bool yours = std::any_of(visible.begin(), visible.end(),
                                   [](const SpectrumEntry& e) { return !e.mine && e.yours; });
    const bool others = std::any_of(visible.begin(), visible.end(),
                                    [](const SpectrumEntry& e) { return !e.mine && !e.yours; });
    if (mine)
        entries << QStringLiteral("Your network");
    if (yours)
        entries << QStringLiteral("Your router's other networks");
    if (others)
        entries << QStringLiteral("Neighbours' networks");
    if (best)
        entries << QStringLiteral("Best channel");
    // The widgets are kept while the texts are the same, which spares the legend a rebuild on
    // every new answer.
    if (entries == m_legendShown)
        return;
    m_legendShown = entries;
    QLayout* flow = m_legend->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& e : entries) {
        // The texts serve as keys for the marks here. A changed wording has to be changed above as
        // well, or the entry falls through to the dashed mark.
        if (e == QLatin1String("Your network"))
            flow->addWidget(legendEntry(MarkKind::solid, &ShieldColors::brand, e));
        else if (e == QLatin1String("Your router's other networks"))
            flow->addWidget(legendEntry(MarkKind::solid, &ShieldColors::accent, e));
        else if (e == QLatin1String("Neighbours' networks"))
            flow->addWidget(legendEntry(MarkKind::dots, nullptr, e));
        else
            flow->addWidget(legendEntry(MarkKind::dash, &ShieldColors::safe, e));
    }
}

// Gathers the current state into one set of inputs. It runs on every animation step, and the plot
// compares the set with the last one to see what has to be drawn again.
void WifiSpectrumChart::pushToPlot() {
    const Span s = span();
    SpectrumInputs in;
    in.visible = visibleIn(m_networks, s);
    in.span = s;
    // Tells the plot's scale and ticks to use the 2.4 GHz layout.
    in.band24 = m_band == kBand24;
    in.grow = curves::outCubic().valueForProgress(growValue());
    in.best = bestChannel(m_recommended, mineChannel(in.visible), s);
    in.quality = m_quality;
    m_plot->setInputs(std::move(in));
}

} // namespace talvix::smarthome
