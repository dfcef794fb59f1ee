/*
 * Lays a model's items between a header row and a footer row, and builds on that a list whose
 * painted rows hold pressable parts. Item and row numbers differ by one, so calls cross between
 * them through rowOf and itemAt. A click and a key press both end in press, which goes on to
 * pressPart only where usable agrees. Hover, press and focus are held as item numbers, so inserted
 * or removed rows clear or correct them before the height is fitted again. Moving the keyboard
 * ends in keepIndexInView, which scrolls either the list or the page around it.
 */
#include "kit/framed_list.h"
#include "kit/focus_ring.h"

#include "kit/app_theme.h"
#include "kit/glass_panel.h"
#include "kit/scroll_to.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

namespace talvix {

// Three items make five rows: the header at 0, the items at 1 to 3, the footer at 4. An empty
// model still has two rows. A valid parent gets 0 because a flat list has no children.
int FramedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : itemCount() + 2;
}

QVariant FramedListModel::data(const QModelIndex& index, int role) const {
    const int i = itemAt(index.row());
    // The header and footer rows have no item, so every role is empty for them.
    if (i < 0)
        return {};
    if (role == Qt::DisplayRole)
        return itemText(i);
    if (role == Qt::ToolTipRole)
        return itemToolTip(i);
    return {};
}

FramedListDelegate::FramedListDelegate(const FramedListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// Both are held as QPointers and not owned: a widget deleted elsewhere reads as null, and its row
// then gets height 0.
void FramedListDelegate::setEdgeWidgets(QWidget* header, QWidget* footer) {
    m_header = header;
    m_footer = footer;
}

// An empty result means "not an edge row", while 0 is a real height that collapses the row, so
// callers must test the optional itself and not its value.
std::optional<int> FramedListDelegate::edgeHeight(int row, int width) const {
    if (row != 0 && row != m_model->footerRow())
        return std::nullopt;
    const QWidget* edge = row == 0 ? m_header.data() : m_footer.data();
    // isHidden is true for a widget hidden on purpose, not for one whose parent is yet to be
    // shown, so the edges can be measured before the page appears.
    if (!edge || edge->isHidden())
        return 0;
    // A widget that wraps its text knows its height only for a width.
    return edge->hasHeightForWidth() ? edge->heightForWidth(width) : edge->sizeHint().height();
}

QSize FramedListDelegate::rowSize(const QStyleOptionViewItem& option, const QModelIndex& index,
                                  int itemHeight) const {
    // The width of 1 is a placeholder, as the list stretches its rows to the viewport; only the
    // height counts.
    if (const std::optional<int> edge = edgeHeight(index.row(), rowWidth(option)))
        return QSize(1, *edge);
    return QSize(1, itemHeight);
}

int FramedListDelegate::rowWidth(const QStyleOptionViewItem& option) {
    // The view also asks for sizes with a rect only a pixel wide; every row spans the viewport.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        if (view->viewport()->width() > 0)
            return view->viewport()->width();
    }
    // Reached without a view or before its viewport has a width. A rect one pixel wide says
    // nothing about the row, and measuring wrapped text against it would give a huge height, so
    // 600 stands in.
    return option.rect.width() > 1 ? option.rect.width() : 600;
}

void FramedListDelegate::paintCard(QPainter& p, const QRect& card) {
    // A glass panel's surface, with no outline, as the panels around the list have. Its shadow is
    // left out: it would reach into the next row, which a repaint of this row alone would cut.
    GlassPanel::paintResting(p, QRectF(card));
}

// The paragraph tag makes Qt read the tip as rich text, where the escaping turns "a<b" into
// "a&lt;b" and so shows it literally; "pre" keeps line breaks and runs of spaces.
QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

FramedListView::FramedListView(FramedListModel* model, QWidget* parent) : QListView(parent) {
    setModel(model);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new width lays the rows out again, which a header or footer with wrapped text needs to get
    // its new height.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    // A plain framed list takes no focus; FramedPartsView turns it on for itself.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setSeeThrough(this);
    // Widgets inherit their parent's background role and pick their text role from it: on the
    // viewport's Base they would draw in Text and ignore the WindowText their palette sets (the
    // header's and footer's muted lines came out in the text colour).
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(24);
    connect(&AppTheme::instance(), &AppTheme::changed, viewport(), qOverload<>(&QWidget::update));
}

void FramedListView::keepRowInView(int row, int margin) {
    keepIndexInView(this, model()->index(row, 0), margin);
}

// `row` is asked twice, since the focused row may change before the queued call runs. The view is
// that call's context object, so Qt drops the call if the view is destroyed first.
void keepFocusedRowInView(QAbstractItemView* view, std::function<QModelIndex()> row, int margin) {
    if (const QModelIndex now = row(); now.isValid())
        keepIndexInView(view, now, margin);
    QMetaObject::invokeMethod(
        view,
        [view, row = std::move(row), margin] {
            if (const QModelIndex now = row(); now.isValid() && view->hasFocus())
                keepIndexInView(view, now, margin);
        },
        Qt::QueuedConnection);
}

