/*
 * Shows what the engine reports about the data Talvix sends and keeps. The constructor builds
 * empty, hidden sections and starts load(), which reads the document, stores it in m_data and has
 * rebuild() fill the sections and show them. If the engine fails to answer, ReadAgain is told and
 * can start load() again. The longer lists sit in a second block inside the body, which the toggle
 * button opens and closes without reading anything anew.
 */
#include "features/privacy/trust_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/format/format.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvix {

using namespace privacy;

namespace {

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Empties the layout for a refill. takeAt() hands the item over to the caller, and deleting it
// does not delete its widget, so both are released here.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() leaves the widget alive until control is back in the event loop;
            // hiding it first keeps old rows from showing among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QWidget* neverSentRow(const QString& text) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Aligned to the top so that the lock stays beside the first line when the text takes several.
    line->addWidget(new IconView(QStringLiteral("lock"), 16, &ShieldColors::safe), 0, Qt::AlignTop);
    line->addWidget(plainLabel(text, 13, QFont::Normal, {}, true), 1);
    return row;
}

// The full stops are added here, so the fields are expected without one: sends "the app version"
// and when "Once a day" become "Sends: the app version. Once a day."
QWidget* connectionView(const TrustConnection& c) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("connection"));
    QVBoxLayout* lines = column(view, 2);
    lines->addWidget(plainLabel(c.who + QStringLiteral(" · ") + c.why, 13, QFont::DemiBold, {}, true));
    lines->addWidget(themedLabel(c.address, 12, QFont::Normal, &ShieldColors::accent, true));
    lines->addWidget(themedLabel(QStringLiteral("Sends: ") + c.sends + QStringLiteral(". ") + c.when + u'.',
                                 12.5, QFont::Normal, &ShieldColors::muted, true));
    return view;
}

QWidget* storedRow(const StoredItem& item) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("stored"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(plainLabel(item.what, 13, QFont::Normal, {}, true), 1);
    line->addWidget(themedLabel(formatBytes(item.bytes), 12.5, QFont::Normal, &ShieldColors::muted), 0,
                    Qt::AlignTop);
    return row;
}

} // namespace

// The three inner columns are kept as members because rebuild() fills them later. Until a document
// has been read, the card shows just its title and text.
TrustCard::TrustCard(EngineClient* client, QWidget* parent) : QWidget(parent), m_client(client) {
    m_body = new QWidget;
    QVBoxLayout* body = column(m_body, 8);
    body->addWidget(
        themedLabel(QStringLiteral("Never leaves this PC"), 13.5, QFont::Bold, &ShieldColors::safe));
    auto* neverSent = new QWidget;
    m_neverSent = column(neverSent, 6);
    body->addWidget(neverSent);

    m_more = new QWidget;
    QVBoxLayout* more = column(m_more, 8);
    more->addSpacing(6);
    more->addWidget(plainLabel(QStringLiteral("Connections"), 13.5, QFont::Bold));
    auto* connections = new QWidget;
    m_connections = column(connections, 10);
    more->addWidget(connections);
    more->addSpacing(6);
    more->addWidget(brandTitle(QStringLiteral("Kept on this PC"), 14, 600));
    auto* stored = new QWidget;
    m_stored = column(stored, 6);
    more->addWidget(stored);
    body->addWidget(m_more);
    // m_more lies inside m_body and is hidden on its own, so showing the body after a load does
    // not open the details.
    m_more->hide();
    m_body->hide();

    m_toggle = new CardButton(CardButtonLook::text, QStringLiteral("See every connection"),
                              QStringLiteral("expand_more"));
    m_toggle->hide();
    connect(m_toggle, &QPushButton::clicked, this, [this] { setDetails(!m_details); });

    FeatureCardOptions options;
    options.body = m_body;
    options.actions = {m_toggle};
    options.statusColor = shield().safe;
    m_card = new FeatureCard(
        QStringLiteral("verified_user"), QStringLiteral("What Talvix sends"),
        QStringLiteral("No ads, no trackers, and your data is never sold. Here is every place "
                       "Talvix connects to, and exactly what it sends."),
        options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    setProperty("talvixShadowPassThrough", true); // the card's shadow paints as if we were not here
    // Has to exist before load() is started below: a QCoro task runs at once up to its first wait,
    // and load() reports to m_readAgain however the engine call ends.
    m_readAgain = new ReadAgain(
        *m_client, [this] { spawn(load(), QStringLiteral("trust card")); }, this);
    spawn(load(), QStringLiteral("trust card"));
}

TrustCard::~TrustCard() = default;

// Separates two failures. Without an answer from the engine, ReadAgain is told, so the read can be
// repeated. An answer that does not fit the model is dropped without that. In both cases document
// stays empty and m_data keeps what it had.
QCoro::Task<> TrustCard::load() {
    std::optional<TrustDocument> document;
    bool unanswered = false;
    try {
        const QJsonObject answer = co_await alive(this, m_client->trust());
        document = TrustDocument::fromJson(answer);
    } catch (const EngineException&) {
        unanswered = true;
    } catch (const ModelError&) {
    }
    if (unanswered)
        m_readAgain->failed();
    // Loading and failed look the same: the card without its details.
    if (!document)
        co_return;
    m_readAgain->succeeded();
    // Has to be stored before rebuild(), which reads m_data without testing it.
    m_data = std::move(document);
    rebuild();
    emit loaded();
}

// Needs m_data to be set. Each section is cleared before it is filled, so a second call replaces
// the rows instead of doubling them. m_more is left alone, so details that are open stay open.
void TrustCard::rebuild() {
    const TrustDocument& data = *m_data;
    m_card->setStatus(QStringLiteral("Your data stays in ") + data.folder);
    clear(m_neverSent);
    for (const QString& text : data.neverSent)
        m_neverSent->addWidget(neverSentRow(text));
    clear(m_connections);
    for (const TrustConnection& c : data.connections)
        m_connections->addWidget(connectionView(c));
    clear(m_stored);
    for (const StoredItem& item : data.stored)
        m_stored->addWidget(storedRow(item));
    m_body->show();
    m_toggle->show();
}

// Changes visibility, text and icon together, so the button names what the next click will do. The
// rows are there already from rebuild().
void TrustCard::setDetails(bool details) {
    m_details = details;
    m_more->setVisible(details);
    m_toggle->setIdleText(details ? QStringLiteral("Hide the details")
                                  : QStringLiteral("See every connection"));
    m_toggle->setIconName(details ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
}

} // namespace talvix
