#pragma once

#include <QWidget>
#include <functional>

namespace talvix {

class TalvixSwitch;

// A list row with a title, a subtitle and a TalvixSwitch at its end. A click on the row or the
// switch asks `onChanged` with the opposite value; without a callback the row takes no taps and
// the switch is disabled.
class TalvixSwitchTile : public QWidget {
    Q_OBJECT
public:
    TalvixSwitchTile(QWidget* title, QWidget* subtitle, bool value = false,
                     std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);
    // Plain texts in the standard row styles.
    TalvixSwitchTile(const QString& title, const QString& subtitle, bool value = false,
                     std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged);
    TalvixSwitch* toggleSwitch() const { return m_switch; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ask();

    bool m_value;
    std::function<void(bool)> m_onChanged;
    TalvixSwitch* m_switch;
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace talvix