void keepFocusedItemInView(QAbstractItemView* view, const FramedListModel* model, std::function<int()> item,
                           int margin) {
    keepFocusedRowInView(
        view,
        [model, item = std::move(item)] {
            const int i = item();
            // The range check matters at the upper end too: with 3 items, item 3 would map to row
            // 4, the footer. An invalid index makes the caller skip the scroll.
            return i >= 0 && i < model->itemCount() ? model->index(FramedListModel::rowOf(i)) : QModelIndex();
        },
        margin);
}

void keepIndexInView(QAbstractItemView* view, const QModelIndex& index, int margin) {
    // A scroll range above 0 means the list scrolls itself; the margin is not used then.
    if (view->verticalScrollBar()->maximum() > 0) {
        view->scrollTo(index);
        return;
    }
    const QRect rect = view->visualRect(index);
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            // mapTo needs an ancestor of the viewport to map into, which the area's content widget
            // is.
            if (!scroll->widget())
                return;
            const QPoint at = view->viewport()->mapTo(scroll->widget(), rect.center());
            // Half the height around the centre covers the whole row: a row 60 px tall with a
            // margin of 20 uses 30.
            scroll->ensureVisible(at.x(), at.y(), 0, std::max(margin, rect.height() / 2));
            return;
        }
    }
}

FramedPartsView::FramedPartsView(FramedListModel* model, int rowHeight, int parts, QWidget* parent)
    : FramedListView(model, parent), m_model(model), m_rowHeight(rowHeight), m_parts(parts) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setDrawnInside(this);
    // Runs after rows come or go. Hover and press are dropped because their numbers may now name
    // other items. The focus is cut to the last item: focus on 4 with 3 items left becomes 2, and
    // with none left -1, from which Down starts again at item 0.
    const auto counted = [this] {
        m_hover = {};
        m_pressed = {};
        const int count = m_model->itemCount();
        if (m_focusItem >= count)
            m_focusItem = count - 1;
        // Only a drop in the count moves the focus off a removing part, to the first part that
        // does not remove. If all of them do, it stays.
        if (count < m_counted && m_focusItem >= 0 && partRemoves(m_focusItem, focusPart())) {
            for (int part = 0; part < partCount(m_focusItem); ++part) {
                if (!partRemoves(m_focusItem, part)) {
                    m_focusPart = part;
                    break;
                }
            }
            viewport()->update();
        }
        m_counted = count;
        fit();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, counted);
    connect(model, &QAbstractItemModel::rowsRemoved, this, counted);
    connect(model, &QAbstractItemModel::modelReset, this, counted);
    // Starting from 0 instead would hide the first removal from a model that was already filled.
    m_counted = model->itemCount();
    fit();
}

void FramedPartsView::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The hand cursor comes back with the next mouse move over a usable part.
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update();
}

// Counts the items alone, so 3 items of 48 px give 144. Header and footer rows must have no height
// here, or the last rows would not fit.
QSize FramedPartsView::sizeHint() const {
    return QSize(200, m_model->itemCount() * m_rowHeight);
}

// At its full height the list has nothing to scroll, which is what sends keepIndexInView to the
// page's scroll area.
void FramedPartsView::fit() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

QRect FramedPartsView::partRect(int item, int part) const {
    if (item < 0 || item >= m_model->itemCount() || part < 0 || part >= partCount(item))
        return {};
    const QRect row = visualRect(m_model->index(FramedListModel::rowOf(item)));
    return row.isValid() ? partBox(row, item, part) : QRect();
}

// The order of the tests keeps partCount and partEnabled from being asked about an item that does
// not exist.
bool FramedPartsView::usable(int item, int part) const {
    return !m_busy && item >= 0 && item < m_model->itemCount() && part >= 0 && part < partCount(item) &&
           partEnabled(item, part);
}

int FramedPartsView::focusPart() const {
    // The row may have lost parts since the keyboard chose one (a button that gave way to another).
    if (m_focusItem < 0 || m_focusItem >= m_model->itemCount())
        return m_focusPart;
    // With part 2 chosen and two parts left this gives 1, while m_focusPart keeps the choice. A
    // row without parts gives 0, which usable then refuses.
    return std::clamp(m_focusPart, 0, std::max(0, partCount(m_focusItem) - 1));
}

int FramedPartsView::focusRing(int item) const {
    return focus_ring::shownOn(this) && item == m_focusItem ? focusPart() : -1;
}

// Has three outcomes: no item (header, footer or empty space), an item with part -1 (the row
// beside its parts), or both. Where hit boxes overlap, the lowest part wins.
FramedPartsView::Hit FramedPartsView::hitAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    const int i = index.isValid() ? m_model->itemAt(index.row()) : -1;
    if (i < 0)
        return {};
    const QRect row = visualRect(index);
    for (int part = 0; part < partCount(i); ++part) {
        if (hitBox(row, i, part).contains(point))
            return {i, part};
    }
    return {i, -1};
}

void FramedPartsView::press(int item, int part) {
    if (usable(item, part))
        pressPart(item, part);
}

