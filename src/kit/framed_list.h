#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <algorithm>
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

} // namespace talvix
