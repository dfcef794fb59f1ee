/*
 * Shows the start-up entries the engine reports as a card of rows and sends each Keep or Remove
 * decision back to it. load() stores an answer in m_read, decide() marks an entry's id in m_busy
 * while its call runs, and refresh() sets up the widgets from those two members. Loads may
 * overlap, so an answer older than the newest applied one is dropped. refresh() starts with
 * holdFocus() and ends with placeFocus(), so that a button hidden or deleted under the keyboard
 * focus does not throw it elsewhere on the page.
 */
#include "features/dashboard/startup_items_card.h"

#include "features/dashboard/keyed_rows.h"

#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "kit/app_theme.h"
#include "kit/card_action.h"
#include "kit/card_button.h"
#include "kit/could_not_show.h"
#include "kit/drop_content.h"
#include "kit/elided_label.h"
#include "kit/engine_poll.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/motion.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/tab_order.h"
#include "kit/toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace talvix {

using dashboard::StartupReport;

// m_readAgain has to exist before the first load(), which reports to it on success and on failure.
// That first load runs whether or not the card is on screen; only the timer waits for tickersOn().
StartupCard::StartupCard(EngineClient* client, QWidget* parent)
    : QWidget(parent), m_client(client), m_poll(new QTimer(this)), m_layout(new QVBoxLayout(this)) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, [this] { spawn(load(), QStringLiteral("start-up items")); });
    // Re-read only while on screen; back on screen, the next read comes a full period later.
    connect(&Motion::instance(), &Motion::changed, this, [this] {
        // start() on a running QTimer begins its period again, so a change signal that leaves the
        // tickers on must not reach it: repeated signals less than 30 s apart would put the poll
        // off for ever.
        if (!Motion::instance().tickersOn())
            m_poll->stop();
        else if (!m_poll->isActive())
            m_poll->start();
    });
    m_readAgain = new ReadAgain(
        *m_client, [this] { spawn(load(), QStringLiteral("start-up items")); }, this);
    spawn(load(), QStringLiteral("start-up items"));
    if (Motion::instance().tickersOn())
        m_poll->start();
}

bool StartupCard::polling() const {
    return m_poll->isActive();
}

StartupCard::~StartupCard() = default;

void StartupCard::pollForTests() {
    spawn(load(), QStringLiteral("start-up items"));
}

QString StartupCard::title() const {
    if (m_read.reports.size() == 1)
        return QStringLiteral("Something new starts with your PC");
    return QStringLiteral("%1 new things start with your PC").arg(m_read.reports.size());
}

// Example of the numbering: loads 1 and 2 are both waiting and 2 answers first, so m_newestApplied
// becomes 2; when 1 arrives, 1 < 2 and it is dropped without a signal. Had 1 come first, both
// would have been applied in turn.
QCoro::Task<> StartupCard::load() {
    // The card can be deleted while the call is awaited. self turns null then, and it is tested
    // before anything touches a member.
    QPointer self(this);
    const int seq = ++m_loadsStarted;
    try {
        const QJsonObject answer = co_await m_client->startupItems();
        if (!self || seq < m_newestApplied)
            co_return;
        m_newestApplied = seq;
        m_readAgain->succeeded();
        dashboard::StartupAnswer read = dashboard::StartupAnswer::fromJson(answer);
        // The raw lists are compared before m_read is overwritten. An equal answer leaves the
        // widgets alone, so a poll that brings nothing new costs no rebuild, yet loaded() is still
        // emitted.
        const bool same = read.recent == m_read.recent;
        m_read = std::move(read);
        if (!same)
            refresh();
        emit loaded();
    } catch (const EngineException&) {
        // Keeps what it showed; absent when it never had an answer, until the engine answers.
        if (self) {
            m_readAgain->failed();
            emit loadFailed();
        }
    }
}

// The report is taken by value because the coroutine outlives the click that started it, and
// perhaps the row that held it. The mark in m_busy must be set before refresh(), which then swaps
// the row's buttons for the spinner.
QCoro::Task<> StartupCard::decide(StartupReport report, bool remove) {
    QPointer self(this);
    const QString id = report.id;
    const QString name = report.name;
    m_busy.insert(id);
    refresh();
    // The window and the client are kept apart from this: when the card goes while the engine
    // works, the toast can still appear and no member is read to get there.
    QPointer<QWidget> context(window());
    EngineClient* client = m_client;
    // Built first: the callbacks must not be temporaries of the co_await itself.
    auto running = runCardAction(
        this, context,
        [this, self, context, client, name, id, remove]() -> QCoro::Task<> {
            if (remove) {
                co_await client->removeStartupItem(id);
                if (context)
                    showToast(context,
                              name + QStringLiteral(" won't start with your PC any more. Its entry is in "
                                                    "Quarantine if you need it back."));
            } else {
                co_await client->keepStartupItem(id);
            }
            if (self)
                co_await load();
        },
        [this, id] {
            // Unmarked before refresh(): setReport() then shows the buttons again if the entry is
            // still reported, and placeFocus() can give the focus back, which it withholds while
            // the id is in m_busy.
            m_busy.remove(id);
            refresh();
            emit decisionEnded();
        });
    co_await std::move(running);
}

