#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>
#include <optional>

class QPainter;

namespace talvix {

// A long list of painted rows framed by two widget rows: row 0 holds a header widget, the last
// row a footer widget, and the rows between are the items, drawn by a delegate. Keeps a page of
// ten thousand rows as cheap as one screenful while its header and footer stay real widgets.
class FramedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    virtual int itemCount() const = 0;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Row of the list for item i, and back (-1 for the header and the footer).
    static int rowOf(int i) { return i + 1; }
    int itemAt(int row) const { return row >= 1 && row <= itemCount() ? row - 1 : -1; }
    int footerRow() const { return itemCount() + 1; }

protected:
    virtual QString itemText(int i) const = 0;
    virtual QString itemToolTip(int i) const = 0;

    // Swaps the item rows for `next`; the header and footer rows (and their widgets) stay.
    template <class T> void replaceItems(QList<T>& rows, QList<T> next) {
        if (!rows.isEmpty()) {
            beginRemoveRows({}, 1, int(rows.size()));
            rows.clear();
            endRemoveRows();
        }
        if (next.isEmpty())
            return;
        beginInsertRows({}, 1, int(next.size()));
        rows = std::move(next);
        endInsertRows();
    }

    // Sets the item rows to `next` in place: the rows both lists have change where they differ
    // and the extra ones come or go at the end, so a reload keeps the view's layout, scroll
    // position and current row (rows whose height changed need the view's relayout()).
    template <class T> void updateItems(QList<T>& rows, const QList<T>& next) {
        const int had = int(rows.size());
        const int has = int(next.size());
        if (has < had) {
            beginRemoveRows({}, rowOf(has), rowOf(had - 1));
            rows.resize(has);
            endRemoveRows();
        }
        int first = -1;
        int last = -1;
        for (int i = 0; i < std::min(had, has); ++i) {
            if (rows.at(i) == next.at(i))
                continue;
            rows[i] = next.at(i);
            first = first < 0 ? i : first;
            last = i;
        }
        if (first >= 0)
            emit dataChanged(index(rowOf(first)), index(rowOf(last)));
        if (has > had) {
            beginInsertRows({}, rowOf(had), rowOf(has - 1));
            rows.append(next.mid(had));
            endInsertRows();
        }
    }
};

// Sizes the header and footer rows to their widgets; subclasses size and paint the items.
class FramedListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FramedListDelegate(const FramedListModel* model, QObject* parent = nullptr);

    void setEdgeWidgets(QWidget* header, QWidget* footer);
    // The height of the header or footer row at this width: none for other rows, 0 for a missing
    // or hidden widget.
    std::optional<int> edgeHeight(int row, int width) const;

    // The size of a row: the header's and footer's from their widgets, an item's `itemHeight`.
    QSize rowSize(const QStyleOptionViewItem& option, const QModelIndex& index, int itemHeight) const;

    // The width a row is laid out for.
    static int rowWidth(const QStyleOptionViewItem& option);
    // The card surface every painted row sits on.
    static void paintCard(QPainter& painter, const QRect& card);

private:
    const FramedListModel* m_model;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
};

// A tool tip that shows `text` as it is, for a painted row's engine text or path (a tool tip
// otherwise reads text that looks like markup as markup).
QString plainToolTip(const QString& text);

// A transparent, frameless list that scrolls by pixels and repaints when the theme changes.
class FramedListView : public QListView {
    Q_OBJECT
public:
    // The subclass sets its delegate.
    explicit FramedListView(FramedListModel* model, QWidget* parent = nullptr);
    // Lays the rows out again (a row changed its height).
    void relayout() { scheduleDelayedItemsLayout(); }
    // Brings `row` into sight with `margin` px around its middle: in the page's scroll area for
    // a list as tall as its rows, else in the list itself.
    void keepRowInView(int row, int margin);
};

// Brings `index` of `view` into sight with `margin` px around its middle (at least half its
// height): in the view itself when it scrolls, else in the scroll area around a view as tall as
// its rows, where the view's own scrollTo does nothing.
void keepIndexInView(QAbstractItemView* view, const QModelIndex& index, int margin);
// The same for a view the keyboard just focused, whose `row()` has the focus: now, and again
// once the scroll area has handled the Tab (it then brings the whole view into sight, which
// for a view taller than the scroll area's view centres it and can leave the row out).
void keepFocusedRowInView(QAbstractItemView* view, std::function<QModelIndex()> row, int margin);
// The same for a framed list whose focused item `item()` gives (-1 for none): its first row.
void keepFocusedItemInView(QAbstractItemView* view, const FramedListModel* model, std::function<int()> item,
                           int margin);

// A framed list, as tall as its items (the page scrolls), whose painted rows each hold a few
// pressable parts (a switch, a button, a cross), numbered from 0; a row may hold fewer than the
// others. The mouse presses the part it went down and came up on; with the list focused, Up and
// Down choose a row, Left and Right its part, Space and Enter press it, and Tab leaves the list.
// While busy no part takes a press.
class FramedPartsView : public FramedListView {
    Q_OBJECT
public:
    // The subclass sets its delegate, which draws the items `rowHeight` px tall with `parts`
    // parts each (at most, where partCount says so).
    FramedPartsView(FramedListModel* model, int rowHeight, int parts, QWidget* parent = nullptr);

    int rowHeight() const { return m_rowHeight; }
    virtual void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // Where a part of item i is now, in the viewport (empty when the row is not laid out).
    QRect partRect(int item, int part) const;
    // Whether a part takes a press now: not while busy, nor where the subclass says it waits.
    bool usable(int item, int part) const;
    // The keyboard's row and part (the row's last part where it has fewer now).
    int focusItem() const { return m_focusItem; }
    int focusPart() const;
    // The keyboard's part of item i while the list has the focus, else -1: where to paint the ring.
    int focusRing(int item) const;
    // Whether the mouse is over this part (-1: over the row outside its parts).
    bool hovered(int item, int part) const { return m_hover == Hit{item, part}; }
    // Presses a part as a click or a key does (nothing where it is not usable).
    void press(int item, int part);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    // How many parts item i holds now.
    virtual int partCount(int) const { return m_parts; }
    // Where a part is painted in a row's rect, and where it takes the mouse.
    virtual QRect partBox(const QRect& row, int item, int part) const = 0;
    virtual QRect hitBox(const QRect& row, int item, int part) const { return partBox(row, item, part); }
    // Whether a part can be pressed apart from the busy flag.
    virtual bool partEnabled(int, int) const { return true; }
    virtual void pressPart(int item, int part) = 0;
    // The tool tip over a part; an empty one gives the row's.
    virtual QString partToolTip(int, int) const { return {}; }
    // Whether pressing a part takes its item away (a remove cross). When items go, the keyboard
    // moves off such a part, so one more key press does not remove the next item too.
    virtual bool partRemoves(int, int) const { return false; }

    // Moves the keyboard to a row and part (kept in range) and brings the row into sight.
    void moveFocus(int item, int part);

    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Hit {
        int item = -1;
        int part = -1;
        bool operator==(const Hit&) const = default;
    };

    Hit hitAt(const QPoint& point) const;
    void setHover(Hit hover);
    void fit();

    FramedListModel* m_model;
    int m_rowHeight;
    int m_parts;
    bool m_busy = false;
    int m_focusItem = -1;
    int m_focusPart = 0;
    int m_counted = 0; // items when last counted
    Hit m_pressed;
    Hit m_hover;
};

} // namespace talvix
