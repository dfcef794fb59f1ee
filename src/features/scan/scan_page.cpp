/*
 * Lets the user start a scan of a preset kind, a typed path or an external drive, and follows the
 * scan the controller holds. ScanController owns the scan; its changed signal leads to refresh(),
 * which sets every section from the controller's record, running state and error. With no record
 * the cards and drives are shown, with one the progress panel takes their place. The drive list
 * comes separately, from loadDrives() on a poll and after an eject. Coroutines here can outlive
 * the page, so they test a QPointer after each await before using members.
 */
#include "features/scan/scan_page.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/scan_controller.h"
#include "core/now.h"
#include "core/own_thread.h"
#include "core/validation.h"
#include "features/scan/recent_scans.h"
#include "features/scan/scan_parts.h"
#include "kit/app_theme.h"
#include "kit/engine_poll.h"
#include "kit/entrance_fade.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"
#include "kit/talvix_style.h"
#include "kit/toast.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace talvix {
namespace {

const QString kEmptyPath = QStringLiteral("Choose a folder or file with Browse, or type its path.");
const QString kNotFound =
    QStringLiteral("Talvix can't find that folder or file. Check the path, or use Browse.");

// The three scan-kind cards: side by side from 760 px, else one a row.
class CardGrid : public QWidget {
public:
    explicit CardGrid(QWidget* parent = nullptr) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Tells the surrounding layout to ask heightForWidth(), since the height depends on how
        // many cards fit in a row.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(scan::ScanType* card, EntranceFade* fade) {
        // The grid places the fade around the card, while arrange() measures the card itself.
        fade->setParent(this);
        m_cards.append({card, fade});
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    // A minimum width of 0 lets the page get narrower than the cards' own hints, so the grid can
    // fall back to fewer columns.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
    // A card that needs another height (the custom card's path error) asks here: the grid has
    // no layout of its own to pass the request on.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            // Placed again right here, because the grid's own size may stay the same and then no
            // resize event follows.
            arrange(width(), true);
        }
        return QWidget::event(event);
    }

private:
    // Measures and places with the same sums, so the height promised to the layout always matches
    // the result; with apply false nothing moves. columnsFor() has to return at least 1, as it is
    // both a divisor and the loop's step.
    int arrange(int width, bool apply) const {
        const int columns = ScanPage::columnsFor(width);
        // The gaps lie only between cards. If the gap were 10, a width of 800 with 3 columns would
        // give (800 - 20) / 3 = 260 per card, at x 0, 270 and 540.
        const int cardWidth = std::max(0, (width - (columns - 1) * ScanPage::kCardGap) / columns);
        int y = 0;
        for (qsizetype first = 0; first < m_cards.size(); first += columns) {
            int rowHeight = 0;
            // The tallest card sets the height of its whole row. The upper bound also covers a
            // last row that isn't full.
            for (qsizetype i = first; i < std::min<qsizetype>(first + columns, m_cards.size()); ++i) {
                rowHeight = std::max(rowHeight, m_cards[i].card->heightForWidth(cardWidth));
            }
            if (apply) {
                for (qsizetype i = first; i < std::min<qsizetype>(first + columns, m_cards.size()); ++i) {
                    const int x = int(i - first) * (cardWidth + ScanPage::kCardGap);
                    m_cards[i].fade->setGeometry(x, y, cardWidth, rowHeight);
                }
            }
            y += rowHeight + ScanPage::kCardGap;
        }
        // Takes off the gap added after the last row. With no cards y is 0, and the maximum keeps
        // the result from going negative.
        return std::max(0, y - ScanPage::kCardGap);
    }

    struct Card {
        scan::ScanType* card;
        EntranceFade* fade;
    };
    QList<Card> m_cards;
};

} // namespace

