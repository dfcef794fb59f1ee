/*
 * Shows one junk category as a pane: a scrolling list of its parts with tick boxes, or a centred
 * text when it lists none. The pane hands the category and the selection to the model, which
 * flattens the parts into heading and part rows; the delegate paints them, and the view turns
 * mouse events into hover, tooltips and a press signal. A press changes no tick by itself: it goes
 * out through the caller's actions, and refreshTicks then brings the pane up to date. The
 * selection is a borrowed pointer that is read again at paint time, so it must stay valid until
 * setCategory replaces it.
 */
#include "features/cleanup/junk_parts_pane.h"

#include "core/format/format.h"
#include "features/cleanup/junk_selection.h"
#include "features/cleanup/junk_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/tri_state_check.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace talvix::cleanup {

namespace {

// Inset of the hover card from the row's left and right edges. The tick box and the heading text
// are placed from it too, so they move along with the card.
constexpr int kSide = 4;
// Side of the square that holds either the tick box or the lock. The tooltip's hit test uses the
// same square through lockRect.
constexpr int kJunkPartsPaneCheck = 18;

} // namespace

JunkPartsModel::JunkPartsModel(QObject* parent) : FramedListModel(parent) {}

// Builds the rows in answer order and puts a heading row in front of a part that opens a section.
// With headings before parts 0 and 2 of three, the rows' part numbers become -1, 0, 1, -1, 2.
void JunkPartsModel::setCategory(const JunkCategory& category, const JunkSelection* selection) {
    m_selection = selection;
    QList<Row> rows;
    // Runs parallel to the parts: the loop reads headings[i] for each part, so the list must be at
    // least as long as the parts list. An entry without a value means that no heading goes before
    // that part.
    const QList<std::optional<QString>> headings = sectionHeadings(category.parts);
    rows.reserve(category.parts.size() + 4);
    for (qsizetype i = 0; i < category.parts.size(); ++i) {
        if (headings[i])
            rows.append(Row{-1, *headings[i]});
        rows.append(Row{int(i), {}});
    }
    // The rows hold positions in this category's parts list, not the parts themselves, so category
    // and rows have to be replaced together.
    m_category = category;
    replaceItems(m_rows, std::move(rows));
}

// A linear search by id. Heading rows are passed over before the lookup, because their part number
// of -1 is no valid position in the parts list.
int JunkPartsModel::itemOfPart(const QString& id) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const int part = m_rows[i].part;
        if (part >= 0 && m_category.parts[part].id == id)
            return int(i);
    }
    return -1;
}

QString JunkPartsModel::itemText(int i) const {
    const Row& r = m_rows.at(i);
    return r.part < 0 ? r.heading : m_category.parts.at(r.part).name;
}

QString JunkPartsModel::itemToolTip(int i) const {
    const Row& r = m_rows.at(i);
    return r.part < 0 ? QString() : m_category.parts.at(r.part).path;
}

JunkPartsDelegate::JunkPartsDelegate(JunkPartsModel* model, QObject* parent)
    : FramedListDelegate(model, parent), m_model(model), m_name(pixelFont(13.5, QFont::Medium)),
      m_line(pixelFont(12)), m_heading(pixelFont(11, QFont::Bold)) {
    m_heading.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
}

// For an item at the origin that is 50 high, the centre lies at y 24, so the square starts at x 12
// and y 15. paint and toolTipAt both call this, which keeps the drawn lock and its tooltip area in
// the same place.
QRect JunkPartsDelegate::lockRect(const QRect& item) {
    return QRect(item.left() + kSide + 8, item.center().y() - kJunkPartsPaneCheck / 2, kJunkPartsPaneCheck,
                 kJunkPartsPaneCheck);
}

// Edge rows such as the footer are settled first, since they have no entry in the model's rows.
// The check for i >= 0 keeps row(i) from being called with an index it cannot take.
QSize JunkPartsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (const std::optional<int> edge = edgeHeight(index.row(), rowWidth(option)))
        return QSize(1, *edge);
    const int i = m_model->itemAt(index.row());
    return QSize(1, i >= 0 && m_model->row(i).part < 0 ? kHeadingHeight : kPartHeight);
}

