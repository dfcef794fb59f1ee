/*
 * Collects files and folders in a list and, after one confirmation, sends the whole list to the
 * engine to be shredded. Paths come in through two dialogs, pass the duplicate check in
 * ShredPathModel and show as rows in ShredPathList, which fits its height to the model's signals.
 * A press on a row's close button goes back to the card as a signal, and the card changes the
 * model. The busy flag freezes the list from the confirmation until the engine has answered.
 * sync() writes the count, the busy state and the last outcome into the widgets, so it has to run
 * after a change to one of them.
 */
#include "features/privacy/shredder_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/privacy/privacy_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/file_dialogs.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/toast.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace talvix {

using namespace privacy;

namespace privacy {

namespace {

const QString kRemoveTip = QStringLiteral("Remove from the list");

} // namespace

// Filters through m_listed, which holds the same paths as m_paths in a set. A path enters the set
// as soon as it is taken, so repeats within one call drop out too: with a listed, adding {a, b, b}
// appends b once and gives 1.
int ShredPathModel::add(const QStringList& paths) {
    QStringList fresh;
    for (const QString& path : paths) {
        if (!m_listed.contains(path)) {
            m_listed.insert(path);
            fresh.append(path);
        }
    }
    // Has to return before beginInsertRows(): with nothing new, the last row would lie before the
    // first, a range Qt does not accept.
    if (fresh.isEmpty())
        return 0;
    // Appended after the last item: the footer row stays last.
    const int first = rowOf(itemCount());
    // Both ends are inclusive: with 3 paths listed and 2 new ones, the range runs from rowOf(3) to
    // rowOf(3) + 1.
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    m_paths.append(fresh);
    endInsertRows();
    return int(fresh.size());
}

// An index outside the list is ignored, so the begin and end calls are made just for a row that
// exists.
void ShredPathModel::remove(int i) {
    if (i < 0 || i >= itemCount())
        return;
    beginRemoveRows({}, rowOf(i), rowOf(i));
    // takeAt() gives back the path it removes, so the set loses the same one and the path can be
    // added again later.
    m_listed.remove(m_paths.takeAt(i));
    endRemoveRows();
}

// Keeps the first of equal paths, in the given order. The set is replaced, not merged, so a path
// that drops out here counts as new for the next add(). An empty list clears both.
void ShredPathModel::setPaths(const QStringList& paths) {
    QStringList unique;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(path);
        }
    }
    m_listed = seen;
    replaceItems(m_paths, unique);
}

// Paints a row from the model's path, the view's busy state and the hovered item. Setting the
// hover does not repaint; the view does that itself.
class ShredPathList::Delegate : public FramedListDelegate {
public:
    Delegate(ShredPathModel* model, ShredPathList* view)
        : FramedListDelegate(model, view), m_model(model), m_view(view), m_font(pixelFont(13)) {}

    // Shared by painting and hit testing, so the button reacts exactly where it is drawn. For an
    // item 200 wide and 36 high at the origin, right() is 199 and the centre is at y 17, which
    // gives a 28 px square at (167, 3).
    static QRect removeRect(const QRect& item) {
        return QRect(item.right() - 32, item.center().y() - 14, 28, 28);
    }
    void setHover(int i) { m_hover = i; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return rowSize(option, index, kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int i = m_model->itemAt(index.row());
        // Rows that are not paths, such as the footer, have no item index and get nothing from
        // here.
        if (i < 0)
            return;
        const ShieldColors& c = shield();
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        paintIcon(p, QRectF(row.left() + 2, row.center().y() - 9, 18, 18), u"description", c.muted,
                  IconStyle::Outlined, 18);
        const QRect remove = removeRect(row);
        const int left = row.left() + 30;
        // Stops 8 px before the close button. A row 200 wide leaves 167 - 8 - 30 = 129 px for the
        // path; in a very narrow row the width stays at 0 instead of turning negative.
        const int width = std::max(0, remove.left() - 8 - left);
        p.setFont(m_font);
        p.setPen(AppTheme::instance().foreground());
        p.drawText(QRect(left, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(m_font).elidedText(m_model->paths().at(i), Qt::ElideMiddle, width));
        // While busy the button shows no hover circle and its icon is faded, matching
        // mouseReleaseEvent(), which then ignores it.
        if (m_hover == i && !m_view->busy()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.hover);
            p.drawEllipse(QRectF(remove));
        }
        paintIcon(p, QRectF(remove), u"close", m_view->busy() ? withAlpha(c.muted, 0.45) : c.muted,
                  IconStyle::Outlined, 18);
        p.restore();
    }

private:
    ShredPathModel* m_model;
    ShredPathList* m_view;
    QFont m_font;
    int m_hover = -1;
};

ShredPathList::ShredPathList(ShredPathModel* model, QWidget* parent)
    : FramedListView(model, parent), m_model(model), m_delegate(new Delegate(model, this)) {
    setItemDelegate(m_delegate);
    // Without tracking, Qt reports moves only while a button is held, and the hover circle would
    // not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // These signals cover rows coming, rows going and a full reset, so the card does not have to
    // call fit() after changing the model.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ShredPathList::fit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ShredPathList::fit);
    connect(model, &QAbstractItemModel::modelReset, this, &ShredPathList::fit);
    fit();
}

// The delegate reads busy() while painting, so the viewport has to be repainted for the close
// buttons to fade or return.
void ShredPathList::setBusy(bool busy) {
    m_busy = busy;
    viewport()->update();
}

// The height stops growing at kMostRowsShown: 3 paths need 3 * 36 = 108 px plus the frame, 12
// paths get 8 * 36 = 288 px plus the frame and scroll.
QSize ShredPathList::sizeHint() const {
    const int rows = std::min(m_model->itemCount(), kMostRowsShown);
    return QSize(200, rows * kRowHeight + 2 * frameWidth());
}

void ShredPathList::fit() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

QRect ShredPathList::removeRect(int i) const {
    const QRect item = visualRect(m_model->index(ShredPathModel::rowOf(i)));
    return item.isValid() ? Delegate::removeRect(item) : QRect();
}

// Gives the item whose close button lies under the point, in viewport coordinates, or -1 for the
// rest of the row, for rows that are not paths and for empty space.
int ShredPathList::removeAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    const int i = index.isValid() ? m_model->itemAt(index.row()) : -1;
    if (i < 0 || !Delegate::removeRect(visualRect(index)).contains(point))
        return -1;
    return i;
}

