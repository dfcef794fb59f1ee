/*
 * Shows the state of the home network monitor as one card and hands the user's choices to the
 * MonitorActions callbacks. show() is the way in: it builds the card anew when the kind of view
 * changes and otherwise updates texts, switch, buttons and rows in place. Parts that a kind does
 * not have stay null, so code outside that kind's branch must test them first. A press on a device
 * row goes out through the callbacks too, and the rows follow when show() brings a new view.
 */
#include "features/smarthome/home_monitor_card.h"

#include "features/smarthome/device_list.h"
#include "features/smarthome/smarthome_views.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/talvix_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace talvix::smarthome {

namespace {

const QString kTitle = QStringLiteral("Home network monitor");
const QString kDescription =
    QStringLiteral("We check your home network for vulnerabilities and keep an eye on the "
                   "devices in it. You hear about every new device that joins.");

// The view must hold a network here; one without a name leaves an empty place in the sentence.
QString storedDescription(const MonitorView& view) {
    return QStringLiteral("Devices seen on ") + view.network->name.value_or(QString()) +
           QStringLiteral(" last time. Connect to it to scan it again.");
}

} // namespace

HomeMonitorCard::HomeMonitorCard(MonitorActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("homeMonitor"));
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    // The status colour is kept as a pointer to a ShieldColors member and not as a colour, so a
    // theme change can look it up in the new palette. Before the first show() there is no card to
    // recolour.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        if (m_card && m_statusRole)
            m_card->setStatusColor(shield().*m_statusRole);
    });
}

HomeMonitorCard::~HomeMonitorCard() = default;

QString HomeMonitorCard::consentHeading() const {
    return m_consentHeading ? m_consentHeading->text() : QString();
}

// isVisibleTo(this) asks whether the chip would show if this widget did, so the answer holds while
// the page is hidden. The test is needed because a chip whose count fell to 0 is kept, with its
// old text, in a hidden slot.
QString HomeMonitorCard::newChip() const {
    return m_chip && m_chip->isVisibleTo(this) ? m_chipText : QString();
}

QString HomeMonitorCard::lastScan() const {
    return m_lastScan && m_lastScan->isVisibleTo(this) ? m_lastScan->text() : QString();
}

void HomeMonitorCard::rebuild(const MonitorView& view) {
    m_built = true;
    m_kind = view.kind;
    // The call may come from a click on a button of the old card, so that card is deleted later
    // and not in the middle of its own signal. Until then it is hidden and out of the layout, or
    // both cards could be seen.
    if (m_card) {
        m_outer->removeWidget(m_card);
        m_card->hide();
        m_card->deleteLater();
    }
    // These served the old card. The getters and show() read null as "this kind has no such part",
    // so a new member that one kind builds needs its reset here as well.
    m_scan = nullptr;
    m_approve = nullptr;
    m_chipSlot = nullptr;
    m_chip = nullptr;
    m_chipText.clear();
    m_lastScan = nullptr;
    m_consentHeading = nullptr;
    m_consentText = nullptr;
    m_list = nullptr;
    m_model = nullptr;

    m_switch = new TalvixSwitch(false);
    m_switch->setObjectName(QStringLiteral("monitorSwitch"));
    FeatureCardOptions options;
    options.trailing = m_switch;
    options.status = QString();
    if (view.kind == MonitorCardKind::consent) {
        options.body = consentBox(view);
    } else if (view.kind == MonitorCardKind::live || view.kind == MonitorCardKind::stored) {
        options.body = deviceBody();
        if (view.kind == MonitorCardKind::live) {
            m_scan =
                new CardButton(CardButtonLook::filled, QStringLiteral("Scan now"), QStringLiteral("radar"));
            m_scan->setObjectName(QStringLiteral("scanNow"));
            // A busy button ignores the click, so no second scan is asked for while one is shown
            // as running.
            connect(m_scan, &QPushButton::clicked, this, [this] {
                if (!m_scan->busy())
                    m_actions.scan();
            });
            // A fixed place for the chip: show() can replace the chip inside it while the card's
            // row of actions stays as built.
            m_chipSlot = new QWidget;
            new QHBoxLayout(m_chipSlot);
            m_chipSlot->layout()->setContentsMargins(0, 0, 0, 0);
            m_lastScan = themedLabel(QString(), 12.5, QFont::Normal, &ShieldColors::muted);
            m_lastScan->setObjectName(QStringLiteral("lastScan"));
            // The card's row puts its items at the top: the chip and the time line get the
            // button's height, so all three share one centre line.
            const int rowHeight = m_scan->sizeHint().height();
            m_chipSlot->setFixedHeight(rowHeight);
            m_lastScan->setMinimumHeight(rowHeight);
            options.actions = {m_scan, m_chipSlot, m_lastScan};
        }
    }
    m_card = new FeatureCard(QStringLiteral("home"), kTitle,
                             view.kind == MonitorCardKind::stored ? storedDescription(view) : kDescription,
                             options);
    m_card->setObjectName(QStringLiteral("monitorCard"));
    m_outer->addWidget(m_card);
}

