/*
 * Shows app updates as one painted list with no widget per row. updateRows() turns an answer into
 * rows, the model exposes the first few of them, the delegate measures and paints them, and the
 * view handles mouse and keyboard and emits pressed() with an app's id. Since the button is only
 * painted, painting and hit testing both take its place from endRect(). The delegate caches row
 * heights, so they must be forgotten whenever the width, the rows or the last row changes. The
 * view grows to the sum of its row heights, and one ticker drives the spinners.
 */
#include "features/performance/update_list.h"

#include "kit/app_theme.h"
#include "kit/focus_ring.h"
#include "kit/framed_list.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"
#include "kit/spinner.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace talvix::performance {
namespace {

constexpr int kPadV = 6;     // above and below a row's content
constexpr int kTile = 36;    // the app's tile
constexpr int kSpacing = 12; // between the tile, the texts and the end
constexpr int kLineGap = 2;  // between the text lines
constexpr int kSpinner = 16;
constexpr int kDoneIcon = 24;
constexpr int kButtonPadH = 18;
constexpr int kButtonPadV = 9;
// Measuring and drawing share these flags, so a text wraps into exactly the height reserved for
// it.
constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

// --- rows ---

QList<UpdateRow::Line> UpdateRow::lines() const {
    // The order here is the order on screen. A job has one state, so a row gets at most one job
    // message beside the app's own reason. The colour is a pointer to a member, looked up while
    // painting, so it follows a theme change.
    QList<Line> out;
    if (job && job->state == QLatin1String("done") && app.ownUpdater())
        out.append({job->message, &ShieldColors::accent, 500});
    if (app.why)
        out.append({*app.why, app.security ? &ShieldColors::warning : &ShieldColors::muted, 400});
    if (job && job->state == QLatin1String("failed"))
        out.append({job->message, &ShieldColors::danger, 500});
    return out;
}

// The id is part of the condition because the key handler dereferences it once this returns true.
bool UpdateRow::hasButton() const {
    return end != RowEnd::updating && end != RowEnd::done && app.id.has_value();
}

QList<UpdateRow> updateRows(const UpdateAnswer& answer) {
    QList<UpdateRow> rows;
    rows.reserve(answer.apps.size());
    for (const UpdateApp& app : answer.apps) {
        UpdateRow row{app, answer.jobOf(app)};
        // Worked out from the row's own copies, so the end always agrees with the app and job
        // stored beside it.
        row.end = rowEnd(row.app, row.job);
        rows.append(std::move(row));
    }
    return rows;
}

// --- model ---

void UpdateListModel::setRows(QList<UpdateRow> rows, qsizetype shown) {
    // A reset invalidates the indexes held by the view, including the current one;
    // UpdateList::setRows() saves and restores that around this call.
    beginResetModel();
    m_rows = std::move(rows);
    // Asking for 10 of 4 rows shows 4, and a negative number shows none.
    m_shown = std::clamp<qsizetype>(shown, 0, m_rows.size());
    endResetModel();
}

// Rows beyond the shown count stay in m_rows, so showing more needs no new answer. Inserting and
// removing, unlike a reset, keep the current index if its row remains. Qt wants the last row
// inclusive: going from 3 to 8 announces rows 3 to 7.
void UpdateListModel::setShown(qsizetype shown) {
    shown = std::clamp<qsizetype>(shown, 0, m_rows.size());
    if (shown > m_shown) {
        beginInsertRows({}, int(m_shown), int(shown) - 1);
        m_shown = shown;
        endInsertRows();
    } else if (shown < m_shown) {
        beginRemoveRows({}, int(shown), int(m_shown) - 1);
        m_shown = shown;
        endRemoveRows();
    }
}

int UpdateListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children in a flat list.
    return parent.isValid() ? 0 : int(m_shown);
}

QVariant UpdateListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown)
        return {};
    const UpdateRow& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.app.name;
    case Qt::ToolTipRole:
        return r.app.name + QLatin1Char('\n') + versionLine(r.app);
    case AppIdRole:
        // An app without an id gives an empty string, which UpdateList::setRows() takes as nothing
        // to restore.
        return r.app.id.value_or(QString());
    default:
        return {};
    }
}

