/*
 * Lets the user look up an e-mail address in data breaches and lists the watched addresses, each
 * in its own box with what leaked. load() reads the engine's list when the card is built, while
 * check() and forget() ask the engine for one change. All three hand a complete new list to
 * setReports(), which brings the status, the views, their order and the focus in line with it.
 * m_busy lets one check run at a time. The requests are coroutines, so the card can be destroyed
 * while one waits, and check() still reports to the window then.
 */
#include "features/privacy/data_leak_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/validation.h"
#include "features/privacy/privacy_parts.h"
#include "features/privacy/privacy_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/engine_poll.h"
#include "kit/entry_field.h"
#include "kit/feature_card.h"
#include "kit/flow_layout.h"
#include "kit/icon_view.h"
#include "kit/pill_label.h"
#include "kit/plain_label.h"
#include "kit/toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace talvix {

using namespace privacy;

namespace privacy {

namespace {

// One breach: the name, the year and domain, and a chip per kind of leaked data.
QWidget* breachView(const Breach& breach) {
    // The view is made without a parent and belongs to nobody until the caller adds it to a
    // layout.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("breach"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* name = new ElidedLabel(breach.name);
    name->setFont(AppTheme::brand(600, {.size = 14}).font);
    top->addWidget(name, 1);
    QStringList where;
    // An empty year or domain is left out together with its separator: "2019" and "example.com"
    // give "2019 · example.com", a year alone gives "2019", and with neither there is no label.
    if (!breach.year.isEmpty())
        where << breach.year;
    if (!breach.domain.isEmpty())
        where << breach.domain;
    if (!where.isEmpty())
        top->addWidget(
            themedLabel(where.join(QStringLiteral(" · ")), 12, QFont::Normal, &ShieldColors::muted));
    column->addLayout(top);
    // Without leaked kinds no chip widget is added, so the column has no empty line with its
    // spacing.
    if (!breach.data.isEmpty()) {
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString& kind : breach.data) {
            auto* chip =
                new PillLabel(kind, isSensitive(kind) ? &ShieldColors::danger : &ShieldColors::muted);
            chip->setTextStyle(11.5, QFont::DemiBold);
            chip->setTint(33.0 / 255);
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    return view;
}

} // namespace

// One watched address with its breaches, updated in place when its report or the busy flag
// changes.
class LeakReportView : public TintedBox {
public:
    // The callbacks are connected with the view as context, so they end with it. The view shows
    // nothing useful until setReport() has run; the card calls that as soon as it has placed a new
    // view.
    LeakReportView(std::function<void()> onCheck, std::function<void()> onForget,
                   std::function<void()> onToggle)
        : TintedBox(&ShieldColors::safe) {
        setObjectName(QStringLiteral("leakReport"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 10, 14);
        column->setSpacing(10);
        auto* top = new QHBoxLayout;
        top->setSpacing(10);
        m_icon = new IconView(QStringLiteral("verified_user"), 22, &ShieldColors::safe);
        top->addWidget(m_icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_email = new ElidedLabel;
        m_email->setFont(pixelFont(14, QFont::Bold));
        texts->addWidget(m_email);
        m_summary = themedLabel({}, 12.5, QFont::Normal, &ShieldColors::muted, true);
        m_summary->setObjectName(QStringLiteral("leakSummary"));
        texts->addWidget(m_summary);
        top->addLayout(texts, 1);
        m_checkAgain = cardIconButton(QStringLiteral("refresh"), QStringLiteral("Check again"), 20);
        connect(m_checkAgain, &QToolButton::clicked, this, std::move(onCheck));
        top->addWidget(m_checkAgain, 0, Qt::AlignVCenter);
        auto* forget =
            cardIconButton(QStringLiteral("close"), QStringLiteral("Stop checking this address"), 20);
        connect(forget, &QToolButton::clicked, this, std::move(onForget));
        top->addWidget(forget, 0, Qt::AlignVCenter);
        column->addLayout(top);
        m_passwords =
            themedLabel(QStringLiteral("Change your password on these sites, and anywhere you used the "
                                       "same one. Turn on two-step sign-in where you can."),
                        12.5, QFont::Normal, &ShieldColors::warning, true);
        column->addWidget(m_passwords);
        // This layout holds breach views and nothing else, because setReport() takes its count()
        // as the number of breaches on show.
        auto* breaches = new QWidget;
        m_breaches = new QVBoxLayout(breaches);
        m_breaches->setContentsMargins(0, 0, 0, 0);
        m_breaches->setSpacing(10);
        column->addWidget(breaches);
        // The toggle gets its text and visibility from setReport(). A click does not change the
        // view itself: it goes to the card, which keeps the expanded addresses and calls
        // setReport() again.
        m_toggle = new CardButton(CardButtonLook::text, {}, QStringLiteral("expand_more"));
        connect(m_toggle, &QPushButton::clicked, this, std::move(onToggle));
        column->addWidget(m_toggle, 0, Qt::AlignLeft);
    }

    // Can be called again and again with the same report: the labels and colours are simply set
    // anew, and the breach rows are built again only when they differ.
    void setReport(const LeakReport& report, bool expanded, const QDateTime& now) {
        const bool leaked = !report.breaches.isEmpty();
        setColor(leaked ? &ShieldColors::warning : &ShieldColors::safe);
        m_icon->setIcon(leaked ? QStringLiteral("warning") : QStringLiteral("verified_user"),
                        leaked ? &ShieldColors::warning : &ShieldColors::safe);
        m_email->setText(report.email);
        m_summary->setText(leakSummary(report, now));
        m_passwords->setVisible(report.passwordsLeaked > 0);
        // With kBreachRows at 3, a report of 5 breaches shows 3 rows and "Show all 5", or 5 rows
        // and "Show fewer" when expanded. A report of 2 is not cut: it shows both rows and no
        // toggle, expanded or not.
        const bool cut = report.breaches.size() > DataLeakCard::kBreachRows;
        const qsizetype shown = expanded || !cut ? report.breaches.size() : DataLeakCard::kBreachRows;
        // Expanding or collapsing leaves the breaches equal and changes just the number of rows,
        // so the count has to be compared as well.
        if (report.breaches != m_shownBreaches || shown != m_breaches->count()) {
            clearLayout(m_breaches);
            for (qsizetype i = 0; i < shown; ++i)
                m_breaches->addWidget(breachView(report.breaches.at(i)));
            m_shownBreaches = report.breaches;
        }
        m_toggle->setVisible(cut);
        m_toggle->setIdleText(expanded
                                  ? QStringLiteral("Show fewer")
                                  : QStringLiteral("Show all ") + QString::number(report.breaches.size()));
        m_toggle->setIconName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
        update();
    }

    // Only the repeated check waits; the button that forgets the address stays usable during a
    // check.
    void setBusy(bool busy) { m_checkAgain->setEnabled(!busy); }
    QToolButton* checkAgain() const { return m_checkAgain; }

private:
    IconView* m_icon;
    ElidedLabel* m_email;
    QLabel* m_summary;
    QToolButton* m_checkAgain;
    QLabel* m_passwords;
    QVBoxLayout* m_breaches;
    // The breaches the present rows were built from, compared with those of the next report.
    QList<Breach> m_shownBreaches;
    CardButton* m_toggle;
};

} // namespace privacy

// The client is kept as a bare pointer and used right here, so it must not be null and has to
// outlive the card.
DataLeakCard::DataLeakCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_entry = new EntryField(QStringLiteral("name@example.com"));
    m_entry->setObjectName(QStringLiteral("email"));
    m_entry->setKeyboard(EntryField::Keyboard::Email);
    row->addWidget(m_entry, 1, Qt::AlignTop);
    m_search =
        new CardButton(CardButtonLook::filled, QStringLiteral("Search leaks"), QStringLiteral("search"));
    row->addWidget(m_search, 0, Qt::AlignTop);
    column->addLayout(row);
    column->addWidget(
        themedLabel(QStringLiteral("The address is sent to the XposedOrNot breach database to look it "
                                   "up. Nothing else about you is sent."),
                    12.5, QFont::Normal, &ShieldColors::muted, true));
    auto* list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    column->addWidget(list);

