#include "features/cleanup/program_list.h"

#include "core/format/format.h"
#include "features/cleanup/uninstaller_texts.h"
#include "kit/app_theme.h"
#include "kit/icons.h"
#include "kit/plain_label.h"

#include <QHash>
#include <QPainter>

namespace talvix::cleanup {

namespace {

constexpr int kTile = 34;
constexpr int kGap = 8;
constexpr int kPadding = 14;
constexpr int kIcon = 16;

} // namespace

void ProgramListModel::show(const QList<Program>* all, QList<int> rows) {
    beginResetModel();
    m_all = all;
    m_rows = std::move(rows);
    endResetModel();
}

int ProgramListModel::itemOf(const QString& id) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (program(i).id == id)
            return i;
    return -1;
}

void ProgramListModel::setMarks(const QSet<QString>& uninstalled, const QSet<QString>& busy) {
    m_uninstalled = uninstalled;
    m_busy = busy;
    if (itemCount() > 0)
        emit dataChanged(index(rowOf(0)), index(rowOf(itemCount() - 1)));
}

QList<ProgramAction> ProgramListModel::actions(int i) const {
    const Program& p = program(i);
    if (m_uninstalled.contains(p.id))
        return {ProgramAction::findLeftovers};
    if (p.protectedRemoval && p.protectedRemoval->offered())
        return {ProgramAction::uninstall, ProgramAction::removalTool};
    return {ProgramAction::uninstall};
}

QString ProgramListModel::itemToolTip(int i) const {
    const QString detail = programDetail(program(i));
    return detail.isEmpty() ? program(i).name : program(i).name + u'\n' + detail;
}

class ProgramListView::Delegate : public FramedListDelegate {
public:
    Delegate(ProgramListModel* model, ProgramListView* view)
        : FramedListDelegate(model, view), m_model(model), m_view(view),
          m_name(pixelFont(14, QFont::DemiBold)), m_detail(pixelFont(12)), m_size(pixelFont(13)),
          m_button(pixelFont(13, QFont::DemiBold)), m_badge(pixelFont(11, QFont::ExtraBold)) {}

    QString text(int i, ProgramAction action) const {
        switch (action) {
        case ProgramAction::uninstall:
            return QStringLiteral("Uninstall");
        case ProgramAction::findLeftovers:
            return QStringLiteral("Find leftovers");
        case ProgramAction::removalTool:
            return vendorButtonText(*m_model->program(i).protectedRemoval);
        }
        return {};
    }

