/*
 * Shows a long list of checkable rows and keeps track of which are chosen. The model owns the rows
 * and a set of chosen ids, the filter decides which rows pass, the view turns clicks and Space
 * into toggles on the model, and the delegate paints straight from the model's rows. The choice is
 * keyed by id and not by position, so it survives filtering and can include rows that are hidden
 * at the moment. The view does not adjust its own height: after new rows or a new filter its owner
 * has to call fitRows().
 */
#include "features/recovery/found_list.h"

#include "core/format/format.h"
#include "kit/app_theme.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"
#include "kit/tri_state_check.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace talvix::recovery {

namespace {

// kSide and kCheck place the check box in both paint() and checkRect(), so the two stay in step
// only while they share these values.
constexpr int kSide = 12;
constexpr int kCheck = 20;
constexpr int kSizeColumn = 70;

} // namespace

void CheckListModel::setRows(QList<ListRow> rows, std::function<QString(const ListRow&)> subtitle) {
    beginResetModel();
    m_rows = std::move(rows);
    m_subtitle = std::move(subtitle);
    // One null string a row means "not worded yet"; data() fills them in on demand.
    m_subtitles = QList<QString>(m_rows.size());
    m_selected.clear();
    endResetModel();
    // Sent after the reset has ended, so a listener that asks the filter for its row count gets
    // the new one. It is sent even if nothing had been chosen before.
    emit selectionChanged();
}

void CheckListModel::toggle(qint64 id) {
    // QSet::remove() tells whether the id was present, so a chosen id leaves here and only an
    // absent one is inserted.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    repaintAll();
    emit selectionChanged();
}

void CheckListModel::select(const QList<qint64>& ids, bool on) {
    if (on)
        m_selected.reserve(m_selected.size() + ids.size());
    for (qint64 id : ids) {
        if (on)
            m_selected.insert(id);
        else
            m_selected.remove(id);
    }
    // Once after the loop and not per id: listeners rebuild on the signal, and choosing thousands
    // of rows must not rebuild thousands of times.
    repaintAll();
    emit selectionChanged();
}

void CheckListModel::clearSelection() {
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    repaintAll();
    emit selectionChanged();
}

// The set holds ids only, so the sizes are summed over the rows. The filter is not asked: with a
// shown row of 1,000 bytes and a hidden one of 500 both chosen, the result is 1,500.
qint64 CheckListModel::selectedBytes() const {
    qint64 sum = 0;
    if (m_selected.isEmpty())
        return 0;
    for (const ListRow& row : m_rows) {
        if (m_selected.contains(row.id))
            sum += row.size;
    }
    return sum;
}

void CheckListModel::repaintAll() {
    // One signal for the whole list: the view repaints only the rows it shows.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::CheckStateRole});
}

int CheckListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ListRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.name;
    case Qt::CheckStateRole:
        return m_selected.contains(row.id) ? Qt::Checked : Qt::Unchecked;
    case IdRole:
        return row.id;
    case SizeRole:
        return row.size;
    case SubtitleRole: {
        // Worded at the first request and then kept, which is why m_subtitles is mutable in this
        // const method. A null result is asked for again next time, while an empty but non-null
        // one counts as done.
        QString& cached = m_subtitles[index.row()];
        if (cached.isNull() && m_subtitle)
            cached = m_subtitle(row);
        return cached;
    }
    default:
        return {};
    }
}

