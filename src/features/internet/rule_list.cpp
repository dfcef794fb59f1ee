#include "features/internet/rule_list.h"

#include "features/internet/firewall_texts.h"
#include "kit/app_theme.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/talvix_switch.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace talvix::internet {

namespace {
const QString kRemoveTip = QStringLiteral("Remove");
constexpr int kIcon = 22;
constexpr int kCross = 32;
constexpr int kSwitchWidth = 52;
constexpr int kSwitchHeight = 30;
constexpr int kGap = 12;
} // namespace

void RuleListModel::setRules(const QList<QJsonObject>& rules) {
    updateItems(m_rules, rules);
}

QString RuleListModel::name(int i) const {
    return m_rules.at(i).value(QStringLiteral("name")).toString();
}

bool RuleListModel::enabled(int i) const {
    return m_rules.at(i).value(QStringLiteral("enabled")).toBool();
}

bool RuleListModel::blocks(int i) const {
    return m_rules.at(i).value(QStringLiteral("action")).toString() == QStringLiteral("Block");
}

QString RuleListModel::summary(int i) const {
    return ruleSubtitle(m_rules.at(i));
}

QString RuleListModel::itemToolTip(int i) const {
    // A long name or path is cut: the tool tip gives the whole of it.
    return name(i) + QLatin1Char('\n') + summary(i);
}

QVariant RuleListModel::data(const QModelIndex& index, int role) const {
    const int i = itemAt(index.row());
    if (i >= 0 && role == Qt::AccessibleDescriptionRole)
        return summary(i) + (enabled(i) ? QStringLiteral(", on") : QStringLiteral(", off"));
    if (i >= 0 && role == Qt::AccessibleTextRole)
        return name(i);
    return FramedListModel::data(index, role);
}

class RuleListView::Delegate : public FramedListDelegate {
public:
    Delegate(RuleListModel* model, RuleListView* view)
        : FramedListDelegate(model, view), m_model(model), m_view(view),
          m_name(pixelFont(14, QFont::DemiBold)), m_summary(pixelFont(12)) {}

    static QRect crossRect(const QRect& row) {
        return QRect(row.right() + 1 - kCross, row.center().y() - kCross / 2 + 1, kCross, kCross);
    }
    static QRect switchRect(const QRect& row) {
        return QRect(crossRect(row).left() - kGap - kSwitchWidth, row.center().y() - kSwitchHeight / 2 + 1,
                     kSwitchWidth, kSwitchHeight);
    }
    void setHover(Hit hover) { m_hover = hover; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return rowSize(option, index, kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int i = m_model->itemAt(index.row());
        if (i < 0)
            return;
        const ShieldColors& c = shield();
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        const bool block = m_model->blocks(i);
        paintIcon(p, QRectF(row.left(), row.center().y() - kIcon / 2.0, kIcon, kIcon),
                  block ? u"block" : u"check_circle", block ? c.danger : c.safe, IconStyle::Outlined, kIcon);
        const QRect toggle = switchRect(row);
        const QRect cross = crossRect(row);
        const int left = row.left() + kIcon + kGap;
        const int width = std::max(0, toggle.left() - kGap - left);
        const QFontMetrics nameMetrics(m_name);
        const QFontMetrics summaryMetrics(m_summary);
        const int lines = nameMetrics.height() + 2 + summaryMetrics.height();
        const int top = row.center().y() + 1 - lines / 2;
        p.setFont(m_name);
        p.setPen(AppTheme::instance().foreground());
        p.drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(m_model->name(i), Qt::ElideRight, width));
        p.setFont(m_summary);
        p.setPen(c.muted);
        p.drawText(QRect(left, top + nameMetrics.height() + 2, width, summaryMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   summaryMetrics.elidedText(m_model->summary(i), Qt::ElideRight, width));

        const bool usable = !m_view->busy();
        TalvixSwitch::paintAtRest(p, toggle.topLeft(), m_model->enabled(i), usable);
        if (usable && m_hover == Hit{i, remove}) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.hover);
            p.drawEllipse(QRectF(cross));
        }
        paintIcon(p, QRectF(cross), u"close", usable ? c.muted : withAlpha(c.muted, 0.45),
                  IconStyle::Outlined, 20);
        if (m_view->hasFocus() && m_view->focusItem() == i) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withAlpha(c.accent, 0.9), 2));
            if (m_view->focusPart() == remove)
                p.drawEllipse(QRectF(cross).adjusted(-1, -1, 1, 1));
            else
                p.drawRoundedRect(QRectF(toggle).adjusted(-3, -3, 3, 3), 18, 18);
        }
        p.restore();
    }

private:
    RuleListModel* m_model;
    RuleListView* m_view;
    QFont m_name;
    QFont m_summary;
    Hit m_hover;
};

