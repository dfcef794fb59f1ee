/*
 * Searches for big files and for duplicates, lets the user tick files and moves or shreds the
 * ticked ones. Each mode has its own job, poll and request counter, so both can progress while
 * only the one in m_mode is shown. Engine answers enter through start() and fetch(), which number
 * their requests so that a late answer cannot replace a newer one, and pass through apply() to
 * showResult(), which rebuilds the list, and refresh(), which sets labels and buttons. remove()
 * and shred() end in send(), whose outcome takeOut() applies to the stored jobs.
 */
#include "features/cleanup/file_finder_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/format/format.h"
#include "features/cleanup/finder_list.h"
#include "features/cleanup/finder_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/modal_overlay.h"
#include "kit/segmented_switch.h"
#include "kit/toast.h"

#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace talvix::cleanup {

namespace {

// These two strings are the picker's values, the keys of the per-mode hashes and the argument sent
// to the engine, so they must stay the same in all three places.
const QString kLarge = QStringLiteral("large");
const QString kDuplicates = QStringLiteral("duplicates");

} // namespace

FileFinderCard::FileFinderCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    // The card's shadow paints as if this holder were not there.
    setProperty("talvixShadowPassThrough", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both modes get their poll and ReadAgain before the first fetch at the end of the
    // constructor, because fetch() and start() use the looked-up pointers without a null check.
    // The mode is captured by value, as the callback outlives the loop.
    for (const QString& mode : {kLarge, kDuplicates}) {
        const auto read = [this, mode] { spawn(fetch(mode), QStringLiteral("file finder")); };
        auto* poll = new EnginePoll(kPollMs, read, this);
        // One shot per start: the next read is scheduled only once an answer says the search still
        // runs, so slow answers do not pile up reads.
        poll->setSingleShot(true);
        m_polls.insert(mode, poll);
        m_readAgain.insert(mode, new ReadAgain(*client, read, this));
    }

    m_modePicker = SegmentedSwitch::ofTexts(
        {{kLarge, QStringLiteral("Big files")}, {kDuplicates, QStringLiteral("Duplicates")}}, m_mode,
        [this](const QString& mode) { setMode(mode); }, SegmentedSwitch::Size::compact);
    m_modePicker->setObjectName(QStringLiteral("finderMode"));

    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 4, 0, 0);
    m_model = new FinderListModel(this);
    // The model gets the address of the card's own set, so a changed tick needs only a repaint of
    // the viewport, not a new model.
    m_model->setChosen(&m_chosen);
    m_list = new FinderListView(m_model);
    m_list->setObjectName(QStringLiteral("finderList"));
    body->addWidget(m_list);
    connect(m_list, &FinderListView::toggled, this, &FileFinderCard::toggle);

    m_search =
        new CardButton(CardButtonLook::filled, QStringLiteral("Search my files"), QStringLiteral("search"));
    m_search->setObjectName(QStringLiteral("finderSearch"));
    m_pick = new CardButton(CardButtonLook::tonal, QStringLiteral("Pick extra copies"));
    m_pick->setObjectName(QStringLiteral("finderPick"));
    m_move = new CardButton(CardButtonLook::filled, moveButtonText(0, 0), QStringLiteral("delete"));
    m_move->setObjectName(QStringLiteral("finderMove"));
    m_shred = new CardButton(CardButtonLook::text, QStringLiteral("Shred permanently"),
                             QStringLiteral("local_fire_department"));
    m_shred->setObjectName(QStringLiteral("finderShred"));
    m_shred->setTint(&ShieldColors::danger);
    connect(m_search, &QPushButton::clicked, this, [this] { spawn(start(), QStringLiteral("file finder")); });
    connect(m_pick, &QPushButton::clicked, this, &FileFinderCard::chooseExtraCopies);
    connect(m_move, &QPushButton::clicked, this, [this] { spawn(remove(), QStringLiteral("file finder")); });
    connect(m_shred, &QPushButton::clicked, this, [this] { spawn(shred(), QStringLiteral("file finder")); });

    FeatureCardOptions options;
    options.trailing = m_modePicker;
    options.body = m_body;
    options.actions = {m_search, m_pick, m_move, m_shred};
    options.status = QStringLiteral("Not searched yet");
    options.statusColor = shield().muted;
    m_card = new FeatureCard(QStringLiteral("folder_copy"), QStringLiteral("Big and duplicate files"),
                             kFinderDescription, options);
    layout->addWidget(m_card);
    connect(&AppTheme::instance(), &AppTheme::changed, this, &FileFinderCard::refresh);
    showResult();
    refresh();
    // Both jobs at once: a search the engine still runs is picked up with its progress.
    spawn(fetch(kLarge), QStringLiteral("file finder"));
    spawn(fetch(kDuplicates), QStringLiteral("file finder"));
}