// Draws heading and part rows; a row that is no item is left alone. Painter state is saved at the
// start, so both ways out after that, the heading's early return included, must restore it.
void JunkPartsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int i = m_model->itemAt(index.row());
    if (i < 0)
        return;
    const JunkPartsModel::Row& row = m_model->row(i);
    const ShieldColors& c = shield();
    const QColor fg = AppTheme::instance().foreground();
    QPainter& p = *painter;
    const QRect r = option.rect;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (row.part < 0) {
        p.setFont(m_heading);
        p.setPen(c.muted);
        // The text sits on the bottom of a rectangle cut 4 pixels short, which puts the heading
        // nearer to the parts below it than to those above.
        p.drawText(QRect(r.left() + kSide + 8, r.top(), r.width() - 2 * kSide - 16, r.height() - 4),
                   Qt::AlignLeft | Qt::AlignBottom, row.heading);
        p.restore();
        return;
    }
    const JunkCategory& category = m_model->category();
    const JunkPart& part = category.parts.at(row.part);
    const bool inUse = part.inUse();
    const QRect card = r.adjusted(kSide, 2, -kSide, -2);
    if (i == m_hover && !inUse) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.hover);
        p.drawRoundedRect(QRectF(card), 10, 10);
    }
    // Holds until the restore at the end, so the lock, the icon, the size and both text lines of a
    // part in use are dimmed alike.
    if (inUse)
        p.setOpacity(0.6);
    const QRect box = lockRect(r);
    if (inUse) {
        paintIcon(p, QRectF(box), u"lock", c.warning, IconStyle::Outlined, kJunkPartsPaneCheck);
    } else {
        // Without a selection the box is drawn unticked.
        const bool ticked = m_model->selection() && m_model->selection()->ticked(category, part.id);
        paintTriStateCheck(p, QRectF(box), ticked ? Qt::Checked : Qt::Unchecked, i == m_hover);
    }
    const QRect icon(box.right() + 12, r.center().y() - 10, 20, 20);
    paintIcon(p, QRectF(icon), category.toBin ? u"insert_drive_file" : u"folder", c.accent,
              IconStyle::Outlined, 20);
    const QString size = formatBytes(part.bytes);
    p.setFont(m_line);
    const int sizeWidth = QFontMetrics(m_line).horizontalAdvance(size);
    const int right = card.right() - 10;
    const int left = icon.right() + 12;
    // The size at the right is given its room first and the name gets what is left. In a row 400
    // wide with a size text of 50, right is 385 and left is 72, which leaves 385 - 50 - 12 - 72 =
    // 251. In a very narrow row the width stops at 0 instead of turning negative.
    const int textWidth = std::max(0, right - sizeWidth - 12 - left);
    p.setPen(c.muted);
    p.drawText(QRect(right - sizeWidth, r.top(), sizeWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter,
               size);
    QString second;
    QColor secondColour = c.muted;
    QFont secondFont = m_line;
    if (inUse) {
        second = partInUseLine(part);
        secondColour = c.warning;
        secondFont.setWeight(QFont::DemiBold);
    } else {
        second = part.note;
    }
    const QFontMetrics nameMetrics(m_name);
    const int nameHeight = nameMetrics.height();
    const int lineHeight = QFontMetrics(secondFont).height();
    // One or two lines are centred as a single block. With a name 18 high and a second line of 16,
    // the block is 36 and starts 7 below the top of a 50 high row.
    const int block = second.isEmpty() ? nameHeight : nameHeight + 2 + lineHeight;
    const int top = r.top() + (r.height() - block) / 2;
    p.setFont(m_name);
    p.setPen(fg);
    p.drawText(QRect(left, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(part.name, Qt::ElideRight, textWidth));
    if (!second.isEmpty()) {
        p.setFont(secondFont);
        p.setPen(secondColour);
        p.drawText(QRect(left, top + nameHeight + 2, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(secondFont).elidedText(second, Qt::ElideRight, textWidth));
    }
    p.restore();
}

JunkPartsView::JunkPartsView(JunkPartsModel* model, QWidget* parent)
    : FramedListView(model, parent), m_model(model) {
    m_delegate = new JunkPartsDelegate(model, this);
    setItemDelegate(m_delegate);
    // Headings, parts and the footer differ in height; with uniform sizes the view would take one
    // row's height for the others.
    setUniformItemSizes(false);
}

// Items count only headings and parts, while the view's rows include the edge rows too, so the
// number has to go through rowOf first and come back through itemAt.
QRect JunkPartsView::itemRect(int i) const {
    return visualRect(m_model->index(FramedListModel::rowOf(i)));
}

int JunkPartsView::itemAt(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    return index.isValid() ? m_model->itemAt(index.row()) : -1;
}

QString JunkPartsView::toolTipAt(const QPoint& at) const {
    const int i = itemAt(at);
    if (i < 0 || m_model->row(i).part < 0)
        return {};
    const JunkPart& part = m_model->category().parts.at(m_model->row(i).part);
    // The lock's square is widened by 4 pixels on each side, from 18 to 26, to make it easier to
    // hit. Elsewhere on the row the tip is the part's path, also for a part in use.
    if (part.inUse() && JunkPartsDelegate::lockRect(itemRect(i)).adjusted(-4, -4, 4, 4).contains(at))
        return partInUseTip(part);
    return part.path;
}

void JunkPartsView::mouseReleaseEvent(QMouseEvent* event) {
    FramedListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int i = itemAt(event->position().toPoint());
    if (i < 0 || m_model->row(i).part < 0)
        return;
    const JunkPart& part = m_model->category().parts.at(m_model->row(i).part);
    // A part in use does not react.
    if (!part.inUse())
        emit partPressed(part.id);
}

// Keeps the hovered part in step with the delegate and repaints just the row left and the row
// entered. Headings and empty space count as -1, so moving between them causes no repaint.
void JunkPartsView::mouseMoveEvent(QMouseEvent* event) {
    FramedListView::mouseMoveEvent(event);
    const int i = itemAt(event->position().toPoint());
    const int hover = i >= 0 && m_model->row(i).part >= 0 ? i : -1;
    if (hover == m_hover)
        return;
    const int old = m_hover;
    m_hover = hover;
    // The delegate keeps its own copy for painting, so it must be set before the two rows are
    // repainted.
    m_delegate->setHover(hover);
    if (old >= 0)
        viewport()->update(itemRect(old));
    if (hover >= 0)
        viewport()->update(itemRect(hover));
    const bool free = hover >= 0 && !m_model->category().parts.at(m_model->row(hover).part).inUse();
    viewport()->setCursor(free ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void JunkPartsView::leaveEvent(QEvent* event) {
    FramedListView::leaveEvent(event);
    if (m_hover >= 0) {
        const int old = m_hover;
        m_hover = -1;
        m_delegate->setHover(-1);
        viewport()->update(itemRect(old));
    }
}

// Answers tooltip events itself, because the tip depends on the place within the row and not just
// on the row. Returning true keeps the base view from handling the same event again.
bool JunkPartsView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return FramedListView::viewportEvent(event);
}

// Without a header, m_name and m_description stay null, and setCategory tests m_name for both.
// Each action may be left empty; the handlers check before they call.
JunkPartsPane::JunkPartsPane(bool header, Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (header) {
        m_name = plainLabel(QString(), 15, QFont::Bold);
        followForeground(m_name);
        column->addWidget(m_name);
        m_description = themedLabel(QString(), 13, QFont::Normal, &ShieldColors::muted, true);
        column->addWidget(m_description);
    }
    m_selectRow = new QWidget;
    auto* selectRow = new QHBoxLayout(m_selectRow);
    selectRow->setContentsMargins(0, 0, 0, 0);
    selectRow->setSpacing(4);
    m_selectAll = new CardButton(CardButtonLook::text, QStringLiteral("Select all"));
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        if (m_actions.selectAll)
            m_actions.selectAll();
    });
    m_selectNone = new CardButton(CardButtonLook::text, QStringLiteral("Select none"));
    connect(m_selectNone, &QPushButton::clicked, this, [this] {
        if (m_actions.selectNone)
            m_actions.selectNone();
    });
    selectRow->addWidget(m_selectAll);
    selectRow->addWidget(m_selectNone);
    selectRow->addStretch(1);
    m_chosen = themedLabel(QString(), 12.5, QFont::Normal, &ShieldColors::muted);
    selectRow->addWidget(m_chosen);
    column->addWidget(m_selectRow);

    // In the column before its pages: a page added to a layout not yet on a widget has no
    // parent, and showing it as the current page would open it as a window of its own.
    m_stack = new QStackedLayout;
    column->addLayout(m_stack, 1);
    m_model = new JunkPartsModel(this);
    m_list = new JunkPartsView(m_model);
    m_footer = themedLabel(QString(), 12.5, QFont::Normal, &ShieldColors::muted, true);
    m_footer->setContentsMargins(12, 8, 12, 8);
    // The footer goes to the delegate as an edge widget and to the view as the widget shown on
    // that row. The view takes ownership of it with setIndexWidget.
    m_list->partsDelegate()->setEdgeWidgets(nullptr, m_footer);
    m_list->setIndexWidget(m_model->index(m_model->footerRow()), m_footer);
    connect(m_list, &JunkPartsView::partPressed, this, [this](const QString& id) {
        if (m_actions.togglePart)
            m_actions.togglePart(id);
    });
    m_stack->addWidget(m_list);
    m_whole = themedLabel(QString(), 13, QFont::Normal, &ShieldColors::muted, true);
    m_whole->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_whole);
}

