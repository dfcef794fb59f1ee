/*
 * Turns a WifiAnswer into one of three cards and keeps that card up to date. setWifi works out the
 * kind: a new kind replaces the whole card through rebuildCard, while the same kind updates the
 * widgets already there. In the full card, buildFullBody makes empty widgets and refreshFull fills
 * them, handing on to refreshChartPanel and refreshList. Checks, band switch and list remember
 * what they last showed, so an unchanged answer leaves their widgets alone. The chosen band, the
 * busy flag and the side-by-side flag live in the analyser and outlast a card.
 */
#include "features/smarthome/wifi_analyzer.h"

#include "core/engine/engine_client.h"

#include "features/smarthome/signal_level.h"
#include "features/smarthome/smarthome_texts.h"
#include "features/smarthome/smarthome_views.h"
#include "features/smarthome/wifi_channel_chart.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/feature_card.h"
#include "kit/icon_view.h"
#include "kit/permissions_panel.h"
#include "kit/plain_label.h"
#include "kit/segmented_switch.h"
#include "kit/shadow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

namespace talvix::smarthome {

namespace {

const QString kWifiAnalyzerTitle = QStringLiteral("Wi-Fi analyzer");
const QString kPlainDescription =
    QStringLiteral("Find the best channel for your router and see how strong your signal is.");
const QString kFullDescription = QStringLiteral(
    "Make your home Wi-Fi faster: the best spot for your router, and the least crowded channel.");

QLabel* smallMuted(const QString& text, bool wrap = false) {
    return themedLabel(text, 12, QFont::Medium, &ShieldColors::muted, wrap);
}

// The two "bar" names are the ones WifiIcon draws itself, so the result must go to a WifiIcon to
// be shown. The weak level leaves the switch and shares the return at the end.
QString levelIcon(SignalLevel level) {
    switch (level) {
    case SignalLevel::excellent:
    case SignalLevel::good:
        return QStringLiteral("wifi");
    case SignalLevel::fair:
        return QStringLiteral("network_wifi_2_bar");
    case SignalLevel::weak:
        break;
    }
    return QStringLiteral("network_wifi_1_bar");
}

QString unavailableText(const WifiAnswer& wifi) {
    return wifi.supported ? QStringLiteral("This PC is not connected to Wi-Fi (it may be using a cable)")
                          : QStringLiteral("Wi-Fi analysis isn't available on this system");
}

// Up to ten significant digits without padding zeros: -52.0 gives "-52" and -52.5 gives "-52.5".
QString numberText(double v) {
    return QString::number(v, 'g', 10);
}

// One engine check: its verdict icon, title, and the detail of a failed one.
QWidget* checkRow(const WifiCheck& check) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("wifiCheck"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);
    h->addWidget(check.ok ? new IconView(QStringLiteral("check_circle"), 20, &ShieldColors::safe)
                          : new IconView(QStringLiteral("error"), 20, &ShieldColors::warning),
                 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = plainLabel(check.title, 13.5, QFont::Bold, {}, true);
    followForeground(title);
    texts->addWidget(title);
    // The detail is added for a failed check with something to say; a passed check stays one line
    // high.
    if (!check.ok && !check.detail.isEmpty())
        texts->addWidget(themedLabel(check.detail, 12.5, QFont::Normal, &ShieldColors::muted, true));
    h->addLayout(texts, 1);
    return row;
}

} // namespace

// The order of the tests matters. An answer that needs Location but has no connection falls
// through to unavailable, since permission alone would not give it a network to analyse.
AnalyzerKind analyzerKind(const WifiAnswer& wifi) {
    if (wifi.needsLocation && wifi.connected)
        return AnalyzerKind::location;
    if (wifi.connected)
        return AnalyzerKind::full;
    return AnalyzerKind::unavailable;
}

AnalyzerNetworkRow::AnalyzerNetworkRow(const SpectrumEntry& network, bool mine,
                                       const std::optional<QString>& quality, QWidget* parent)
    : QWidget(parent) {
    setObjectName(mine ? QStringLiteral("myNetworkRow") : QStringLiteral("otherNetworkRow"));
    // The answer's quality describes the user's own connection, so it is withheld from the level
    // of any other network.
    const SignalLevel level = levelOfNetwork(network, mine ? quality : std::nullopt);
    m_icon = levelIcon(level);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Both branches give a widget that carries the row's layout; the user's own row has a brand
    // tint and wider side margins, 10 px instead of 4.
    QWidget* surface =
        mine ? static_cast<QWidget*>(new TintBox(&ShieldColors::brand, 0.08, 12)) : new QWidget;
    outer->addWidget(surface);
    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(mine ? 10 : 4, 7, mine ? 10 : 4, 7);
    row->setSpacing(10);
    // The level is captured by value because the theme connections below call this long after the
    // constructor has returned, and each call reads the theme of that moment.
    const auto colourOf = [level] { return levelColour(level, shield()); };
    auto* icon = new WifiIcon(m_icon, 20, colourOf());
    // The icon is the context object, so the connection ends when the icon is deleted with its
    // row.
    connect(&AppTheme::instance(), &AppTheme::changed, icon,
            [icon, colourOf, this] { icon->setIcon(m_icon, colourOf()); });
    icon->setToolTip(levelLabel(level) + QStringLiteral(" signal (") + numberText(network.dbm) +
                     QStringLiteral(" dBm)"));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = new ElidedLabel(networkName(network));
    name->setObjectName(QStringLiteral("networkName"));
    name->setFont(pixelFont(13.5, mine ? QFont::Black : QFont::Bold));
    texts->addWidget(name);
    // The band, channel and level, each part in its colour.
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    QLabel* band = themedLabel(network.band, 12, QFont::Medium,
                               network.band == kBand24 ? &ShieldColors::warning : &ShieldColors::accent);
    band->setObjectName(QStringLiteral("band"));
    line->addWidget(band);
    line->addWidget(smallMuted(QStringLiteral("  ·  Channel ") + QString::number(network.channel) +
                               QStringLiteral("  ·  ")));
    // The level stands in its own label because it follows the level's colour, while the band and
    // the channel beside it have colours of their own.
    QLabel* levelText = plainLabel(levelLabel(level) + QStringLiteral(" signal"), 12, QFont::Medium);
    followThemeColour(levelText, colourOf);
    levelText->setObjectName(QStringLiteral("level"));
    line->addWidget(levelText);
    line->addStretch(1);
    texts->addLayout(line);
    row->addLayout(texts, 1);
}

WifiAnalyzer::WifiAnalyzer(EngineClient* engine, std::function<void()> onRescan, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_onRescan(std::move(onRescan)) {
    setObjectName(QStringLiteral("wifiAnalyzer"));
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    // The card's accent and status colour are handed over as finished colours, not as roles, so a
    // theme change has to set them again through refreshFull.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        if (m_card && m_kind == AnalyzerKind::full)
            refreshFull();
    });
}