ScanPage::ScanPage(ScanController& scan, QWidget* parent) : QWidget(parent), m_scan(scan) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(24, 0, 24, 24);
    m_column->setSpacing(0);
    setSeeThroughContent(m_scroll, m_content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // 1. The scan-kind cards, or the progress panel.
    auto* grid = new CardGrid;
    m_cards = grid;
    // The order of these calls sets the index in m_cardViews, which refresh() and scanCustom()
    // use: 0 is Smart Scan, 1 the full scan, 2 the custom scan.
    const auto addCard = [&](scan::ScanType* card, int delay) {
        m_cardViews.append(card);
        grid->add(card, new EntranceFade(card, delay));
    };
    addCard(new scan::ScanType(
                QStringLiteral("bolt"), QStringLiteral("Smart Scan"),
                QStringLiteral("Programs running now, programs that start with Windows, Downloads, "
                               "Desktop and temporary files. Takes a few minutes."),
                QStringLiteral("Start")),
            0);
    addCard(new scan::ScanType(
                QStringLiteral("travel_explore"), QStringLiteral("Full scan"),
                QStringLiteral("Every file on every local drive, including inside ZIP archives. Can "
                               "take an hour or more."),
                QStringLiteral("Start")),
            60);
    addCard(new scan::ScanType(QStringLiteral("folder_open"), QStringLiteral("Custom scan"),
                               QStringLiteral("One folder or file you choose."), QStringLiteral("Scan"),
                               buildCustomExtra()),
            120);
    m_column->addWidget(m_cards);
    // Stays empty until refresh() puts a progress panel in it, and keeps that panel's place right
    // below the cards.
    m_progressSlot = new QVBoxLayout;
    m_progressSlot->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_progressSlot);

    // 2. External drives.
    m_drivesSection = new QWidget;
    auto* drives = new QVBoxLayout(m_drivesSection);
    drives->setContentsMargins(0, 22, 0, 0);
    drives->setSpacing(0);
    m_drivesHeading = new QLabel(QStringLiteral("External devices"));
    m_drivesHeading->setFont(pixelFont(22, 500));
    drives->addWidget(m_drivesHeading);
    drives->addSpacing(10);
    m_driveList = new QVBoxLayout;
    m_driveList->setSpacing(10);
    drives->addLayout(m_driveList);
    m_drivesSection->hide();
    m_column->addWidget(m_drivesSection);

    // 3. The controller's sentence.
    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(0, 12, 0, 0);
    m_error->hide();
    m_column->addWidget(m_error);

    // 4. Recent scans.
    m_recentGap = new QWidget;
    m_recentGap->setFixedHeight(18);
    m_column->addWidget(m_recentGap);
    // Starts with the current key, so the refresh() at the end of this constructor passes the same
    // one and doesn't load the list twice.
    m_recent = new RecentScans(m_scan.client(), refreshKey());
    m_column->addWidget(m_recent);

    // 5. The threats of the record.
    m_threatsGap = new QWidget;
    m_threatsGap->setFixedHeight(18);
    m_column->addWidget(m_threatsGap);
    m_threatList = new scan::ThreatList;
    m_threatsPanel = new GlassPanel(m_threatList, QMargins(20, 10, 20, 10));
    m_column->addWidget(m_threatsPanel);
    m_column->addStretch(1);

    m_cardViews[0]->button()->setObjectName(QStringLiteral("smartScan"));
    // Read only while on screen: a minimised window reads nothing, and reads at once when shown.
    m_drivePoll = new EnginePoll(
        kDrivePollMs, [this] { spawn(loadDrives(), QStringLiteral("scan")); }, this);
    m_drivePoll->start();
    spawn(loadDrives(), QStringLiteral("scan"));

    connect(&m_scan, &ScanController::changed, this, &ScanPage::refresh);
    connect(&AppTheme::instance(), &AppTheme::changed, this, &ScanPage::restyle);
    // Both calls need the widgets made above, including the path field, Browse button and error
    // label from buildCustomExtra().
    restyle();
    refresh();
}

// The controller is left alone: a running scan goes on and stays followed.
ScanPage::~ScanPage() = default;