// The model is filled first, because refreshTicks at the end reads category and selection back
// from it. New data for the category already shown also scrolls the list back to the top.
void JunkPartsPane::setCategory(const JunkCategory& category, const JunkSelection* selection) {
    // The footer row and its widget stay while the part rows change.
    m_model->setCategory(category, selection);
    if (m_name) {
        m_name->setText(category.name);
        m_description->setText(category.description);
        m_description->setVisible(!category.description.isEmpty());
    }
    const QString footnote = partsFootnote(category);
    m_footer->setText(footnote);
    m_footer->setVisible(!footnote.isEmpty());
    m_whole->setText(wholeCategoryText(category));
    m_selectRow->setVisible(category.listsParts());
    m_stack->setCurrentWidget(category.listsParts() ? static_cast<QWidget*>(m_list) : m_whole);
    m_list->verticalScrollBar()->setValue(0);
    m_list->relayout();
    refreshTicks();
}

void JunkPartsPane::refreshTicks() {
    const JunkCategory& category = m_model->category();
    const JunkSelection* selection = m_model->selection();
    if (!selection)
        return;
    // The one pressed turns itself off ("Select none" once nothing is picked): its neighbour takes
    // the focus, which would otherwise go to the next control of the window.
    const bool allOn = freePartCount(category) > 0;
    const bool noneOn = !selection->picked(category.key).isEmpty();
    // Both buttons that should be on are enabled before the focus moves, as a disabled widget
    // cannot take it, and the others are disabled only afterwards. After "Select none" on a
    // category with free parts, "Select all" takes the focus while "Select none" is still enabled,
    // and then "Select none" goes off.
    m_selectAll->setEnabled(m_selectAll->isEnabled() || allOn);
    m_selectNone->setEnabled(m_selectNone->isEnabled() || noneOn);
    if (!noneOn && allOn && m_selectNone->hasFocus())
        m_selectAll->setFocus(Qt::OtherFocusReason);
    else if (!allOn && noneOn && m_selectAll->hasFocus())
        m_selectNone->setFocus(Qt::OtherFocusReason);
    m_selectAll->setEnabled(allOn);
    m_selectNone->setEnabled(noneOn);
    const QString chosen =
        formatBytes(selection->selectedOf(category)) + QStringLiteral(" of ") + formatBytes(category.bytes);
    if (m_chosen->text() != chosen)
        m_chosen->setText(chosen);
    // Ticks are not stored in the model but looked up in the selection while painting, so a
    // repaint is enough and the rows stay as they are.
    m_list->viewport()->update();
}

// Defined here because the header only declares CardButton, and the conversion to QPushButton
// needs the full class.
QPushButton* JunkPartsPane::selectAllButton() const {
    return m_selectAll;
}

QPushButton* JunkPartsPane::selectNoneButton() const {
    return m_selectNone;
}

QString JunkPartsPane::chosenText() const {
    return m_chosen->text();
}

QString JunkPartsPane::wholeText() const {
    return m_whole->text();
}

QString JunkPartsPane::footnote() const {
    return m_footer->text();
}

} // namespace talvix::cleanup
