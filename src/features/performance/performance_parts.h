#pragma once

// Views the performance page's cards share: the score ring, the start-up panel, a gauge and the
// show-all button under a cut list.

#include "features/performance/performance_texts.h"
#include "kit/card_button.h"

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace talvix {

class CountUpLabel;
class PillProgress;

namespace performance {

// Paints the ring: a full circle in the track colour and over it an arc from the top, clockwise
// over `fraction` of the circle, 12 px wide with round ends, in a sweep from the colour at 60 %
// to the full colour.
void paintRing(QPainter& painter, const QRectF& square, double fraction, const QColor& color,
               const QColor& track);

// The 150 px score ring: the number counts up from 0 to the score over 1100 ms (ease-out cubic)
// with "out of 100" under it; the arc follows the number.
class ScoreRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 150;

    explicit ScoreRing(QWidget* parent = nullptr);
    void setScore(int score, ColorRole color);
    int score() const { return m_score; }
    double fractionShown() const { return m_fraction; }
    QString numberShown() const;
    ColorRole color() const { return m_color; }

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_score = -1;
    double m_fraction = 0;
    ColorRole m_color = &ShieldColors::safe;
    CountUpLabel* m_number;
    QLabel* m_caption;
};

// The start-up bars: one per start, oldest left, 46 px high and aligned at the bottom; the
// newest in the full brand colour, the others faded.
class BootBars : public QWidget {
    Q_OBJECT
public:
    explicit BootBars(QWidget* parent = nullptr);
    void setHistory(const QList<double>& newestFirst);
    const QList<double>& heights() const { return m_heights; }
    QSize sizeHint() const override { return {200, 46}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_heights;
};

// "STARTUP TIME", the last start, and the tip or the bars of the last starts, on the panel colour.
class BootPanel : public QWidget {
    Q_OBJECT
public:
    explicit BootPanel(QWidget* parent = nullptr);
    void setBoot(std::optional<double> last, const QList<double>& history);
    BootBars* bars() const { return m_bars; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_last;
    QLabel* m_tip;
    BootBars* m_bars;
    QLabel* m_caption;
};

// A gauge of the light-and-quiet card: the label in small capitals, the value, a 6 px bar.
class Gauge : public QWidget {
    Q_OBJECT
public:
    explicit Gauge(const QString& label, QWidget* parent = nullptr);
    void set(const QString& value, double fraction, ColorRole color);
    QString value() const;
    PillProgress* bar() const { return m_bar; }
    ColorRole color() const { return m_color; }

private:
    QLabel* m_value;
    PillProgress* m_bar;
    ColorRole m_color = &ShieldColors::safe;
};

// The show-all button under a list cut at `rows`: hidden while everything fits.
class ShowAllButton : public CardButton {
    Q_OBJECT
public:
    ShowAllButton(int rows, bool apps, std::function<void()> onFlip, QWidget* parent = nullptr);
    void sync(qsizetype count, bool showingAll);

private:
    int m_rows;
    bool m_apps;
};

// A column whose rows are made anew when their data changed (short lists only).
void clearRows(QVBoxLayout* layout);

// Small plain-text labels in the app's look: `px`, `weight`, and a colour role (none: text).
QLabel* textLabel(const QString& text, double px, int weight = 400,
                  std::optional<ColorRole> color = std::nullopt, bool wrap = false);
void setLabelColor(QLabel* label, std::optional<ColorRole> color);
// The brand face at `weight` and `px` in the text colour.
QLabel* brandLabel(const QString& text, double weight, double px);

} // namespace performance
} // namespace talvix
