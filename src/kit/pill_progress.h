#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

namespace talvix {

class SpinnerTicker;
class Tween;

// A fully rounded fill bar: a track and a fill from the left to the value, or a running line
// without a known end. The fill is the brand-to-accent gradient unless given a colour; with a
// grow time a new value eases there on an ease-out cubic curve (at once while the gate is closed).
class PillProgress : public QWidget {
    Q_OBJECT
public:
    explicit PillProgress(int height = 5, QWidget* parent = nullptr);
    ~PillProgress() override;

    // 0..1, or none for running indeterminately.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    // The fill as drawn now (it lags behind value() while growing).
    double shownValue() const { return m_shown; }
    // None: the brand gradient.
    void setColor(std::optional<QColor> color);
    // None: the brand colour at 16 %.
    void setTrack(std::optional<QColor> track);
    // How long a new value takes to grow in; 0 (the default) shows it at once.
    void setGrowMs(int ms);
    bool growing() const;

    QSize sizeHint() const override { return {200, height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    std::optional<double> m_value;
    double m_shown = 0;
    std::optional<QColor> m_color;
    std::optional<QColor> m_track;
    int m_growMs = 0;
    SpinnerTicker* m_ticker;
    Tween* m_grow = nullptr;
    // The running line is drawn into a scratch image and cut to the pill by a mask made once
    // per size: cheaper each frame than clipping to the rounded path.
    QImage m_mask;
    QImage m_scratch;
};

} // namespace talvix