QWidget* ScanPage::buildCustomExtra() {
    auto* extra = new QWidget;
    auto* column = new QVBoxLayout(extra);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_pathInput = new QLineEdit;
    m_pathInput->setPlaceholderText(QStringLiteral("Path"));
    WidgetLook dense;
    dense.padding = QMargins(10, 5, 10, 5);
    dense.focusPadding = QMargins(9, 4, 9, 4);
    TalvixStyle::setLook(m_pathInput, dense);
    row->addWidget(m_pathInput, 1);
    m_browse = new scan::ScanButton(scan::ScanButton::Look::Outlined, QStringLiteral("Browse"),
                                    QStringLiteral("folder_open"));
    row->addWidget(m_browse);
    column->addLayout(row);
    m_pathErrorLabel = new QLabel;
    m_pathErrorLabel->setTextFormat(Qt::PlainText);
    m_pathErrorLabel->setWordWrap(true);
    m_pathErrorLabel->setFont(pixelFont(12));
    m_pathErrorLabel->hide();
    column->addWidget(m_pathErrorLabel);
    // Fires for typing and for the setText() in browse() alike, so a new path from either one
    // clears the old error.
    connect(m_pathInput, &QLineEdit::textChanged, this, [this] {
        if (m_pathError) {
            showPathError(std::nullopt);
        }
    });
    return extra;
}

// Changes with the scan or its status, but not with its progress. A step from "a1:running" to
// "a1:completed" makes the recent list reload, while a rising file count does not.
QString ScanPage::refreshKey() const {
    const auto& record = m_scan.record();
    return record ? record->id + u':' + record->status : QStringLiteral("null:null");
}

void ScanPage::refresh() {
    const auto& record = m_scan.record();
    const bool running = m_scan.running();

    // Cards or the progress panel.
    m_cards->setVisible(!record);
    if (record) {
        // Made once and then refilled for as long as a record exists, so updates during a scan
        // don't restart its entrance.
        if (!m_progress) {
            m_progress = new scan::Progress;
            m_progressFade = new EntranceFade(m_progress, 0);
            m_progressSlot->addWidget(m_progressFade);
        }
        // The handlers hold the controller and not the page, so they don't depend on the page
        // still being there.
        ScanController* scan = &m_scan;
        // Exactly one of the two gets a target: stopping while the scan runs, clearing the record
        // once it has ended.
        std::function<void()> onStop;
        std::function<void()> onNewScan;
        if (running) {
            onStop = [scan] { spawn(scan->cancel(), QStringLiteral("scan")); };
        } else {
            onNewScan = [scan] { scan->clear(); };
        }
        m_progress->setRecord(*record, std::move(onStop), std::move(onNewScan), m_scan.cancelling(), now());
    } else if (m_progress) {
        // Later: this may run inside a click on the panel's own "New scan" button.
        m_progressFade->hide();
        m_progressFade->deleteLater();
        // Cleared at once although the old panel lives until the event loop deletes it. A record
        // that arrives before then gets a new panel instead of the one on its way out.
        m_progressFade = nullptr;
        m_progress = nullptr;
    }

    // Gives an empty function while a scan runs, so the cards can't start a second one.
    const auto cardAction = [this, running](const QString& kind) -> std::function<void()> {
        if (running) {
            return {};
        }
        ScanController* scan = &m_scan;
        return [scan, kind] { spawn(scan->start(kind), QStringLiteral("scan")); };
    };
    m_cardViews[0]->button()->setOnPressed(cardAction(QStringLiteral("quick")));
    m_cardViews[1]->button()->setOnPressed(cardAction(QStringLiteral("full")));
    if (running) {
        m_cardViews[2]->button()->setOnPressed({});
        m_browse->setOnPressed({});
    } else {
        m_cardViews[2]->button()->setOnPressed([this] { spawn(scanCustom(), QStringLiteral("scan")); });
        m_browse->setOnPressed([this] {
            // A press while the menu is open closes it instead of opening it again.
            if (m_browseMenu && m_browseMenu->isVisible()) {
                m_browseMenu->close();
                return;
            }
            // Built on the first press and then kept, owned by the page. Each later refresh()
            // replaces this handler but finds the same menu.
            if (!m_browseMenu) {
                m_browseMenu = new QMenu(this);
                const QColor c = AppTheme::instance().current().onSurface;
                m_browseMenu->addAction(QIcon(iconPixmap(u"folder", 18, c)),
                                        QStringLiteral("Choose a folder…"), this, [this] { browse(true); });
                m_browseMenu->addAction(QIcon(iconPixmap(u"insert_drive_file", 18, c)),
                                        QStringLiteral("Choose a file…"), this, [this] { browse(false); });
            }
            m_browseMenu->popup(m_browse->mapToGlobal(QPoint(0, m_browse->height())));
        });
    }

    refreshDrives();

    const auto& error = m_scan.error();
    m_error->setVisible(error.has_value());
    // Set only when it differs, as refresh() runs on every change of the controller. When the
    // error goes away the label is just hidden.
    if (error && m_error->text() != *error) {
        m_error->setText(*error);
    }

    // The recent list is hidden only while a scan is being followed; it comes back below the
    // progress panel when that scan has ended.
    const bool showRecent = !record || !running;
    m_recentGap->setVisible(showRecent);
    m_recent->setVisible(showRecent);
    // Passed on while the list is hidden too, so it doesn't miss a change of scan or status.
    m_recent->setRefreshKey(refreshKey());

    const bool showThreats = record && !record->threats.isEmpty();
    m_threatsGap->setVisible(showThreats);
    m_threatsPanel->setVisible(showThreats);
    // The list is emptied when there is nothing to show, and the test also keeps an empty record
    // from being read.
    m_threatList->setThreats(showThreats ? record->threats : QList<Threat>());
}

