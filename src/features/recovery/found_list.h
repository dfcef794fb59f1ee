#pragma once

// The long lists of the recovery cards: found files and earlier versions. One checkable model of
// fixed 58 px rows behind a filter, painted by one delegate, so 100,000 rows cost one screenful.

#include "features/recovery/recovery_texts.h"

#include <QAbstractListModel>
#include <QFont>
#include <QListView>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace talvix::recovery {

// One row: what is shown and what the filter reads.
struct ListRow {
    qint64 id = 0;
    QString name;
    QString kind;
    bool poor = false;
    QString nameLower;
    QString folderLower;
    qint64 size = 0;
    QString tag;
    ColorRole tagColor = &ShieldColors::muted;
    // What the second line is worded from: the folder, a time (seconds since 1970), and whether
    // a deep search found it.
    std::optional<QString> folder;
    std::optional<double> time;
    bool deep = false;
};

class CheckListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 58;
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, SizeRole };

    using QAbstractListModel::QAbstractListModel;

    // New rows; `subtitle` words a row's second line when it is first painted.
    void setRows(QList<ListRow> rows, std::function<QString(const ListRow&)> subtitle);
    const QList<ListRow>& rows() const { return m_rows; }

    const QSet<qint64>& selection() const { return m_selected; }
    bool selected(qint64 id) const { return m_selected.contains(id); }
    void toggle(qint64 id);
    void select(const QList<qint64>& ids, bool on);
    void clearSelection();
    // The summed size of the selected rows.
    qint64 selectedBytes() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    void selectionChanged();

private:
    void repaintAll();

    QList<ListRow> m_rows;
    mutable QList<QString> m_subtitles;
    std::function<QString(const ListRow&)> m_subtitle;
    QSet<qint64> m_selected;
};

// Kind, hide-overwritten and search text; a row passes when all three let it.
class CheckListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CheckListFilter(CheckListModel* model, QObject* parent = nullptr);
    void setFilter(const QString& kind, bool hidePoor, const QString& search);
    // The ids of the rows that pass, in order.
    QList<qint64> visibleIds() const;
    // Every row that passes is in the model's selection (false when none passes).
    bool allVisibleSelected() const;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    bool accepts(const ListRow& row) const;

    CheckListModel* m_model;
    QString m_kind = QStringLiteral("all");
    bool m_hidePoor = false;
    QString m_search;
};

class CheckListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CheckListDelegate(CheckListModel* model, QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    CheckListModel* m_model;
    QFont m_title;
    QFont m_subtitle;
    QFont m_tag;
    QFont m_size;
};

// The list box: as tall as its rows (58 to 440 px); a click or Space on a row flips its check.
class CheckListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 440;
    CheckListView(CheckListModel* model, CheckListFilter* filter, QWidget* parent = nullptr);
    // Sets the height for the rows that pass the filter.
    void fitRows();
    QRect checkRect(int proxyRow) const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CheckListModel* m_model;
    CheckListFilter* m_filter;
};

} // namespace talvix::recovery
