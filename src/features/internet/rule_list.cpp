/*
 * Shows the firewall's custom rules as painted rows, each with a switch and a remove cross. The
 * model keeps the rules as the engine's JSON objects and reads fields from them on demand. The
 * view changes no rule itself: a press emits the rule's name with the wanted state, or the name
 * alone for removal, and the model changes when its owner calls setRules() or showEnabled().
 * Painting and hit testing share crossRect() and switchRect(), so both parts react where they are
 * drawn.
 */
#include "features/internet/rule_list.h"

#include "features/internet/firewall_texts.h"
#include "kit/app_theme.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/talvix_switch.h"

#include <QKeyEvent>
#include <QPainter>

namespace talvix::internet {

namespace {
const QString kRemoveTip = QStringLiteral("Remove");
constexpr int kRuleListIcon = 22;
constexpr int kCross = 32;
constexpr int kSwitchWidth = 52;
constexpr int kSwitchHeight = 30;
constexpr int kRuleListGap = 12;
constexpr int kRuleListRingRoom = 4; // the focus ring reaches this far outside the cross
} // namespace

void RuleListModel::setRules(const QList<QJsonObject>& rules) {
    updateItems(m_rules, rules);
}

// Changes what is shown without asking the engine. The flip is made on a copy, so updateItems()
// still has the old rules to compare with. Rules sharing the name all flip, and an unknown name
// changes nothing.
void RuleListModel::showEnabled(const QString& name, bool on) {
    QList<QJsonObject> flipped = m_rules;
    for (QJsonObject& rule : flipped)
        if (rule.value(QStringLiteral("name")).toString() == name)
            rule.insert(QStringLiteral("enabled"), on);
    updateItems(m_rules, flipped);
}

QString RuleListModel::name(int i) const {
    return m_rules.at(i).value(QStringLiteral("name")).toString();
}

// A missing or non-boolean "enabled" reads as off.
bool RuleListModel::enabled(int i) const {
    return m_rules.at(i).value(QStringLiteral("enabled")).toBool();
}

// The comparison is exact, including case: any other action, or none, is painted with the allow
// icon.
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

// Icon and switch are only painted, so the description adds the switch's state in words for screen
// readers. Rows that are no item fall through to the base model.
QVariant RuleListModel::data(const QModelIndex& index, int role) const {
    const int i = itemAt(index.row());
    if (i >= 0 && role == Qt::AccessibleDescriptionRole)
        return summary(i) + (enabled(i) ? QStringLiteral(", on") : QStringLiteral(", off"));
    if (i >= 0 && role == Qt::AccessibleTextRole)
        return name(i);
    return FramedListModel::data(index, role);
}

namespace {
// Placed from the row's right end, with + 1 because QRect::right() is the last pixel inside: in a
// row 400 wide at the origin the cross starts at 399 + 1 - 4 - 32 = 364.
QRect crossRect(const QRect& row) {
    return QRect(row.right() + 1 - kRuleListRingRoom - kCross, row.center().y() - kCross / 2 + 1, kCross,
                 kCross);
}
// Measured from the cross, so moving that moves the switch too: 364 - 12 - 52 = 300 in the same
// row.
QRect switchRect(const QRect& row) {
    return QRect(crossRect(row).left() - kRuleListGap - kSwitchWidth,
                 row.center().y() - kSwitchHeight / 2 + 1, kSwitchWidth, kSwitchHeight);
}
} // namespace

class RuleListView::Delegate : public FramedListDelegate {
public:
    Delegate(RuleListModel* model, RuleListView* view)
        : FramedListDelegate(model, view), m_model(model), m_view(view),
          m_name(pixelFont(14, QFont::DemiBold)), m_summary(pixelFont(12)) {}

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
        paintIcon(p, QRectF(row.left(), row.center().y() - kRuleListIcon / 2.0, kRuleListIcon, kRuleListIcon),
                  block ? u"block" : u"check_circle", block ? c.danger : c.safe, IconStyle::Outlined,
                  kRuleListIcon);
        const QRect toggle = switchRect(row);
        const QRect cross = crossRect(row);
        const int left = row.left() + kRuleListIcon + kRuleListGap;
        // The texts end one gap before the switch: 300 - 12 - 34 = 254 pixels in a 400 pixel row.
        // The limit of 0 covers rows too narrow for any text.
        const int width = std::max(0, toggle.left() - kRuleListGap - left);
        const QFontMetrics nameMetrics(m_name);
        const QFontMetrics summaryMetrics(m_summary);
        // The 2 is the space between the two lines; the summary's rectangle below adds the same 2,
        // so change both together.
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

        // A busy view fades both parts of every row, not just those of the rule being changed.
        const bool usable = !m_view->busy();
        TalvixSwitch::paintAtRest(p, toggle.topLeft(), m_model->enabled(i), usable);
        if (usable && m_view->hovered(i, remove)) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.hover);
            p.drawEllipse(QRectF(cross));
        }
        paintIcon(p, QRectF(cross), u"close", usable ? c.muted : withAlpha(c.muted, 0.45),
                  IconStyle::Outlined, 20);
        const int ring = m_view->focusRing(i);
        // The local rectangle named toggle hides the part of that name here, so the switch is
        // taken as the remaining part from 0 upward. A negative ring draws nothing.
        if (ring == remove)
            focus_ring::paint(p, QRectF(cross), kCross / 2.0);
        else if (ring >= 0)
            focus_ring::paint(p, QRectF(toggle), QRectF(toggle).height() / 2);
        p.restore();
    }

private:
    RuleListModel* m_model;
    RuleListView* m_view;
    QFont m_name;
    QFont m_summary;
};

RuleListView::RuleListView(RuleListModel* model, QWidget* parent)
    : FramedPartsView(model, kRowHeight, 2, parent), m_model(model) {
    setItemDelegate(new Delegate(model, this));
    setAccessibleName(QStringLiteral("Custom rules"));
}

QRect RuleListView::partBox(const QRect& row, int, int part) const {
    return part == toggle ? switchRect(row) : crossRect(row);
}

QRect RuleListView::hitBox(const QRect& row, int item, int part) const {
    // The cross is small: it takes the mouse a little around it too.
    const QRect box = partBox(row, item, part);
    // Four pixels on each side make the 32 pixel cross a 40 pixel target. The gap to the switch is
    // 12, so 8 pixels still separate the two, and at the right the target ends exactly at the
    // row's edge.
    return part == remove ? box.adjusted(-4, -4, 4, 4) : box;
}

void RuleListView::pressPart(int item, int part) {
    // Fetched before the signals, as a slot may replace the rules. The switch sends the opposite
    // of the shown state.
    const QString name = m_model->name(item);
    if (part == toggle)
        emit toggled(name, !m_model->enabled(item));
    else if (part == remove)
        emit removePressed(name);
}

QString RuleListView::partToolTip(int, int part) const {
    return part == remove ? kRemoveTip : QString();
}

void RuleListView::keyPressEvent(QKeyEvent* event) {
    // Both keys remove the focused rule, because the delete key of Mac keyboards arrives as
    // Backspace. The event stops here and does not reach the base view's own key handling.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        FramedPartsView::press(focusItem(), remove);
        return;
    }
    FramedPartsView::keyPressEvent(event);
}

} // namespace talvix::internet