    // The buttons of item i in a row laid out at `row`, in the order of its actions.
    QList<QRect> buttons(int i, const QRect& row) const {
        const QList<ProgramAction> actions = m_model->actions(i);
        QList<QRect> out;
        int right = row.right() - 4;
        for (int k = int(actions.size()) - 1; k >= 0; --k) {
            int width = buttonTextWidth(text(i, actions.at(k))) + 2 * kPadding;
            if (actions.at(k) == ProgramAction::removalTool)
                width += kIcon + 6;
            const QRect box(right - width + 1, row.center().y() - kButtonHeight / 2 + 1, width,
                            kButtonHeight);
            out.prepend(box);
            right = box.left() - kGap;
        }
        return out;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return rowSize(option, index, kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int i = m_model->itemAt(index.row());
        if (i < 0)
            return;
        const Program& program = m_model->program(i);
        const ShieldColors& c = shield();
        const QColor ink = AppTheme::instance().foreground();
        QPainter& p = *painter;
        p.save();
        const QRect row = option.rect;
        if (i + 1 < m_model->itemCount()) {
            // The divider as a one-pixel fill: a stroked line costs far more, drawn on every row.
            p.fillRect(QRect(row.left() + 8, row.bottom(), row.width() - 16, 1), c.divider);
        }
        p.setRenderHint(QPainter::Antialiasing);

        const bool trial = program.trialware && !program.pup;
        const QRectF tile(row.left() + 8, row.center().y() - kTile / 2.0 + 1, kTile, kTile);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(trial ? c.warning : c.brand, 0.16));
        p.drawRoundedRect(tile, 10, 10);
        paintIcon(p, tile, u"apps", trial ? c.warning : c.accent, IconStyle::Outlined, 20);

        const QList<QRect> boxes = buttons(i, row);
        int right = boxes.isEmpty() ? row.right() - 4 : boxes.first().left() - 16;
        if (program.bytes > 0) {
            const QString size = formatBytes(program.bytes);
            const int width = QFontMetrics(m_size).horizontalAdvance(size);
            p.setFont(m_size);
            p.setPen(c.muted);
            p.drawText(QRect(right - width, row.top(), width, row.height()),
                       Qt::AlignVCenter | Qt::AlignRight, size);
            right -= width + 16;
        }

        const int left = int(tile.right()) + 12;
        const int width = std::max(0, right - left);
        const QString detail = programDetail(program);
        const int nameTop = detail.isEmpty() ? row.center().y() - 10 : row.top() + 12;
        QString badge;
        QColor badgeColour;
        if (program.pup) {
            badge = QStringLiteral("UNWANTED");
            badgeColour = c.danger;
        } else if (program.trialware) {
            badge = QStringLiteral("TRIAL");
            badgeColour = c.warning;
        }
        const QFontMetrics badgeMetrics(m_badge);
        const int badgeWidth = badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(badge) + 12;
        const QFontMetrics nameMetrics(m_name);
        const QString name = nameMetrics.elidedText(program.name, Qt::ElideRight,
                                                    std::max(0, width - (badgeWidth ? badgeWidth + 8 : 0)));
        p.setFont(m_name);
        p.setPen(ink);
        p.drawText(QRect(left, nameTop, width, 20), Qt::AlignVCenter | Qt::AlignLeft, name);
        if (badgeWidth) {
            const QRectF pill(left + nameMetrics.horizontalAdvance(name) + 8, nameTop + 2, badgeWidth, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(badgeColour, 0.16));
            p.drawRoundedRect(pill, 8, 8);
            p.setFont(m_badge);
            p.setPen(badgeColour);
            p.drawText(pill, Qt::AlignCenter, badge);
        }
        if (!detail.isEmpty()) {
            p.setFont(m_detail);
            p.setPen(program.pup ? c.danger : c.muted);
            p.drawText(QRect(left, nameTop + 22, width, 18), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(m_detail).elidedText(detail, Qt::ElideRight, width));
        }

        const QList<ProgramAction> actions = m_model->actions(i);
        const bool busy = m_model->busy(program.id);
        const int ring = m_view->focusRing(i);
        for (int k = 0; k < boxes.size(); ++k) {
            const QRectF box = QRectF(boxes.at(k)).adjusted(0.5, 0.5, -0.5, -0.5);
            const bool hover = m_view->usable(i, k) && m_view->hovered(i, k);
            const bool outlined = actions.at(k) == ProgramAction::uninstall;
            p.setOpacity(busy ? 0.5 : 1);
            if (outlined) {
                p.setPen(QPen(c.divider, 1));
                p.setBrush(hover ? c.hover : QColor(Qt::transparent));
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(c.brand, hover ? 0.26 : 0.16));
            }
            p.drawRoundedRect(box, 12, 12);
            if (ring == k) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(withAlpha(c.accent, 0.9), 2));
                p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 14, 14);
            }
            const QColor buttonInk = outlined ? ink : c.brand;
            QRectF label = box;
            if (actions.at(k) == ProgramAction::removalTool) {
                const QRectF icon(box.right() - kPadding - kIcon, box.center().y() - kIcon / 2.0, kIcon,
                                  kIcon);
                paintIcon(p, icon, u"open_in_new", buttonInk, IconStyle::Outlined, kIcon);
                label.setRight(icon.left() - 6);
                label.setLeft(box.left() + kPadding);
            }
            p.setFont(m_button);
            p.setPen(buttonInk);
            p.drawText(label, Qt::AlignCenter, text(i, actions.at(k)));
            p.setOpacity(1);
        }
        p.restore();
    }

private:
    // The few button texts are measured once each: the buttons are laid out on every paint and
    // every move of the pointer.
    int buttonTextWidth(const QString& text) const {
        auto found = m_widths.constFind(text);
        if (found == m_widths.constEnd())
            found = m_widths.insert(text, QFontMetrics(m_button).horizontalAdvance(text));
        return *found;
    }

    ProgramListModel* m_model;
    ProgramListView* m_view;
    QFont m_name;
    QFont m_detail;
    QFont m_size;
    QFont m_button;
    QFont m_badge;
    mutable QHash<QString, int> m_widths;
};

ProgramListView::ProgramListView(ProgramListModel* model, QWidget* parent)
    : FramedPartsView(model, kRowHeight, 2, parent), m_model(model), m_delegate(new Delegate(model, this)) {
    setItemDelegate(m_delegate);
}

QRect ProgramListView::actionRect(int item, ProgramAction action) const {
    if (item < 0 || item >= m_model->itemCount())
        return {};
    return partRect(item, int(m_model->actions(item).indexOf(action)));
}

QString ProgramListView::actionText(int item, ProgramAction action) const {
    return m_delegate->text(item, action);
}

int ProgramListView::partCount(int item) const {
    return int(m_model->actions(item).size());
}

QRect ProgramListView::partBox(const QRect& row, int item, int part) const {
    return m_delegate->buttons(item, row).value(part);
}

bool ProgramListView::partEnabled(int item, int) const {
    return !m_model->busy(m_model->program(item).id);
}

void ProgramListView::pressPart(int item, int part) {
    emit actionPressed(m_model->program(item).id, m_model->actions(item).at(part));
}

} // namespace talvix::cleanup
