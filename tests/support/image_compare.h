#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace talvix::test {

// Same size, and no pixel's red, green or blue further apart than `tolerance` (antialiasing and
// rounding move a few levels between two ways of painting one look).
inline bool nearlySame(const QImage& a, const QImage& b, int tolerance = 2) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                return false;
        }
    return true;
}

// A checkerboard of two strong colours: laid under a see-through widget, a picture of what lies
// under it taken at the wrong place shows as an offset.
struct Checkers : QWidget {
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int y = 0; y < height(); y += 10)
            for (int x = 0; x < width(); x += 10)
                p.fillRect(x, y, 10, 10, (x / 10 + y / 10) % 2 ? QColor(200, 40, 40) : QColor(20, 90, 200));
    }
};

} // namespace talvix::test