FileFinderCard::~FileFinderCard() = default;

// The pointer leads into m_jobs, so it must not be used after that mode's entry is replaced or the
// hash grows. Null means no answer for the mode has been applied yet.
const FinderJob* FileFinderCard::job(const QString& mode) const {
    const auto it = m_jobs.constFind(mode);
    return it == m_jobs.constEnd() ? nullptr : &*it;
}

qint64 FileFinderCard::chosenBytes() const {
    qint64 total = 0;
    for (const QString& path : m_order)
        total = addBytes(total, m_bytes.value(path));
    return total;
}

bool FileFinderCard::polling(const QString& mode) const {
    const EnginePoll* poll = m_polls.value(mode);
    return poll && poll->isActive();
}

void FileFinderCard::watch(const QString& mode, int ms) {
    if (EnginePoll* poll = m_polls.value(mode))
        poll->start(ms);
}

// Ticks belong to the list they were made in, so a switch drops them. m_mode changes first,
// because showResult() and refresh() work from it; the other mode's poll is left running.
void FileFinderCard::setMode(const QString& mode) {
    if (busy() || mode == m_mode || (mode != kLarge && mode != kDuplicates))
        return;
    m_mode = mode;
    m_modePicker->setCurrent(mode);
    setChosen({});
    showResult();
    refresh();
}

// Only paths in m_bytes, the files of the shown result, can be ticked. m_chosen answers lookups
// and m_order keeps the order of ticking for sending, so both must hold the same paths after every
// change.
void FileFinderCard::toggle(const QString& path) {
    if (busy() || !m_bytes.contains(path))
        return;
    if (m_chosen.remove(path))
        m_order.removeOne(path);
    else {
        m_chosen.insert(path);
        m_order.append(path);
    }
    // Only the row's box shows the tick.
    const int item = m_model->itemOfPath(path);
    if (item >= 0)
        m_list->viewport()->update(m_list->itemRect(item));
    else
        m_list->viewport()->update();
    refresh();
}

void FileFinderCard::chooseExtraCopies() {
    const FinderJob* shown = job();
    if (busy() || m_mode != kDuplicates || !shown)
        return;
    // One file per set is left out: sets of 3 and 2 files give 2 + 1 = 3. This only sizes the
    // containers, and may be too high when some copies are ticked already.
    qsizetype extra = 0;
    for (const DuplicateSet& set : shown->sets)
        extra += set.files.size() - 1;
    m_chosen.reserve(m_chosen.size() + extra);
    m_order.reserve(m_order.size() + extra);
    // Only adds: the user's own ticks stay, the oldest copy's too.
    for (const DuplicateSet& set : shown->sets) {
        // Starting at 1 leaves the first file of each set unticked by this button, so at least one
        // copy stays unless the user ticked it by hand.
        for (qsizetype i = 1; i < set.files.size(); ++i) {
            const QString& path = set.files[i].path;
            if (!m_chosen.contains(path)) {
                m_chosen.insert(path);
                m_order.append(path);
            }
        }
    }
    m_list->viewport()->update();
    refresh();
}

// The set is built from m_order, since the argument is already moved from. Buttons and totals are
// not updated here; callers follow up with refresh().
void FileFinderCard::setChosen(QStringList order) {
    m_order = std::move(order);
    m_chosen = QSet<QString>(m_order.begin(), m_order.end());
    m_list->viewport()->update();
}

// The old job is compared before the insert, which overwrites what the pointer refers to. When the
// list was empty and stays empty, as in a search that has found nothing so far, the rebuild is
// skipped but refresh() still shows the new progress.
void FileFinderCard::apply(const QString& mode, FinderJob next) {
    const FinderJob* old = job(mode);
    const bool sameList = old && old->empty() && next.empty();
    m_jobs.insert(mode, std::move(next));
    if (mode == m_mode && !sameList)
        showResult();
    if (mode == m_mode)
        refresh();
    emit jobChanged(mode);
}