// Tooltip events reach the viewport, not the view, so they are caught here. The close button is
// tested first, because it lies inside the row whose path would otherwise be shown.
bool ShredPathList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (removeAt(help->pos()) >= 0) {
            QToolTip::showText(help->globalPos(), kRemoveTip, viewport());
            return true;
        }
        // A path is shown as it is, never read as markup.
        const int i = m_model->itemAt(indexAt(help->pos()).row());
        if (i >= 0) {
            QToolTip::showText(help->globalPos(), plainToolTip(m_model->paths().at(i)), viewport());
            return true;
        }
    }
    return FramedListView::viewportEvent(event);
}

// Acts on the release of the left button over a close button. Other releases, and all of them
// while busy, go on to the base class.
void ShredPathList::mouseReleaseEvent(QMouseEvent* event) {
    const int i = event->button() == Qt::LeftButton ? removeAt(event->position().toPoint()) : -1;
    if (i < 0 || m_busy) {
        FramedListView::mouseReleaseEvent(event);
        return;
    }
    emit removePressed(i);
}

void ShredPathList::mouseMoveEvent(QMouseEvent* event) {
    const int i = removeAt(event->position().toPoint());
    m_delegate->setHover(i);
    viewport()->setCursor(i >= 0 && !m_busy ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
    FramedListView::mouseMoveEvent(event);
}

// No move event arrives once the pointer is outside, so the last hover circle has to be cleared
// here.
void ShredPathList::leaveEvent(QEvent* event) {
    m_delegate->setHover(-1);
    viewport()->update();
    FramedListView::leaveEvent(event);
}

} // namespace privacy

namespace {

const QString kProtected = QStringLiteral("Windows's own folders and Talvix's data are always protected");

} // namespace

// Builds the card in its empty state: the list and the shred button stay hidden until sync() finds
// a path in the model. The buttons only start coroutines, so a click handler returns while its
// dialog is still open.
ShredderCard::ShredderCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    m_model = new ShredPathModel(this);
    m_list = new ShredPathList(m_model);
    m_list->setObjectName(QStringLiteral("shredPaths"));
    m_list->hide();
    connect(m_list, &ShredPathList::removePressed, this, &ShredderCard::remove);

    m_addFiles =
        new CardButton(CardButtonLook::outlined, QStringLiteral("Add files"), QStringLiteral("note_add"));
    m_addFolder = new CardButton(CardButtonLook::outlined, QStringLiteral("Add a folder"),
                                 QStringLiteral("create_new_folder"));
    // Qualified with the namespace because the member shredButton() would otherwise hide the free
    // function of that name.
    m_shredButton = new CardButton(CardButtonLook::filled, privacy::shredButton(0, false),
                                   QStringLiteral("delete_forever"));
    m_shredButton->setTint(&ShieldColors::danger);
    m_shredButton->hide();
    connect(m_addFiles, &QPushButton::clicked, this,
            [this] { spawn(addFiles(), QStringLiteral("shredder")); });
    connect(m_addFolder, &QPushButton::clicked, this,
            [this] { spawn(addFolder(), QStringLiteral("shredder")); });
    connect(m_shredButton, &QPushButton::clicked, this,
            [this] { spawn(shred(), QStringLiteral("shredder")); });

    FeatureCardOptions options;
    options.body = m_list;
    options.actions = {m_addFiles, m_addFolder, m_shredButton};
    options.status = kProtected;
    options.statusColor = shield().muted;
    m_card = new FeatureCard(
        QStringLiteral("delete_forever"), QStringLiteral("File shredder"),
        QStringLiteral("Deleted files can usually be recovered. Shredding overwrites them "
                       "first, so nobody can bring them back: for old tax papers, ID scans and "
                       "anything private before you sell or give away a PC."),
        options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    setProperty("talvixShadowPassThrough", true); // the card's shadow paints as if we were not here
    // The status colour is handed over as a plain colour, so sync() has to read it from shield()
    // again when the theme changes.
    connect(&AppTheme::instance(), &AppTheme::changed, this, &ShredderCard::sync);
}

