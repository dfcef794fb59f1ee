#pragma once

// A rounded box filled with one colour, for rows that hold other widgets.

#include <QColor>
#include <QWidget>

namespace talvix {

class RoundedBox : public QWidget {
    Q_OBJECT
public:
    RoundedBox(QColor fill, double radius, QWidget* parent = nullptr);
    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_fill;
    double m_radius;
};

} // namespace talvix
