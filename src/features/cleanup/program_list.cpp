/*
 * Shows the filtered programs as painted rows with buttons. The model holds row indices into a
 * list it does not own, plus the sets of uninstalled and busy ids, and derives the buttons of a
 * row from them. The delegate lays those buttons out and paints them, and the view asks the same
 * delegate for their boxes, so the pointer, the focus ring and the painting agree. A button is
 * known by its position in actions(), which serves as the part number throughout. A press leaves
 * the view as a program id and an action.
 */
#include "features/cleanup/program_list.h"

#include "core/format/format.h"
#include "features/cleanup/uninstaller_texts.h"
#include "kit/app_theme.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/plain_label.h"

#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <cmath>

namespace talvix::cleanup {

namespace {

constexpr int kTile = 34;
constexpr int kGap = 8;
constexpr int kPadding = 14;
constexpr int kIcon = 16;

} // namespace

// Keeps the pointer and copies no programs. The list must outlive its use here, and after an entry
// is added or removed the rows have to be passed again, because they are positions in that list.
void ProgramListModel::show(const QList<Program>* all, QList<int> rows) {
    beginResetModel();
    m_all = all;
    m_rows = std::move(rows);
    endResetModel();
}

// Searches the shown rows only, so a program hidden by the search gives -1. With a duplicate id
// the first shown one wins.
int ProgramListModel::itemOf(const QString& id) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (program(i).id == id)
            return i;
    return -1;
}

// Replaces both sets whole. A mark can change which buttons a row has and whether they are faded,
// so the range from the first to the last item is announced as changed. An empty list is skipped,
// as its last item would be -1.
void ProgramListModel::setMarks(const QSet<QString>& uninstalled, const QSet<QString>& busy) {
    m_uninstalled = uninstalled;
    m_busy = busy;
    if (itemCount() > 0)
        emit dataChanged(index(rowOf(0)), index(rowOf(itemCount() - 1)));
}