void ScanPage::refreshDrives() {
    const bool show = !m_scan.record() && !m_drives.isEmpty();
    m_drivesSection->setVisible(show);
    // Tile i always shows drive i, so only the number of tiles has to match and the surplus comes
    // off the end. Deletion is left to the event loop, which also works when the call came from
    // one of the tile's own handlers.
    while (m_driveTiles.size() > m_drives.size()) {
        scan::DriveTile* gone = m_driveTiles.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    while (m_driveTiles.size() < m_drives.size()) {
        auto* tile = new scan::DriveTile;
        m_driveList->addWidget(tile);
        m_driveTiles.append(tile);
    }
    const bool running = m_scan.running();
    for (qsizetype i = 0; i < m_drives.size(); ++i) {
        const QJsonObject drive = m_drives[i];
        std::function<void()> onScan;
        // No scan is offered for a drive that can't be read or while another scan runs. Eject is
        // handed over in either case.
        if (!running && !scan::driveUnreadable(drive)) {
            ScanController* scanner = &m_scan;
            const QString id = scan::driveText(drive, "drive");
            onScan = [scanner, id] {
                spawn(scanner->start(QStringLiteral("usb"), QStringList{id}), QStringLiteral("scan"));
            };
        }
        // The handler keeps its own copy of the drive, because the next poll replaces m_drives and
        // index i may then mean another one.
        m_driveTiles[i]->setDrive(drive, std::move(onScan), [this, drive] { return eject(drive); });
    }
}

void ScanPage::restyle() {
    const ShieldColors& c = shield();
    setTextColour(m_drivesHeading, AppTheme::instance().current().onSurface);
    setTextColour(m_error, c.danger);
    setTextColour(m_pathErrorLabel, c.danger);
}

// Sets the stored problem and its label together; passing none clears both.
void ScanPage::showPathError(std::optional<QString> problem) {
    m_pathError = std::move(problem);
    m_pathErrorLabel->setVisible(m_pathError.has_value());
    m_pathErrorLabel->setText(m_pathError.value_or(QString()));
}

void ScanPage::browse(bool folder) {
    auto* dialog = new QFileDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
    }
    dialog->setLabelText(QFileDialog::Accept,
                         folder ? QStringLiteral("Scan this folder") : QStringLiteral("Scan this file"));
    // The dialog belongs to the window and stays open after this method returns, so the field is
    // watched in case it goes first.
    QPointer<QLineEdit> field = m_pathInput;
    // A cancelled dialog changes nothing.
    connect(dialog, &QFileDialog::fileSelected, this, [field](const QString& path) {
        if (field && !path.isEmpty()) {
            field->setText(QDir::toNativeSeparators(path));
        }
    });
    // open() returns at once, so the result comes through the signal above, and WA_DeleteOnClose
    // frees the dialog.
    dialog->open();
}

