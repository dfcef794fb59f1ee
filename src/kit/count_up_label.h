#pragma once

#include <QEasingCurve>
#include <QLabel>
#include <functional>

namespace talvix {

class Tween;

// A number that eases to its value: each new value runs from the one shown now over the
// duration, every step written through the formatter. While the animation gate is closed it
// shows the end value at once.
class CountUpLabel : public QLabel {
    Q_OBJECT
public:
    using Formatter = std::function<QString(double)>;

    // Counts from `from` (shown until the first value).
    explicit CountUpLabel(Formatter formatter, int durationMs = 1100,
                          const QEasingCurve& curve = QEasingCurve::OutCubic, double from = 0,
                          QWidget* parent = nullptr);
    ~CountUpLabel() override;

    void setValue(double value);
    // Shows `value` at once, without counting (a first value that should not count up).
    void setValueNow(double value);
    // The value counted to.
    double value() const { return m_value; }
    // The value shown now.
    double shown() const { return m_shown; }
    bool counting() const;

signals:
    // Every step, with the value shown.
    void shownChanged(double shown);

private:
    void show(double value);

    Formatter m_formatter;
    double m_value;
    double m_shown;
    Tween* m_tween;
};

} // namespace talvix