// Searches the shown rows only, so a hidden one gives -1. An app without an id matches nothing,
// not even an empty string.
int UpdateListModel::rowOf(const QString& id) const {
    for (qsizetype i = 0; i < m_shown; ++i) {
        if (m_rows.at(i).app.id == id)
            return int(i);
    }
    return -1;
}

// --- delegate ---

UpdateRowDelegate::UpdateRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Built on first use and then kept, as measuring and painting ask for them again and again.
const UpdateRowDelegate::Fonts& UpdateRowDelegate::fonts() const {
    if (!m_fonts)
        m_fonts = Fonts{pixelFont(14, QFont::DemiBold), pixelFont(12), pixelFont(12, QFont::Medium),
                        pixelFont(12.5, QFont::DemiBold), pixelFont(14, QFont::DemiBold)};
    return *m_fonts;
}

QSize UpdateRowDelegate::endSize(const UpdateRow& row) const {
    const Fonts& f = fonts();
    if (row.end == RowEnd::updating) {
        const QFontMetrics fm(f.updating);
        return {kSpinner + 6 + fm.horizontalAdvance(QStringLiteral("Updating")),
                std::max(kSpinner, fm.height())};
    }
    if (row.end == RowEnd::done)
        return {kDoneIcon, kDoneIcon};
    // The default size counts as empty, which textWidth() and endRect() test for; its height of -1
    // never wins the maximum in rowHeight().
    if (!row.hasButton())
        return {};
    const QFontMetrics fm(f.button);
    // A label 60 wide and 16 high gives a button of 60 + 36 = 96 by 16 + 18 = 34.
    return {fm.horizontalAdvance(rowEndLabel(row.end)) + 2 * kButtonPadH, fm.height() + 2 * kButtonPadV};
}

// The end takes its width plus one spacing, and nothing if there is none. A row of 600 with a
// button of 96 leaves 600 - 36 - 12 - 108 = 444. At least 1 is returned, so a very narrow row
// still has a usable width.
int UpdateRowDelegate::textWidth(const UpdateRow& row, int width) const {
    const QSize end = endSize(row);
    return std::max(1, width - kTile - kSpacing - (end.isEmpty() ? 0 : end.width() + kSpacing));
}

// Caches by weight, width and text, since the same text is measured for layout, for
// heightForWidth() and again at each paint.
int UpdateRowDelegate::wrappedHeight(const QString& text, const QFont& font, int width) const {
    // The fonts of the lines differ only in weight.
    const QString key =
        QString::number(font.weight()) + QLatin1Char(':') + QString::number(width) + QLatin1Char(':') + text;
    const auto it = m_wrapped.constFind(key);
    if (it != m_wrapped.constEnd())
        return *it;
    // The box is so high that only the width limits the text.
    const int h = QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), kWrapFlags, text).height();
    // Texts and widths change over time, so the cache is emptied as a whole once it grows past
    // this size.
    if (m_wrapped.size() > 4096)
        m_wrapped.clear();
    m_wrapped.insert(key, h);
    return h;
}

int UpdateRowDelegate::rowHeight(const UpdateRow& row, int width, bool last) const {
    const Fonts& f = fonts();
    const int w = textWidth(row, width);
    int texts = QFontMetrics(f.name).height() + kLineGap + QFontMetrics(f.small).height();
    for (const UpdateRow::Line& line : row.lines())
        texts += kLineGap + wrappedHeight(line.text, line.weight == 400 ? f.small : f.message, w);
    const int content = std::max({kTile, texts, endSize(row).height()});
    return content + 2 * kPadV + (last ? 0 : kGap);
}

// Uses the width set by the view's resizeEvent(), not the one in the option. The cast needs the
// view's model to be an UpdateListModel itself, with no proxy between.
QSize UpdateRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = static_cast<const UpdateListModel*>(index.model());
    const int r = index.row();
    QList<int>& heights = m_heights[m_width];
    // Notices only a changed row count. New rows in the same number need forgetHeights().
    if (heights.size() != model->rowCount())
        heights = QList<int>(model->rowCount(), -1);
    // -1 marks a row not measured yet.
    if (heights[r] < 0)
        heights[r] = rowHeight(model->row(r), m_width, r == model->rowCount() - 1);
    return {m_width, heights[r]};
}

