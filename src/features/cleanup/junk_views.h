#pragma once

// Small views the junk cleaner's parts share.

#include "kit/count_up_label.h"

#include <QColor>
#include <QWidget>

namespace talvix {

class PillProgress;

namespace cleanup {

// A byte count that eases to its value, written with formatBytes, its glyphs filled with the
// brand-to-accent gradient from left to right.
class GradientBytes : public CountUpLabel {
    Q_OBJECT
public:
    GradientBytes(int durationMs, double px, int weight, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The 4 px size bar of a category row: the fill eases to the fraction (held within 0.02..1) over
// 700 ms in the category's colour, on the divider colour.
class SizeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGrowMs = 700;

    explicit SizeBar(QWidget* parent = nullptr);
    void set(double fraction, const QColor& color);
    PillProgress* bar() const { return m_bar; }
    QColor color() const { return m_color; }

private:
    PillProgress* m_bar;
    QColor m_color;
};

} // namespace cleanup
} // namespace talvix
