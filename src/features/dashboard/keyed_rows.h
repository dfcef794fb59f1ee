#pragma once

// The rows of a dashboard card's list, brought in line with a new answer in place: a row whose
// item is still listed stays (with its hover, focus and press), a new item gets a new row, and
// the rows of items gone leave.
#include "kit/drop_content.h"

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <utility>

namespace talvix {

// Gives the rows for `items` in their order, placed so at the top of `layout`. A row is known by
// `key()`, an item by `Row::keyOf(item)`; `make(item, key)` builds the row of a new item and
// `set(row, item, key)` hands every row its item.
template <class Row, class Item, class Make, class Set>
QList<Row*> keepRows(QBoxLayout* layout, const QList<Row*>& rows, const QList<Item>& items, Make make,
                     Set set) {
    QHash<QString, Row*> kept;
    for (Row* row : rows)
        kept.insert(row->key(), row);
    QList<Row*> out;
    for (const Item& item : items) {
        const QString key = Row::keyOf(item);
        Row* row = kept.take(key);
        if (!row)
            row = make(item, key);
        set(row, item, key);
        out << row;
    }
    for (Row* gone : std::as_const(kept)) {
        QWidget* w = gone;
        dropContent(layout, w);
    }
    for (int i = 0; i < out.size(); ++i)
        if (layout->indexOf(out[i]) != i) {
            layout->removeWidget(out[i]);
            layout->insertWidget(i, out[i]);
        }
    return out;
}

} // namespace talvix