void ScanPage::setPathCheckForTests(std::function<bool(const QString&)> check) {
    // An empty function brings back the normal test with QFileInfo::exists().
    m_pathCheck = std::move(check);
}

QCoro::Task<> ScanPage::scanCustom() {
    QPointer self(this);
    // One check at a time: each press on a dead share would hold another thread.
    if (m_checkingPath) {
        co_return;
    }
    const QString path = cleanPath(m_pathInput->text());
    std::optional<QString> problem;
    if (path.isEmpty()) {
        problem = kEmptyPath;
    } else {
        m_checkingPath = true;
        GradientButton* button = m_cardViews[2]->button();
        button->setBusy(true);
        // Whether anything exists there (links followed): a path on an unreachable network share
        // can keep the answer back for many seconds.
        const std::function<bool(const QString&)> check = m_pathCheck;
        std::function<bool()> exists = [check, path] {
            return check ? check(path) : QFileInfo::exists(path);
        };
        // Awaited by name: GCC 12 destroys some temporaries of an awaited expression twice.
        auto checking = checkOnOwnThread(std::move(exists));
        const bool found = co_await std::move(checking);
        if (!self) {
            co_return;
        }
        // The flag and the button's busy look are undone together, before any of the later
        // returns. Otherwise the custom card would stay blocked.
        m_checkingPath = false;
        button->setBusy(false);
        if (!found) {
            problem = kNotFound;
        }
    }
    // A scan taken over from the engine meanwhile is the one shown now.
    if (m_scan.running()) {
        co_return;
    }
    if (problem) {
        showPathError(problem);
        co_return;
    }
    spawn(m_scan.start(QStringLiteral("custom"), QStringList{path}), QStringLiteral("scan"));
}

QCoro::Task<> ScanPage::loadDrives() {
    QPointer self(this);
    EngineClient& client = m_scan.client();
    // Reads can overlap. If poll read 4 is still in the air when an eject starts read 5, and 5
    // answers first, 4 is older than m_drivesApplied and is dropped.
    const quint64 sequence = ++m_driveSequence;
    std::optional<QList<QJsonObject>> answer;
    try {
        answer = co_await client.externalDrives();
    } catch (const EngineException&) {
        // The list shown stays; the next tick tries again.
    }
    // A failed read leaves m_drivesApplied as it was, so an older read that succeeds later may
    // still be used.
    if (!self || !answer) {
        co_return;
    }
    // An older answer could bring back a drive that has been ejected since.
    if (sequence < m_drivesApplied) {
        co_return;
    }
    m_drivesApplied = sequence;
    m_drives = std::move(*answer);
    refreshDrives();
}

// The drive is taken by value because the coroutine goes on after its caller has returned; a
// reference could point to a record that is gone.
QCoro::Task<> ScanPage::eject(QJsonObject drive) {
    QPointer self(this);
    EngineClient& client = m_scan.client();
    const QString label = scan::driveText(drive, "label");
    // The error is only noted in the catch block, so that one test of the page covers both
    // outcomes before a toast is shown on it.
    std::optional<QString> failure;
    try {
        co_await client.ejectDrive(scan::driveText(drive, "drive"));
    } catch (const EngineException& e) {
        failure = e.message();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showToast(this, *failure, ToastKind::error);
        co_return;
    }
    showToast(this, QStringLiteral("You can now unplug it."), ToastKind::success,
              label + QStringLiteral(" is safe to remove"));
    // Reads the list right away instead of leaving the ejected drive on screen until the next
    // poll.
    spawn(loadDrives(), QStringLiteral("scan"));
}

} // namespace talvix
