/*
 * Shows the quarantine as one of three stacked views: a spinner, an error text or the list. load()
 * reads the items from the engine client and stores either m_items or m_error, and rebuild() turns
 * those two into widgets. A choice in an item's menu ends in act(), which calls the engine, shows
 * a toast and loads again. Work goes through run(), which keeps m_running as the number of tasks
 * under way. The page can be deleted while a coroutine waits, so each one holds a QPointer to it
 * and checks that before touching members again.
 */
#include "features/quarantine/quarantine_page.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "features/quarantine/quarantine_list.h"
#include "features/threats/threat_texts.h"
#include "kit/app_theme.h"
#include "kit/engine_poll.h"
#include "kit/entrance_fade.h"
#include "kit/glass_panel.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"
#include "kit/toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QSvgRenderer>

namespace talvix {

namespace {

// The ratio is set before the painter opens, so drawing is in logical units while the pixmap holds
// device pixels: size 84 at ratio 1.5 gives 126 x 126 pixels, painted through a rectangle of 84 x
// 84. A new QPixmap has undefined content, hence the transparent fill.
QPixmap statePicture(int size, double dpr) {
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(dpr);
    QSvgRenderer svg(QStringLiteral(":/assets/brand/state_protected.svg"));
    QPainter p(&pixmap);
    svg.render(&p, QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

QuarantinePage::QuarantinePage(EngineClient& client, QWidget* parent) : QWidget(parent), m_client(client) {
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new Spinner(36, 3.5), 0, Qt::AlignCenter);
    m_errorLabel = plainText();
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(40, 0, 40, 0);

    m_header = new QWidget;
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(24, 4, 24, 8);
    m_count = plainText();
    followThemeColour(m_count, &ShieldColors::muted);
    m_refresh = new QPushButton(QStringLiteral("Refresh"));
    m_refresh->setProperty("kind", QStringLiteral("text"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setIconSize(QSize(18, 18));
    connect(m_refresh, &QPushButton::clicked, this, [this] { reload(); });
    headerRow->addWidget(m_count, 1);
    headerRow->addWidget(m_refresh);

    m_footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(m_footer);
    footerLayout->setContentsMargins(24, 0, 24, 24);
    auto* emptyBox = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(0);
    auto* picture = new QLabel;
    picture->setFixedSize(84, 84);
    picture->setPixmap(statePicture(84, devicePixelRatioF()));
    // The theme's medium title: the body font at 16 px, weight 600.
    QLabel* title = plainText(QStringLiteral("Nothing in quarantine"));
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setFont(pixelFont(16, QFont::DemiBold));
    followForeground(title);
    QLabel* line = plainText(QStringLiteral("Threats Talvix isolates will appear here."));
    line->setObjectName(QStringLiteral("emptyLine"));
    followThemeColour(line, &ShieldColors::muted);
    emptyColumn->addWidget(picture, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(14);
    emptyColumn->addWidget(title, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(4);
    emptyColumn->addWidget(line, 0, Qt::AlignHCenter);
    auto* panel = new GlassPanel(emptyBox, QMargins(20, 36, 20, 36));
    m_empty = new EntranceFade(panel, 0);
    footerLayout->addWidget(m_empty);
    m_footer->hide();

    m_model = new QuarantineListModel(this);
    m_list = new QuarantineListView(m_model);
    m_list->rowDelegate()->setEdgeWidgets(m_header, m_footer);
    m_list->setIndexWidget(m_model->index(0), m_header);
    m_list->setIndexWidget(m_model->index(m_model->footerRow()), m_footer);
    connect(m_list, &QuarantineListView::menuPressed, this, &QuarantinePage::menuPressed);

    // The first widget added becomes the current one, so the spinner shows until the first load
    // ends. rebuild() also picks this page by its index 0, so it has to stay first.
    m_stack->addWidget(waiting);
    m_stack->addWidget(m_errorLabel);
    m_stack->addWidget(m_list);
    // The header's and footer's labels took their colours above, before the list's style sheet
    // first polished them.
    const auto recolour = [this] {
        setTextColour(m_errorLabel, shield().muted);
        m_refresh->setIcon(QIcon(iconPixmap(u"refresh", 18, AppTheme::instance().current().textButton,
                                            IconStyle::Outlined, devicePixelRatioF())));
    };
    // The signal only reports later changes, so the first colours are set by hand. The icon is a
    // finished pixmap and has to be drawn anew for each theme.
    recolour();
    connect(&AppTheme::instance(), &AppTheme::changed, this, recolour);
    // Needed before the first reload(): load() reports each current result to it.
    m_readAgain = new ReadAgain(
        m_client, [this] { reload(); }, this);
    reload();
}

QuarantinePage::~QuarantinePage() = default;

// A QCoro task starts as soon as it is created, so the one passed in has already run up to its
// first wait. The count covers what is left of it.
void QuarantinePage::run(QCoro::Task<> task) {
    ++m_running;
    // The destructor lowers the count however the coroutine ends, by a normal finish or by an
    // exception. If the page has gone there is no count left to lower.
    struct Done {
        explicit Done(QPointer<QuarantinePage> page) : self(std::move(page)) {}
        ~Done() {
            if (self)
                --self->m_running;
        }
        QPointer<QuarantinePage> self;
    };
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame, while
    // captures would die with the lambda at the end of run().
    const auto counted = [](QPointer<QuarantinePage> self, QCoro::Task<> work) -> QCoro::Task<> {
        Done done(std::move(self));
        co_await std::move(work);
    };
    spawn(counted(QPointer<QuarantinePage>(this), std::move(task)), QStringLiteral("quarantine"));
}

void QuarantinePage::reload() {
    run(load());
}

// Each load takes the next number and only the holder of the latest may store its result. With
// loads 1 and 2 under way, the answer to 1 finds m_loadsStarted at 2 and is dropped, and m_loading
// stays true until 2 has ended.
QCoro::Task<> QuarantinePage::load() {
    QPointer self(this);
    const quint64 seq = ++m_loadsStarted;
    m_loading = true;
    std::optional<QList<QuarantineItem>> items;
    std::optional<QString> failure;
    try {
        items = co_await m_client.quarantine();
    } catch (const EngineException& e) {
        failure = e.message();
    }
    // Only the newest load counts.
    if (!self || seq != m_loadsStarted)
        co_return;
    m_loading = false;
    if (failure) {
        // m_items is left alone here, so items() still gives the last list that arrived. rebuild()
        // looks at the error first and shows that instead.
        m_error = failure;
        m_readAgain->failed();
    } else {
        m_error.reset();
        m_items = std::move(items);
        m_readAgain->succeeded();
    }
    rebuild();
}

// Called when the newest load has ended, not when it starts, so a list already on screen stays
// there during a reload. An error takes precedence over items.
void QuarantinePage::rebuild() {
    if (m_error) {
        // The list hidden with the focus would pass it on out of the page: it is dropped.
        if (QWidget* focused = QApplication::focusWidget();
            focused && (focused == m_list || m_list->isAncestorOf(focused)))
            focused->clearFocus();
        m_errorLabel->setText(*m_error);
        m_stack->setCurrentWidget(m_errorLabel);
        return;
    }
    if (!m_items) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_count->setText(ThreatTexts::itemCount(m_items->size()));
    m_model->setItems(*m_items);
    // The last item went with the focus on the list, where no item is left to mark: Refresh
    // takes it. Otherwise it stays on the item now in the deleted one's place, on its menu.
    // The window's focus counts, also while it is not the active one (a pop-up just closed).
    if (m_items->isEmpty() && window()->focusWidget() == m_list)
        m_refresh->setFocus(Qt::OtherFocusReason);
    // Refresh sits above the items: Tab reaches it first (an empty list takes no focus, and no
    // place in the order).
    if (!m_items->isEmpty())
        QWidget::setTabOrder(m_refresh, m_list);
    m_footer->setVisible(m_items->isEmpty());
    m_stack->setCurrentWidget(m_list);
    if (!m_items->isEmpty())
        m_list->enter();
    m_list->relayout();
}

// The row number is checked against the model, and the item is copied: a reload may replace the
// model's list while the menu is open, and the actions must still mean the file that was clicked.
void QuarantinePage::menuPressed(int i, QPoint at) {
    if (i < 0 || i >= m_model->itemCount())
        return;
    const QuarantineItem item = m_model->item(i);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("quarantineMenu"));
    // popup() returns at once, so the menu has to outlive this method. It deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Restore"), this, [this, item] { run(restoreItem(item)); });
    menu->addAction(QStringLiteral("Delete for good"), this, [this, item] {
        EngineClient* client = &m_client;
        const QString id = item.id;
        run(act([client, id] { return client->deleteQuarantined(id); }, QStringLiteral("Deleted for good.")));
    });
    menu->popup(at);
}

// The item is taken by value because the coroutine's frame must own it while the question is open.
// Cancelling ends here, with no engine call, toast or reload.
QCoro::Task<> QuarantinePage::restoreItem(QuarantineItem item) {
    QPointer self(this);
    const QString message =
        item.threatName + QStringLiteral(" will go back to\n") + item.originalPath +
        QStringLiteral("\n\nOnly restore files you trust. Talvix will stop detecting this file.");
    // Awaited by name: GCC 12 destroys some temporaries of an awaited expression twice.
    auto asking = confirm(this, QStringLiteral("Restore this file?"), message, QStringLiteral("Restore"));
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    EngineClient* client = &m_client;
    const QString id = item.id;
    auto restoring = act([client, id] { return client->restore(id); }, QStringLiteral("File restored."));
    co_await std::move(restoring);
}

// Takes the action as a function, so that the call is made inside the try block and a failure at
// any point of it becomes the toast's text. The list is loaded again after a failure too.
QCoro::Task<> QuarantinePage::act(std::function<QCoro::Task<QJsonValue>()> action, QString success) {
    QPointer self(this);
    // Taken before the wait, since a deleted page can no longer be asked for its window. If both
    // are gone, no toast is shown.
    QPointer<QWidget> host = window();
    std::optional<QString> failure;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (const EngineException& e) {
        failure = e.message();
    }
    // The toast shows even when the page has gone; its window is still there.
    QWidget* context = self ? static_cast<QWidget*>(self.data()) : host.data();
    if (context)
        showToast(context, failure.value_or(success), failure ? ToastKind::error : ToastKind::success);
    if (!self)
        co_return;
    // Awaited here instead of going through reload(), so the action and the load after it count as
    // one running task.
    co_await load();
}

} // namespace talvix
