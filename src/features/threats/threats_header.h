#pragma once

#include "core/theme/shield_colors.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace talvix {

class CardButton;
class ElidedLabel;
class GlassPanel;
class GradientButton;
class TriStateCheck;

// A coloured pill with an icon and a figure, then a label: "3 threats stopped". Its colour is a
// theme role, so it follows a theme switch.
class ThreatStat : public QWidget {
    Q_OBJECT
public:
    ThreatStat(const QString& icon, QColor ShieldColors::*role, QWidget* parent = nullptr);
    void set(const QString& value, const QString& label);
    QString value() const { return m_value; }
    QString label() const { return m_label; }
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QColor ShieldColors::*m_role;
    QString m_value;
    QString m_label;
};

// The panel above the open threats: "All clear" with the guarded shield when none is open,
// otherwise the selection check, the count and the batch buttons.
class ThreatsHeader : public QWidget {
    Q_OBJECT
public:
    struct Frame {
        int open = 0;
        int chosen = 0; // open threats that are ticked
        bool busy = false;
        bool checking = false;
        int history = 0;
        int trusted = 0;
    };
    struct Actions {
        std::function<void()> onCheck;
        std::function<void()> onFix;
        std::function<void()> onIgnore;
        std::function<void()> onCheckAgain;
    };

    explicit ThreatsHeader(Actions actions, QWidget* parent = nullptr);
    void setFrame(const Frame& frame);

    bool allClear() const;
    TriStateCheck* check() const { return m_check; }
    QString title() const;
    QString hint() const;
    GradientButton* fixButton() const { return m_fix; }
    CardButton* ignoreButton() const { return m_ignore; }
    CardButton* checkAgainButton() const { return m_checkAgain; }
    ThreatStat* stoppedStat() const { return m_stopped; }
    ThreatStat* trustedStat() const { return m_trustedStat; }

private:
    QWidget* buildAllClear();
    QWidget* buildOpen();

    Actions m_actions;
    GlassPanel* m_panel;
    QStackedWidget* m_pages;
    QWidget* m_clearPage;
    QWidget* m_openPage;
    ThreatStat* m_stopped;
    ThreatStat* m_trustedStat;
    TriStateCheck* m_check;
    QLabel* m_title;
    QLabel* m_hint;
    GradientButton* m_fix;
    CardButton* m_ignore;
    CardButton* m_checkAgain;
};

} // namespace talvix