RuleListView::RuleListView(RuleListModel* model, QWidget* parent)
    : FramedListView(model, parent), m_model(model), m_delegate(new Delegate(model, this)) {
    setItemDelegate(m_delegate);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Custom rules"));
    const auto counted = [this] {
        m_delegate->setHover({});
        m_pressed = {};
        if (m_focusItem >= m_model->itemCount())
            m_focusItem = m_model->itemCount() - 1;
        fit();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, counted);
    connect(model, &QAbstractItemModel::rowsRemoved, this, counted);
    connect(model, &QAbstractItemModel::modelReset, this, counted);
    fit();
}

void RuleListView::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update();
}

QSize RuleListView::sizeHint() const {
    return QSize(200, m_model->itemCount() * kRowHeight);
}

void RuleListView::fit() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

QRect RuleListView::partRect(int item, Part part) const {
    if (item < 0 || item >= m_model->itemCount() || part == none)
        return {};
    const QRect row = visualRect(m_model->index(RuleListModel::rowOf(item)));
    if (!row.isValid())
        return {};
    return part == toggle ? Delegate::switchRect(row) : Delegate::crossRect(row);
}

RuleListView::Hit RuleListView::hitAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    const int i = index.isValid() ? m_model->itemAt(index.row()) : -1;
    if (i < 0)
        return {};
    const QRect row = visualRect(index);
    if (Delegate::switchRect(row).contains(point))
        return {i, toggle};
    if (Delegate::crossRect(row).adjusted(-4, -4, 4, 4).contains(point))
        return {i, remove};
    return {i, none};
}

void RuleListView::press(int item, Part part) {
    if (m_busy || item < 0 || item >= m_model->itemCount())
        return;
    const QString name = m_model->name(item);
    if (part == toggle)
        emit toggled(name, !m_model->enabled(item));
    else if (part == remove)
        emit removePressed(name);
}

bool RuleListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        if (hit.part == remove)
            QToolTip::showText(help->globalPos(), kRemoveTip, viewport());
        else if (hit.item >= 0)
            QToolTip::showText(
                help->globalPos(),
                plainToolTip(m_model->data(m_model->index(RuleListModel::rowOf(hit.item)), Qt::ToolTipRole)
                                 .toString()),
                viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return FramedListView::viewportEvent(event);
}

void RuleListView::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit{};
    if (m_pressed.part != none && !m_busy) {
        m_focusItem = m_pressed.item;
        m_focusPart = m_pressed.part;
        viewport()->update();
    }
    FramedListView::mousePressEvent(event);
}

void RuleListView::mouseReleaseEvent(QMouseEvent* event) {
    const Hit pressed = m_pressed;
    m_pressed = {};
    if (event->button() == Qt::LeftButton && pressed.part != none &&
        hitAt(event->position().toPoint()) == pressed) {
        press(pressed.item, pressed.part);
        return;
    }
    FramedListView::mouseReleaseEvent(event);
}

void RuleListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click is another press, not a double click on the row.
    mousePressEvent(event);
}

void RuleListView::mouseMoveEvent(QMouseEvent* event) {
    const Hit hit = hitAt(event->position().toPoint());
    const Hit hover = hit.part == none ? Hit{} : hit;
    viewport()->setCursor(hover.part != none && !m_busy ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_delegate->setHover(hover);
    viewport()->update();
    FramedListView::mouseMoveEvent(event);
}

void RuleListView::leaveEvent(QEvent* event) {
    m_delegate->setHover({});
    viewport()->update();
    FramedListView::leaveEvent(event);
}

void RuleListView::moveFocus(int item, Part part) {
    if (m_model->itemCount() == 0)
        return;
    m_focusItem = std::clamp(item, 0, m_model->itemCount() - 1);
    m_focusPart = part == remove ? remove : toggle;
    viewport()->update();
    keepRowInView(RuleListModel::rowOf(m_focusItem), kRowHeight / 2 + 8);
}

void RuleListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        moveFocus(m_focusItem + 1, m_focusPart);
        return;
    case Qt::Key_Up:
        moveFocus(m_focusItem - 1, m_focusPart);
        return;
    case Qt::Key_Right:
        moveFocus(m_focusItem, remove);
        return;
    case Qt::Key_Left:
        moveFocus(m_focusItem, toggle);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press(m_focusItem, m_focusPart);
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        press(m_focusItem, remove);
        return;
    default:
        break;
    }
    // Tab and the rest go on to the card.
    QWidget::keyPressEvent(event);
}

void RuleListView::focusInEvent(QFocusEvent* event) {
    if (m_focusItem < 0 && m_model->itemCount() > 0)
        m_focusItem = 0;
    if (m_model->itemCount() > 0 && event->reason() != Qt::OtherFocusReason)
        moveFocus(m_focusItem, m_focusPart);
    viewport()->update();
    FramedListView::focusInEvent(event);
}

void RuleListView::focusOutEvent(QFocusEvent* event) {
    viewport()->update();
    FramedListView::focusOutEvent(event);
}

bool RuleListView::focusNextPrevChild(bool next) {
    // Tab leaves the list for the next control instead of walking its rows.
    return QWidget::focusNextPrevChild(next);
}

} // namespace talvix::internet
