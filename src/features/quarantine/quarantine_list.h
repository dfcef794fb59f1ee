#pragma once

#include "core/engine/models.h"
#include "kit/framed_list.h"

#include <QFont>
#include <QList>
#include <optional>

namespace talvix {

class Tween;

// Row 0 holds the count and Refresh, then one painted card per quarantined file, and the last
// row the empty-quarantine panel (no height while the list holds items).
class QuarantineListModel : public FramedListModel {
    Q_OBJECT
public:
    explicit QuarantineListModel(QObject* parent = nullptr);

    void setItems(const QList<QuarantineItem>& items);
    int itemCount() const override { return int(m_items.size()); }
    const QuarantineItem& item(int i) const { return m_items.at(i); }

protected:
    QString itemText(int i) const override { return m_items.at(i).threatName; }
    QString itemToolTip(int i) const override { return m_items.at(i).originalPath; }

private:
    QList<QuarantineItem> m_items;
};

class QuarantineRowDelegate : public FramedListDelegate {
    Q_OBJECT
public:
    static constexpr int kSide = 24;
    static constexpr int kGap = 8;
    static constexpr int kStaggerMs = 40;
    // Rows past this one enter together with it.
    static constexpr int kStaggerRows = 10;

    QuarantineRowDelegate(QuarantineListModel* model, QObject* parent = nullptr);
    // Milliseconds into the entrance, or none once it has played.
    void setEntrance(std::optional<double> ms) { m_entranceMs = ms; }
    // Opacity of row i at the current point of the entrance, 0..1.
    double shown(int i) const;
    static int delayOf(int i);

    QRect panelRect(int i, const QRect& item) const;
    QRect menuRect(int i, const QRect& item) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setHover(int item) { m_hover = item; }
    // The item whose menu button carries the ring while it shows, -1 for none.
    void setFocused(int item) { m_focused = item; }

private:
    QuarantineListModel* m_model;
    std::optional<double> m_entranceMs;
    int m_hover = -1;
    int m_focused = -1;
    QFont m_title;
    QFont m_sub;
};

// The page's own scroller. With the focus, Up and Down choose an item, Space and Enter open its
// menu as a click on its menu button does, and Tab leaves the list.
class QuarantineListView : public FramedListView {
    Q_OBJECT
public:
    explicit QuarantineListView(QuarantineListModel* model, QWidget* parent = nullptr);
    QuarantineRowDelegate* rowDelegate() const { return m_delegate; }
    // The menu button of item i in the viewport's coordinates.
    QRect menuRect(int i) const;
    // Plays the staggered entrance of the cards, once.
    void enter();
    bool entering() const;
    // The keyboard's item (kept in range as items go), -1 when the list is empty.
    int focusItem() const;

signals:
    void menuPressed(int item, QPoint at);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int menuAt(const QPoint& point) const;
    void moveFocus(int item);
    void showFocus();

    QuarantineListModel* m_model;
    QuarantineRowDelegate* m_delegate;
    Tween* m_entrance = nullptr;
    int m_hover = -1;
    int m_focusItem = -1;
};

} // namespace talvix