// One reported entry; it keeps its entry's id and follows what the engine says of it.
class StartupCard::Row : public QWidget {
public:
    Row(StartupCard* card, const QString& id) : m_id(id) {
        setObjectName(QStringLiteral("startupRow"));
        setProperty("itemId", id);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(0);
        m_icon = new IconView(QStringLiteral("help_outline"), 20, &ShieldColors::muted);
        layout->addWidget(m_icon, 0, Qt::AlignTop);
        layout->addSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(8);
        m_name = new ElidedLabel;
        QFont nameFont = m_name->font();
        nameFont.setWeight(QFont::DemiBold);
        m_name->setFont(nameFont);
        // The name takes only the room it needs (eliding when short of it); the tag follows 8 px on.
        titleLine->addWidget(m_name, 0);
        m_tag = themedLabel(QString(), 10.5, 800, &ShieldColors::muted);
        m_tag->setObjectName(QStringLiteral("tag"));
        titleLine->addWidget(m_tag);
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        m_program = new ElidedLabel;
        m_program->setObjectName(QStringLiteral("program"));
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        setPixelSizeF(mono, 12);
        m_program->setFont(mono);
        m_program->setColor(shield().muted);
        connect(&AppTheme::instance(), &AppTheme::changed, m_program,
                [program = m_program] { program->setColor(shield().muted); });
        texts->addWidget(m_program);
        layout->addLayout(texts, 1);
        layout->addSpacing(8);
        m_spinner = new Spinner(20, 2);
        m_spinner->setObjectName(QStringLiteral("deciding"));
        layout->addWidget(m_spinner, 0, Qt::AlignTop);
        m_keep = cardButton(CardButtonLook::text, QStringLiteral("Keep"));
        m_remove = cardButton(CardButtonLook::tonal, QStringLiteral("Remove"));
        // The report as it is when pressed, not as it was when the row was made.
        connect(m_keep, &QPushButton::clicked, card,
                [this, card] { spawn(card->decide(m_report, false), QStringLiteral("start-up items")); });
        connect(m_remove, &QPushButton::clicked, card,
                [this, card] { spawn(card->decide(m_report, true), QStringLiteral("start-up items")); });
        layout->addWidget(m_keep, 0, Qt::AlignTop);
        layout->addWidget(m_remove, 0, Qt::AlignTop);
    }

    static QString keyOf(const StartupReport& report) { return report.id; }
    const QString& key() const { return m_id; }
    QList<QWidget*> controls() const { return {m_keep, m_remove}; }
    QPushButton* keep() const { return m_keep; }
    QPushButton* remove() const { return m_remove; }

    // Starts from the look for an unknown verdict, a muted help_outline, and changes it for the
    // two verdicts it knows. "malicious" gives icon and tag the danger colour, "clean" changes
    // only the icon; any other text keeps the muted look.
    void setReport(const StartupReport& report, bool deciding) {
        m_report = report;
        const QString& verdict = report.verdict;
        QString icon = QStringLiteral("help_outline");
        QColor ShieldColors::*iconRole = &ShieldColors::muted;
        const QString tag = report.tag();
        QColor ShieldColors::*tagRole = &ShieldColors::muted;
        if (verdict == QLatin1String("malicious")) {
            icon = QStringLiteral("gpp_bad");
            iconRole = &ShieldColors::danger;
            tagRole = &ShieldColors::danger;
        } else if (verdict == QLatin1String("clean")) {
            icon = QStringLiteral("verified_user");
            iconRole = &ShieldColors::safe;
        }
        m_icon->setIcon(icon, iconRole);
        m_name->setText(report.name);
        if (m_tag->text() != tag)
            m_tag->setText(tag);
        followThemeColour(m_tag, tagRole);
        m_program->setText(report.program.value_or(QString()));
        m_program->setVisible(report.program.has_value());
        m_spinner->setVisible(deciding);
        m_keep->setVisible(!deciding);
        m_remove->setVisible(!deciding);
    }

private:
    QString m_id;
    StartupReport m_report;
    IconView* m_icon;
    ElidedLabel* m_name;
    QLabel* m_tag;
    ElidedLabel* m_program;
    Spinner* m_spinner;
    QPushButton* m_keep;
    QPushButton* m_remove;
};

void StartupCard::build() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_square = new IconSquare(40, 12, QStringLiteral("rocket_launch"), 22);
    m_square->setObjectName(QStringLiteral("headerSquare"));
    header->addWidget(m_square, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = plainLabel(QString(), 16, 700);
    m_title->setObjectName(QStringLiteral("title"));
    titles->addWidget(m_title);
    titles->addWidget(
        themedLabel(QStringLiteral("Malware sets itself up to start this way. If you didn't just "
                                   "install what it belongs to, remove it."),
                    12.5, 400, &ShieldColors::muted, true));
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(10);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    column->addLayout(m_rowsLayout);
    auto* panel = new GlassPanel(body, QMargins(20, 20, 20, 20));
    // The 16 px below the panel belong to m_content, so they disappear together with the panel and
    // an absent card leaves no gap.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 16);
    holderLayout->addWidget(panel);
    m_content = holder;
    m_layout->addWidget(m_content);
}

