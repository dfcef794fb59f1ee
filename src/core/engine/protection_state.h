#pragma once

#include "core/theme/shield_colors.h"

#include <QString>
#include <array>

namespace talvix {

struct EngineStatus;

// The one overall state the whole app shows, derived from the status document.
class ProtectionState {
public:
    // Index order is fixed: views and stored choices rely on it.
    enum Value { checking, protected_, attention, threat, off };

    constexpr ProtectionState(Value value = checking) : m_value(value) {}

    // The state for a status; nullptr (no status) is off. Never gives checking: that is the
    // status controller's own state while nothing is known yet.
    static ProtectionState of(const EngineStatus* status);
    // The engine's own flag when it sent one; otherwise a missing, unreadable or more than
    // eight days old last update.
    static bool databaseStale(const EngineStatus& status);

    static constexpr std::array<Value, 5> values() { return {checking, protected_, attention, threat, off}; }

    constexpr Value value() const { return m_value; }
    constexpr int index() const { return int(m_value); }

    // Short tag, e.g. "Needs attention".
    QString label() const;
    // The large line of the dashboard's status panel.
    QString headline() const;
    // Resource path of the state shield picture.
    QString picture() const;
    // "ProtectionState.<name>".
    QString name() const;
    // The colour of the set the state is shown in: `colors.*state.colorRole()`.
    QColor ShieldColors::*colorRole() const;

    constexpr auto operator<=>(const ProtectionState&) const = default;

private:
    Value m_value;
};

} // namespace talvix
