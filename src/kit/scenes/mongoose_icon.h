#pragma once

#include <QWidget>

class QPainter;

namespace talvix {

// A still picture of the walking mongoose facing right, `size` by `size` (24 in
// every use): standing, or mid-stride with `alternatePose`; with `rings`, two teal rings at its
// nose. Takes no input.
class MongooseIcon : public QWidget {
    Q_OBJECT
public:
    explicit MongooseIcon(double size = 24, bool alternatePose = false, bool rings = false,
                          QWidget* parent = nullptr);

    double iconSize() const { return m_size; }
    bool alternatePose() const { return m_alternatePose; }
    bool rings() const { return m_rings; }
    // A change repaints; the same value does nothing.
    void setAlternatePose(bool alternatePose);
    void setRings(bool rings);

    QSize sizeHint() const override;

    // Paints the icon into a w by h area whose top-left corner is the painter's origin.
    static void paint(QPainter& painter, const QSizeF& size, bool alternatePose, bool rings);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    bool m_alternatePose;
    bool m_rings;
};

} // namespace talvix
