/*
 * Shows the PC's health score with its issues and runs the clean-up and boost jobs from the same
 * card. The widgets are built once in the constructor; after that, state changes go into m_health,
 * m_autoClean, m_error and m_busy, and rebuild() redraws the card from them. reload() brings in
 * the health answer and the settings, while readSettings() catches up on settings that failed.
 * optimize() and boost() both go through runJob(), which holds m_busy while the progress dialog is
 * up, and afterJob() then releases it and reloads. A health answer that cannot be read replaces
 * the whole panel with a notice.
 */
#include "features/performance/health_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/performance/performance_parts.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/engine_poll.h"
#include "kit/fitted_stack.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/rocket_progress.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace talvix {

using namespace performance;

namespace {

// The headline's small label above it: "PC" in capitals and " HEALTH".
const QString kLabel = QStringLiteral("PC HEALTH");

} // namespace

HealthCard::HealthCard(EngineClient* client, std::function<void(QString)> onFix, QWidget* parent)
    : QWidget(parent), m_client(client), m_onFix(std::move(onFix)) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    // Both ReadAgain helpers must exist before the first reload(), which reports its successes and
    // failures to them.
    m_retry = new ReadAgain(
        *client,
        [this] {
            // An answer may have come in through "Check again" while this retry was waiting; then
            // there is nothing left to fetch.
            if (!m_health)
                spawn(reload(), QStringLiteral("health card"));
        },
        this, kRetryMs);
    m_settingsAgain = new ReadAgain(
        *client, [this] { spawn(readSettings(), QStringLiteral("health card")); }, this, kRetryMs);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    m_stack = new FittedStackLayout(content); // the checking line is short: no room of the score view

    auto* checkingView = new QWidget;
    auto* checkingRow = new QHBoxLayout(checkingView);
    checkingRow->setContentsMargins(0, 8, 0, 8);
    checkingRow->setSpacing(12);
    checkingRow->addWidget(new Spinner(18, 2), 0, Qt::AlignTop);
    m_checking =
        textLabel(QStringLiteral("Checking your PC's health…"), 13.5, 500, &ShieldColors::muted, true);
    m_checking->setObjectName(QStringLiteral("checking"));
    checkingRow->addWidget(m_checking, 1);
    m_stack->addWidget(checkingView);

    // build() creates m_scoreView, so it has to run before the view is added to the stack. The
    // checking line went in first and therefore has index 0, which rebuild() relies on.
    build();
    m_stack->addWidget(m_scoreView);
    m_stack->setCurrentIndex(0);

    m_panel = new GlassPanel(content, QMargins(24, 22, 24, 22));
    outer->addWidget(m_panel);
    // Started last because the widget pointers have no initial value in the class: reload() ends
    // in rebuild(), which tests m_panel and writes to the widgets made above.
    spawn(reload(), QStringLiteral("health card"));
}

HealthCard::~HealthCard() = default;

