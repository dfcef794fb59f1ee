/*
 * Shows quarantined items as painted cards, each with a menu button that mouse and keyboard can
 * reach. The model holds the items, the delegate paints them and works out where things lie, and
 * the view turns input into menuPressed() with the item and a screen position. Hover, focus and
 * entrance time are decided in the view and pushed into the delegate, so the viewport has to be
 * repainted after a change. Painting, hit testing and menu placement share the delegate's
 * rectangles.
 */
#include "features/quarantine/quarantine_list.h"

#include "kit/app_theme.h"
#include "kit/entrance_fade.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/motion.h"
#include "kit/plain_label.h"
#include "kit/tween.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace talvix {

namespace {

// Height of the card alone; sizeHint() adds the gap between cards.
constexpr int kCardHeight = 84;

} // namespace

QuarantineListModel::QuarantineListModel(QObject* parent) : FramedListModel(parent) {}

void QuarantineListModel::setItems(const QList<QuarantineItem>& items) {
    replaceItems(m_items, items);
}

QuarantineRowDelegate::QuarantineRowDelegate(QuarantineListModel* model, QObject* parent)
    : FramedListDelegate(model, parent), m_model(model), m_title(pixelFont(15, 600)), m_sub(pixelFont(13)) {}

// Each item starts kStaggerMs after the one before it, up to kStaggerRows. Items beyond that share
// the last delay, so a long list does not make the entrance longer.
int QuarantineRowDelegate::delayOf(int i) {
    return kStaggerMs * std::min(i, kStaggerRows);
}

// Gives 0 until the item's delay is over, then eases up to 1 within kDurationMs. The curve is fast
// at first: halfway through, t is 0.5 and the result 1 - 0.5³ = 0.875. With no entrance running,
// items are fully shown.
double QuarantineRowDelegate::shown(int i) const {
    if (!m_entranceMs)
        return 1;
    const double t = std::clamp((*m_entranceMs - delayOf(i)) / EntranceFade::kDurationMs, 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

// The gap belongs to the top of each row but the first, so the card starts below it. This has to
// agree with sizeHint(), or cards would overlap or be cut off.
QRect QuarantineRowDelegate::panelRect(int i, const QRect& item) const {
    const int gap = i == 0 ? 0 : kGap;
    return QRect(item.left() + kSide, item.top() + gap, item.width() - 2 * kSide, kCardHeight);
}

// For a panel at the origin, 400 wide and 84 high, right() is 399 and the centre is at y 41, which
// gives a 36 px square at (351, 23).
QRect QuarantineRowDelegate::menuRect(int i, const QRect& item) const {
    const QRect panel = panelRect(i, item);
    return QRect(panel.right() - 12 - 36, panel.center().y() - 18, 36, 36);
}

// Edge rows get their height from the base class. For items it is kCardHeight, plus kGap for all
// but the first.
QSize QuarantineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    if (const std::optional<int> edge = edgeHeight(row, rowWidth(option)))
        return QSize(1, *edge);
    const int i = m_model->itemAt(row);
    return QSize(1, kCardHeight + (i == 0 ? 0 : kGap));
}

void QuarantineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const int i = m_model->itemAt(index.row());
    if (i < 0)
        return;
    // An item whose delay is not over yet is skipped entirely, so its place stays empty.
    const double opacity = shown(i);
    if (opacity <= 0)
        return;
    const QuarantineItem& item = m_model->item(i);
    const ShieldColors& c = shield();
    QPainter& p = *painter;
    p.save();
    p.setOpacity(opacity);
    // The card rises into place as it fades in: at opacity 0.875 it is drawn an eighth of kRisePx
    // too low. Only the painting moves; menuRect() already gives the final place.
    p.translate(0, (1 - opacity) * EntranceFade::kRisePx);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect panel = panelRect(i, option.rect);
    paintCard(p, panel);
    paintIcon(p, QRectF(panel.left() + 18, panel.center().y() - 12, 24, 24), u"lock", c.danger,
              IconStyle::Outlined, 24);
    const QRect menu = menuRect(i, option.rect);
    const int left = panel.left() + 60;
    const int width = std::max(0, menu.left() - 8 - left);
    p.setFont(m_title);
    p.setPen(AppTheme::instance().foreground());
    const QFontMetrics title(m_title);
    // The three lines fill 14 to 36, 38 to 55 and 56 to 73 px below the panel's top, so they fit
    // kCardHeight with 11 px to spare. Changing a font size or the height means checking these
    // offsets.
    p.drawText(QRect(left, panel.top() + 14, width, 22), Qt::AlignVCenter | Qt::AlignLeft,
               title.elidedText(item.threatName, Qt::ElideRight, width));
    p.setFont(m_sub);
    p.setPen(c.muted);
    const QFontMetrics sub(m_sub);
    p.drawText(QRect(left, panel.top() + 38, width, 17), Qt::AlignVCenter | Qt::AlignLeft,
               sub.elidedText(item.originalPath, Qt::ElideMiddle, width));
    p.drawText(QRect(left, panel.top() + 56, width, 17), Qt::AlignVCenter | Qt::AlignLeft,
               sub.elidedText(item.quarantinedAt, Qt::ElideRight, width));
    if (m_hover == i) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.hover);
        p.drawEllipse(QRectF(menu));
    }
    paintIcon(p, QRectF(menu), u"more_vert", AppTheme::instance().foreground(), IconStyle::Outlined, 22);
    if (m_focused == i && focus_ring::shownOn(option.widget))
        focus_ring::paint(p, QRectF(menu), menu.height() / 2.0);
    p.restore();
}