// Takes the row's full rectangle and first strips the padding and the gap, so the end is centred
// on the content.
QRect UpdateRowDelegate::endRect(const UpdateRow& row, const QRect& rect, bool last) const {
    const QSize end = endSize(row);
    if (end.isEmpty())
        return {};
    const QRect content = rect.adjusted(0, kPadV, 0, -kPadV - (last ? 0 : kGap));
    // QRect::right() is the last pixel inside, hence the + 1: content from 0 to 599 with an end of
    // 96 starts at 504. Vertically, content from 6 to 41 has its centre at 23, so a button of 34
    // starts at 23 - 17 + 1 = 7 and ends at 40.
    return QRect(content.right() - end.width() + 1, content.center().y() - end.height() / 2 + 1, end.width(),
                 end.height());
}

void UpdateRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto* model = static_cast<const UpdateListModel*>(index.model());
    const UpdateRow& row = model->row(index.row());
    const bool last = index.row() == model->rowCount() - 1;
    const ShieldColors& c = shield();
    const Fonts& f = fonts();
    const QRect r = option.rect;
    // The painter is shared by all rows, so its font, pen and hints are put back at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const QRectF tile(r.left(), r.top() + kPadV, kTile, kTile);
    QPainterPath square;
    square.addRoundedRect(tile, 10, 10);
    p->fillPath(square, withAlpha(row.app.security ? c.warning : c.brand, 0.14));
    paintIcon(*p, tile, row.app.security ? u"gpp_maybe" : u"apps", row.app.security ? c.warning : c.accent,
              IconStyle::Outlined, 20);

    const int x = r.left() + kTile + kSpacing;
    // From here y moves by the same heights and gaps that rowHeight() added up.
    const int w = textWidth(row, r.width());
    int y = r.top() + kPadV;
    const QFontMetrics nm(f.name);
    p->setFont(f.name);
    p->setPen(AppTheme::instance().foreground());
    QString name = row.app.name;
    // A line break in the name would push part of it out of its single line.
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p->drawText(QRect(x, y, w, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nm.elidedText(name, Qt::ElideRight, w));
    y += nm.height() + kLineGap;
    const QFontMetrics sm(f.small);
    p->setFont(f.small);
    p->setPen(c.muted);
    p->drawText(QRect(x, y, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(versionLine(row.app), Qt::ElideRight, w));
    // No gap is added here, as the loop adds one before each line.
    y += sm.height();
    for (const UpdateRow::Line& line : row.lines()) {
        const QFont& font = line.weight == 400 ? f.small : f.message;
        const int h = wrappedHeight(line.text, font, w);
        y += kLineGap;
        p->setFont(font);
        p->setPen(c.*line.color);
        p->drawText(QRect(x, y, w, h), kWrapFlags, line.text);
        y += h;
    }

    const QRect end = endRect(row, r, last);
    if (row.end == RowEnd::updating) {
        const QRect spin(end.left(), end.center().y() - kSpinner / 2 + 1, kSpinner, kSpinner);
        // Without a ticker the spinner is still drawn, standing at phase 0.
        paintCircularSpinner(*p, QRectF(spin), m_ticker ? m_ticker->phaseMs() : 0, c.accent, 2);
        p->setFont(f.updating);
        p->setPen(c.muted);
        p->drawText(end.adjusted(kSpinner + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Updating"));
    } else if (row.end == RowEnd::done) {
        paintIcon(*p, QRectF(end), u"check_circle", c.safe, IconStyle::Filled, kDoneIcon);
    } else if (row.hasButton()) {
        // m_hovered and m_focused are row numbers pushed in by the view; -1 matches no row.
        const bool hovered = index.row() == m_hovered;
        QPainterPath button;
        button.addRoundedRect(QRectF(end), 12, 12);
        p->fillPath(button, hovered ? alphaBlend(c.hover, c.panel) : c.panel);
        if (index.row() == m_focused && focus_ring::shownOn(option.widget))
            focus_ring::paint(*p, QRectF(end), 12);
        p->setFont(f.button);
        p->setPen(AppTheme::instance().foreground());
        p->drawText(end, Qt::AlignCenter, rowEndLabel(row.end));
    }
    p->restore();
}

// --- view ---

UpdateList::UpdateList(QWidget* parent)
    : QListView(parent), m_model(new UpdateListModel(this)), m_delegate(new UpdateRowDelegate(this)),
      m_ticker(new SpinnerTicker(this)) {
    setObjectName(QStringLiteral("updateList"));
    // The delegate reads the spinner's phase from the same ticker whose ticks repaint the rows.
    m_delegate->setTicker(m_ticker);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // The list asks for its full height and leaves scrolling to the page around it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The keyboard reaches the list by Tab; a click on a button does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    focus_ring::setDrawnInside(this);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    setSeeThrough(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Wrapped messages make the height depend on the width, so layouts must ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_ticker, &SpinnerTicker::tick, this, [this] {
        // Repaints just the rows with a spinner, not the whole list at every tick.
        for (int i = 0; i < m_model->rowCount(); ++i) {
            if (m_model->row(i).end == RowEnd::updating)
                updateRow(i);
        }
    });
    connect(&AppTheme::instance(), &AppTheme::changed, viewport(), qOverload<>(&QWidget::update));
    // The last row has no gap below it: a row that stops or starts being last is measured again.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        m_delegate->forgetHeights();
        updateGeometry();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_delegate->forgetHeights();
        updateGeometry();
    });
    // Forgotten before the reset, so no layout after it can use old heights, even when the number
    // of rows stays the same.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_delegate->forgetHeights(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The hovered and pressed numbers belong to the old rows. Clearing the pressed one also
        // means that a button held down during a new answer does not fire on whichever app now has
        // that number.
        setHovered(-1);
        m_pressed = -1;
        updateSpinning();
        updateGeometry();
    });
}