// Builds the score view with empty or neutral values; nothing here needs an answer. rebuild()
// fills in the score, headline, labels and issue rows later.
void HealthCard::build() {
    m_scoreView = new QWidget;
    auto* column = new QVBoxLayout(m_scoreView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(24);
    m_grid->setVerticalSpacing(16);
    m_ring = new ScoreRing;

    m_textColumn = new QWidget;
    auto* texts = new QVBoxLayout(m_textColumn);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    m_label = textLabel(kLabel, 11.5, 700);
    QFont f = m_label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    m_label->setFont(f);
    texts->addWidget(m_label);
    m_headline = brandLabel(QString(), 650, 24);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setWordWrap(true);
    texts->addWidget(m_headline);
    texts->addWidget(
        textLabel(QStringLiteral("Optimise cleans junk that is always safe to remove. Everything else "
                                 "is your choice, so Talvix suggests it below."),
                  13.5, 400, &ShieldColors::muted, true));
    texts->addSpacing(6);
    auto* buttonRow = new QWidget;
    auto* buttons = new FlowLayout(buttonRow, 10, 10);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_optimize =
        new CardButton(CardButtonLook::filled, QStringLiteral("Optimise now"), QStringLiteral("bolt"));
    m_optimize->setObjectName(QStringLiteral("optimize"));
    connect(m_optimize, &QPushButton::clicked, this,
            [this] { spawn(optimize(), QStringLiteral("health card")); });
    m_boost =
        new CardButton(CardButtonLook::tonal, QStringLiteral("Quick boost"), QStringLiteral("rocket_launch"));
    m_boost->setObjectName(QStringLiteral("boost"));
    connect(m_boost, &QPushButton::clicked, this, [this] { spawn(boost(), QStringLiteral("health card")); });
    auto* check =
        new CardButton(CardButtonLook::text, QStringLiteral("Check again"), QStringLiteral("refresh"));
    connect(check, &QPushButton::clicked, this, [this] { spawn(reload(), QStringLiteral("health card")); });
    buttons->addWidget(m_optimize);
    buttons->addWidget(m_boost);
    buttons->addWidget(check);
    texts->addWidget(buttonRow);
    texts->addSpacing(4);
    auto* clean = new QHBoxLayout;
    clean->setSpacing(12);
    // Off is a placeholder until the settings are read. No change handler is attached here;
    // rebuild() does that once the real value is known.
    m_switch = new TalvixSwitch(false);
    m_switch->setObjectName(QStringLiteral("autoClean"));
    clean->addWidget(m_switch);
    clean->addWidget(textLabel(QStringLiteral("Clean up automatically once a week, when you're not busy"), 13,
                               500, std::nullopt, true),
                     1);
    texts->addLayout(clean);
    texts->addStretch(1);

    m_boot = new BootPanel;
    m_boot->setObjectName(QStringLiteral("bootPanel"));
    m_boot->setMinimumWidth(220);
    column->addLayout(m_grid);

    // The divider lives inside this box, so hiding the box for an empty issue list takes the line
    // away with the rows.
    m_issuesBox = new QWidget;
    auto* issuesColumn = new QVBoxLayout(m_issuesBox);
    issuesColumn->setContentsMargins(0, 0, 0, 0);
    issuesColumn->setSpacing(6);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    // A palette colour does not follow the theme by itself, so this runs once now and again on
    // each theme change. With the divider as the connection's context, the connection ends when
    // the divider is deleted.
    const auto paintDivider = [divider] {
        QPalette p = divider->palette();
        p.setColor(QPalette::Window, shield().divider);
        divider->setPalette(p);
    };
    paintDivider();
    connect(&AppTheme::instance(), &AppTheme::changed, divider, paintDivider);
    issuesColumn->addWidget(divider);
    issuesColumn->addSpacing(6);
    // The issue rows get a container of their own, so that clearing m_issues leaves the divider
    // above them alone.
    auto* rows = new QWidget;
    m_issues = new QVBoxLayout(rows);
    m_issues->setContentsMargins(0, 0, 0, 0);
    m_issues->setSpacing(4);
    issuesColumn->addWidget(rows);
    column->addWidget(m_issuesBox);
    // The card starts stacked, as its width is not known yet; the first wide enough resizeEvent()
    // switches it over.
    m_sideBySide = false;
    arrange();
}

// Places the ring, the texts and the start-up panel for the current m_sideBySide. The widgets are
// taken out of the grid first because the start-up panel changes cells: row 0, column 2 when side
// by side, or row 1 across columns 0 and 1 when stacked.
void HealthCard::arrange() {
    m_grid->removeWidget(m_ring);
    m_grid->removeWidget(m_textColumn);
    m_grid->removeWidget(m_boot);
    m_grid->addWidget(m_ring, 0, 0, Qt::AlignTop);
    m_grid->addWidget(m_textColumn, 0, 1);
    m_grid->setColumnStretch(1, 1);
    if (m_sideBySide) {
        m_boot->setFixedWidth(280);
        m_grid->addWidget(m_boot, 0, 2);
    } else {
        // setFixedWidth(280) sets both the minimum and the maximum width, so both must be undone
        // or the panel would stay 280 px wide in the stacked layout.
        m_boot->setMinimumWidth(0);
        m_boot->setMaximumWidth(QWIDGETSIZE_MAX);
        m_grid->addWidget(m_boot, 1, 0, 1, 2);
    }
}

// Rearranges only when the threshold is crossed, not on each resize step. With 48 px of padding
// taken off, a card 868 px wide leaves 820 and stays stacked, while 869 leaves 821 and goes side
// by side.
void HealthCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel's padding is 24 px each side.
    const bool side = event->size().width() - 48 > kSideBySideFrom;
    if (side != m_sideBySide) {
        m_sideBySide = side;
        arrange();
    }
}