// The order of the checks matters: once the uninstaller was started, finding leftovers replaces
// the other buttons, even for a program with a removal tool. The position in the returned list is
// the part number used for layout, hover, focus and presses.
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
    // The fonts are made once here, since measuring and painting a row both need them.
    Delegate(ProgramListModel* model, ProgramListView* view)
        : FramedListDelegate(model, view), m_model(model), m_view(view),
          m_name(pixelFont(14, QFont::DemiBold)), m_detail(pixelFont(12)), m_size(pixelFont(13)),
          m_button(pixelFont(13, QFont::DemiBold)), m_badge(pixelFont(11, QFont::ExtraBold)) {}

    // The removal tool's text reads protectedRemoval without a check, so that action may be asked
    // for only when the program has one, as actions() ensures.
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
        // Laid out from the right edge inwards. In a row at 0,0 of 600 by 64, right starts at 595;
        // a button text 60 wide gives a box of 88, from x 508 to 595, and the box before it ends
        // at 500. The integer centre is y 31, so the top is 31 - 17 + 1 = 15, which leaves 15
        // pixels above and below.
        const QList<ProgramAction> actions = m_model->actions(i);
        QList<QRect> out;
        int right = row.right() - 4;
        for (int k = int(actions.size()) - 1; k >= 0; --k) {
            int width = buttonTextWidth(text(i, actions.at(k))) + 2 * kPadding;
            if (actions.at(k) == ProgramAction::removalTool)
                width += kIcon + 6;
            const QRect box(right - width + 1, row.center().y() - kButtonHeight / 2 + 1, width,
                            kButtonHeight);
            // The loop runs from the last action to the first, so prepending puts the boxes back
            // in the order of the actions.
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
        // A model row that is no item gives a negative number and has no program to read.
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

        // The unwanted mark outranks the trial one, as in rank(), so a program with both does not
        // get the trial colour.
        const bool trial = program.trialware && !program.pup;
        const QRectF tile(row.left() + 8, row.center().y() - kTile / 2.0 + 1, kTile, kTile);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(trial ? c.warning : c.brand, 0.16));
        p.drawRoundedRect(tile, 10, 10);
        paintIcon(p, tile, u"apps", trial ? c.warning : c.accent, IconStyle::Outlined, 20);

        const QList<QRect> boxes = buttons(i, row);
        // The space between tile and buttons is handed out from the right: the size ends 16 pixels
        // before the first button, and what remains goes to the name and detail.
        int right = boxes.isEmpty() ? row.right() - 4 : boxes.first().left() - 16;
        // Zero bytes means that no usable size was given. Nothing is drawn then and the name gets
        // the room.
        if (program.bytes > 0) {
            const Shaped& size = shaped(Text::size, formatBytes(program.bytes));
            const int width = int(std::ceil(size.width));
            p.setFont(m_size);
            p.setPen(c.muted);
            draw(p, size, QRectF(right - width, row.top(), width, row.height()), Qt::AlignRight);
            right -= width + 16;
        }

        const int left = int(tile.right()) + 12;
        // In a very narrow row the buttons can reach past the tile; the width then stops at 0,
        // because shaped() takes a negative width as "do not cut".
        const int width = std::max(0, right - left);
        const QString detail = programDetail(program);
        // In a row starting at y 0, a name alone sits at 21 to 41, around the middle. With a
        // detail line it moves up to 12, and the detail follows at 34.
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
        const Shaped* badgeText = badge.isEmpty() ? nullptr : &shaped(Text::badge, badge);
        const int badgeWidth = badgeText ? int(std::ceil(badgeText->width)) + 12 : 0;
        // The badge's room is taken off before the name is cut: with 300 pixels and a badge of 50,
        // the name gets 242. The badge therefore stays visible beside a long name.
        const Shaped& name =
            shaped(Text::name, program.name, std::max(0, width - (badgeWidth ? badgeWidth + 8 : 0)));
        p.setFont(m_name);
        p.setPen(ink);
        draw(p, name, QRectF(left, nameTop, width, 20), Qt::AlignLeft);
        if (badgeText) {
            const QRectF pill(left + std::round(name.width) + 8, nameTop + 2, badgeWidth, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(badgeColour, 0.16));
            p.drawRoundedRect(pill, 8, 8);
            p.setFont(m_badge);
            p.setPen(badgeColour);
            draw(p, *badgeText, pill, Qt::AlignHCenter);
        }
        if (!detail.isEmpty()) {
            p.setFont(m_detail);
            p.setPen(program.pup ? c.danger : c.muted);
            draw(p, shaped(Text::detail, detail, width), QRectF(left, nameTop + 22, width, 18),
                 Qt::AlignLeft);
        }

        const QList<ProgramAction> actions = m_model->actions(i);
        const bool busy = m_model->busy(program.id);
        const int ring = m_view->focusRing(i);
        for (int k = 0; k < boxes.size(); ++k) {
            // Half a pixel inwards, so the one-pixel outline falls on whole pixels and stays
            // inside the button.
            const QRectF box = QRectF(boxes.at(k)).adjusted(0.5, 0.5, -0.5, -0.5);
            // A part that cannot be used shows no hover, so a busy row does not look as if it
            // would take a press.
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
            if (ring == k)
                focus_ring::paint(p, box, 12);
            const QColor buttonInk = outlined ? ink : c.brand;
            QRectF label = box;
            // The icon takes the right end of the button and the label keeps the rest, matching
            // the extra 22 pixels that buttons() added to the width.
            if (actions.at(k) == ProgramAction::removalTool) {
                const QRectF icon(box.right() - kPadding - kIcon, box.center().y() - kIcon / 2.0, kIcon,
                                  kIcon);
                paintIcon(p, icon, u"open_in_new", buttonInk, IconStyle::Outlined, kIcon);
                label.setRight(icon.left() - 6);
                label.setLeft(box.left() + kPadding);
            }
            p.setFont(m_button);
            p.setPen(buttonInk);
            draw(p, shaped(Text::button, text(i, actions.at(k))), label, Qt::AlignHCenter);
            p.setOpacity(1);
        }
        p.restore();
    }