void UpdateList::setRows(QList<UpdateRow> rows, qsizetype shown) {
    // A new answer keeps the keyboard's row and the mouse's button where they were.
    const QString current =
        currentIndex().isValid() ? currentIndex().data(UpdateListModel::AppIdRole).toString() : QString();
    // The id has to be read before this call, as the reset drops the current index. The row is
    // then found by id, since the same app may now stand elsewhere.
    m_model->setRows(std::move(rows), shown);
    const int row = current.isEmpty() ? -1 : m_model->rowOf(current);
    if (row >= 0)
        setCurrentIndex(m_model->index(row));
    // The reset cleared the hover and a mouse at rest sends no move event, so the position is
    // asked for.
    if (underMouse())
        setHovered(buttonAt(viewport()->mapFromGlobal(QCursor::pos())));
}

void UpdateList::setShown(qsizetype shown) {
    m_model->setShown(shown);
    // Rows that appear or vanish may be the ones with a spinner.
    updateSpinning();
}

// Measures for the width asked about, which may differ from the current one, so it bypasses the
// heights cached for sizeHint() and gains only from the cached wrapped texts.
int UpdateList::heightForWidth(int width) const {
    int total = 0;
    const int rows = m_model->rowCount();
    for (int i = 0; i < rows; ++i)
        total += m_delegate->rowHeight(m_model->row(i), width, i == rows - 1);
    return total;
}

QSize UpdateList::sizeHint() const {
    // Before the first layout there may be no width yet, so 600 stands in.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

// Gives an empty rectangle for a row out of range or without a button; it contains no point, so
// buttonAt() needs no check of its own.
QRect UpdateList::buttonRect(int row) const {
    if (row < 0 || row >= m_model->rowCount() || !m_model->row(row).hasButton())
        return {};
    return m_delegate->endRect(m_model->row(row), visualRect(m_model->index(row)),
                               row == m_model->rowCount() - 1);
}

int UpdateList::buttonAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    return index.isValid() && buttonRect(index.row()).contains(pos) ? index.row() : -1;
}

void UpdateList::updateRow(int row) {
    viewport()->update(visualRect(m_model->index(row)));
}

