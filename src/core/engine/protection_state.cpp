/*
 * Reduces a status document to one overall state and gives each state its texts, picture and
 * colour. The checks in of() run in order of priority and the first that holds decides, so moving
 * one changes what the app shows. The lookup methods index one table by the state's enum value.
 */
#include "core/engine/protection_state.h"

#include "core/engine/models.h"
#include "core/format/engine_time.h"
#include "core/now.h"

#include <algorithm>

namespace talvix {

namespace {

constexpr qint64 kStaleAfterMs = 691'200'000; // 8 days

struct Texts {
    const char* label;
    const char* headline;
    const char* picture;
    const char* name;
    // A pointer to member, not a colour, so one row serves whichever ShieldColors set the caller
    // applies it to.
    QColor ShieldColors::*color;
};

// In enum order.
constexpr Texts kTexts[] = {
    {"Checking", "Checking your protection", ":/assets/brand/state_protected.svg", "checking",
     &ShieldColors::brand},
    {"Protected", "You are protected", ":/assets/brand/state_protected.svg", "protected",
     &ShieldColors::safe},
    {"Needs attention", "Your device needs attention", ":/assets/brand/state_attention.svg", "attention",
     &ShieldColors::warning},
    {"Threat found", "Threats need your action", ":/assets/brand/state_threat.svg", "threat",
     &ShieldColors::danger},
    {"Protection off", "Protection is off", ":/assets/brand/state_off.svg", "off", &ShieldColors::neutral},
};

// Any one source is enough: the engine's count, a shield alert, or a last-scan threat without a
// quarantine id. With two threats and one quarantined, the result is still true.
bool threatOpen(const EngineStatus& status) {
    if (status.threatsOpen >= 1 || !status.shieldAlerts.isEmpty())
        return true;
    if (!status.lastScan)
        return false;
    const QList<Threat>& threats = status.lastScan->threats;
    return std::any_of(threats.begin(), threats.end(),
                       [](const Threat& threat) { return !threat.quarantineId.has_value(); });
}

} // namespace

ProtectionState ProtectionState::of(const EngineStatus* status) {
    if (!status)
        return off;
    if (threatOpen(*status))
        return threat;
    if (status->remoteSession())
        return threat;
    // Comes after the threat checks, so a pause does not hide an open threat or a remote session.
    if (status->paused)
        return off;
    if (!status->realtimeRunning && !status->shieldRunning)
        return off;
    // Both being off was handled above, so here exactly one of the two is off.
    if (!status->realtimeRunning || !status->shieldRunning)
        return attention;
    if (databaseStale(*status))
        return attention;
    return protected_;
}

bool ProtectionState::databaseStale(const EngineStatus& status) {
    // The engine's flag wins even when it is false and the last update is old.
    if (status.databaseStale)
        return *status.databaseStale;
    const std::optional<QDateTime> updated =
        status.lastUpdate ? parseEngineTime(*status.lastUpdate) : std::nullopt;
    if (!updated)
        return true;
    // Nine days give 777'600'000 and are stale; exactly eight days are not, nor is a time ahead of
    // now.
    return updated->msecsTo(now()) > kStaleAfterMs;
}

QString ProtectionState::label() const {
    return QString::fromLatin1(kTexts[m_value].label);
}
QString ProtectionState::headline() const {
    return QString::fromLatin1(kTexts[m_value].headline);
}
QString ProtectionState::picture() const {
    return QString::fromLatin1(kTexts[m_value].picture);
}
QString ProtectionState::name() const {
    // Uses the table's name, so protected_ gives "ProtectionState.protected" without the
    // underscore.
    return QStringLiteral("ProtectionState.") + QString::fromLatin1(kTexts[m_value].name);
}
QColor ShieldColors::*ProtectionState::colorRole() const {
    return kTexts[m_value].color;
}

} // namespace talvix