// True before the first answer and also for an answer that carries no score. Once this is false,
// m_health and its score may be dereferenced, as rebuild() does.
bool HealthCard::checking() const {
    return !m_health || !m_health->score;
}

QString HealthCard::checkingText() const {
    return m_checking->text();
}

QString HealthCard::headline() const {
    return m_headline->text();
}

// Reads health and settings, waits for both, and only then changes the card. A health failure
// discards the settings read alongside it; a settings failure does not hold back the health
// answer.
QCoro::Task<> HealthCard::reload() {
    const int seq = ++m_loadsStarted;
    auto healthTask = alive(this, m_client->speedHealth());
    auto settingsTask = alive(this, m_client->settings());
    std::optional<QJsonObject> health;
    std::optional<QJsonObject> settings;
    std::optional<QString> failure;
    try {
        health = co_await std::move(healthTask);
    } catch (const EngineException& e) {
        // The failure is only noted here, so that the settings task is still awaited and the order
        // check below covers failures too.
        failure = e.message();
    }
    try {
        settings = co_await std::move(settingsTask);
    } catch (const EngineException&) {
        // Read again on its own below; the health answer is shown meanwhile.
    }
    // Overlapping reloads: an answer or failure older than one already applied is dropped.
    if (seq < m_newestApplied)
        co_return;
    // If reloads 1 and 2 overlap and 2 finishes first, this becomes 2; reload 1 then finds 1 < 2
    // and leaves without touching the card or emitting a signal.
    m_newestApplied = seq;
    if (failure) {
        m_error = failure;
        rebuild();
        emit loadFailed();
        // Retries are asked for only while there is no answer at all. After an earlier success the
        // old score simply stays on show, and m_error holds the message.
        if (!m_health)
            m_retry->failed();
        co_return;
    }
    // fromJson() throws before the assignment happens, so a malformed answer leaves the previous
    // m_health as it was.
    try {
        m_health = HealthAnswer::fromJson(*health);
    } catch (const ModelError&) {
        showNotice();
        co_return;
    }
    m_error.reset();
    m_retry->succeeded();
    if (settings) {
        m_autoClean = autoCleanIn(*settings);
    } else if (!m_autoClean && !m_settingsRetrying) {
        // The flag keeps later reloads from reporting a second failure while the settings retry is
        // already under way; readSettings() clears it when it succeeds.
        m_settingsRetrying = true;
        m_settingsAgain->failed();
    }
    rebuild();
    // Emitted after rebuild(), so listeners find the widgets already showing the new state.
    emit loaded();
}

// The retry path for the settings alone. On failure it reports to m_settingsAgain once more, which
// keeps the retrying going, and m_settingsRetrying stays set.
QCoro::Task<> HealthCard::readSettings() {
    try {
        const QJsonObject settings = co_await alive(this, m_client->settings());
        m_settingsRetrying = false;
        m_settingsAgain->succeeded();
        // A reload() may have read the setting in the meantime; a value already held is not
        // overwritten.
        if (!m_autoClean) {
            m_autoClean = autoCleanIn(settings);
            rebuild();
        }
    } catch (const EngineException&) {
        m_settingsAgain->failed();
    }
}