void FramedPartsView::setHover(Hit hover) {
    if (hover == m_hover)
        return;
    // Only the parts that gain or lose the hover are drawn again.
    viewport()->update(partRect(m_hover.item, m_hover.part).adjusted(-4, -4, 4, 4));
    m_hover = hover;
    viewport()->update(partRect(m_hover.item, m_hover.part).adjusted(-4, -4, 4, 4));
}

bool FramedPartsView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        QString tip = hit.part >= 0 ? partToolTip(hit.item, hit.part) : QString();
        if (tip.isEmpty() && hit.item >= 0)
            tip = plainToolTip(
                m_model->data(m_model->index(FramedListModel::rowOf(hit.item)), Qt::ToolTipRole).toString());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Handling the event here keeps the base view from asking the delegate for a tip of its
        // own.
        return true;
    }
    return FramedListView::viewportEvent(event);
}

void FramedPartsView::mousePressEvent(QMouseEvent* event) {
    // An unusable part is remembered too, but only a usable one takes the keyboard's place.
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit{};
    if (m_pressed.part >= 0 && usable(m_pressed.item, m_pressed.part)) {
        m_focusItem = m_pressed.item;
        m_focusPart = m_pressed.part;
        viewport()->update();
    }
    FramedListView::mousePressEvent(event);
}

void FramedPartsView::mouseReleaseEvent(QMouseEvent* event) {
    const Hit pressed = m_pressed;
    // Cleared before press, since pressPart may change the rows or start other work. If rows came
    // or went while the button was down, the remembered hit is already empty and nothing is
    // pressed.
    m_pressed = {};
    if (event->button() == Qt::LeftButton && pressed.part >= 0 &&
        hitAt(event->position().toPoint()) == pressed) {
        press(pressed.item, pressed.part);
        return;
    }
    FramedListView::mouseReleaseEvent(event);
}

void FramedPartsView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click is another press, not a double click on the row.
    mousePressEvent(event);
}

void FramedPartsView::mouseMoveEvent(QMouseEvent* event) {
    const Hit hit = hitAt(event->position().toPoint());
    const Hit hover = hit.part < 0 ? Hit{} : hit;
    // Set on every move, ahead of setHover's early return, because a part can become usable or not
    // while the mouse stays on it.
    viewport()->setCursor(usable(hover.item, hover.part) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setHover(hover);
    FramedListView::mouseMoveEvent(event);
}

void FramedPartsView::leaveEvent(QEvent* event) {
    setHover({});
    FramedListView::leaveEvent(event);
}

void FramedPartsView::moveFocus(int item, int part) {
    // std::clamp needs its upper bound at or above the lower one, which an empty list would break.
    if (m_model->itemCount() == 0)
        return;
    m_focusItem = std::clamp(item, 0, m_model->itemCount() - 1);
    m_focusPart = std::clamp(part, 0, std::max(0, partCount(m_focusItem) - 1));
    viewport()->update();
    // The margin leaves 8 px beyond the row: 48 px tall gives 32 from its middle.
    keepRowInView(FramedListModel::rowOf(m_focusItem), m_rowHeight / 2 + 8);
}

void FramedPartsView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        // Each arrow starts from focusPart(), the part in range now, and moveFocus stops at the
        // ends: Up on the first row or Left on part 0 stays put.
        moveFocus(m_focusItem + 1, focusPart());
        return;
    case Qt::Key_Up:
        moveFocus(m_focusItem - 1, focusPart());
        return;
    case Qt::Key_Right:
        moveFocus(m_focusItem, focusPart() + 1);
        return;
    case Qt::Key_Left:
        moveFocus(m_focusItem, focusPart() - 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press(m_focusItem, focusPart());
        return;
    default:
        break;
    }
    // Tab and the rest go on to the card.
    QWidget::keyPressEvent(event);
}

void FramedPartsView::focusInEvent(QFocusEvent* event) {
    if (m_focusItem < 0 && m_model->itemCount() > 0)
        m_focusItem = 0;
    // A click takes the focus to where it lands (the press sets the part), so the page must not
    // scroll to the row the keyboard last had: press and release would land on different rows.
    if (m_model->itemCount() > 0 && event->reason() != Qt::OtherFocusReason &&
        event->reason() != Qt::MouseFocusReason) {
        moveFocus(m_focusItem, focusPart());
        // moveFocus has scrolled once already; this adds the queued second pass. Capturing `this`
        // is sound because the view is also the context of that call.
        keepFocusedItemInView(
            this, m_model, [this] { return m_focusItem; }, m_rowHeight / 2 + 8);
    }
    viewport()->update();
    FramedListView::focusInEvent(event);
}

void FramedPartsView::focusOutEvent(QFocusEvent* event) {
    // The ring is painted inside the rows, so it takes a repaint to go when the focus does.
    viewport()->update();
    FramedListView::focusOutEvent(event);
}

bool FramedPartsView::focusNextPrevChild(bool next) {
    // Tab leaves the list for the next control instead of walking its rows.
    return QWidget::focusNextPrevChild(next);
}

} // namespace talvix