void FileFinderCard::showResult() {
    const FinderJob* shown = job();
    QHash<QString, qint64> bytes;
    // Read before the model changes and put back at the end, so a poll that brings new results
    // does not throw the user back to the top. The scroll bar clamps the value if the list got
    // shorter.
    const int keep = m_list->verticalScrollBar()->value();
    if (shown && m_mode == kDuplicates) {
        qsizetype files = 0;
        for (const DuplicateSet& set : shown->sets)
            files += set.files.size();
        // Sized once: growing it step by step took as long as filling it.
        bytes.reserve(files);
        for (const DuplicateSet& set : shown->sets)
            for (const FoundFile& f : set.files)
                bytes.insert(f.path, f.bytes);
        m_model->setSets(shown->sets);
    } else if (shown) {
        bytes.reserve(shown->large.size());
        for (const FoundFile& f : shown->large)
            bytes.insert(f.path, f.bytes);
        m_model->setFiles(shown->large);
    } else {
        m_model->setFiles({});
    }
    // Replaced before the ticks are filtered, because the filter below asks m_bytes which paths
    // are still listed.
    m_bytes = std::move(bytes);
    // A tick on a file the result no longer lists would be sent unseen.
    QStringList order;
    order.reserve(m_order.size());
    for (const QString& path : std::as_const(m_order))
        if (m_bytes.contains(path))
            order.append(path);
    if (order.size() != m_order.size())
        setChosen(std::move(order));
    // A short list is as tall as its content; a longer one stops at kListMaxHeight and scrolls
    // inside the card.
    m_list->setFixedHeight(std::min(kListMaxHeight, m_model->contentHeight()));
    m_list->verticalScrollBar()->setValue(keep);
}

// Derives every label, lock and visibility from the current state, so it can be called after any
// change and in any number. Status text and dot are set only when they differ.
void FileFinderCard::refresh() {
    const FinderJob* shown = job();
    const FinderStatus status = finderStatus(m_mode, shown);
    if (m_card->status() != status.text)
        m_card->setStatus(status.text);
    const ShieldColors& c = shield();
    const QColor dot = status.accent ? c.accent : c.muted;
    if (m_card->statusColorShown() != dot)
        m_card->setStatusColor(dot);

    const bool running = shown && shown->running();
    const bool locked = busy();
    m_search->setIdleText(searchButtonText(shown));
    m_search->setBusy(running, QStringLiteral("Searching…"));
    if (!running)
        m_search->setAvailable(!locked);
    m_modePicker->setEnabled(!locked);
    m_list->setLocked(locked);
    const bool hasResult = shown && !shown->empty();
    m_body->setVisible(hasResult);
    m_pick->setVisible(m_mode == kDuplicates && hasResult);
    m_pick->setAvailable(!locked);
    const bool any = !m_order.isEmpty();
    m_move->setVisible(any);
    m_shred->setVisible(any);
    // The button whose action runs shows its busy text and is left out of setAvailable(), while
    // the other one is only locked.
    if (any) {
        m_move->setIdleText(moveButtonText(m_order.size(), chosenBytes()));
        m_move->setBusy(m_removing, QStringLiteral("Moving…"));
        m_shred->setBusy(m_shredding, QStringLiteral("Shredding…"));
        if (!m_removing)
            m_move->setAvailable(!locked);
        if (!m_shredding)
            m_shred->setAvailable(!locked);
    }
}

QCoro::Task<> FileFinderCard::start() {
    // A second press while the start is on its way is the same intent.
    if (busy() || m_starting)
        co_return;
    const QString mode = m_mode;
    // Numbers the request among all starts and reads of this mode. If read 4 is still out when
    // start 5 is answered, m_applied becomes 5 and the answer to 4 is dropped when it arrives.
    const int seq = ++m_sent[mode];
    m_starting = true;
    // Keeps a scheduled read from going out while the start is on its way. A read already sent is
    // not cancelled; its lower number deals with it.
    m_polls.value(mode)->stop();
    try {
        const QJsonObject answer = co_await alive(this, m_client->startDiskSearch(mode));
        FinderJob next;
        try {
            next = finderJobFrom(answer, mode);
        } catch (const ModelError&) {
            // Turned into an EngineException so that an unreadable answer takes the same path as a
            // failed call, before m_applied is touched.
            throw EngineException(kCouldNotUnderstand);
        }
        if (seq > m_applied.value(mode)) {
            m_applied[mode] = seq;
            m_answers.insert(mode, answer);
            // The user may have switched modes during the wait, and the ticks of the other list
            // must survive.
            if (mode == m_mode)
                setChosen({});
            apply(mode, std::move(next));
        }
        watch(mode, kPollMs);
    } catch (const EngineException& e) {
        showToast(this, e.message(), ToastKind::error);
    }
    m_starting = false;
}