// Swaps the panel for a notice, for good: m_panel stays null afterwards, which makes further calls
// of this method and of rebuild() return at once.
void HealthCard::showNotice() {
    if (!m_panel)
        return;
    layout()->removeWidget(m_panel);
    m_panel->hide();
    // Deletion is put off until control is back in the event loop, as the reload may have been
    // started by a button inside this panel. Hiding it first keeps it from showing until then.
    m_panel->deleteLater();
    m_panel = nullptr;
    layout()->addWidget(
        buildOrNotice([]() -> QWidget* { throw ModelError("a health answer without its keys"); }));
}

// Brings the widgets in line with the state and can be called after any change to it. Without a
// score it shows the checking line and stops there, leaving the score view untouched.
void HealthCard::rebuild() {
    if (!m_panel)
        return;
    if (checking()) {
        m_checking->setText(m_error ? tryingAgain(*m_error) : QStringLiteral("Checking your PC's health…"));
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentWidget(m_scoreView);
    const HealthAnswer& h = *m_health;
    const int score = wholeScore(*h.score);
    const ColorRole color = healthColor(h.issues.size(), score);
    m_ring->setScore(score, color);
    setLabelColor(m_label, color);
    m_headline->setText(healthHeadline(h.issues.size()));
    m_optimize->setIdleText(optimiseLabel(h.junkBytes, false));
    m_optimize->setBusy(m_busy, optimiseLabel(h.junkBytes, true));
    m_boost->setAvailable(!m_busy);
    // An unread setting shows as off but gets an empty handler, so flicking the switch then saves
    // nothing. Once the value is known, changes go to setAutoClean().
    m_switch->setValue(m_autoClean.value_or(false));
    if (m_autoClean)
        m_switch->setOnChanged([this](bool v) { spawn(setAutoClean(v), QStringLiteral("health card")); });
    else
        m_switch->setOnChanged({});
    m_boot->setBoot(h.bootLast, h.bootHistory);
    rebuildIssues();
}

// Needs m_health to be set, which rebuild() has checked by the time it calls this.
void HealthCard::rebuildIssues() {
    const QList<HealthIssue>& issues = m_health->issues;
    m_issuesBox->setVisible(!issues.isEmpty());
    const auto same = [](const QList<HealthIssue>& a, const QList<HealthIssue>& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].fix != b[i].fix || a[i].title != b[i].title || a[i].detail != b[i].detail ||
                a[i].severity != b[i].severity)
                return false;
        return true;
    };
    // Rows are kept when nothing they show has changed. m_busy counts as well, because issueRow()
    // leaves out the "clean" button during a job: the same list must be rebuilt when a job starts
    // and when it ends.
    if (m_issuesBuilt && m_issuesBuiltBusy == m_busy && same(issues, m_issuesShown))
        return;
    m_issuesBuilt = true;
    m_issuesBuiltBusy = m_busy;
    m_issuesShown = issues;
    clearRows(m_issues);
    for (const HealthIssue& issue : issues)
        m_issues->addWidget(issueRow(issue));
}

QWidget* HealthCard::issueRow(const HealthIssue& issue) {
    const ColorRole tint = severityColor(issue.severity);
    const FixButton fix = fixButton(issue.fix);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("issueRow"));
    row->setProperty("fix", issue.fix);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    auto* tile = new IconSquare(38, 11, fix.icon, 20);
    tile->setLook(tint, 0.14, tint);
    layout->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = textLabel(issue.title, 14, 700, std::nullopt, true);
    title->setObjectName(QStringLiteral("issueTitle"));
    texts->addWidget(title);
    texts->addWidget(textLabel(issue.detail, 12.5, 400, &ShieldColors::muted, true));
    layout->addLayout(texts, 1);
    // The "clean" fix starts the same job as "Optimise now", so its button is absent while a job
    // runs. Other fixes only lead to a section and keep theirs.
    const bool cleanHidden = issue.fix == QLatin1String("clean") && m_busy;
    if (fix.label && !cleanHidden) {
        auto* button = new CardButton(CardButtonLook::outlined, *fix.label, QString());
        button->setObjectName(QStringLiteral("fixButton"));
        // "clean" is handled by the card itself; any other fix is passed to m_onFix. The section
        // is captured by copy because the issue belongs to m_health, which the next reload
        // replaces, and m_onFix is tested because calling an empty std::function throws.
        if (issue.fix == QLatin1String("clean"))
            connect(button, &QPushButton::clicked, this,
                    [this] { spawn(optimize(), QStringLiteral("health card")); });
        else
            connect(button, &QPushButton::clicked, this, [this, section = issue.fix] {
                if (m_onFix)
                    m_onFix(section);
            });
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    return row;
}

