#pragma once

#include <QWidget>
#include <functional>

namespace talvix {

class BackLayer;
class Tween;

// The app's on/off switch. It never changes its own value: a click asks `onChanged` with the
// opposite value and the page sets the new one. Without a callback it is disabled.
class TalvixSwitch : public QWidget {
    Q_OBJECT
public:
    explicit TalvixSwitch(bool value = false, std::function<void(bool)> onChanged = {},
                          QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged);
    bool active() const { return bool(m_onChanged); }
    // While its change is saved: it looks the same and keeps the focus (disabled, it would hand
    // the focus on down the page), but takes no click or key until done.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    bool pressed() const { return m_pressed; }
    bool hovered() const { return m_hover; }
    double opacityShown() const { return m_opacity; }
    double thumbWidth() const { return m_thumbWidth; }
    // 0 at the left end, 1 at the right (overshoots a little on the way).
    double thumbPosition() const { return m_position; }

    // Clicks the switch as the user would (space bar, accessibility action).
    void toggle();

    QSize sizeHint() const override { return QSize(52, 30); }

    // A switch at rest as a painted list row draws it: the widget's look (and its glow when on)
    // in a 52 x 30 box at `topLeft`, faded when it is not `usable`.
    static void paintAtRest(QPainter& painter, const QPointF& topLeft, bool on, bool usable);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void setPressed(bool pressed);
    void paintBack(QPainter& painter, const QRectF& box);
    void paintFace(QPainter& painter);

    bool m_value;
    std::function<void(bool)> m_onChanged;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_busy = false;
    double m_on;       // track colour, 0 off .. 1 on
    double m_position; // thumb place
    double m_icon;     // icon switch, 0 old .. 1 new
    double m_thumbWidth = 24;
    double m_opacity;
    double m_opacityTarget;
    double m_hoverValue = 0;
    bool m_iconOn;
    bool m_iconWasOn;
    Tween* m_trackTween;
    Tween* m_thumbTween;
    Tween* m_widthTween;
    Tween* m_iconTween;
    Tween* m_opacityTween;
    Tween* m_hoverTween;
    BackLayer* m_back;
};

} // namespace talvix