private:
    enum class Text { name, detail, size, badge, button };
    // The size is stored beside the text, so drawing and button layout need not measure it again.
    struct Shaped {
        QStaticText text;
        double width = 0;
        double height = 0;
    };

    const QFont& fontOf(Text kind) const {
        switch (kind) {
        case Text::name:
            return m_name;
        case Text::detail:
            return m_detail;
        case Text::size:
            return m_size;
        case Text::badge:
            return m_badge;
        case Text::button:
            break;
        }
        return m_button;
    }

    // A row's text in its font, cut with an ellipsis to `width` (-1: whole), laid out once: every
    // key typed in the search field draws the rows again, and text layout was most of the cost.
    const Shaped& shaped(Text kind, const QString& text, int width = -1) const {
        // The kind is part of the key because it picks the font, and the width because it decides
        // where the text is cut. The same name at two widths makes two entries.
        const QString key = QString::number(int(kind)) + u'|' + QString::number(width) + u'|' + text;
        auto found = m_shaped.constFind(key);
        if (found != m_shaped.constEnd())
            return *found;
        if (m_shaped.size() > 2048)
            m_shaped.clear();
        const QFont& font = fontOf(kind);
        const QFontMetricsF metrics(font);
        const QString shown = width < 0 ? text : metrics.elidedText(text, Qt::ElideRight, width);
        Shaped out;
        out.text.setText(shown);
        // Names come from other programs, so characters that look like markup must be shown as
        // they are.
        out.text.setTextFormat(Qt::PlainText);
        out.text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared for the font of its kind. The painter needs that same font set before draw(),
        // or Qt lays the text out again.
        out.text.prepare(QTransform(), font);
        out.width = metrics.horizontalAdvance(shown);
        out.height = metrics.height();
        return *m_shaped.insert(key, out);
    }

    // Draws a one-line text centred in the height of `box`, at its left, right or middle.
    static void draw(QPainter& p, const Shaped& text, const QRectF& box, Qt::Alignment align) {
        // Without a right or centre flag the text starts at the left edge.
        double x = box.left();
        if (align & Qt::AlignRight)
            x = box.right() - text.width;
        else if (align & Qt::AlignHCenter)
            x = box.left() + (box.width() - text.width) / 2;
        p.drawStaticText(QPointF(x, box.top() + (box.height() - text.height) / 2), text.text);
    }

    int buttonTextWidth(const QString& text) const {
        // Measures through the same cached text that paint() draws, and rounds up so the last
        // glyph has room.
        return int(std::ceil(shaped(Text::button, text).width));
    }

    ProgramListModel* m_model;
    ProgramListView* m_view;
    QFont m_name;
    QFont m_detail;
    QFont m_size;
    QFont m_button;
    QFont m_badge;
    // Filled while painting and measuring, which are const.
    mutable QHash<QString, Shaped> m_shaped;
};

ProgramListView::ProgramListView(ProgramListModel* model, QWidget* parent)
    : FramedPartsView(model, kRowHeight, 2, parent), m_model(model), m_delegate(new Delegate(model, this)) {
    setItemDelegate(m_delegate);
}

QRect ProgramListView::actionRect(int item, ProgramAction action) const {
    // Checked first, because actions() reads the program and an item out of range has none. An
    // action the row lacks becomes part -1 below.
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
    // A part number out of range gives an empty rectangle.
    return m_delegate->buttons(item, row).value(part);
}

bool ProgramListView::partEnabled(int item, int) const {
    // Busy holds for the row as a whole, so its buttons are turned off together.
    return !m_model->busy(m_model->program(item).id);
}

void ProgramListView::pressPart(int item, int part) {
    // Sends the id and not the item number, as items move when the list is searched, sorted or
    // shortened while a request runs.
    emit actionPressed(m_model->program(item).id, m_model->actions(item).at(part));
}

} // namespace talvix::cleanup
