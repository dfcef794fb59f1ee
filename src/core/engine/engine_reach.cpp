/*
 * Keeps one shared up-or-down state for each engine client, created on first request as the
 * client's child, and signals only when that state changes.
 */
#include "core/engine/engine_reach.h"

#include "core/engine/engine_client.h"

namespace talvix {

EngineReach& EngineReach::of(EngineClient& client) {
    if (auto* reach = client.findChild<EngineReach*>(QString(), Qt::FindDirectChildrenOnly))
        return *reach;
    return *new EngineReach(&client);
}

void EngineReach::setDown(bool down) {
    if (m_down == down)
        return;
    m_down = down;
    if (down)
        emit wentDown();
    else
        emit answered();
}

} // namespace talvix