// Heading and text start empty, because they depend on the view and show() fills them on each
// call, also when the kind stays the same.
QWidget* HomeMonitorCard::consentBox(const MonitorView& view) {
    auto* box = new TintBox(&ShieldColors::accent, 0.07, 16);
    box->setObjectName(QStringLiteral("consent"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new IconView(QStringLiteral("shield"), 22, &ShieldColors::accent, IconStyle::Filled), 0,
                   Qt::AlignTop);
    m_consentHeading = plainLabel(QString(), 15, QFont::Bold, {}, true);
    m_consentHeading->setObjectName(QStringLiteral("consentHeading"));
    followForeground(m_consentHeading);
    top->addWidget(m_consentHeading, 1);
    column->addLayout(top);
    m_consentText = themedLabel(QString(), 13, QFont::Normal, &ShieldColors::muted, true);
    m_consentText->setObjectName(QStringLiteral("consentText"));
    column->addWidget(m_consentText);
    QLabel* local = themedLabel(QStringLiteral("Nothing about these devices leaves this PC."), 13,
                                QFont::Medium, &ShieldColors::safe);
    column->addWidget(local);
    column->addSpacing(4);
    m_approve = new CardButton(CardButtonLook::filled, QStringLiteral("Yes, it's my network"),
                               QStringLiteral("check"));
    m_approve->setObjectName(QStringLiteral("approve"));
    connect(m_approve, &QPushButton::clicked, this, [this] {
        if (!m_approve->busy())
            m_actions.approve();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(m_approve);
    row->addStretch(1);
    column->addLayout(row);
    (void)view;
    return box;
}

// The fold state lives with the caller: a press goes out as the issue's key, and the row unfolds
// when show() passes openIssues with that key to the model.
QWidget* HomeMonitorCard::deviceBody() {
    m_model = new DeviceListModel(this);
    m_list = new DeviceListView(m_model);
    connect(m_list, &DeviceListView::foldPressed, this, [this](const QString& key) { m_actions.fold(key); });
    connect(m_list, &DeviceListView::settingsPressed, this,
            [this](const QString& link) { m_actions.openLink(link); });
    return m_list;
}

void HomeMonitorCard::show(const MonitorView& view) {
    // Must come first: the lines below use m_switch and m_card, which do not exist before the
    // first build.
    if (!m_built || view.kind != m_kind)
        rebuild(view);
    // The monitor switch, whenever the setting is known.
    m_switch->setVisible(view.homeMonitor.has_value());
    // An unknown setting reads as off, but on a hidden switch whose callback is taken away.
    m_switch->setValue(view.homeMonitor.value_or(false));
    if (view.homeMonitor)
        m_switch->setOnChanged([this](bool on) { m_actions.setMonitor(on); });
    else
        m_switch->setOnChanged({});

    StatusLine status{QString(), &ShieldColors::muted};
    // Empty both without devices and when the devices hold no result yet.
    const std::optional<ScanResult> result = view.devices ? view.devices->result : std::nullopt;
    switch (view.kind) {
    case MonitorCardKind::empty:
        status = {QStringLiteral("This PC is not connected to a network"), &ShieldColors::muted};
        break;
    case MonitorCardKind::consent: {
        status = view.onSelected
                     ? StatusLine{QStringLiteral("Waiting for your answer"), &ShieldColors::accent}
                     : StatusLine{QStringLiteral("Not connected"), &ShieldColors::muted};
        m_consentHeading->setText(QStringLiteral("Is ") + view.network->name.value_or(QString()) +
                                  QStringLiteral(" your network?"));
        m_consentText->setText(
            view.onSelected
                ? QStringLiteral(
                      "Talvix will list the devices on it and check them for risky open services. Only "
                      "say yes for a network you own, like your home Wi-Fi.")
                : QStringLiteral(
                      "Mark it as yours and Talvix will check its devices the next time you connect to "
                      "it. Only say yes for a network you own."));
        m_approve->setBusy(view.scanning, QStringLiteral("Looking for devices…"));
        break;
    }
    case MonitorCardKind::live: {
        const bool busy = view.scanning || (view.devices && view.devices->scanning);
        status = liveStatus(result, busy, view.wifiSafe);
        // A scan covers the network in use, so only its card offers one.
        m_scan->setVisible(view.onSelected);
        m_scan->setBusy(busy, QStringLiteral("Scanning…"));
        qsizetype fresh = 0;
        if (result)
            for (const HomeDevice& d : result->devices)
                fresh += d.isNew ? 1 : 0;
        const QString chipText = QString::number(fresh) + QStringLiteral(" new");
        // A new count replaces the chip: going from 2 to 3 deletes "2 new", which also takes it
        // out of the slot's layout. At 0 the slot is hidden and the chip kept, so a return to the
        // same count shows it again.
        if (fresh > 0 && chipText != m_chipText) {
            delete m_chip;
            m_chip = chip(chipText, &ShieldColors::accent);
            m_chip->setObjectName(QStringLiteral("newChip"));
            m_chipSlot->layout()->addWidget(m_chip);
            m_chipText = chipText;
        }
        m_chipSlot->setVisible(fresh > 0);
        const bool hasTime = result && result->hasScannedAt;
        m_lastScan->setText(hasTime ? QStringLiteral("Last scan ") + scanAgo(result->scannedAt, view.now)
                                    : QString());
        m_lastScan->setVisible(hasTime);
        break;
    }
    case MonitorCardKind::stored:
        status = storedStatus(result, view.now);
        // The network can change while the kind stays the same, so the text given when the card
        // was built may be outdated.
        m_card->setDescription(storedDescription(view));
        break;
    }
    // The live and stored kinds have a list. Without a result it is emptied and hidden; with the
    // same devices and fold set the model stays silent and nothing is measured again.
    if (m_model) {
        m_model->setDevices(result ? result->devices : QList<HomeDevice>());
        m_model->setOpen(view.openIssues);
        m_list->setVisible(result && !result->devices.isEmpty());
    }
    // Kept for the theme change handler set up in the constructor.
    m_statusRole = status.color;
    m_card->setStatus(status.text);
    m_card->setStatusColor(shield().*status.color);
}

} // namespace talvix::smarthome
