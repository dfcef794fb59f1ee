#pragma once

#include "core/engine/models.h"

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;

namespace talvix {

class ElidedLabel;
class Spinning;
class EntranceFade;
class GlassPanel;
class Paragraph;
class TalvixSwitch;
class TileIcon;
class Tween;

// A text-only button with an icon; without a callback it is disabled. With `spinning` its icon
// turns (the virus database while it updates).
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& text, const QString& icon, std::function<void()> onPressed = {},
                 QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    bool active() const { return bool(m_onPressed); }
    void setIconName(const QString& icon);
    void setIconSize(int px);
    void setSpinning(bool spinning);
    bool spinning() const { return m_spinner != nullptr; }
    Spinning* spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshIcon();
    void placeSpinner();

    std::function<void()> m_onPressed;
    QString m_icon;
    int m_iconPx = 18;
    Spinning* m_spinner = nullptr;
};

// The turning icon: one clockwise turn every 1100 ms for as long as it lives.
class Spinning : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 1100;

    Spinning(const QString& icon, int size, QWidget* parent = nullptr);
    // Degrees turned now.
    double angle() const;
    void setColor(const QColor& color) { m_color = color; }
    Tween* turn() const { return m_turn; }

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    int m_size;
    QColor m_color;
    Tween* m_turn;
};

// What one protection-feature tile shows.
struct TileData {
    QString icon;
    QString title;
    QString subtitle;
    std::optional<bool> value; // none: the tile has no switch
    std::function<void(bool)> onChanged;
    bool warn = false;
    // The button at the bottom right; no label means none.
    QString actionLabel;
    QString actionIcon;
    std::function<void()> onAction;
    bool actionSpinning = false;

    // Warning when the switch is off or `warn` is set, else safe.
    QColor color() const;
};

// One tile of the dashboard's feature grid: icon box and switch, title, a two-line status line
// and an optional button. Takes new data in place.
class FeatureTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentHeight = 156;

    explicit FeatureTile(TileData data, QWidget* parent = nullptr);

    void setData(TileData data);
    const TileData& data() const { return m_data; }

    GlassPanel* panel() const { return m_panel; }
    TalvixSwitch* toggle() const { return m_switch; }
    Paragraph* subtitleView() const { return m_subtitle; }
    ActionButton* actionButton() const { return m_action; }
    // The tile colour shown now (it moves to a new one over 300 ms).
    QColor colorShown() const;

private:
    void apply();

    TileData m_data;
    GlassPanel* m_panel;
    TileIcon* m_icon;
    TalvixSwitch* m_switch;
    QLabel* m_title;
    Paragraph* m_subtitle;
    ActionButton* m_action;
};

// Lays tiles out in equal columns by the width: 4 from 1400 px, 3 from 860, 2 from 560, else 1;
// 14 px apart. Each tile enters 140 ms + 45 ms times its index after the page opens.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 14;

    explicit TileGrid(QList<FeatureTile*> tiles, QWidget* parent = nullptr);

    static int columnsFor(int width, int count);
    int columns() const { return columnsFor(width(), int(m_tiles.size())); }
    const QList<FeatureTile*>& tiles() const { return m_tiles; }
    QList<EntranceFade*> entrances() const { return m_fades; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QList<FeatureTile*> m_tiles;
    QList<EntranceFade*> m_fades;
};

// One fact of the strip.
struct Fact {
    QString icon;
    QString label;
    QString value;
    std::optional<QString> detail;
};

// The facts strip: last scan, database, quarantine and next scan, in 4 columns from 720 px, else 2.
class FactsStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFourColumnsFrom = 720;

    explicit FactsStrip(const EngineStatus& status, QWidget* parent = nullptr);

    void setStatus(const EngineStatus& status);
    static QList<Fact> factsFor(const EngineStatus& status);
    const QList<Fact>& facts() const { return m_facts; }
    int columns() const { return m_columns; }
    static int columnsFor(int width) { return width >= kFourColumnsFrom ? 4 : 2; }
    QList<QWidget*> cells() const { return m_cells; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int columns);

    QList<Fact> m_facts;
    GlassPanel* m_panel;
    QWidget* m_area;
    QGridLayout* m_grid;
    QList<QWidget*> m_cells;
    int m_columns = 0;
};

// The banner that sends the user to the open threats.
class ThreatsBanner : public QWidget {
    Q_OBJECT
public:
    ThreatsBanner(int count, std::function<void()> onReview, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    static QString headline(int count);
    QString headlineShown() const;
    GlassPanel* panel() const { return m_panel; }
    QPushButton* reviewButton() const { return m_review; }

private:
    int m_count = 0;
    std::function<void()> m_onReview;
    GlassPanel* m_panel;
    QLabel* m_headline;
    QPushButton* m_review;
};

} // namespace talvix