// Called on every mouse move, so it returns at once when nothing changed. Otherwise the old and
// the new row are both repainted.
void UpdateList::setHovered(int row) {
    if (row == m_hovered)
        return;
    const int before = m_hovered;
    m_hovered = row;
    m_delegate->setHovered(row);
    // The old row may be gone by now, for instance after setShown() with a smaller number.
    if (before >= 0 && before < m_model->rowCount())
        updateRow(before);
    if (row >= 0)
        updateRow(row);
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void UpdateList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // updateGeometry() below can lead to another resize with a new height; testing the width alone
    // stops that from going round in circles.
    if (width() != m_lastWidth) {
        m_lastWidth = width();
        // Must come before doItemsLayout(), which asks the delegate's sizeHint() for heights at
        // this width.
        m_delegate->setRowWidth(viewport()->width());
        // Row heights depend on the width the messages wrap in.
        m_delegate->forgetHeights();
        doItemsLayout();
        updateGeometry();
    }
}

void UpdateList::mouseMoveEvent(QMouseEvent* event) {
    setHovered(buttonAt(event->position().toPoint()));
}

void UpdateList::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called, so a click leaves the keyboard's row alone. Nothing is
    // emitted before the release.
    m_pressed = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : -1;
}

void UpdateList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = m_pressed;
    m_pressed = -1;
    // Counts as a click only if the left button is released over the button it was pressed on;
    // sliding off it cancels.
    if (event->button() != Qt::LeftButton || row < 0 || buttonAt(event->position().toPoint()) != row)
        return;
    emit pressed(m_model->row(row).app.id.value_or(QString()));
}

void UpdateList::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    setHovered(-1);
}

void UpdateList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // No current row gives -1. The key is used up even if the row has no button.
        const int row = currentIndex().row();
        if (row >= 0 && m_model->row(row).hasButton())
            emit pressed(*m_model->row(row).app.id);
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Qt moves the current row first, then the page is scrolled to show it.
        QListView::keyPressEvent(event);
        if (currentIndex().isValid())
            keepIndexInView(this, currentIndex(), 8);
        return;
    }
    // Everything else (Tab, page keys) belongs to the page around the list.
    event->ignore();
}

void UpdateList::focusInEvent(QFocusEvent* event) {
    // Prefers the first row with a button, so Space or Enter has something to act on. It runs
    // before the base handler, which would choose a current row itself. A row chosen earlier is
    // kept.
    if (!currentIndex().isValid()) {
        for (int i = 0; i < m_model->rowCount(); ++i) {
            if (m_model->row(i).hasButton()) {
                setCurrentIndex(m_model->index(i));
                break;
            }
        }
    }
    QListView::focusInEvent(event);
    showFocus();
    // The list is as tall as its rows, so the page scrolls: the keyboard's row comes into its
    // view (a click takes the focus where it lands).
    const Qt::FocusReason reason = event->reason();
    if (currentIndex().isValid() && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                     reason == Qt::ShortcutFocusReason))
        keepFocusedRowInView(
            this, [this] { return currentIndex(); }, 8);
}

void UpdateList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    showFocus();
}

void UpdateList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // showFocus() knows only the new row, so the old one is repainted here to lose its ring.
    if (previous.isValid())
        updateRow(previous.row());
    showFocus();
}

void UpdateList::showFocus() {
    // -1 when the ring is not to be shown, so paint() draws none although a current row remains.
    const int row = focus_ring::shownOn(this) && currentIndex().isValid() ? currentIndex().row() : -1;
    m_delegate->setFocused(row);
    if (row >= 0)
        updateRow(row);
    viewport()->update();
}

void UpdateList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    updateSpinning();
}

void UpdateList::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    updateSpinning();
}

// Called after each change of rows or visibility. The ticker runs only while the list is visible
// and a shown row is updating, so a hidden list causes no repaints.
void UpdateList::updateSpinning() {
    bool any = false;
    for (int i = 0; i < m_model->rowCount() && !any; ++i)
        any = m_model->row(i).end == RowEnd::updating;
    m_ticker->setActive(any && isVisible());
}

} // namespace talvix::performance