WifiAnalyzer::~WifiAnalyzer() = default;

// Takes a new answer. An equal answer of the same kind changes nothing on screen; a location card
// has no text taken from the answer, so it needs no refresh either.
void WifiAnalyzer::setWifi(const WifiAnswer& wifi) {
    const AnalyzerKind kind = analyzerKind(wifi);
    // Compared before m_wifi is overwritten; afterwards the two would be equal every time.
    const bool same = m_hasWifi && wifi == m_wifi;
    m_wifi = wifi;
    m_hasWifi = true;
    // m_built is tested as well because m_kind starts as unavailable: a first answer of that kind
    // would otherwise look unchanged and no card would be made.
    if (!m_built || kind != m_kind) {
        m_kind = kind;
        rebuildCard();
    } else if (!same && m_kind == AnalyzerKind::full) {
        refreshFull();
    } else if (!same && m_kind == AnalyzerKind::unavailable) {
        // The kind can stay the same while its reason changes, from an unsupported system to a
        // missing connection, so the sentence is set again.
        m_card->setStatus(unavailableText(m_wifi));
    }
}

// The flag is stored even when there is no button, as on the unavailable card, so that rebuildCard
// can apply it to the next button it makes.
void WifiAnalyzer::setBusy(bool busy) {
    m_busy = busy;
    if (m_rescan) {
        m_rescan->setBusy(busy, m_kind == AnalyzerKind::full ? QStringLiteral("Scanning…") : QString());
    }
}

void WifiAnalyzer::chooseBand(const QString& band) {
    // An unset choice differs from every band, so picking the band already on screen still records
    // it. From then on a new answer with another band no longer moves the chart.
    if (m_chosenBand == band)
        return;
    m_chosenBand = band;
    if (m_kind == AnalyzerKind::full)
        refreshChartPanel();
}

QString WifiAnalyzer::bandShown() const {
    // Until the user picks a band, the chart follows the band named in the answer.
    return m_chosenBand.value_or(m_wifi.band);
}

QString WifiAnalyzer::verdict() const {
    // Empty on the cards without a verdict label, where rebuildCard has set the pointer to null.
    return m_verdict ? m_verdict->text() : QString();
}

