/*
 * Shows the finder's result as a list of file rows with check boxes, worked by mouse or keyboard.
 * The model flattens big files or duplicate sets into rows that hold only indexes, and works out
 * the heights that the delegate hands to the view and paints by. The view tracks the hovered and
 * the focused item and passes both to the delegate. It changes no tick itself: a click or key
 * emits toggled with the path, and the model reads the ticks from a set that it does not own.
 * Items count files, while the view's rows are converted with rowOf and itemAt.
 */
#include "features/cleanup/finder_list.h"

#include "core/format/format.h"
#include "features/cleanup/finder_texts.h"
#include "kit/app_theme.h"
#include "kit/focus_ring.h"
#include "kit/plain_label.h"
#include "kit/tri_state_check.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace talvix::cleanup {

namespace {

constexpr int kCheck = 18;
constexpr int kInset = 12;

} // namespace

FinderListModel::FinderListModel(QObject* parent) : FramedListModel(parent) {}

void FinderListModel::setFiles(const QList<FoundFile>& files) {
    QList<Row> rows;
    rows.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        rows.append(Row{-1, int(i)});
    // From here until replaceItems the old rows still index lists that have changed, so nothing
    // may call file() in between. The height is set first too, so that code run by replaceItems
    // finds the new one.
    m_sets.clear();
    m_files = files;
    m_height = int(files.size()) * kRowHeight;
    replaceItems(m_rows, std::move(rows));
}

void FinderListModel::setSets(const QList<DuplicateSet>& sets) {
    QList<Row> rows;
    qsizetype count = 0;
    for (const DuplicateSet& s : sets)
        count += s.files.size();
    rows.reserve(count);
    for (qsizetype s = 0; s < sets.size(); ++s)
        for (qsizetype f = 0; f < sets[s].files.size(); ++f)
            rows.append(Row{int(s), int(f)});
    m_files.clear();
    m_sets = sets;
    // Each set adds a pad above and below and a gap after it, except that the last set has no gap.
    // Sets of 2 and 3 files give 5 * 52 + 2 * 16 - 8 = 284, which must equal the sum of itemHeight
    // over all rows: 56 + 64 + 56 + 52 + 56.
    m_height = int(count) * kRowHeight + int(sets.size()) * (2 * kFramePad + kSetGap) -
               (sets.isEmpty() ? 0 : kSetGap);
    replaceItems(m_rows, std::move(rows));
}

// The reference points into the model's own lists, so it must not be kept across setFiles or
// setSets.
const FoundFile& FinderListModel::file(int i) const {
    const Row& r = m_rows.at(i);
    return r.set < 0 ? m_files.at(r.file) : m_sets.at(r.set).files.at(r.file);
}

bool FinderListModel::lastOfSet(int i) const {
    const Row& r = m_rows.at(i);
    return r.set >= 0 && r.file == m_sets.at(r.set).files.size() - 1;
}

bool FinderListModel::ticked(int i) const {
    // Ticks go by path, not by row, so they stay with their files when the rows are replaced.
    // Before setChosen nothing is ticked.
    return m_chosen && m_chosen->contains(file(i).path);
}

int FinderListModel::itemHeight(int i) const {
    if (m_rows.at(i).set < 0)
        return kRowHeight;
    // The first and the last row carry their set's padding, and a set with one file gets both: 52
    // + 4 + 4 = 60, plus the gap of 8 if another row follows.
    int h = kRowHeight;
    if (firstOfSet(i))
        h += kFramePad;
    if (lastOfSet(i))
        h += kFramePad + (i + 1 < m_rows.size() ? kSetGap : 0);
    return h;
}

int FinderListModel::itemOfPath(const QString& path) const {
    // A linear search over all rows; if a path occurs twice, the first row wins.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (file(int(i)).path == path)
            return int(i);
    return -1;
}

QString FinderListModel::itemText(int i) const {
    return fileName(file(i).path);
}

QString FinderListModel::itemToolTip(int i) const {
    return file(i).path;
}

FinderListDelegate::FinderListDelegate(FinderListModel* model, QObject* parent)
    : FramedListDelegate(model, parent), m_model(model), m_name(pixelFont(13.5, QFont::DemiBold)),
      m_badge(pixelFont(11.5, QFont::DemiBold)), m_line(pixelFont(12)), m_size(pixelFont(13, QFont::Bold)) {}

QRect FinderListDelegate::checkRect(const QRect& item, bool) {
    // Centred on the 52 px file line, not on the whole item, whose height may include padding and
    // a gap: the box starts (52 - 18) / 2 = 17 px below the top passed in.
    return QRect(item.left() + kInset, item.top() + (FinderListModel::kRowHeight - kCheck) / 2, kCheck,
                 kCheck);
}