ShredderCard::~ShredderCard() = default;

// The wait is bound to this card through alive(), since add() uses its members afterwards. An
// empty choice needs no check here: add() finds nothing new and returns.
QCoro::Task<> ShredderCard::addFiles() {
    auto choosing = openFiles(this, QStringLiteral("Add to shredder"));
    const QStringList chosen = co_await alive(this, std::move(choosing));
    add(chosen);
}

QCoro::Task<> ShredderCard::addFolder() {
    auto choosing = chooseFolder(this, QStringLiteral("Add to shredder"));
    const std::optional<QString> chosen = co_await alive(this, std::move(choosing));
    if (chosen)
        add({*chosen});
}

// Busy is tested after the dialog has closed, so a choice that arrives during a shred is dropped.
// When all paths are listed already, neither sync() nor changed() runs.
void ShredderCard::add(const QStringList& paths) {
    if (m_busy || m_model->add(paths) == 0)
        return;
    sync();
    emit changed();
}

// The list must not change while the engine works on it: its answer empties the whole list,
// whatever is in it by then.
void ShredderCard::remove(int i) {
    if (m_busy)
        return;
    m_model->remove(i);
    sync();
    emit changed();
}

// Runs in three steps: confirm, send the list, then report. Cancelling leaves the list as it was.
// The engine call is not wrapped in alive() as the dialog is, so the code after it also runs
// without the card and must test self before touching a member.
QCoro::Task<> ShredderCard::shred() {
    if (m_busy || m_model->itemCount() == 0)
        co_return;
    auto asking = confirm(window(), shredTitle(m_model->itemCount()),
                          QStringLiteral("They are gone for good. Not even the Recycle Bin or recovery "
                                         "tools can bring them back."),
                          QStringLiteral("Shred"), true);
    const bool yes = co_await alive(this, std::move(asking));
    if (!yes)
        co_return;
    // The toast goes out also once the card is gone.
    QPointer self(this);
    // The window is held apart from the card because the toast is shown on it and may be needed
    // after the card is destroyed. Both pointers turn null when their object goes.
    QPointer<QWidget> context(window());
    setBusy(true);
    try {
        const ShredAnswer answer = ShredAnswer::fromJson(co_await m_client->shred(m_model->paths()));
        const QString summary = shredSummary(answer);
        if (self) {
            // Done, also in part: the list empties, and the summary names what was left alone.
            m_model->setPaths({});
            // Has to be set before setBusy(false) below, whose sync() puts it on the card and
            // hides the emptied list.
            m_outcome = summary;
        }
        if (context)
            showToast(context, summary, shredClean(answer) ? ToastKind::success : ToastKind::error,
                      QStringLiteral("Shredded"));
    } catch (const EngineException& e) {
        // After an engine error the list and the earlier outcome stay, so the same paths can be
        // sent again.
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (!self)
        co_return;
    setBusy(false);
    // Also sent after an engine error; paths() then still holds the list.
    emit shredded();
}

// The list keeps its own copy of the flag for painting and mouse handling, so both are set
// together here.
void ShredderCard::setBusy(bool busy) {
    m_busy = busy;
    m_list->setBusy(busy);
    sync();
}

// Derives the widgets' state from the model, m_busy and m_outcome, so calling it twice does no
// harm. Once a shred has been answered, its summary stays as the status until a later answer
// replaces it, also when new paths are added.
void ShredderCard::sync() {
    const int count = m_model->itemCount();
    m_addFiles->setEnabled(!m_busy);
    m_addFolder->setEnabled(!m_busy);
    m_shredButton->setVisible(count > 0);
    m_shredButton->setIdleText(privacy::shredButton(count, false));
    m_shredButton->setBusy(m_busy, privacy::shredButton(count, true));
    m_list->setVisible(count > 0);
    if (m_outcome) {
        m_card->setStatus(*m_outcome);
        m_card->setStatusColor(shield().safe); // whatever its counts: the toast tells them apart
    } else {
        m_card->setStatus(kProtected);
        m_card->setStatusColor(shield().muted);
    }
}

} // namespace talvix