// Replaces the card by one for m_kind. The old card goes first, then the pointers into it are
// cleared, then the new card is built and given the current busy state and data.
void WifiAnalyzer::rebuildCard() {
    m_built = true;
    if (m_card) {
        m_outer->removeWidget(m_card);
        m_card->hide();
        // Deleted later because the rebuild may have been started by a signal from a widget inside
        // this card, which must live until its handler returns. Hiding it keeps the old card from
        // showing beside the new one meanwhile.
        m_card->deleteLater();
    }
    // These led into the old card. The null values are what setBusy, verdict, arrange and
    // refreshChartPanel test for, and the cleared records make the new card fill its checks and
    // list.
    m_rescan = nullptr;
    m_checks = nullptr;
    m_verdict = nullptr;
    m_chart = nullptr;
    m_list = nullptr;
    m_listBuilt = false;
    m_bandSwitch = nullptr;
    m_checksShown.clear();
    m_split = nullptr;

    FeatureCardOptions options;
    if (m_kind == AnalyzerKind::location) {
        options.body = new PermissionsPanel(m_engine, QSet<QString>{QStringLiteral("location")}, true,
                                            [this] { m_onRescan(); });
        m_rescan =
            new CardButton(CardButtonLook::text, QStringLiteral("Scan again"), QStringLiteral("refresh"));
        m_rescan->setObjectName(QStringLiteral("scanAgain"));
        // The busy flag is tested at the click, so a second click during a scan does not start
        // another one.
        connect(m_rescan, &QPushButton::clicked, this, [this] {
            if (!m_busy)
                m_onRescan();
        });
        options.actions = {m_rescan};
        options.status =
            QStringLiteral("macOS hides the names of Wi-Fi networks until Talvix may use Location. "
                           "Your location itself is never used, stored or sent.");
        options.statusColor = shield().warning;
        m_card = new FeatureCard(QStringLiteral("wifi"), kWifiAnalyzerTitle, kPlainDescription, options);
    } else if (m_kind == AnalyzerKind::unavailable) {
        options.status = unavailableText(m_wifi);
        options.statusColor = shield().muted;
        m_card = new FeatureCard(QStringLiteral("wifi"), kWifiAnalyzerTitle, kPlainDescription, options);
    } else {
        m_rescan =
            new CardButton(CardButtonLook::text, QStringLiteral("Scan again"), QStringLiteral("refresh"));
        m_rescan->setObjectName(QStringLiteral("scanAgain"));
        connect(m_rescan, &QPushButton::clicked, this, [this] {
            if (!m_busy)
                m_onRescan();
        });
        options.trailing = m_rescan;
        options.body = buildFullBody();
        options.status = channelStatus(m_wifi);
        m_card =
            new FeatureCard(QStringLiteral("network_check"), kWifiAnalyzerTitle, kFullDescription, options);
    }
    m_outer->addWidget(m_card);
    // A scan may be running while the card is swapped; the new button would otherwise look ready
    // although its clicks are ignored.
    setBusy(m_busy);
    // Must follow the assignment of m_card, because refreshFull returns at once without a card.
    if (m_kind == AnalyzerKind::full)
        refreshFull();
}