// The mode is taken by value because the coroutine runs on after its caller has returned. Failures
// show no toast here, as reads also happen without the user asking.
QCoro::Task<> FileFinderCard::fetch(QString mode) {
    const int seq = ++m_sent[mode];
    ++m_reads[mode];
    try {
        const QJsonObject answer = co_await alive(this, m_client->diskSearch(mode));
        m_readAgain.value(mode)->succeeded();
        // A search that moved on by nothing since the last read: nothing to read or show again.
        if (seq > m_applied.value(mode) && m_answers.contains(mode) && m_answers.value(mode) == answer) {
            m_applied[mode] = seq;
            // The job exists here: an entry in m_answers is always followed by apply() storing the
            // job, with no suspension between them, and jobs are never removed from the hash.
            if (job(mode)->running())
                watch(mode, kPollMs);
            co_return;
        }
        FinderJob next;
        try {
            next = finderJobFrom(answer, mode);
        } catch (const ModelError&) {
            throw EngineException(kCouldNotUnderstand);
        }
        // A newer answer for this mode (a start, another read) owns the poll.
        if (seq <= m_applied.value(mode))
            co_return;
        m_applied[mode] = seq;
        m_answers.insert(mode, answer);
        // Asked before the move, which leaves nothing dependable in next.
        const bool running = next.running();
        apply(mode, std::move(next));
        if (running)
            watch(mode, kPollMs);
    } catch (const EngineException&) {
        // Read again once the engine answers: a start-up must not freeze the search for the visit.
        if (seq > m_applied.value(mode))
            m_readAgain.value(mode)->failed();
    }
}

void FileFinderCard::takeOut(const QStringList& sent, const FilesOutcome& outcome) {
    // What is shown now differs from the engine's last answers: the next one is shown whatever it is.
    m_answers.clear();
    // Starts from everything sent and takes back what the engine reports as failed or refused:
    // with A, B and C sent and B refused, A and C leave the lists.
    QSet<QString> gone(sent.begin(), sent.end());
    for (const QString& path : outcome.failed)
        gone.remove(path);
    for (const QString& path : outcome.refused)
        gone.remove(path);
    // A file that also shows in the other mode went there too.
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        FinderJob& j = it.value();
        j.large.removeIf([&](const FoundFile& f) { return gone.contains(f.path); });
        for (DuplicateSet& set : j.sets) {
            const qsizetype before = set.files.size();
            set.files.removeIf([&](const FoundFile& f) { return gone.contains(f.path); });
            if (set.files.size() != before)
                set.wasted = set.bytes * std::max<qsizetype>(0, set.files.size() - 1);
        }
        // A single remaining file has no duplicate, so its set goes too.
        j.sets.removeIf([](const DuplicateSet& set) { return set.files.size() < 2; });
    }
    setChosen({});
    showResult();
}

QCoro::Task<> FileFinderCard::remove() {
    if (busy() || m_order.isEmpty())
        co_return;
    auto sending = send(false, m_order);
    co_await std::move(sending);
}

QCoro::Task<> FileFinderCard::shred() {
    if (busy() || m_order.isEmpty())
        co_return;
    // Copied before the question opens, so the files shredded are exactly those whose number the
    // user confirmed, even if the ticks change meanwhile.
    const QStringList sent = m_order;
    // Awaited by name: GCC 12 destroys some temporaries of an awaited expression twice.
    auto asking = confirm(this, shredQuestion(sent.size()), kShredWarning,
                          QStringLiteral("Shred permanently"), true, QStringLiteral("local_fire_department"));
    const bool yes = co_await alive(this, std::move(asking));
    // Checked again because another action may have begun while the question was open. A refusal
    // still emits actionEnded, so a listener sees the attempt end.
    if (!yes || busy()) {
        emit actionEnded();
        co_return;
    }
    auto sending = send(true, sent);
    co_await std::move(sending);
}

QCoro::Task<> FileFinderCard::send(bool shredding, QStringList sent) {
    // Refers to the member itself, so refresh() sees the change at once; it must be set before the
    // first refresh() for the buttons to lock.
    bool& running = shredding ? m_shredding : m_removing;
    running = true;
    refresh();
    try {
        QJsonObject answer;
        if (shredding) {
            auto request = m_client->shred(sent);
            answer = co_await alive(this, std::move(request));
        } else {
            auto request = m_client->recycleFiles(sent);
            answer = co_await alive(this, std::move(request));
        }
        FilesOutcome outcome;
        try {
            outcome = shredding ? shredOutcomeFrom(answer) : recycleOutcomeFrom(answer);
        } catch (const ModelError&) {
            throw EngineException(kCouldNotUnderstand);
        }
        const FinderToast toast = shredding ? shredToast(outcome) : moveToast(outcome);
        showToast(this, toast.text, ToastKind::success, toast.title);
        // Reached only with a readable answer. After an error the list and the ticks stay as they
        // were, so the user can try again.
        takeOut(sent, outcome);
    } catch (const EngineException& e) {
        showToast(this, e.message(), ToastKind::error);
    }
    // Cleared before refresh(), which would otherwise keep the busy text, and before the signal,
    // so listeners find the card's state up to date.
    running = false;
    refresh();
    emit actionEnded();
}

} // namespace talvix::cleanup