QSize FinderListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Rows that edgeHeight answers for hold no file; paint skips them because itemAt gives a
    // negative item there.
    if (const std::optional<int> edge = edgeHeight(index.row(), rowWidth(option)))
        return QSize(1, *edge);
    const int i = m_model->itemAt(index.row());
    return QSize(1, i >= 0 ? m_model->itemHeight(i) : 0);
}

void FinderListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const int i = m_model->itemAt(index.row());
    if (i < 0)
        return;
    QPainter& p = *painter;
    const ShieldColors& c = shield();
    const QColor fg = AppTheme::instance().foreground();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRect r = option.rect;
    if (m_model->framed()) {
        // The set's frame: this row's slice of one rounded block.
        const bool first = m_model->firstOfSet(i);
        const bool last = m_model->lastOfSet(i);
        QRect frame = r;
        // The same condition under which itemHeight added the gap; the strip below the frame stays
        // unpainted and separates the sets.
        if (last && i + 1 < m_model->itemCount())
            frame.setBottom(frame.bottom() - FinderListModel::kSetGap);
        // The half pixels put the 1 px outline on pixel centres. On a side where the set goes on,
        // the block reaches 14 px past the row, more than the corner radius of 12, so the clip
        // cuts off the rounding and the slices join with straight edges.
        QRectF block = QRectF(frame).adjusted(0.5, first ? 0.5 : -14, -0.5, last ? -0.5 : 14);
        QPainterPath path;
        path.addRoundedRect(block, 12, 12);
        p.setClipRect(frame);
        p.setPen(QPen(c.divider, 1));
        p.setBrush(c.panel);
        p.drawPath(path);
        p.setClipping(false);
        // From here on r is the bare file line without padding or gap, so hover, ring, check box
        // and texts sit alike in each row of a set.
        r = QRect(frame.left() + 2, frame.top() + (first ? FinderListModel::kFramePad : 0), frame.width() - 4,
                  FinderListModel::kRowHeight);
    } else {
        r.setHeight(FinderListModel::kRowHeight);
    }
    if (i == m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.hover);
        p.drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 10, 10);
    }
    if (i == m_focusItem && focus_ring::shownOn(option.widget))
        focus_ring::paint(p, QRectF(r).adjusted(6, 6, -6, -6), 8);
    const QRect box = checkRect(r, m_model->framed());
    paintTriStateCheck(p, QRectF(box), m_model->ticked(i) ? Qt::Checked : Qt::Unchecked, i == m_hover);

    const FoundFile& f = m_model->file(i);
    const QString size = formatBytes(f.bytes);
    const QFontMetrics sizeMetrics(m_size);
    const int sizeWidth = sizeMetrics.horizontalAdvance(size);
    const int right = r.right() - kInset;
    const int left = box.right() + 12;
    // Keeps 16 px free before the size, and never goes negative when the list is very narrow.
    const int textWidth = std::max(0, right - sizeWidth - 16 - left);
    p.setFont(m_size);
    p.setPen(c.accent);
    p.drawText(QRect(right - sizeWidth, r.top(), sizeWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter,
               size);

    const QFontMetrics nameMetrics(m_name);
    const QFontMetrics lineMetrics(m_line);
    // Centres name and folder line as one block with 2 px between them: heights of 18 and 16 in a
    // 52 px line start at (52 - 18 - 2 - 16) / 2 = 8.
    const int top = r.top() + (r.height() - nameMetrics.height() - 2 - lineMetrics.height()) / 2;
    QString badge;
    int badgeWidth = 0;
    if (m_model->original(i)) {
        badge = QStringLiteral("oldest copy");
        // The 8 px are the space between name and badge. The name is elided to what remains, so
        // the badge can follow it directly and a long name does not push it into the size.
        badgeWidth = QFontMetrics(m_badge).horizontalAdvance(badge) + 8;
    }
    const QString name =
        nameMetrics.elidedText(fileName(f.path), Qt::ElideRight, std::max(0, textWidth - badgeWidth));
    p.setFont(m_name);
    p.setPen(fg);
    p.drawText(QRect(left, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!badge.isEmpty()) {
        p.setFont(m_badge);
        p.setPen(c.safe);
        const int x = left + nameMetrics.horizontalAdvance(name) + 8;
        p.drawText(QRect(x, top, badgeWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, badge);
    }
    p.setFont(m_line);
    p.setPen(c.muted);
    // Elided in the middle, so that the start of the folder and the date at the end stay readable.
    p.drawText(QRect(left, top + nameMetrics.height() + 2, textWidth, lineMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               lineMetrics.elidedText(fileLine(f), Qt::ElideMiddle, textWidth));
    p.restore();
}

FinderListView::FinderListView(FinderListModel* model, QWidget* parent)
    : FramedListView(model, parent), m_model(model) {
    m_delegate = new FinderListDelegate(model, this);
    setItemDelegate(m_delegate);
    // Rows differ in height by their padding and gaps, so the view must ask for the size of each
    // one.
    setUniformItemSizes(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Each file line has a check box: the list takes the focus, its lines carry the ring.
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setDrawnInside(this);
    const auto counted = [this] {
        // A shorter list may leave the focus past its end: on item 7 with 5 files left it goes to
        // 4, and with none left to -1.
        if (m_focusItem >= m_model->itemCount())
            m_focusItem = m_model->itemCount() - 1;
        showFocus();
    };
    connect(model, &QAbstractItemModel::rowsRemoved, this, counted);
    connect(model, &QAbstractItemModel::modelReset, this, counted);
}

void FinderListView::moveFocus(int item) {
    // An empty list would give std::clamp an upper bound of -1, below its lower bound, which is
    // undefined.
    if (m_model->itemCount() == 0)
        return;
    // Up on the first file and Down on the last stay where they are; from -1 both lead to item 0.
    m_focusItem = std::clamp(item, 0, m_model->itemCount() - 1);
    showFocus();
    keepRowInView(FramedListModel::rowOf(m_focusItem), FinderListModel::kRowHeight / 2 + 8);
}

void FinderListView::showFocus() {
    // The delegate gets -1 without focus, but m_focusItem is kept, so the keyboard resumes at the
    // same file later.
    m_delegate->setFocusItem(hasFocus() ? m_focusItem : -1);
    viewport()->update();
}

void FinderListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        moveFocus(m_focusItem + 1);
        return;
    case Qt::Key_Up:
        moveFocus(m_focusItem - 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A locked list still moves its focus with Up and Down but ticks nothing; the key counts
        // as handled either way.
        if (!m_locked && m_focusItem >= 0 && m_focusItem < m_model->itemCount())
            emit toggled(m_model->file(m_focusItem).path);
        return;
    default:
        // Tab and the rest as a plain widget takes them: the view's own moves would scroll it.
        QWidget::keyPressEvent(event);
    }
}

void FinderListView::focusInEvent(QFocusEvent* event) {
    // The view's own focus handling would pick and scroll to a current row; the keyboard's file
    // is ours. Taken by the mouse, the page stays where it is.
    QWidget::focusInEvent(event);
    if (m_focusItem < 0 && m_model->itemCount() > 0)
        m_focusItem = 0;
    // The file under the mouse becomes the focused one only at the release, so scrolling to the
    // old one here would move the rows under the pointer.
    if (event->reason() == Qt::MouseFocusReason) {
        showFocus();
        return;
    }
    moveFocus(m_focusItem);
    keepFocusedItemInView(
        this, m_model, [this] { return m_focusItem; }, FinderListModel::kRowHeight / 2 + 8);
}

void FinderListView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    showFocus();
}

void FinderListView::setLocked(bool locked) {
    // Asked on every answer of a running search; the same cursor set again still reaches the
    // window system.
    if (locked == m_locked)
        return;
    m_locked = locked;
    viewport()->setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QRect FinderListView::itemRect(int i) const {
    return visualRect(m_model->index(FramedListModel::rowOf(i)));
}

int FinderListView::itemAt(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    return index.isValid() ? m_model->itemAt(index.row()) : -1;
}

void FinderListView::setHover(int item) {
    if (item == m_hover)
        return;
    const int old = m_hover;
    m_hover = item;
    m_delegate->setHover(item);
    // The list may have shrunk since the last move, so the old item is repainted only if it still
    // exists.
    if (old >= 0 && old < m_model->itemCount())
        viewport()->update(itemRect(old));
    if (item >= 0)
        viewport()->update(itemRect(item));
}

void FinderListView::mouseReleaseEvent(QMouseEvent* event) {
    FramedListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_locked)
        return;
    const int i = itemAt(event->position().toPoint());
    if (i >= 0) {
        // The whole row ticks, not just its check box, and the arrow keys go on from the clicked
        // file.
        m_focusItem = i;
        emit toggled(m_model->file(i).path);
    }
}

void FinderListView::mouseMoveEvent(QMouseEvent* event) {
    FramedListView::mouseMoveEvent(event);
    // While locked no row lights up, as a click would do nothing.
    setHover(m_locked ? -1 : itemAt(event->position().toPoint()));
}

void FinderListView::leaveEvent(QEvent* event) {
    FramedListView::leaveEvent(event);
    setHover(-1);
}

} // namespace talvix::cleanup
