#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <functional>

class QPainter;

namespace talvix {

// A check box with a third, mixed state. It never changes its own state: a press asks
// `onPressed` and the owner sets the new state. Without a callback it is disabled.
class TriStateCheck : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 20;

    explicit TriStateCheck(Qt::CheckState state = Qt::Unchecked, std::function<void()> onPressed = {},
                           QWidget* parent = nullptr);

    void setState(Qt::CheckState state);
    Qt::CheckState state() const { return m_state; }
    void setOnPressed(std::function<void()> onPressed);
    bool hovered() const { return m_hover; }

    QSize sizeHint() const override { return QSize(kSize + 8, kSize + 8); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Qt::CheckState m_state;
    std::function<void()> m_onPressed;
    bool m_hover = false;
};

// The box itself, for painted lists: `box` is the square of the check.
void paintTriStateCheck(QPainter& painter, const QRectF& box, Qt::CheckState state, bool hover,
                        bool enabled = true);

} // namespace talvix