// Builds the widgets of the full card with empty texts and stores pointers to the ones that
// change. It needs no data of its own: rebuildCard calls refreshFull as soon as the card exists.
QWidget* WifiAnalyzer::buildFullBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(12);
    auto* checks = new QWidget;
    m_checks = new QVBoxLayout(checks);
    m_checks->setContentsMargins(0, 0, 0, 0);
    m_checks->setSpacing(6);
    column->addWidget(checks);

    auto* adapter = new QWidget;
    auto* adapterColumn = new QVBoxLayout(adapter);
    adapterColumn->setContentsMargins(0, 0, 0, 0);
    adapterColumn->setSpacing(2);
    adapterColumn->addWidget(smallMuted(QStringLiteral("Wi-Fi adapter")));
    m_adapterName = brandTitle(QString(), 16, 650);
    m_adapterName->setObjectName(QStringLiteral("adapterName"));
    m_adapterName->setWordWrap(true);
    adapterColumn->addWidget(m_adapterName);
    m_adapterLine = themedLabel(QString(), 12.5, QFont::Normal, &ShieldColors::muted, true);
    m_adapterLine->setObjectName(QStringLiteral("adapterLine"));
    adapterColumn->addWidget(m_adapterLine);
    column->addWidget(adapter);

    auto* split = new QWidget;
    m_split = new QBoxLayout(QBoxLayout::TopToBottom, split);
    m_split->setContentsMargins(0, 0, 0, 0);
    m_split->setSpacing(14);

    m_chartPanel = new TintBox(&ShieldColors::panel, 1, 16);
    m_chartPanel->setObjectName(QStringLiteral("chartPanel"));
    auto* chartColumn = new QVBoxLayout(m_chartPanel);
    chartColumn->setContentsMargins(16, 14, 16, 12);
    chartColumn->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    QLabel* heading = plainLabel(QStringLiteral("Wi-Fi networks"), 14, QFont::Bold);
    followForeground(heading);
    header->addWidget(heading);
    header->addStretch(1);
    // A lasting place in the header for the band switch, so refreshChartPanel can delete and
    // remake the switch without touching the header's layout.
    m_bandSlot = new QWidget;
    m_bandSlot->setObjectName(QStringLiteral("bandSelector"));
    new QHBoxLayout(m_bandSlot);
    m_bandSlot->layout()->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_bandSlot);
    chartColumn->addLayout(header);
    m_verdict = plainLabel(QString(), 13.5, QFont::Medium, {}, true);
    followForeground(m_verdict);
    m_verdict->setObjectName(QStringLiteral("verdict"));
    chartColumn->addWidget(m_verdict);
    m_explain = themedLabel(QString(), 12, QFont::Normal, &ShieldColors::muted, true);
    m_explain->setObjectName(QStringLiteral("explain"));
    chartColumn->addWidget(m_explain);
    m_chart = new WifiSpectrumChart;
    chartColumn->addWidget(m_chart);
    // Side by side the panel is as tall as the list: the room left over goes below the plot, so
    // the verdict, its explanation, the legend and the plot read as one block.
    chartColumn->addStretch(1);
    // The chart panel must be added before the list: arrange gives out the stretch by index, 0 for
    // the chart and 1 for the list.
    m_split->addWidget(m_chartPanel);

    m_list = new TintBox(&ShieldColors::panel, 1, 16);
    m_list->setObjectName(QStringLiteral("networkList"));
    m_listRows = new QVBoxLayout(m_list);
    m_listRows->setContentsMargins(14, 14, 14, 14);
    m_listRows->setSpacing(4);
    m_split->addWidget(m_list);
    column->addWidget(split);
    // A new body starts stacked. The analyser may already be wide and get no further resize event,
    // so the current arrangement is applied here.
    arrange();
    return body;
}

// Brings every part of the full card in line with m_wifi. It also runs on a theme change, when the
// data is the same and mainly the colours differ.
void WifiAnalyzer::refreshFull() {
    if (!m_card)
        return;
    const bool failing =
        std::any_of(m_wifi.checks.begin(), m_wifi.checks.end(), [](const WifiCheck& c) { return !c.ok; });
    // One failed check is enough to give the card the warning accent; without any, the accent is
    // taken away again.
    m_card->setAccent(failing ? std::optional<QColor>(shield().warning) : std::nullopt);
    m_card->setStatus(channelStatus(m_wifi));
    m_card->setStatusColor(m_wifi.recommendedChannel ? shield().warning : shield().safe);
    // Unchanged checks keep their rows. The test for an empty layout matters on a new card whose
    // answer has no checks: both lists are then equal, yet the branch must run to hide the empty
    // box.
    if (m_wifi.checks != m_checksShown || m_checks->count() == 0) {
        // takeAt hands over the layout item but not its widget, so both are deleted.
        while (QLayoutItem* item = m_checks->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const WifiCheck& check : m_wifi.checks)
            m_checks->addWidget(checkRow(check));
        m_checksShown = m_wifi.checks;
        m_checks->parentWidget()->setVisible(!m_wifi.checks.isEmpty());
    }
    m_adapterName->setText(m_wifi.adapter.isEmpty() ? QStringLiteral("Wi-Fi") : m_wifi.adapter);
    const QString line = adapterLine(m_wifi);
    m_adapterLine->setText(line);
    m_adapterLine->setVisible(!line.isEmpty());
    refreshChartPanel();
    refreshList();
}