QuarantineListView::QuarantineListView(QuarantineListModel* model, QWidget* parent)
    : FramedListView(model, parent), m_model(model), m_delegate(new QuarantineRowDelegate(model, this)) {
    setItemDelegate(m_delegate);
    focus_ring::setDrawnInside(this);
    showFocus();
    // Items come and go with each load: the ring stays on the item now at its place.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QuarantineListView::showFocus);
    connect(model, &QAbstractItemModel::rowsInserted, this, &QuarantineListView::showFocus);
}

// Clamps on reading and leaves m_focusItem as it is, so a list that shrinks for a while does not
// lose the place: with 5 stored and 3 items it gives 2, and 5 again once there are 6. An empty
// list gives -1.
int QuarantineListView::focusItem() const {
    const int count = m_model->itemCount();
    return count == 0 ? -1 : std::clamp(m_focusItem, 0, count - 1);
}

void QuarantineListView::showFocus() {
    // With no item there is nothing to mark or open: Tab passes the empty list by.
    setFocusPolicy(m_model->itemCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);
    const int item = focusItem();
    m_delegate->setFocused(hasFocus() ? item : -1);
    viewport()->update();
}

// Stops at both ends instead of wrapping round. Here the clamped index is stored, unlike in
// focusItem().
void QuarantineListView::moveFocus(int item) {
    if (m_model->itemCount() == 0)
        return;
    m_focusItem = std::clamp(item, 0, m_model->itemCount() - 1);
    scrollTo(m_model->index(FramedListModel::rowOf(m_focusItem)));
    showFocus();
}

// Handled keys return without the base class, whose own item navigation would otherwise act on
// them as well. On an empty list they do nothing.
void QuarantineListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        moveFocus(focusItem() + 1);
        return;
    case Qt::Key_Up:
        moveFocus(focusItem() - 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const int i = focusItem(); i >= 0) {
            // Scrolled first because the menu's position comes from where the row is now; a row
            // out of view would place the menu outside the list.
            scrollTo(m_model->index(FramedListModel::rowOf(i)));
            emit menuPressed(i, viewport()->mapToGlobal(menuRect(i).bottomLeft()));
        }
        return;
    default:
        break;
    }
    FramedListView::keyPressEvent(event);
}

void QuarantineListView::focusInEvent(QFocusEvent* event) {
    FramedListView::focusInEvent(event);
    // A click takes the focus where it lands; only the keyboard brings its item into view.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        moveFocus(focusItem());
    // Still needed for the other focus reasons, which do not pass through moveFocus().
    showFocus();
}

// hasFocus() is false by now, so showFocus() takes the ring away while m_focusItem keeps the place
// for the next time.
void QuarantineListView::focusOutEvent(QFocusEvent* event) {
    FramedListView::focusOutEvent(event);
    showFocus();
}

// Item i is looked up at row i + 1, so item 0 is row 1. Gives an empty rectangle when the view has
// no place for the row.
QRect QuarantineListView::menuRect(int i) const {
    const QRect item = visualRect(m_model->index(i + 1));
    return item.isValid() ? m_delegate->menuRect(i, item) : QRect();
}

int QuarantineListView::menuAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    const int i = index.isValid() ? m_model->itemAt(index.row()) : -1;
    if (i < 0 || !m_delegate->menuRect(i, visualRect(index)).contains(point))
        return -1;
    return i;
}

// Plays the entrance at most once: m_entrance stays set afterwards, so later calls return at once.
// With animation off nothing is set, and the items are simply there.
void QuarantineListView::enter() {
    if (m_entrance || !Motion::instance().animate())
        return;
    // The longest delay plus one fade, so the last items also reach full opacity before the end.
    const int total =
        QuarantineRowDelegate::delayOf(QuarantineRowDelegate::kStaggerRows) + EntranceFade::kDurationMs;
    m_entrance = new Tween(total, QEasingCurve::Linear, this);
    m_entrance->setStartValue(0.0);
    // Running linearly from 0 to its own length, the value is the elapsed time in milliseconds
    // that shown() expects; the easing happens there, per item.
    m_entrance->setEndValue(double(total));
    // Set before the start, so that a paint before the first tick does not show the items in full.
    m_delegate->setEntrance(0.0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_delegate->setEntrance(v.toDouble());
        viewport()->update();
    });
    connect(m_entrance, &QAbstractAnimation::finished, this, [this] {
        // Without a time, shown() gives 1 for every item, also for ones added later.
        m_delegate->setEntrance(std::nullopt);
        viewport()->update();
    });
    m_entrance->play();
}

bool QuarantineListView::entering() const {
    return m_entrance && m_entrance->state() == QAbstractAnimation::Running;
}

void QuarantineListView::mouseReleaseEvent(QMouseEvent* event) {
    const int i = event->button() == Qt::LeftButton ? menuAt(event->position().toPoint()) : -1;
    if (i < 0) {
        FramedListView::mouseReleaseEvent(event);
        return;
    }
    // Moves the keyboard's place to the clicked item, so the arrow keys go on from there. It does
    // not scroll, as the button is under the pointer already.
    m_focusItem = i;
    showFocus();
    emit menuPressed(i, viewport()->mapToGlobal(menuRect(i).bottomLeft()));
}

void QuarantineListView::mouseMoveEvent(QMouseEvent* event) {
    const int i = menuAt(event->position().toPoint());
    // Moves within the same button or outside them all change nothing. On a change just the old
    // and the new button are repainted; the old one is updated before m_hover is overwritten.
    if (i != m_hover) {
        if (m_hover >= 0)
            viewport()->update(menuRect(m_hover));
        m_hover = i;
        m_delegate->setHover(i);
        if (i >= 0)
            viewport()->update(menuRect(i));
        viewport()->setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    FramedListView::mouseMoveEvent(event);
}

} // namespace talvix