    // The click needs no busy test of its own, since check() returns at once while another check
    // runs.
    connect(m_search, &QPushButton::clicked, this,
            [this] { spawn(check(), QStringLiteral("data leak check")); });
    connect(m_entry, &EntryField::submitted, this, [this] {
        // Enter while a check runs starts no second one.
        if (!m_busy)
            spawn(check(), QStringLiteral("data leak check"));
    });

    // Until the first answer arrives the card shows the status of an empty list.
    FeatureCardOptions options;
    options.body = body;
    const ColoredText status = leakStatus({});
    options.status = status.text;
    options.statusColor = shield().*status.color;
    m_card =
        new FeatureCard(QStringLiteral("person_search"), QStringLiteral("Data leak check"),
                        QStringLiteral("We regularly check if your accounts are leaking personal data, like "
                                       "passwords or bank cards, in data breaches on the internet and dark "
                                       "web."),
                        options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    setProperty("talvixShadowPassThrough", true); // the card's shadow paints as if we were not here
    // The card is given a finished colour, not a role, so a theme change has to look the colour up
    // again from the current reports.
    connect(&AppTheme::instance(), &AppTheme::changed, this,
            [this] { m_card->setStatusColor(shield().*leakStatus(m_reports).color); });
    // Has to exist before load() starts below, because load() reports its success or failure to
    // it.
    m_readAgain = new ReadAgain(
        *m_client, [this] { spawn(load(), QStringLiteral("data leak check")); }, this);
    spawn(load(), QStringLiteral("data leak check"));
}

DataLeakCard::~DataLeakCard() = default;

// Gives null for an address without a view, the default value of a pointer in QHash::value().
QWidget* DataLeakCard::reportView(const QString& email) const {
    return m_views.value(email);
}

// Replaces the whole list with the engine's. When the read fails, m_reports and the views stay as
// they were and loaded() is not emitted.
QCoro::Task<> DataLeakCard::load() {
    try {
        const QList<QJsonObject> answer = co_await alive(this, m_client->dataLeaks());
        m_readAgain->succeeded();
        setReports(leakReportsFrom(answer));
        emit loaded();
    } catch (const EngineException&) {
        // Silent: the list stays empty until the engine answers.
        m_readAgain->failed();
    }
}

// The address is taken by value because a coroutine's parameters must live on in its frame across
// the wait; a reference could dangle by then. A typed address is validated and its problem shown
// at the field, while one passed in by a row skips that step. A call that is refused, as busy or
// invalid, emits nothing.
QCoro::Task<> DataLeakCard::check(std::optional<QString> address) {
    if (m_busy)
        co_return;
    const QString email = (address ? *address : m_entry->text()).trimmed();
    if (!address) {
        if (const std::optional<QString> problem = emailProblem(email)) {
            m_entry->setError(*problem);
            co_return;
        }
    }
    // Both pointers are taken before the wait, as neither the card nor its window() may be touched
    // afterwards without asking. The window is held separately because it can outlive the card and
    // then still shows the result.
    QPointer self(this);
    QPointer<QWidget> context(window());
    // Set before the wait, so a second click or Enter in the meantime finds m_busy true.
    setBusy(true);
    m_entry->setError({});
    try {
        const QJsonObject answer = co_await m_client->checkDataLeaks(email);
        LeakReport report;
        // An answer that cannot be read becomes an EngineException, so the outer handler shows it
        // in a toast like any failed request.
        try {
            report = LeakReport::fromJson(answer);
        } catch (const ModelError&) {
            throw EngineException(kCouldNotUnderstand);
        }
        if (self) {
            // Works on m_reports as it is after the wait, so another address forgotten in the
            // meantime does not come back.
            setReports(withFreshReport(m_reports, report));
            // A check that went through empties the field, also one started from a row.
            m_entry->clear();
        }
        if (context)
            showToast(context, leakCheckToast(report),
                      report.breaches.isEmpty() ? ToastKind::success : ToastKind::error, report.email);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    // Success and failure both arrive here, so the busy state ends and checked() is emitted either
    // way, unless the card is gone.
    if (!self)
        co_return;
    setBusy(false);
    emit checked();
}

// Removes the address from the list only after the engine has agreed; on failure the list stays
// and a toast tells why. It neither tests nor sets m_busy, so it can run beside a check.
QCoro::Task<> DataLeakCard::forget(QString address) {
    try {
        co_await alive(this, m_client->forgetDataLeaks(address));
        QList<LeakReport> left;
        // Filters the list as it stands after the wait, which keeps a report that a check added in
        // between.
        for (const LeakReport& report : m_reports) {
            if (report.email != address)
                left.append(report);
        }
        setReports(left);
        emit forgotten();
    } catch (const EngineException& e) {
        showToast(window(), e.message(), ToastKind::error);
    }
}

// The list comes by value, so toggleExpanded() can pass m_reports itself. The order matters: the
// focus is noted while the old views are still in place, then gone views leave, then the rest are
// created and sorted, and last the focus is given on.
void DataLeakCard::setReports(QList<LeakReport> reports) {
    m_reports = std::move(reports);
    const ColoredText status = leakStatus(m_reports);
    m_card->setStatus(status.text);
    m_card->setStatusColor(shield().*status.color);

    // Views are kept per address and put in the list's order; only gone addresses lose theirs.
    QSet<QString> listed;
    for (const LeakReport& report : m_reports)
        listed.insert(report.email);
    // A view hidden with the focus in it would pass the focus on along the chain (the next
    // address's remove, or down the page, which scrolls there): it is placed below instead.
    QWidget* focused = QApplication::focusWidget();
    // The layout position of the vanishing view that holds the focus, or -1 when the focus is
    // elsewhere.
    int focusedAt = -1;
    for (int i = 0; i < m_list->count(); ++i) {
        QWidget* view = m_list->itemAt(i)->widget();
        if (view && focused && view->isAncestorOf(focused) &&
            !listed.contains(m_views.key(static_cast<LeakReportView*>(view)))) {
            focusedAt = i;
            focused->clearFocus();
        }
    }
    // erase() already returns the next entry, so the iterator is advanced by hand only when the
    // entry stays.
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!listed.contains(it.key())) {
            m_list->removeWidget(it.value());
            // Hidden at once, because deleteLater() leaves the widget alive until the event loop
            // runs and it would stay visible outside the layout. Deleting it directly could
            // destroy it inside one of its own calls.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    // One time for all views, so their summaries are reckoned from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    int index = 0;
    for (const LeakReport& report : m_reports) {
        LeakReportView* view = m_views.value(report.email);
        if (!view) {
            // The callbacks outlive this loop and the report it refers to, so they carry their own
            // copy of the address.
            const QString email = report.email;
            view =
                new LeakReportView([this, email] { spawn(check(email), QStringLiteral("data leak check")); },
                                   [this, email] { spawn(forget(email), QStringLiteral("data leak check")); },
                                   [this, email] { toggleExpanded(email); });
            m_views.insert(email, view);
        }
        // A new view has index -1 and is inserted; a known one moves only if it is out of place.
        // Going from A, B to B, A takes B from 1 to 0, after which A is already at 1.
        if (m_list->indexOf(view) != index) {
            m_list->removeWidget(view);
            m_list->insertWidget(index, view);
        }
        view->setReport(report, m_expanded.contains(report.email), now);
        view->setBusy(m_busy);
        view->setVisible(true);
        ++index;
    }
    // A forgotten address hands the focus to the next one's "Check again" (never its remove),
    // or, once none is left or it waits, to the field where addresses are added.
    if (focusedAt >= 0) {
        // The focus goes to whatever took the vanished place, or to the last view: of A, B, C,
        // removing A (0) leads to B, now at 0, and removing C (2) leads to B at 1, as only two are
        // left.
        auto* next = focusedAt < m_list->count()
                         ? static_cast<LeakReportView*>(m_list->itemAt(focusedAt)->widget())
                     : m_list->count() > 0
                         ? static_cast<LeakReportView*>(m_list->itemAt(m_list->count() - 1)->widget())
                         : nullptr;
        if (next && next->checkAgain()->isEnabled())
            next->checkAgain()->setFocus(Qt::OtherFocusReason);
        else
            m_entry->setFocus(Qt::OtherFocusReason);
    }
}

// The flag is stored as well as passed on, because setReports() also applies it to views that are
// created during a check.
void DataLeakCard::setBusy(bool busy) {
    m_busy = busy;
    m_search->setBusy(busy);
    for (LeakReportView* view : std::as_const(m_views))
        view->setBusy(busy);
}

void DataLeakCard::toggleExpanded(const QString& email) {
    if (m_expanded.contains(email))
        m_expanded.remove(email);
    else
        m_expanded.insert(email);
    // The same list goes through again with the new expanded set; only a view whose number of rows
    // changes builds them anew.
    setReports(m_reports);
}

} // namespace talvix
