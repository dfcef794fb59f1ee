#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace talvix {

class Spinner;
class Tween;

// One sidebar entry: its icons, label and the header's hint line.
struct Destination {
    QString outlineIcon;
    QString filledIcon;
    QString label;
    QString hint;
};

// The eleven destinations in page order.
const QList<Destination>& destinations();

// One entry of the sidebar list: 44 px high; fires on the press, not the release.
class NavItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    NavItem(Destination destination, std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setSpinning(bool spinning);
    void setBadge(int count);
    bool selected() const { return m_selected; }
    bool spinning() const;
    int badge() const { return m_badge; }
    bool hovered() const { return m_hovered; }
    QString label() const { return m_destination.label; }
    // The icon shown now: the filled one while selected.
    QString icon() const;
    // Where the list's edges fade it out, in this item's coordinates: drawn fully from `top` +
    // `reach` down to `bottom` - `reach`, and not at all beyond `top` and `bottom`.
    void setFade(double top, double bottom, double reach);
    // The item's opacity at the height y (its own coordinates), 1 outside any fade.
    double fadeAt(double y) const;

    QSize sizeHint() const override { return QSize(200, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    void placeSpinner();
    QRectF badgeRect() const;
    void paintItem(QPainter& painter);

    Destination m_destination;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_hovered = false;
    int m_badge = 0;
    double m_hover = 0; // animated hover fill, 0..1
    double m_fadeTop = -1e9;
    double m_fadeBottom = 1e9;
    double m_fadeReach = 1;
    Tween* m_hoverTween;
    Spinner* m_spinner;
};

// The account card at the foot of the sidebar.
class ProfileCard : public QWidget {
    Q_OBJECT
public:
    ProfileCard(std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    // A blank address counts as none.
    void setEmail(const std::optional<QString>& email);
    void setState(const QColor& color, const QString& text);

    bool selected() const { return m_selected; }
    // The avatar's letter, or empty when the person icon shows.
    QString initial() const;
    QString name() const;
    QString stateText() const { return m_stateText; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void retarget();

    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressed = false;
    std::optional<QString> m_email;
    QColor m_stateColor;
    QString m_stateText;
    double m_lit = 0; // 0 hover colour .. 1 brand at 16 %
    Tween* m_litTween;
};

// The left column: caption, the destinations over a sliding highlight, and the profile card.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 232;
    static constexpr int kMargin = 12;
    static constexpr int kPitch = 48;

    explicit Sidebar(std::function<void(int)> onSelect, QWidget* parent = nullptr);

    struct Frame {
        int page = 0;
        bool scanning = false;
        int threatsOpen = 0;
        std::optional<QString> email;
        QColor stateColor;
        QString stateText;
    };
    void setFrame(const Frame& frame);

    NavItem* item(int index) const { return m_items.value(index); }
    ProfileCard* profileCard() const { return m_profile; }
    // The items' scrolling list: it scrolls (without a scroll bar) only when the items and the
    // profile card do not both fit.
    QScrollArea* listArea() const { return m_scroll; }
    // Whether items are hidden above or below the shown part of the list: that edge of the list
    // fades out, the cue that it scrolls.
    bool moreAbove() const;
    bool moreBelow() const;
    static constexpr int kFadeReach = 28;
    // The highlight now: its top within the list and its opacity.
    double highlightTop() const { return m_top; }
    double highlightOpacity() const { return m_opacity; }
    // Where the highlight is going.
    double highlightTargetTop() const { return m_targetTop; }
    double highlightTargetOpacity() const { return m_targetOpacity; }

    QSize sizeHint() const override { return QSize(kMargin + kPanelWidth, 600); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF panelRect() const;
    QRectF listRect() const;
    void place();
    void paintHighlight(QPainter& painter) const;
    void keepSelectedInView();
    void updateFade();

    std::function<void(int)> m_onSelect;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QList<NavItem*> m_items;
    ProfileCard* m_profile;
    bool m_placed = false;
    int m_page = 0;
    double m_top = 0;
    double m_opacity = 1;
    double m_targetTop = -1;
    double m_targetOpacity = -1;
    double m_fadeTop = -1e9; // the list's fading edges, in its own coordinates
    double m_fadeBottom = 1e9;
    Tween* m_topTween = nullptr;
    Tween* m_opacityTween = nullptr;
};

} // namespace talvix
