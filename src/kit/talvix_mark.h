#pragma once

#include <QWidget>

namespace talvix {

// The product mark, `size` wide and high.
class TalvixMark : public QWidget {
    Q_OBJECT
public:
    explicit TalvixMark(double size = 52, QWidget* parent = nullptr);
    void setMarkSize(double size);
    double markSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
};

// Draws the mark into `box` (shared by the views that show it inside their own painting).
void paintMark(QPainter& painter, const QRectF& box);

} // namespace talvix
