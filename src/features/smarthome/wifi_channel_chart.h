#pragma once

// The spectrum chart of the Wi-Fi analyser: every network in range on one band drawn as a hill
// over its channels, as tall as its signal and as wide as its channel. A legend and (above
// 2.4 GHz) a choice of channel range stand above the plot; the plot grows out of its baseline,
// names the hills and shows a detail box for the hill under the pointer.

#include "features/smarthome/channel_chart_geometry.h"
#include "features/smarthome/smarthome_answers.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QToolButton>
#include <QWidget>
#include <optional>

class QMenu;

namespace talvix {

class Tween;

namespace smarthome {

// What the plot paints; the plot repaints only when one of these changes.
struct SpectrumInputs {
    QList<SpectrumEntry> visible;
    Span span{-1, 15};
    bool band24 = true;
    double grow = 1; // eased
    std::optional<int> best;
    std::optional<QString> quality;
    std::optional<QPointF> hover;
    bool operator==(const SpectrumInputs&) const = default;
};

// The six neighbour colours, in their fixed order: violet, amber, pink, slate, emerald, red.
const QList<QColor>& neighbourColours();

// The plot: 290 px high, the painter of the chart. Its static layer (bands, axes, ticks, the
// best-channel line) and, once grown, its hills are drawn once into cached pixmaps.
class SpectrumPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 290;

    explicit SpectrumPlot(QWidget* parent = nullptr);
    void setInputs(SpectrumInputs inputs);
    const SpectrumInputs& inputs() const { return m_in; }
    SpectrumScale scale() const;

    // In painting order, with their colours; the hovered one (none without).
    QList<SpectrumEntry> painted() const { return m_order; }
    QColor colourOf(int paintIndex) const;
    std::optional<int> hovered() const { return m_hovered; }
    // The name labels painted now (grow above 0.85), in painting order of the labelled networks;
    // a label that would lie over another is moved up or left out.
    struct Label {
        int paintIndex;
        QRectF rect;
    };
    QList<Label> labels() const;
    QList<QRectF> labelRects() const;
    QRectF detailBox() const;
    QStringList detailLines() const;
    // The baselines of the box's four lines, top to bottom (none without a box).
    QList<double> detailBaselines() const;
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void paintStatic(QPainter& p) const;
    void paintHills(QPainter& p, const QList<Label>& labels) const;
    QImage labelImage(const SpectrumEntry& e, int paintIndex, QSizeF pill);
    double labelWidth(const SpectrumEntry& e) const;
    void paintGlow(QPainter& p, const SpectrumEntry& e, const QPolygonF& hill, const QColor& colour) const;
    void paintDetail(QPainter& p) const;
    QColor colourFor(const SpectrumEntry& e, int paintIndex) const;
    QString labelText(const SpectrumEntry& e) const;

    SpectrumInputs m_in;
    QList<SpectrumEntry> m_order;
    QList<QColor> m_colours;          // by paint index
    QHash<QString, QColor> m_byBssid; // the colour remembered last for each "bssid"
    QList<QPolygonF> m_hills;
    std::optional<int> m_hovered;
    QImage m_static; // bands, axes, ticks and the best channel
    QImage m_frame;  // the static layer with the hills over it; kept while m_grownValid
    bool m_staticValid = false;
    bool m_grownValid = false;
    double m_paintDpr = 1;
    QList<QImage> m_labelImages; // of the labels painted now
    QHash<QString, QImage> m_labelCache;
    mutable QHash<QString, double> m_labelWidths;
    mutable QImage m_glow; // the grown hill's glow, blurred
    mutable QRectF m_glowArea;
    mutable double m_glowDpr = 1;
    mutable bool m_glowValid = false;
    int m_paints = 0;
};

// The range selector's face: "Channels " and the range in bold accent letters with an arrow.
class RangeButton : public QToolButton {
    Q_OBJECT
public:
    explicit RangeButton(QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

class WifiSpectrumChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGrowMs = 900;

    explicit WifiSpectrumChart(QWidget* parent = nullptr);
    ~WifiSpectrumChart() override;

    // New parameters: a band change returns the range to automatic and replays the grow; new
    // data on the same band does neither.
    void setInputs(QList<SpectrumEntry> networks, QString band, std::optional<int> recommended,
                   std::optional<QString> quality);
    // Picks a range (as the menu does) and replays the grow.
    void chooseRange(int index);

    std::optional<int> rangeIndex() const { return m_rangeIndex; }
    Span span() const;
    double growValue() const;
    bool growing() const;
    SpectrumPlot* plot() const { return m_plot; }
    RangeButton* rangeButton() const { return m_range; }
    QMenu* rangeMenu() const { return m_menu; }
    QStringList legendTexts() const;

private:
    void rebuild();
    void rebuildLegend(const QList<SpectrumEntry>& visible, std::optional<int> best);
    void pushToPlot();

    QList<SpectrumEntry> m_networks;
    QString m_band;
    bool m_hasBand = false;
    std::optional<int> m_recommended;
    std::optional<QString> m_quality;
    std::optional<int> m_rangeIndex;
    QStringList m_legendShown;

    Tween* m_grow;
    QWidget* m_legendRow;
    QWidget* m_legend;
    RangeButton* m_range;
    QMenu* m_menu;
    SpectrumPlot* m_plot;
};

} // namespace smarthome
} // namespace talvix
