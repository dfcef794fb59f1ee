#include "kit/framed_list.h"

#include "kit/app_theme.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace talvix {

int FramedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : itemCount() + 2;
}

QVariant FramedListModel::data(const QModelIndex& index, int role) const {
    const int i = itemAt(index.row());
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

void FramedListDelegate::setEdgeWidgets(QWidget* header, QWidget* footer) {
    m_header = header;
    m_footer = footer;
}

std::optional<int> FramedListDelegate::edgeHeight(int row, int width) const {
    if (row != 0 && row != m_model->footerRow())
        return std::nullopt;
    const QWidget* edge = row == 0 ? m_header.data() : m_footer.data();
    if (!edge || edge->isHidden())
        return 0;
    // A widget that wraps its text knows its height only for a width.
    return edge->hasHeightForWidth() ? edge->heightForWidth(width) : edge->sizeHint().height();
}

QSize FramedListDelegate::rowSize(const QStyleOptionViewItem& option, const QModelIndex& index,
                                  int itemHeight) const {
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
    return option.rect.width() > 1 ? option.rect.width() : 600;
}

void FramedListDelegate::paintCard(QPainter& p, const QRect& card) {
    const ShieldColors& c = shield();
    p.setPen(QPen(c.divider, 1));
    p.setBrush(c.panel);
    p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

FramedListView::FramedListView(FramedListModel* model, QWidget* parent) : QListView(parent) {
    setModel(model);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Widgets inherit their parent's background role and pick their text role from it: on the
    // viewport's Base they would draw in Text and ignore the WindowText their palette sets (the
    // header's and footer's muted lines came out in the text colour).
    viewport()->setBackgroundRole(QPalette::Window);
    setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    verticalScrollBar()->setSingleStep(24);
    connect(&AppTheme::instance(), &AppTheme::changed, viewport(), qOverload<>(&QWidget::update));
}

void FramedListView::keepRowInView(int row, int margin) {
    const QModelIndex index = model()->index(row, 0);
    if (verticalScrollBar()->maximum() > 0) {
        scrollTo(index);
        return;
    }
    const QRect rect = visualRect(index);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            if (!scroll->widget())
                return;
            const QPoint at = viewport()->mapTo(scroll->widget(), rect.center());
            scroll->ensureVisible(at.x(), at.y(), 0, margin);
            return;
        }
    }
}

} // namespace talvix
