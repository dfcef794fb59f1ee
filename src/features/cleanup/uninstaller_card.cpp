/*
 * Runs the uninstaller card: it loads the programs and preinstalled apps, shows them with search
 * and order, and carries out the removals. Controls change a member such as the query or the
 * ticks, then showList() refills the rows and sync() brings the other widgets in line, so widgets
 * are not a second source of state. Requests are coroutines: they mark their program busy, wait
 * for a dialog or the engine, and clear the mark or drop the program at the end. Uninstalling
 * takes two steps, first starting the program's own uninstaller, then looking for leftovers.
 */
#include "features/cleanup/uninstaller_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/format/format.h"
#include "features/cleanup/uninstaller_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/engine_poll.h"
#include "kit/entry_field.h"
#include "kit/feature_card.h"
#include "kit/flow_layout.h"
#include "kit/focus_ring.h"
#include "kit/framed_list.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/rounded_box.h"
#include "kit/segmented_switch.h"
#include "kit/spinner.h"
#include "kit/tab_order.h"
#include "kit/toast.h"
#include "kit/tri_state_check.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace talvix {

using namespace cleanup;

namespace {

// An answer the card cannot read fails like any engine failure, so the busy look ends with a toast.
LeftoversAnswer readLeftovers(const QJsonObject& answer) {
    try {
        return leftoversFrom(answer);
    } catch (const ModelError&) {
        throw EngineException(kCouldNotUnderstand);
    }
}

qint64 readCount(const QJsonObject& answer, const QString& key) {
    try {
        return countFrom(answer, key);
    } catch (const ModelError&) {
        throw EngineException(kCouldNotUnderstand);
    }
}

const QString kPlace = QStringLiteral("uninstaller");
const QString kLoadingText =
    QStringLiteral("Remove programs you no longer use, and everything they leave behind.");
const QString kLoadedText =
    QStringLiteral("Remove programs you no longer use. Talvix runs each program's own "
                   "uninstaller, then finds the folders it leaves behind.");

} // namespace