// Shows one band: filters the spectrum, remakes the band switch if needed, then sets the verdict,
// the explanation and the chart. Returns at once on cards without a chart.
void WifiAnalyzer::refreshChartPanel() {
    if (!m_chart)
        return;
    const QStringList bands = bandsOf(m_wifi.spectrum);
    const QString band = bandShown();
    QList<SpectrumEntry> networks;
    for (const SpectrumEntry& e : m_wifi.spectrum)
        if (e.band == band)
            networks << e;
    // The switch is remade when the offered bands change or there is none. A pick in the switch
    // arrives here through chooseBand with the same bands, so the switch is not deleted inside its
    // own callback.
    if (bands != m_bands || !m_bandSwitch) {
        m_bands = bands;
        delete m_bandSwitch;
        m_bandSwitch = nullptr;
        // With one band or none there is nothing to choose: no switch is made and its slot is
        // hidden below.
        if (m_bands.size() >= 2) {
            QList<std::pair<QString, QString>> segments;
            for (const QString& b : m_bands)
                segments.append({b, b});
            m_bandSwitch = SegmentedSwitch::ofTexts(
                segments, band, [this](const QString& picked) { chooseBand(picked); },
                SegmentedSwitch::Size::compact);
            m_bandSlot->layout()->addWidget(m_bandSwitch);
        }
    }
    // Keeps the marked segment right when the band changed by a call to chooseBand or by a new
    // answer rather than by a click.
    if (m_bandSwitch)
        m_bandSwitch->setCurrent(band);
    m_bandSlot->setVisible(m_bands.size() >= 2);
    m_verdict->setText(wifiVerdict(band, networks, m_wifi.spectrum));
    QString explain =
        QStringLiteral("Each hill is one Wi-Fi network: the taller it is, the stronger its signal "
                       "reaches this ") +
        QStringLiteral("PC") + QStringLiteral(". Hills that overlap share the air and slow each other down.");
    if (band == kBand24)
        explain += QStringLiteral(" On 2.4 GHz, only channels 1, 6 and 11 don't overlap.");
    m_explain->setText(explain);
    // The recommended channel belongs to the band of the answer, so it is left out while another
    // band is shown. With the answer on 2.4 GHz and channel 11 recommended, the 5 GHz chart gets
    // no recommendation.
    m_chart->setInputs(networks, band, band == m_wifi.band ? m_wifi.recommendedChannel : std::nullopt,
                       m_wifi.quality);
}

// Lists the user's own networks first, then the others from strong to weak, over all bands and not
// just the one in the chart.
void WifiAnalyzer::refreshList() {
    QList<SpectrumEntry> others;
    QList<SpectrumEntry> mine;
    for (const SpectrumEntry& e : m_wifi.spectrum)
        (e.mine ? mine : others) << e;
    // The values are in dBm, so the greater one is the stronger: -48 comes before -70. Equal ones
    // keep the order of the answer, so rows do not swap places between scans without need.
    std::stable_sort(others.begin(), others.end(),
                     [](const SpectrumEntry& a, const SpectrumEntry& b) { return a.dbm > b.dbm; });
    const QList<SpectrumEntry> shown = mine + others;
    // The quality is compared too, because it can change the level of the user's own row while the
    // networks stay the same.
    if (m_listBuilt && shown == m_listShown && m_wifi.quality == m_listQuality)
        return;
    m_listBuilt = true;
    m_listShown = shown;
    m_listQuality = m_wifi.quality;
    // Spacing and stretch items have no widget; deleting the null pointer they return does
    // nothing.
    while (QLayoutItem* item = m_listRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_listRows->addWidget(smallMuted(QStringLiteral("Your Wi-Fi network")));
    for (const SpectrumEntry& e : mine)
        m_listRows->addWidget(new AnalyzerNetworkRow(e, true, m_wifi.quality));
    m_listRows->addSpacing(6);
    // The heading counts all the other networks although the rows stop at kListMost: with 20
    // others it says 20 above 12 rows.
    QLabel* othersHeading =
        smallMuted(others.isEmpty() ? QStringLiteral("No other networks in range")
                                    : QStringLiteral("Other networks · ") + QString::number(others.size()));
    othersHeading->setObjectName(QStringLiteral("othersHeading"));
    m_listRows->addWidget(othersHeading);
    for (int i = 0; i < others.size() && i < kListMost; ++i)
        m_listRows->addWidget(new AnalyzerNetworkRow(others[i], false, std::nullopt));
    m_listRows->addStretch(1);
}

void WifiAnalyzer::arrange() {
    if (!m_split)
        return;
    // Side by side, the chart and the list share the width 3 to 2. Stacked, both stretches go back
    // to 0 so that the heights follow the contents.
    m_split->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_split->setStretch(0, m_sideBySide ? 3 : 0);
    m_split->setStretch(1, m_sideBySide ? 2 : 0);
}

void WifiAnalyzer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The card's padding is 20 px on each side.
    const bool side = event->size().width() - 40 >= kSideBySideFrom;
    // The layout is touched when the width crosses the limit and not at every step of a resize: at
    // 800 px there are 760 left and the parts go side by side, at 799 px they are stacked.
    if (side != m_sideBySide) {
        m_sideBySide = side;
        arrange();
    }
}

} // namespace talvix::smarthome
