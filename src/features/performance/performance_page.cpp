#include "features/performance/performance_page.h"

#include "core/async.h"
#include "core/engine/status_controller.h"
#include "features/performance/app_updater.h"
#include "features/performance/drives_card.h"
#include "features/performance/health_card.h"
#include "features/performance/performance_parts.h"
#include "features/performance/power_card.h"
#include "features/performance/speed_cards.h"
#include "kit/could_not_show.h"
#include "kit/feature_grid.h"
#include "kit/scroll_to.h"
#include "kit/tab_order.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace talvix {

namespace {

// Builds a card; when building fails the notice stands in and `card` stays null.
template <class Card> QWidget* built(Card*& card, const std::function<Card*()>& make) {
    return buildOrNotice([&]() -> QWidget* {
        card = make();
        return card;
    });
}

} // namespace

PerformancePage::PerformancePage(StatusController& status, std::function<void(QString)> openCleanup,
                                 QWidget* parent)
    : QWidget(parent), m_openCleanup(std::move(openCleanup)) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);

    EngineClient* client = &status.client();
    QLabel* intro =
        performance::textLabel(QStringLiteral("Start faster, run smoother, and keep your apps up to date."),
                               14, 400, &ShieldColors::muted, true);
    column->addWidget(intro);
    column->addSpacing(14);

    column->addWidget(built<HealthCard>(m_health, [this, client] {
        return new HealthCard(client, [this](QString section) { openFix(section); });
    }));
    column->addSpacing(16);

    QWidget* speed = built<SpeedCards>(m_speed, [client] { return new SpeedCards(client); });
    if (m_speed)
        m_speedAnchor = speed;
    column->addWidget(speed);
    column->addSpacing(16);

    QWidget* drives = built<DrivesCard>(m_drives, [client] { return new DrivesCard(client); });
    QWidget* power = built<PowerCard>(m_power, [client] { return new PowerCard(client); });
    if (m_power)
        m_powerAnchor = power;
    column->addWidget(new FeatureGrid({drives, power}));

    QWidget* updater = built<AppUpdater>(m_updater, [client] { return new AppUpdater(client); });
    if (m_updater) {
        m_updaterAnchor = updater;
        spawn(m_updater->load(false), QStringLiteral("app updater"));
    }
    column->addWidget(updater);
    column->addStretch(1);

    setSeeThroughContent(m_scroll, content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

PerformancePage::~PerformancePage() = default;

bool PerformancePage::following() const {
    ScrollFollower* follower = ScrollFollower::of(m_scroll);
    return follower && follower->following();
}

void PerformancePage::openFix(const QString& section) {
    // A new route replaces the one before.
    ScrollFollower::stopOn(m_scroll);
    if (section == QLatin1String("disk") || section == QLatin1String("uninstall")) {
        if (m_openCleanup)
            m_openCleanup(section);
        return;
    }
    QWidget* anchor = section == QLatin1String("power")     ? m_powerAnchor.data()
                      : section == QLatin1String("updates") ? m_updaterAnchor.data()
                                                            : m_speedAnchor.data();
    // A card that was not built has no anchor: nothing happens. The cards above the anchor may
    // still be waiting for their answers: the anchor is followed while they grow.
    if (anchor)
        ScrollFollower::follow(m_scroll, anchor);
    // The focus goes along to the card shown: left on the fix button, it would sit above the view
    // and the next Tab would scroll the page back up to it.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused) && anchor)
        if (QWidget* first = firstInTabOrder(anchor))
            first->setFocus(Qt::OtherFocusReason);
}

} // namespace talvix
