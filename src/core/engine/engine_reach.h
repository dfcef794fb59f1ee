#pragma once

#include <QObject>

namespace talvix {

class EngineClient;

// Whether the engine answers, as the status reads last found it. A page whose read failed while
// the engine was starting or gone reads again on `answered` instead of on its own timer.
// Without a status controller (a card on its own) the engine is never known to be down.
class EngineReach : public QObject {
    Q_OBJECT
public:
    // The one of this client, made on first use and gone with it.
    static EngineReach& of(EngineClient& client);

    // Starting, or the last status read got no answer at all.
    bool down() const { return m_down; }
    // The status controller's: from down to answering emits `answered` once.
    void setDown(bool down);

signals:
    void answered();
    void wentDown();

private:
    explicit EngineReach(QObject* parent) : QObject(parent) {}

    bool m_down = false;
};

} // namespace talvix