namespace cleanup {

PackageChip::PackageChip(QString label, std::function<void()> onTap, QWidget* parent)
    : Pressable(std::move(onTap), Behaviour{0.45, Qt::ForbiddenCursor, 120, true, true, false}, parent),
      m_label(std::move(label)) {
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::setPill(this);
    setCursor(Qt::PointingHandCursor);
    // The label is painted and not a child widget, so a screen reader learns it from here.
    setAccessibleName(m_label);
}

// A tap does not change the look by itself. It calls the card, which updates its ticks and sets
// the state from them.
void PackageChip::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize PackageChip::sizeHint() const {
    const QFontMetricsF fm(pixelFont(13, QFont::DemiBold));
    // The sum follows the painting: 12 before the icon, 16 for the icon, 6 between, the text, and
    // 14 after it. A label 70 wide gives 118.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_label))) + 12 + 16 + 6 + 14, kHeight);
}

void PackageChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacityShown());
    const ShieldColors& c = shield();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = m_selected ? c.warning : AppTheme::instance().foreground();
    p.setPen(QPen(m_selected ? c.warning : c.divider, 1));
    // Hovering raises the tint of a ticked chip from 0.18 to 0.26, while an unticked one fades
    // from clear to the hover colour.
    p.setBrush(m_selected ? withAlpha(c.warning, 0.18 + 0.08 * hoverShown())
                          : mixColor(QColor(Qt::transparent), c.hover, hoverShown()));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QRectF icon(12, (height() - 16) / 2.0, 16, 16);
    paintIcon(p, icon, m_selected ? u"check_circle" : u"radio_button_unchecked", ink, IconStyle::Outlined,
              16);
    p.setFont(pixelFont(13, QFont::DemiBold));
    p.setPen(ink);
    p.drawText(QRectF(icon.right() + 6, 0, width() - icon.right() - 6, height()),
               Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

LeftoversDialog::LeftoversDialog(const QString& name, const QList<Leftover>& leftovers, QWidget* parent)
    : DialogCard(parent), m_leftovers(leftovers) {
    setObjectName(QStringLiteral("leftoversDialog"));
    // Everything starts ticked, so the user unticks what should stay. The ticks are kept by path,
    // so two entries with the same path share one tick.
    for (const Leftover& l : m_leftovers)
        m_chosen.insert(l.path);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    QLabel* title = plainLabel(name + QStringLiteral(" left these behind"), 18, QFont::DemiBold, {}, true);
    followForeground(title);
    column->addWidget(title);
    column->addWidget(themedLabel(QStringLiteral("They go to the Recycle Bin, so you can get them back."), 14,
                                  QFont::Normal, &ShieldColors::muted, true));
    column->addSpacing(4);
    for (const Leftover& l : m_leftovers) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        const QString path = l.path;
        // The box only reports the click. toggle() changes the set, and sync() then writes the
        // state back to the boxes.
        auto* check = new TriStateCheck(Qt::Checked, [this, path] { toggle(path); });
        check->setAccessibleName(path);
        m_checks.append(check);
        row->addWidget(check);
        auto* label = new ElidedLabel(path);
        // The start and the end of a path tell the most, so the middle is cut; the tooltip has it
        // whole.
        label->setElideMode(Qt::ElideMiddle);
        label->setFont(pixelFont(13));
        label->setToolTip(plainToolTip(path));
        row->addWidget(label, 1);
        QLabel* size = themedLabel(formatBytes(l.bytes), 13, QFont::DemiBold, &ShieldColors::muted);
        row->addWidget(size);
        column->addLayout(row);
    }
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_keep = new QPushButton(QStringLiteral("Keep them"));
    m_keep->setProperty("kind", QStringLiteral("text"));
    m_keep->setCursor(Qt::PointingHandCursor);
    m_remove = new QPushButton;
    m_remove->setProperty("kind", QStringLiteral("filled"));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setDefault(true);
    buttons->addWidget(m_keep);
    buttons->addWidget(m_remove);
    column->addLayout(buttons);
    connect(m_keep, &QPushButton::clicked, this, [this] { emit answered(false); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // An empty choice sends no answer, so the dialog stays open.
        if (!m_chosen.isEmpty())
            emit answered(true);
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    // kWidth is the room for the content; the side margins of 24 each come on top.
    setFixedWidth(kWidth + column->contentsMargins().left() + column->contentsMargins().right());
    // Gives the remove button its first text and state, as it was made without a label.
    sync();
}

// Walks the leftovers and not the set, which has no order, so the result follows the rows. A path
// listed twice comes out once.
QStringList LeftoversDialog::chosen() const {
    QStringList out;
    for (const Leftover& l : m_leftovers)
        if (m_chosen.contains(l.path) && !out.contains(l.path))
            out.append(l.path);
    return out;
}

void LeftoversDialog::toggle(const QString& path) {
    // remove() returns false when the path was not ticked, and then it is added.
    if (!m_chosen.remove(path))
        m_chosen.insert(path);
    sync();
}

void LeftoversDialog::sync() {
    // The boxes were appended in the order of the leftovers, so one index serves both lists.
    for (int i = 0; i < m_checks.size(); ++i)
        m_checks.at(i)->setState(m_chosen.contains(m_leftovers.at(i).path) ? Qt::Checked : Qt::Unchecked);
    // Counts the paths that would be sent, so an entry listed twice counts once.
    m_remove->setText(removeCountText(int(chosen().size())));
    m_remove->setEnabled(!m_chosen.isEmpty());
}

// Shows the dialog and waits for it to close. The result is the ticked paths, or nullopt when
// nothing is to be removed. The name and list are taken by value, as a coroutine can outlast its
// caller's variables.
QCoro::Task<std::optional<QStringList>> askLeftovers(QWidget* context, QString name,
                                                     QList<Leftover> leftovers) {
    auto* dialog = new LeftoversDialog(name, leftovers);
    ModalOverlay* overlay = ModalOverlay::open(context, dialog, true);
    QPointer<LeftoversDialog> kept(dialog);
    QStringList chosen;
    QObject::connect(dialog, &LeftoversDialog::answered, overlay, [overlay, dialog, &chosen](bool remove) {
        // Read before the overlay is told to close, while the dialog is certainly still there.
        if (remove)
            chosen = dialog->chosen();
        overlay->close(remove ? 1 : 0);
    });
    auto closing = closedWith(overlay);
    const int result = co_await std::move(closing);
    // Keeping the leftovers closes with 0. Any result other than 1 counts as a no, and so does an
    // empty choice.
    if (result != 1 || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

} // namespace cleanup

// Builds the widgets for both stages once: the loading bar, which shows at first, and the content,
// which stays hidden until sync() has a list to show. The handlers set up here lead to the methods
// below, and the first load starts at the end.
UninstallerCard::UninstallerCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    setObjectName(QStringLiteral("uninstaller"));
    const ShieldColors& c = shield();

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 4, 0, 0);
    bodyColumn->setSpacing(0);
    m_loadingBar = new LinearProgress(4);
    m_loadingBar->setObjectName(QStringLiteral("listingPrograms"));
    // On its track, so the bar reads as a bar whatever stretch of it the sweep lights.
    m_loadingBar->setTrack(c.divider);
    // The track colour is a plain value, so it has to be set again when the theme changes.
    connect(&AppTheme::instance(), &AppTheme::changed, m_loadingBar,
            [bar = m_loadingBar] { bar->setTrack(shield().divider); });
    bodyColumn->addWidget(m_loadingBar);

    m_content = new QWidget;
    // Hidden until the first list arrives, so no empty search or list shows while loading.
    m_content->hide();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    bodyColumn->addWidget(m_content);

    // Preinstalled apps.
    m_bloatPanel = new RoundedBox(withAlpha(c.warning, 0.10), 14);
    m_bloatPanel->setObjectName(QStringLiteral("preinstalled"));
    m_bloatPanel->hide();
    auto* panel = new QVBoxLayout(m_bloatPanel);
    panel->setContentsMargins(16, 14, 16, 12);
    panel->setSpacing(8);
    panel->addWidget(themedLabel(QStringLiteral("Preinstalled apps you can remove"), 14, QFont::Bold,
                                 &ShieldColors::warning, true));
    panel->addWidget(themedLabel(
        QStringLiteral(
            "They came with Windows. Removing them is safe, and the Microsoft Store can put them back."),
        13, QFont::Normal, &ShieldColors::muted, true));
    m_chipRow = new QWidget;
    // Built with the chip row as parent, which installs it as that widget's layout; rebuildChips()
    // adds the chips through it.
    new FlowLayout(m_chipRow, 8, 8);
    m_chipRow->layout()->setContentsMargins(0, 2, 0, 2);
    panel->addWidget(m_chipRow);
    auto* bloatButtons = new QHBoxLayout;
    bloatButtons->setSpacing(8);
    m_chooseAll = cardButton(CardButtonLook::text, QStringLiteral("Choose all"), QStringLiteral("done_all"));
    m_chooseAll->setObjectName(QStringLiteral("chooseAll"));
    connect(m_chooseAll, &QPushButton::clicked, this, &UninstallerCard::chooseAll);
    bloatButtons->addWidget(m_chooseAll);
    bloatButtons->addStretch(1);
    m_removeBloat = new CardButton(CardButtonLook::filled, removeCountText(0));
    m_removeBloat->setObjectName(QStringLiteral("removeBloat"));
    m_removeBloat->setTint(&ShieldColors::warning, true);
    // The press starts the coroutine without waiting for it. removeBloat() itself turns away a
    // second press.
    connect(m_removeBloat, &QPushButton::clicked, this, [this] { spawn(removeBloat(), kPlace); });
    bloatButtons->addWidget(m_removeBloat);
    panel->addLayout(bloatButtons);
    column->addWidget(m_bloatPanel);
    connect(&AppTheme::instance(), &AppTheme::changed, m_bloatPanel,
            [this] { m_bloatPanel->setFill(withAlpha(shield().warning, 0.10)); });

    // Search and order.
    auto* tools = new QHBoxLayout;
    tools->setSpacing(12);
    m_search = new EntryField(QStringLiteral("Find a program"));
    m_search->setObjectName(QStringLiteral("programSearch"));
    m_search->setDense(true);
    QAction* glass =
        m_search->line()->addAction(QIcon(iconPixmap(u"search", 18, c.muted)), QLineEdit::LeadingPosition);
    connect(&AppTheme::instance(), &AppTheme::changed, glass,
            [glass] { glass->setIcon(QIcon(iconPixmap(u"search", 18, shield().muted))); });
    connect(m_search, &EntryField::textEdited, this, [this] { setQuery(m_search->text()); });
    tools->addWidget(m_search, 1);
    // The keys, not the labels, are stored in m_sortKey and passed on to shownPrograms(), so the
    // labels can change freely but the keys cannot.
    m_sort = SegmentedSwitch::ofTexts(
        {{QStringLiteral("size"), QStringLiteral("Biggest")},
         {QStringLiteral("date"), QStringLiteral("Newest")},
         {QStringLiteral("name"), QStringLiteral("A–Z")}},
        m_sortKey, [this](const QString& key) { setSortKey(key); }, SegmentedSwitch::Size::compact);
    m_sort->setObjectName(QStringLiteral("programOrder"));
    tools->addWidget(m_sort, 0, Qt::AlignVCenter);
    column->addLayout(tools);

    m_model = new ProgramListModel(this);
    m_list = new ProgramListView(m_model);
    m_list->setObjectName(QStringLiteral("programs"));
    connect(m_list, &ProgramListView::actionPressed, this, &UninstallerCard::press);
    column->addWidget(m_list);
    m_empty = themedLabel(QString(), 13.5, QFont::Normal, &ShieldColors::muted, true);
    m_empty->setObjectName(QStringLiteral("noPrograms"));
    m_empty->hide();
    column->addWidget(m_empty);
    m_showAllButton = cardButton(CardButtonLook::text, QString());
    m_showAllButton->setObjectName(QStringLiteral("showAll"));
    m_showAllButton->hide();
    connect(m_showAllButton, &QPushButton::clicked, this, [this] { setShowAll(!m_showAll); });
    column->addWidget(m_showAllButton, 0, Qt::AlignLeft);

    FeatureCardOptions options;
    options.body = body;
    options.status = QStringLiteral("Listing your programs…");
    options.statusColor = c.muted;
    m_card = new FeatureCard(QStringLiteral("cleaning_services"), QStringLiteral("Uninstaller"), kLoadingText,
                             options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    setProperty("talvixShadowPassThrough", true); // the card's shadow paints as if we were not here
    // sync() passes the status and accent colours as values, so a theme change has to run it
    // again.
    connect(&AppTheme::instance(), &AppTheme::changed, this, &UninstallerCard::sync);

    // Made before the first load, because load() reports its success or failure to it.
    m_retry = new ReadAgain(
        *client, [this] { spawn(load(), kPlace); }, this);
    spawn(load(), kPlace);
}

UninstallerCard::~UninstallerCard() = default;

bool UninstallerCard::retrying() const {
    return m_retry->pending();
}

QWidget* UninstallerCard::bloatPanel() const {
    return m_bloatPanel;
}

// Reads both lists and replaces the old ones together. It serves the first load, the retries and
// the reload after apps were removed.
QCoro::Task<> UninstallerCard::load() {
    EngineClient* client = m_client;
    try {
        auto reading = client->programs();
        const QJsonObject answer = co_await alive(this, std::move(reading));
        // Read into a local first, so the card's members change only after the answer has arrived
        // and been read.
        ProgramsAnswer lists = programsFrom(answer);
        m_programs = std::move(lists.programs);
        m_preinstalled = std::move(lists.bloatware);
        // Ticks of apps that are gone go with them.
        QStringList kept;
        // Ticks a and b with a new list of b and c leave b. The order of ticking is kept, and a
        // package appears once.
        for (const QString& package : std::as_const(m_chosen))
            for (const Preinstalled& app : std::as_const(m_preinstalled))
                if (app.package == package && !kept.contains(package))
                    kept.append(package);
        m_chosen = kept;
        m_retry->succeeded();
        // The chips come first, because showList() ends in sync(), which sets the tick on each
        // chip.
        rebuildChips();
        showList();
    } catch (const EngineException&) {
        // Without a list yet (the engine may still be starting) read again once it answers, or the
        // card would say it is listing for the whole visit; a later reload keeps what it shows.
        if (!m_programs)
            m_retry->failed();
    }
    // Sent after a failed load too, so it means that the attempt has ended and not that there is a
    // list.
    emit loaded();
}

// The pointer leads into m_programs and holds only until that list changes. The coroutines below
// therefore take what they need from it before they wait.
const Program* UninstallerCard::find(const QString& id) const {
    if (!m_programs)
        return nullptr;
    for (const Program& p : *m_programs)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Starts the matching coroutine. The row may have changed by then, so each of them looks up the
// program and checks its state itself.
void UninstallerCard::press(const QString& id, ProgramAction action) {
    switch (action) {
    case ProgramAction::uninstall:
        spawn(uninstall(id), kPlace);
        break;
    case ProgramAction::findLeftovers:
        spawn(findLeftovers(id), kPlace);
        break;
    case ProgramAction::removalTool:
        spawn(openRemovalTool(id), kPlace);
        break;
    }
}

void UninstallerCard::setBusy(const QString& id, bool busy) {
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    // The model has its own copy of the marks, so a change here shows only after it is passed on.
    m_model->setMarks(m_uninstalled, m_busy);
}

// Shared by the actions that need a yes before a request. It returns true only when the user
// agreed and the engine took the request; a no and a failure both give false, and a failure also
// shows a toast.
QCoro::Task<bool> UninstallerCard::askThenSend(QString id, QString title, QString message, QString action,
                                               std::function<QCoro::Task<QJsonValue>()> request) {
    // Busy spans the dialog as well as the request, so a second press on the same row cannot open
    // another dialog.
    setBusy(id, true);
    auto asking = confirm(window(), title, message, action);
    const bool yes = co_await alive(this, std::move(asking));
    bool sent = false;
    if (yes) {
        try {
            // The request comes in as a function, so it is not created, and nothing is sent,
            // before the yes.
            auto sending = request();
            co_await alive(this, std::move(sending));
            sent = true;
        } catch (const EngineException& e) {
            showToast(window(), e.message(), ToastKind::error);
        }
    }
    // Reached after a no, a success and an engine failure alike, so the row can be used again.
    setBusy(id, false);
    co_return sent;
}

QCoro::Task<> UninstallerCard::uninstall(QString id) {
    const Program* program = find(id);
    // Stops when the program has left the list, has a dialog or request open, or had its
    // uninstaller started before.
    if (!program || m_busy.contains(id) || m_uninstalled.contains(id))
        co_return;
    EngineClient* client = m_client;
    auto asking =
        askThenSend(id, QStringLiteral("Uninstall ") + program->name + u'?',
                    QStringLiteral("Its own uninstaller opens. When it has finished, come back here and "
                                   "Talvix will look for anything it left behind."),
                    QStringLiteral("Uninstall"), [client, id] { return client->uninstallProgram(id); });
    const bool started = co_await alive(this, std::move(asking));
    // Started does not mean finished: the uninstaller runs on its own. The mark swaps the row's
    // button to "Find leftovers", so the user can continue once it is done.
    if (started) {
        m_uninstalled.insert(id);
        m_model->setMarks(m_uninstalled, m_busy);
    }
    emit changed();
}

void UninstallerCard::forget(const QString& id) {
    // Both marks go with the row, so a later load that brings the same id back shows it as a
    // normal program again.
    m_uninstalled.remove(id);
    m_busy.remove(id);
    // Every button of a program line uninstalls or removes: with the line gone, the list's focus
    // would sit on the next program's, so the search field above the list takes it.
    const bool focused = m_list->hasFocus();
    if (m_programs)
        m_programs->removeIf([&](const Program& p) { return p.id == id; });
    showList();
    if (focused)
        m_search->setFocus(Qt::OtherFocusReason);
}

// The second step of an uninstall. A program that is still installed keeps its row, one without
// leftovers is dropped at once, and otherwise the user chooses what goes to the Recycle Bin. The
// row leaves the list only after a clean result or a completed move.
QCoro::Task<> UninstallerCard::findLeftovers(QString id) {
    const Program* program = find(id);
    if (!program || m_busy.contains(id))
        co_return;
    EngineClient* client = m_client;
    // Copied now, as a load during one of the waits may replace the list that program points into.
    const QString name = program->name;
    setBusy(id, true);
    try {
        auto looking = client->leftovers(id);
        const QJsonObject answer = co_await alive(this, std::move(looking));
        const LeftoversAnswer found = readLeftovers(answer);
        // Has to be asked first: in this case the leftovers were not read and the list is empty,
        // which the next branch would take for a clean removal.
        if (found.stillInstalled) {
            showToast(window(), stillInstalledText(name), ToastKind::error);
        } else if (found.leftovers.isEmpty()) {
            showToast(window(), name + QStringLiteral(" was removed cleanly. Nothing was left behind."),
                      ToastKind::success, QStringLiteral("All clean"));
            // forget() also clears the busy mark, so this path can return without reaching
            // setBusy() at the end.
            forget(id);
            emit changed();
            co_return;
        } else {
            auto asking = askLeftovers(window(), name, found.leftovers);
            const std::optional<QStringList> chosen = co_await alive(this, std::move(asking));
            // Without a choice nothing is sent, and the row stays with its button, so the user can
            // look again later.
            if (chosen) {
                auto moving = client->removeLeftovers(id, *chosen);
                const QJsonObject moved = co_await alive(this, std::move(moving));
                showToast(window(), leftoversMovedText(readCount(moved, QStringLiteral("moved"))),
                          ToastKind::success, QStringLiteral("Leftovers removed"));
                forget(id);
                emit changed();
                co_return;
            }
        }
    } catch (const EngineException& e) {
        showToast(window(), e.message(), ToastKind::error);
    }
    // Reached when the program is still installed, when the leftovers are kept and after an engine
    // failure. The uninstalled mark is left as it was, so the row offers the same button again.
    setBusy(id, false);
    emit changed();
}

QCoro::Task<> UninstallerCard::openRemovalTool(QString id) {
    const Program* program = find(id);
    // offered() is checked again here and not just when the button is shown, because this is the
    // step that hands the address to the engine.
    if (!program || m_busy.contains(id) || !program->protectedRemoval ||
        !program->protectedRemoval->offered())
        co_return;
    EngineClient* client = m_client;
    // A copy, because the page is opened after the dialog, and the program list may have been
    // replaced by then.
    const RemovalTool tool = *program->protectedRemoval;
    const QString message =
        program->name +
        QStringLiteral(
            " protects itself from being uninstalled normally, so its own uninstaller may not fully "
            "work. ") +
        tool.vendor +
        QStringLiteral(
            " publishes a standalone tool built to remove it completely; this opens that page in your "
            "browser so you can download and run it yourself.");
    auto asking = askThenSend(id, QStringLiteral("Open ") + tool.vendor + QStringLiteral("'s removal tool?"),
                              message, QStringLiteral("Open page"),
                              [client, url = tool.url] { return client->openRemovalTool(url); });
    // The result is not needed: opening a page changes nothing about the program, and a failure
    // has already been shown.
    co_await alive(this, std::move(asking));
    emit changed();
}

QCoro::Task<> UninstallerCard::removeBloat() {
    // The button still looks available while removing, so a second press has to be stopped here.
    if (m_removing || m_chosen.isEmpty())
        co_return;
    EngineClient* client = m_client;
    m_removing = true;
    // Shows "Removing…" and takes the chips' actions away before the wait begins.
    sync();
    const QStringList packages = m_chosen;
    try {
        auto removing = client->removeBloatware(packages);
        const QJsonObject answer = co_await alive(this, std::move(removing));
        showToast(window(), bloatRemovedText(readCount(answer, QStringLiteral("removed"))));
        // Cleared only after the engine answered with a count. After a failure the ticks stay, so
        // the user can try again without choosing anew.
        m_chosen.clear();
        // Still counts as removing, so the chips take no press until the new list is in. load()
        // handles its own engine failures, so a failed reload adds no toast here and the old list
        // stays.
        auto reloading = load();
        co_await alive(this, std::move(reloading));
    } catch (const EngineException& e) {
        showToast(window(), e.message(), ToastKind::error);
    }
    // Reset after success and failure alike, and before sync(), which reads it for the button's
    // text and state.
    m_removing = false;
    sync();
    emit changed();
}

void UninstallerCard::setQuery(const QString& query) {
    if (query == m_query)
        return;
    // Set before the field is written, so a call that comes back from the field ends at the check
    // above.
    m_query = query;
    // While the user types, the field already holds this text and is left alone. It is written
    // only when the query was set from elsewhere.
    if (m_search->text() != query)
        m_search->setText(query);
    showList();
}

void UninstallerCard::setSortKey(const QString& key) {
    if (key == m_sortKey)
        return;
    // Stored before the switch is moved, so a call back from the switch finds the key unchanged
    // and stops.
    m_sortKey = key;
    m_sort->setCurrent(key);
    showList();
}

void UninstallerCard::setShowAll(bool showAll) {
    if (showAll == m_showAll)
        return;
    m_showAll = showAll;
    showList();
}

void UninstallerCard::toggleChosen(const QString& package) {
    // The packages were already sent, so a tick changed now would not match what is being removed.
    if (m_removing)
        return;
    if (!m_chosen.removeOne(package))
        m_chosen.append(package);
    // Ticks do not affect the program rows, so sync() is enough and the list is not built again.
    sync();
}

void UninstallerCard::chooseAll() {
    if (m_removing)
        return;
    // Adds what is missing and keeps earlier ticks in place: with b ticked among a, b and c, the
    // result is b, a, c.
    for (const Preinstalled& app : std::as_const(m_preinstalled))
        if (!m_chosen.contains(app.package))
            m_chosen.append(app.package);
    sync();
}

void UninstallerCard::rebuildChips() {
    // The apps change only with a load, and the chips are made again only when they did: the
    // focus and the panel's height stay through a load that brings the same apps.
    bool same = m_chips.size() == m_preinstalled.size();
    // Compares package and name position by position, so a new order counts as a change too. The
    // test of same comes first and keeps the index within both lists when their lengths differ.
    for (qsizetype i = 0; same && i < m_chips.size(); ++i)
        same = m_chips[i]->property("package").toString() == m_preinstalled[i].package &&
               m_chips[i]->label() == m_preinstalled[i].name;
    if (same)
        return;
    // Deleting a chip also takes it out of the layout. The list still holds the old pointers after
    // that, so it is cleared at once.
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const Preinstalled& app : std::as_const(m_preinstalled)) {
        const QString package = app.package;
        auto* chip = new PackageChip(app.name, [this, package] { toggleChosen(package); });
        // Links the chip to its app: sync() reads it to set the tick, and the comparison above
        // reads it on the next load.
        chip->setProperty("package", package);
        m_chipRow->layout()->addWidget(chip);
        m_chips.append(chip);
    }
    // Made after the window was shown, the chips would come last in the Tab order.
    QList<QWidget*> order;
    for (PackageChip* chip : std::as_const(m_chips))
        order.append(chip);
    placeInTabOrder(m_chipRow, order);
}

// To be called when the programs, the query, the order or the "show all" choice has changed.
// Before the first load there are no rows to pass, but sync() still runs.
void UninstallerCard::showList() {
    if (m_programs) {
        // The marks go in before the rows, so the rows are shown with the right buttons from the
        // start.
        m_model->setMarks(m_uninstalled, m_busy);
        m_model->show(&*m_programs, shownPrograms(*m_programs, m_query, m_sortKey, m_showAll));
    }
    sync();
}

// Sets the widgets outside the rows from the card's members. It can run at any time and as often
// as needed, as it reads state and changes none of the lists or ticks.
void UninstallerCard::sync() {
    const ShieldColors& c = shield();
    // Without a first list only the status is set; the code below reads m_programs without asking.
    if (!m_programs) {
        m_card->setStatus(QStringLiteral("Listing your programs…"));
        m_card->setStatusColor(c.muted);
        emit changed();
        return;
    }
    m_loadingBar->hide();
    m_content->show();
    m_card->setDescription(kLoadedText);
    // Taken from the whole list and not from the shown rows, so searching does not change the
    // status.
    const UninstallerStatus status = uninstallerStatus(*m_programs);
    m_card->setStatus(status.text);
    switch (status.tone) {
    case UninstallerTone::danger:
        m_card->setStatusColor(c.danger);
        m_card->setAccent(c.danger);
        break;
    case UninstallerTone::warning:
        m_card->setStatusColor(c.warning);
        m_card->setAccent(c.warning);
        break;
    case UninstallerTone::plain:
        m_card->setStatusColor(c.muted);
        // Clears an accent set earlier, for instance when the last unwanted program has been
        // removed.
        m_card->setAccent(std::nullopt);
        break;
    }

    // The panel goes once its last apps are removed. Qt would hand the focus it held to the next
    // control and scroll the page to it; the search field below takes it in place instead.
    if (m_preinstalled.isEmpty() && m_bloatPanel->isAncestorOf(QApplication::focusWidget()))
        m_search->line()->setFocus(Qt::OtherFocusReason);
    // Comes after the focus was moved above, as hiding the panel first would let Qt pick the next
    // control.
    m_bloatPanel->setVisible(!m_preinstalled.isEmpty());
    for (PackageChip* chip : std::as_const(m_chips)) {
        chip->setSelected(m_chosen.contains(chip->property("package").toString()));
        // While removing, the chip gets an empty action. The package is copied into the action, so
        // it does not depend on the app list, which a load replaces.
        chip->setOnPressed(
            m_removing ? std::function<void()>()
                       : [this, package = chip->property("package").toString()] { toggleChosen(package); });
    }
    m_chooseAll->setEnabled(!m_removing);
    // While removing, the button keeps the focus it has and takes no press (removeBloat checks).
    m_removeBloat->setIdleText(m_removing ? QStringLiteral("Removing…")
                                          : removeCountText(int(m_chosen.size())));
    // Read before the next line, because a button that gets disabled loses its focus.
    const bool hadFocus = m_removeBloat->hasFocus();
    m_removeBloat->setAvailable(m_removing || !m_chosen.isEmpty());
    // Happens when the last tick is taken or the removal has finished: the focus then stays in the
    // panel, on "Choose all".
    if (hadFocus && !m_removeBloat->isEnabled())
        m_chooseAll->setFocus(Qt::OtherFocusReason);

    // Counts the shown rows. The text then depends on the whole list: if that is empty too there
    // is nothing to show, otherwise the search has hidden everything.
    const bool none = m_model->itemCount() == 0;
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    if (none)
        m_empty->setText(m_programs->isEmpty() ? QStringLiteral("No programs to show.")
                                               : QStringLiteral("No program matches your search."));
    // No text means that there is nothing to expand or fold, and the button is hidden. The full
    // count is passed, not the number of rows shown.
    const std::optional<QString> more = showAllText(int(m_programs->size()), m_query, m_showAll);
    m_showAllButton->setVisible(more.has_value());
    if (more)
        m_showAllButton->setText(*more);
    emit changed();
}

} // namespace talvix
