#pragma once

#include <QWidget>

namespace talvix {

// The two-line product name: "TALVIX" over "ANTIVIRUS", the second line filled with a
// horizontal gradient. Sizes grow with `scale`.
class Wordmark : public QWidget {
    Q_OBJECT
public:
    explicit Wordmark(double scale = 1, QWidget* parent = nullptr);
    void setScale(double scale);
    double scale() const { return m_scale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The size the wordmark takes at `scale` in the current theme.
    static QSizeF measure(double scale);
    static void paint(QPainter& painter, const QPointF& topLeft, double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_scale;
};

} // namespace talvix
