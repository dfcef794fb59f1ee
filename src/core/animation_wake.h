#pragma once

#include <QObject>

namespace talvix {

// Pinged after every engine status change; the animation gate keeps animations running
// for a short while after each ping.
class AnimationWake : public QObject {
    Q_OBJECT
public:
    void wake() { emit changed(); }

signals:
    void changed();
};

AnimationWake& animationWake();

} // namespace talvix
