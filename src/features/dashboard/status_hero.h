#pragma once

#include "core/engine/models.h"
#include "core/engine/protection_state.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QMenu;
class QSpacerItem;

namespace talvix {

class ActionButton;
class BadgeRow;
class GlassPanel;
class GradientButton;
class Paragraph;
class ShieldGuard;
class StateShield;
class Tween;

// The dashboard's time text: "today 3:07 PM" for a time of today, else "9/12 3:07 PM" (day/month,
// local time); a text that is not a time comes back unchanged.
QString shortTime(const QString& text);

// The colour a protection state is shown in.
QColor stateColor(ProtectionState state);

// One protection check of the hero: a rounded chip with a check or an exclamation mark.
class CheckChip : public QWidget {
    Q_OBJECT
public:
    CheckChip(const QString& label, bool ok, QWidget* parent = nullptr);

    void setOk(bool ok);
    bool ok() const { return m_ok; }
    QString label() const { return m_label; }
    // The chip colour shown now (it moves to the new one over 300 ms).
    QColor colorShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_ok;
    QColor m_from;
    Tween* m_tween;
};

// The pause choices: 15 minutes, an hour, or until resumed (passed as none).
class PauseButton : public QWidget {
    Q_OBJECT
public:
    explicit PauseButton(std::function<void(std::optional<int>)> onPause = {}, QWidget* parent = nullptr);

    void setOnPause(std::function<void(std::optional<int>)> onPause) { m_onPause = std::move(onPause); }
    QMenu* menu() const { return m_menu; }
    // What choosing a menu item does: a negative value is a pause until resumed.
    void choose(int value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void(std::optional<int>)> m_onPause;
    QMenu* m_menu;
    bool m_hover = false;
};

// What the dashboard hands the hero on every status change; a callback left empty is an action
// not possible now.
struct HeroInputs {
    std::optional<EngineStatus> status;
    ProtectionState state;
    std::optional<QString> message;
    bool busy = false;
    bool fixing = false;
    std::function<void()> onScan;
    std::function<void()> onFix;
    std::function<void()> onStart;
    std::function<void()> onFullScan;
    std::function<void(std::optional<int>)> onPause;
    std::function<void()> onResume;
    std::function<void()> onEndRemote;
    std::function<void()> onRestore;
};

// The hero's main button for the inputs.
struct HeroButton {
    QString label;
    QString icon;
    bool red = false; // the red-orange gradient instead of the default one
    std::function<void()> onPressed;
};

// The large panel at the top of the dashboard: the state as a shield scene, badge, headline and
// explanation, the three protection checks, and the buttons that fit the situation. It keeps its
// widgets and takes new inputs in place.
class StatusHero : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 640;
    static constexpr int kFadeMs = 400;

    enum class Secondary { none, fix, fullScan };

    explicit StatusHero(HeroInputs inputs = {}, QWidget* parent = nullptr);
    ~StatusHero() override;

    void setInputs(HeroInputs inputs);
    const HeroInputs& inputs() const { return m_inputs; }

    static HeroButton primary(const HeroInputs& in);
    static Secondary secondary(const HeroInputs& in);
    static bool showsPause(const HeroInputs& in);
    // "Paused" or the state's label (shown in capitals).
    static QString badge(const HeroInputs& in);
    static QString headline(const HeroInputs& in);
    static QString detail(const HeroInputs& in);

    bool wide() const { return m_wide; }
    GlassPanel* panel() const { return m_panel; }
    ShieldGuard* scene() const { return m_scene; }
    StateShield* stateShield() const { return m_shield; }
    GradientButton* primaryButton() const { return m_primary; }
    GradientButton* fixButton() const { return m_fix; }
    ActionButton* fullScanButton() const { return m_fullScan; }
    PauseButton* pauseButton() const { return m_pause; }
    QList<CheckChip*> checks() const { return m_checks; }
    QWidget* checksRow() const { return m_checksRow; }
    Paragraph* headlineView() const { return m_headline; }
    Paragraph* detailView() const { return m_detail; }
    // The badge text as painted (capitals) and the database line beside it (empty when none).
    QString badgeShown() const;
    QString databaseLine() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void arrange(bool wide);
    void placeUnder();
    void makeScene(bool wide);

    HeroInputs m_inputs;
    bool m_wide = false;
    bool m_arranged = false;
    GlassPanel* m_panel;
    QWidget* m_content;
    QBoxLayout* m_row;
    QSpacerItem* m_tail;
    QWidget* m_sceneBox;
    ShieldGuard* m_scene = nullptr;
    StateShield* m_shield = nullptr;
    QWidget* m_column;
    QBoxLayout* m_columnLayout;
    BadgeRow* m_badge;
    Paragraph* m_headline;
    Paragraph* m_detail;
    QWidget* m_checksRow;
    QList<CheckChip*> m_checks;
    QWidget* m_buttonsRow;
    GradientButton* m_primary;
    GradientButton* m_fix;
    ActionButton* m_fullScan;
    PauseButton* m_pause;
};

} // namespace talvix