// Does nothing while a job runs, so optimise and boost cannot overlap. Otherwise it only describes
// the job; runJob() carries it out.
QCoro::Task<> HealthCard::optimize() {
    if (m_busy)
        co_return;
    EngineClient* client = m_client;
    RocketProgress<QJsonObject> args;
    args.title = QStringLiteral("Optimising your PC");
    args.steps = {
        {QStringLiteral("Finding temporary files…"), QStringLiteral("Temporary files found")},
        {QStringLiteral("Clearing browser and app caches…"), QStringLiteral("Caches cleared")},
        {QStringLiteral("Removing crash reports and leftovers…"), QStringLiteral("Leftovers removed")}};
    // The callbacks capture the client pointer rather than the card, so they do not reach into the
    // card's members.
    args.task = [client] { return client->optimizeNow(); };
    args.onCancel = [client]() -> QCoro::Task<> { co_await client->cancelOptimize(); };
    args.summary = [](const QJsonObject& answer) { return optimiseSummary(answer); };
    auto job = runJob(std::move(args));
    co_await std::move(job);
}

QCoro::Task<> HealthCard::boost() {
    if (m_busy)
        co_return;
    EngineClient* client = m_client;
    RocketProgress<QJsonObject> args;
    args.title = QStringLiteral("Boosting your PC");
    args.steps = {{QStringLiteral("Freeing memory held by idle apps…"), QStringLiteral("Memory freed")},
                  {QStringLiteral("Clearing temporary files…"), QStringLiteral("Temporary files cleared")},
                  {QStringLiteral("Refreshing the internet address cache…"),
                   QStringLiteral("Internet cache refreshed")}};
    args.task = [client] { return client->quickBoost(); };
    args.onCancel = [client]() -> QCoro::Task<> { co_await client->cancelBoost(); };
    args.summary = [](const QJsonObject& answer) { return boostSummary(answer); };
    auto job = runJob(std::move(args));
    co_await std::move(job);
}

// m_busy is set and drawn before the dialog opens, so the buttons already show the running job
// behind it.
QCoro::Task<> HealthCard::runJob(RocketProgress<QJsonObject> args) {
    m_busy = true;
    rebuild();
    auto progress = showRocketProgress(this, std::move(args));
    co_await alive(this, std::move(progress));
    co_await afterJob();
}

// The buttons are released before the reload, not after it, so they are usable while the new score
// is read. jobEnded comes last, once the reload has finished, whether it succeeded or failed.
QCoro::Task<> HealthCard::afterJob() {
    m_busy = false;
    rebuild();
    co_await alive(this, reload());
    emit jobEnded();
}

// The value is stored and drawn before the engine is asked, so a rebuild() during the save does
// not flip the switch back.
QCoro::Task<> HealthCard::setAutoClean(bool value) {
    m_autoClean = value;
    rebuild();
    try {
        const QJsonObject change{{QStringLiteral("auto_clean"), value}};
        co_await alive(this, m_client->saveSettings(change));
    } catch (const EngineException& e) {
        // The switch stays where the user put it; the toast says the engine did not take it.
        showToast(window(), e.message(), ToastKind::error);
    }
}

} // namespace talvix
