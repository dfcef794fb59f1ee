/*
 * Decides whether animations may run and announces each flip of that answer. Application state
 * changes, events of the watched window and wake-ups become small field changes handed to
 * update(), which applies them, compares the result with what was last announced and tells Motion
 * and the signal listeners only of a difference. The answer itself is computed anew from the
 * fields and the wake timer on each call; m_enabled merely remembers the last one announced. A
 * gate attaches itself to Motion when constructed and detaches in its destructor.
 */
#include "kit/pause_when_hidden.h"

#include "core/animation_wake.h"
#include "kit/motion.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace talvix {
namespace {

class QtWakeTimer : public WakeTimer {
public:
    QtWakeTimer() {
        m_timer.setSingleShot(true);
        // The handler is looked up when the timer fires, so it may be set or cleared after
        // construction.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

std::optional<bool>& keepAnimatingValue() {
    // Empty means not read yet, which is different from a stored false.
    static std::optional<bool> value;
    return value;
}

} // namespace

PauseWhenHidden::PauseWhenHidden(QObject* parent)
    : QObject(parent), m_wakeTimer(std::make_unique<QtWakeTimer>()) {
    init(true);
}

PauseWhenHidden::PauseWhenHidden(std::unique_ptr<WakeTimer> timer, bool followApplication, QObject* parent)
    : QObject(parent), m_wakeTimer(std::move(timer)) {
    init(followApplication);
}

void PauseWhenHidden::init(bool followApplication) {
    keepAnimating(); // fixed from the first gate on
    // A single-shot QTimer is already inactive when it fires, so an empty change is enough:
    // update() recomputes the answer and an unfocused gate turns off here.
    m_wakeTimer->onTimeout = [this] { update([] {}); };
    connect(&animationWake(), &AnimationWake::changed, this, &PauseWhenHidden::wake);
    if (followApplication) {
        // Read now, in order with the events that follow: a late answer never overrides a newer event.
        const Qt::ApplicationState state = QGuiApplication::applicationState();
        m_focused = state == Qt::ApplicationActive;
        m_visible = state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &PauseWhenHidden::applicationStateChanged);
    }
    // The first moments always animate.
    m_wakeTimer->start(kWakeMs);
    // Taken after the timer has started, so a visible but unfocused application begins enabled and
    // the expiry is what later turns it off.
    m_enabled = animationsEnabled();
    Motion::instance().attachGate(this);
}

PauseWhenHidden::~PauseWhenHidden() {
    m_wakeTimer->stop();
    m_wakeTimer->onTimeout = nullptr;
    if (m_window)
        m_window->removeEventFilter(this);
    Motion::instance().detachGate(this);
}

PauseWhenHidden* PauseWhenHidden::current() {
    return Motion::instance().gate();
}

bool PauseWhenHidden::animationsEnabled() const {
    // Without focus, a wake-up at 0 ms keeps this true at 1000 ms and no longer after 1500 ms.
    // Minimising at 1000 ms makes it false at once, although the timer still runs.
    return keepAnimating() ||
           (m_visible && m_shown && !m_minimized && (m_focused || m_wakeTimer->isActive()));
}

void PauseWhenHidden::watch(QWidget* window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    update([&] {
        // A window that nobody has shown or hidden yet counts as shown, so watching it before its
        // first show() does not turn the gate off.
        m_shown = window->isVisible() || !window->testAttribute(Qt::WA_WState_ExplicitShowHide);
        m_minimized = window->isMinimized();
    });
}

void PauseWhenHidden::focus() {
    update([this] {
        m_minimized = false;
        m_focused = true;
    });
}

void PauseWhenHidden::blur() {
    update([this] { m_focused = false; });
}

void PauseWhenHidden::minimise() {
    update([this] { m_minimized = true; });
}

void PauseWhenHidden::restore() {
    update([this] { m_minimized = false; });
}

void PauseWhenHidden::setVisible(bool visible) {
    update([&] { m_visible = visible; });
}

void PauseWhenHidden::setShown(bool shown) {
    update([&] { m_shown = shown; });
}

void PauseWhenHidden::wake() {
    update([this] { m_wakeTimer->start(kWakeMs); });
}

void PauseWhenHidden::applicationStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        setVisible(true);
        focus();
        break;
    case Qt::ApplicationInactive:
        setVisible(true);
        blur();
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        // Losing focus alone would leave the gate on during a wake-up; clearing visibility turns
        // it off regardless of the timer.
        blur();
        setVisible(false);
        break;
    }
}

bool PauseWhenHidden::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowStateChange: {
            const bool nowMinimized = m_window->isMinimized();
            // Maximising also sends this event, and focus() may have cleared the flag already, so
            // only a real difference goes on.
            if (nowMinimized != m_minimized) {
                if (nowMinimized)
                    minimise();
                else
                    restore();
            }
            break;
        }
        case QEvent::Show:
            setShown(true);
            break;
        case QEvent::Hide:
            setShown(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PauseWhenHidden::update(const std::function<void()>& change) {
    const bool wasOnScreen = onScreen();
    change();
    const bool enabled = animationsEnabled();
    if (enabled != m_enabled) {
        // Stored before anyone is told, so a listener that changes the gate again is compared with
        // the new answer.
        m_enabled = enabled;
        if (Motion::instance().gate() == this)
            Motion::instance().gateChanged();
        emit changed(enabled);
    }
    if (onScreen() != wasOnScreen)
        emit onScreenChanged(onScreen());
}

bool PauseWhenHidden::keepAnimating() {
    std::optional<bool>& value = keepAnimatingValue();
    if (!value)
        value = parseKeepAnimating(qgetenv("TALVIX_KEEP_ANIMATING"));
    return *value;
}

void PauseWhenHidden::setKeepAnimatingForTests(std::optional<bool> value) {
    keepAnimatingValue() = value;
}

} // namespace talvix