CheckListFilter::CheckListFilter(CheckListModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(model) {
    setSourceModel(model);
    // A toggle sends dataChanged for the whole list, yet the filter never reads check states.
    // Filtering again is left to setFilter(), which invalidates explicitly.
    setDynamicSortFilter(false);
}

void CheckListFilter::setFilter(const QString& kind, bool hidePoor, const QString& search) {
    // Brought to the form of the rows' lower-case fields: " Report " becomes "report". Since the
    // comparison below uses this form, typing a trailing space changes nothing and costs no new
    // mapping.
    const QString text = search.trimmed().toLower();
    if (kind == m_kind && hidePoor == m_hidePoor && text == m_search)
        return;
    m_kind = kind;
    m_hidePoor = hidePoor;
    m_search = text;
    // The whole mapping is made again in one pass. A filter change tells the view of every run
    // of rows that came or went, which over 100,000 rows is thousands of signals a keystroke.
    invalidate();
}

QList<qint64> CheckListFilter::visibleIds() const {
    // Straight over the rows: the proxy's own mapping costs an index and a lookup a row.
    QList<qint64> ids;
    const QList<ListRow>& rows = m_model->rows();
    ids.reserve(rowCount());
    for (const ListRow& row : rows) {
        if (accepts(row))
            ids << row.id;
    }
    return ids;
}

bool CheckListFilter::allVisibleSelected() const {
    const QSet<qint64>& selected = m_model->selection();
    // Fewer chosen than shown: some shown one is not chosen.
    const int n = rowCount();
    // The count can only prove a no. With 3 rows shown and 2 chosen the answer is false at once;
    // with 3 shown and 5 chosen some of the 5 may be hidden rows, so the loop has to look at each
    // shown one.
    if (n == 0 || selected.size() < n)
        return false;
    for (const ListRow& row : m_model->rows()) {
        if (accepts(row) && !selected.contains(row.id))
            return false;
    }
    return true;
}

bool CheckListFilter::filterAcceptsRow(int row, const QModelIndex&) const {
    return accepts(m_model->rows()[row]);
}

// The single test behind the proxy's mapping, visibleIds() and allVisibleSelected(), so a new
// condition added here reaches all three.
bool CheckListFilter::accepts(const ListRow& r) const {
    if (m_kind != QLatin1String("all") && r.kind != m_kind)
        return false;
    if (m_hidePoor && r.poor)
        return false;
    return m_search.isEmpty() || r.nameLower.contains(m_search) || r.folderLower.contains(m_search);
}

CheckListDelegate::CheckListDelegate(CheckListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_title(pixelFont(14, QFont::DemiBold)),
      m_subtitle(pixelFont(12)), m_tag(pixelFont(11.5, QFont::DemiBold)), m_size(pixelFont(13, QFont::Bold)) {
}

QSize CheckListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The same height for each row, as the view's uniform item sizes demand and as fitRows()
    // assumes when it multiplies.
    return {1, CheckListModel::kRowHeight};
}

void CheckListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const ShieldColors& c = shield();
    const Theme& theme = AppTheme::instance().current();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // The index belongs to the filter, while the model's rows are in source order: with source
    // rows 0 and 1 filtered out, painted row 0 is source row 2. The cast requires that this
    // delegate only serves a view whose model is a sort-filter proxy.
    const QModelIndex source = static_cast<const QSortFilterProxyModel*>(index.model())->mapToSource(index);
    const ListRow& row = m_model->rows()[source.row()];
    const bool checked = m_model->selected(row.id);
    if (option.state & QStyle::State_MouseOver)
        p.fillRect(r, withAlpha(c.brand, 0.08));
    // Each row draws the divider above itself, except the first one when it sits at the top of the
    // viewport.
    if (r.top() > 0 || index.row() > 0) {
        // On the pixel's centre: an antialiased line on its edge smears over two rows.
        p.setPen(QPen(withAlpha(c.divider, 0.6), 1));
        p.drawLine(QLineF(r.left() + kSide, r.top() + 0.5, r.right() - kSide, r.top() + 0.5));
    }
    const QRectF box(r.left() + kSide, r.center().y() - kCheck / 2.0 + 0.5, kCheck, kCheck);
    paintTriStateCheck(p, box, checked ? Qt::Checked : Qt::Unchecked, false);

    // From the right: size, then the chance tag.
    const QRect sizeBox(r.right() - kSide - kSizeColumn, r.top(), kSizeColumn, r.height());
    p.setFont(m_size);
    p.setPen(c.accent);
    p.drawText(sizeBox, Qt::AlignRight | Qt::AlignVCenter, formatBytes(row.size));
    // The row stores a pointer to a colour member, not a colour, so the tint is looked up in the
    // current palette at each paint.
    const QColor tagColor = c.*(row.tagColor);
    const QFontMetrics tm(m_tag);
    const int tagWidth = tm.horizontalAdvance(row.tag) + 16;
    const QRectF tag(sizeBox.left() - 10 - tagWidth, r.center().y() - 11, tagWidth, 22);
    QPainterPath pill;
    pill.addRoundedRect(tag, 11, 11);
    p.fillPath(pill, withAlpha(tagColor, 0.14));
    p.setFont(m_tag);
    p.setPen(tagColor);
    p.drawText(tag, Qt::AlignCenter, row.tag);

    const int left = int(box.right()) + 12;
    // The texts get what is left between box and tag. In the 500 px row with a tag text 40 px
    // wide, the tag starts at 417 - 10 - 56 = 351 and the text at 44, which leaves 351 - 12 - 44 =
    // 295. In a very narrow row the result would be negative, hence the lower bound of 0.
    const int width = std::max(0, int(tag.left()) - 12 - left);
    p.setFont(m_title);
    p.setPen(theme.onSurface);
    const QFontMetrics fm(m_title);
    p.drawText(QRect(left, r.top() + 9, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(row.name, Qt::ElideRight, width));
    p.setFont(m_subtitle);
    p.setPen(c.muted);
    const QFontMetrics sm(m_subtitle);
    const QString subtitle = index.data(CheckListModel::SubtitleRole).toString();
    p.drawText(QRect(left, r.bottom() - 8 - sm.height(), width, sm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(subtitle, Qt::ElideRight, width));
    p.restore();
}

CheckListView::CheckListView(CheckListModel* model, CheckListFilter* filter, QWidget* parent)
    : QListView(parent), m_model(model), m_filter(filter) {
    setModel(filter);
    setItemDelegate(new CheckListDelegate(model, this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(CheckListModel::kRowHeight / 2);
    // Qt's own selection stays off because the choice lives in the model's id set. The current
    // index still works and marks the row that Space acts on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSeeThrough(this);
    setCursor(Qt::PointingHandCursor);
    connect(&AppTheme::instance(), &AppTheme::changed, viewport(), qOverload<>(&QWidget::update));
    fitRows();
}

void CheckListView::fitRows() {
    const int rows = m_filter->rowCount();
    // An empty list keeps the height of one row, 58 px. Five rows give 290, and eight would need
    // 464, so they are held at 440 and scroll.
    setFixedHeight(std::clamp(rows * CheckListModel::kRowHeight, CheckListModel::kRowHeight, kMaxHeight));
}

// Viewport coordinates of the box that paint() draws, in whole pixels; proxyRow counts filtered
// rows, not the model's.
QRect CheckListView::checkRect(int proxyRow) const {
    const QRect r = visualRect(m_filter->index(proxyRow, 0));
    return QRect(r.left() + kSide, r.center().y() - kCheck / 2, kCheck, kCheck);
}

void CheckListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // Makes the clicked row the one that Space flips next.
        setCurrentIndex(index);
        m_model->toggle(index.data(CheckListModel::IdRole).toLongLong());
    }
    QListView::mouseReleaseEvent(event);
}

void CheckListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        m_model->toggle(currentIndex().data(CheckListModel::IdRole).toLongLong());
        // The key is used up here, so the base class does not act on the same press.
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace talvix::recovery
