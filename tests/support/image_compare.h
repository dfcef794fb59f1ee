#pragma once

#include <QImage>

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

} // namespace talvix::test