// Runs after m_read or m_busy has changed. m_rows still matches what is on screen at that point,
// which holdFocus() needs to find the row with the focus before keepRows() replaces the list.
void StartupCard::refresh() {
    holdFocus();
    // A report without its entry cannot be shown; they are all checked before anything shows.
    const bool showable = m_read.showable;
    // m_broken is a reason to drop the contents too, as the notice has to go before a good answer
    // can be built. While the notice is up, further bad answers add nothing to the log.
    if (m_read.reports.isEmpty() || !showable || m_broken) {
        if (!showable && !m_broken)
            CrashLog::record(QStringLiteral("drawing"), QStringLiteral("a start-up report without \"item\""));
        dropContent(m_layout, m_content);
        m_rows.clear();
        m_square = nullptr;
        m_title = nullptr;
        m_rowsLayout = nullptr;
        m_broken = false;
        if (m_read.reports.isEmpty()) {
            placeFocus();
            return;
        }
        if (!showable) {
            m_broken = true;
            m_content = new CouldNotShow;
            m_layout->addWidget(m_content);
            placeFocus();
            return;
        }
    }
    if (!m_content)
        build();

    QColor ShieldColors::*cardRole = m_read.anyMalicious() ? &ShieldColors::danger : &ShieldColors::warning;
    m_square->setLook(cardRole, 0.14, cardRole);
    if (m_title->text() != title())
        m_title->setText(title());

    m_rows = keepRows(
        m_rowsLayout, m_rows, m_read.reports,
        [this](const StartupReport&, const QString& id) { return new Row(this, id); },
        [this](Row* row, const StartupReport& report, const QString& id) {
            row->setReport(report, m_busy.contains(id));
        });

    // Buttons of a newly made row stand at the end of Qt's focus chain, so the order is laid out
    // again after the rows have been updated.
    QList<QWidget*> order;
    for (Row* row : std::as_const(m_rows))
        order << row->controls();
    placeInTabOrder(this, order);
    placeFocus();
}

// Acts only if the focus is in a row that will lose its buttons: its id is no longer reported, it
// is being decided, or all rows go. Place, id and button are noted for placeFocus(). While the
// card itself has the focus no row contains it, so an earlier note stays.
void StartupCard::holdFocus() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        return;
    QSet<QString> listed;
    const bool dropping = !m_read.showable; // the rows go all together for a report that cannot be shown
    for (const StartupReport& report : std::as_const(m_read.reports))
        listed.insert(Row::keyOf(report));
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Row* row = m_rows.at(i);
        if (!row->isAncestorOf(focused))
            continue;
        // A button hidden or deleted with the focus would pass it on along the chain, and the
        // page would scroll there; the card holds it until the row is back or gone.
        if (!listed.contains(row->key()) || m_busy.contains(row->key()) || dropping) {
            m_focusRow = row->key();
            m_focusAt = int(i);
            m_focusOnRemove = focused == row->remove();
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
}

// Ends the hold begun by holdFocus(), or keeps it by returning early with m_focusAt unchanged.
// Example with rows A, B, C and the focus held for B at 1: after B goes, min(1, 1) picks C; had it
// been C at 2, min(2, 1) would pick B.
void StartupCard::placeFocus() {
    if (m_focusAt < 0)
        return;
    if (!hasFocus()) { // the user took it elsewhere meanwhile
        m_focusAt = -1;
        return;
    }
    Row* same = nullptr;
    for (Row* row : std::as_const(m_rows))
        if (row->key() == m_focusRow)
            same = row;
    if (same) {
        if (m_busy.contains(m_focusRow))
            return; // still deciding
        // Back to the button it left (a refused decision, or a kept entry still reported).
        (m_focusOnRemove ? same->remove() : same->keep())->setFocus(Qt::OtherFocusReason);
    } else if (!m_rows.isEmpty()) {
        // The entry went: the row now in its place takes the focus on "Keep", so one more key
        // press removes nothing.
        Row* next = m_rows.at(std::min<qsizetype>(m_focusAt, m_rows.size() - 1));
        // This neighbour is being decided itself and shows no buttons, so the card goes on holding
        // the focus until a later refresh().
        if (m_busy.contains(next->key()))
            return;
        next->keep()->setFocus(Qt::OtherFocusReason);
    } else {
        // The card went with its last entry: what follows it takes the focus where it stands.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            // The chain is circular, so the walk stops when it comes back to the card. Children of
            // the card are passed over, as their panel has been dropped; if nothing suits, the
            // focus stays on the card.
            if (!isAncestorOf(w) && w->window() == window() && (w->focusPolicy() & Qt::TabFocus) &&
                w->isVisible() && w->isEnabled()) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    m_focusAt = -1;
    m_focusRow.clear();
}

} // namespace talvix
