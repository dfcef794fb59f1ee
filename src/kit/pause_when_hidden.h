#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace talvix {

// The one-shot timer behind the wake-up window; tests hand the gate a fake one.
class WakeTimer {
public:
    virtual ~WakeTimer() = default;
    // Starts the timer anew, cancelling a running one.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    std::function<void()> onTimeout;
};

// The animation gate (one per app). Animations run only while the window is visible, not
// minimised, and either focused or within 1500 ms of the latest wake-up; or always when
// TALVIX_KEEP_ANIMATING is exactly "1".
class PauseWhenHidden : public QObject {
    Q_OBJECT
public:
    static constexpr int kWakeMs = 1500;

    // Follows the application's active state; call watch() with the main window.
    explicit PauseWhenHidden(QObject* parent = nullptr);
    // For tests: a scripted gate with its own wake timer that ignores the application.
    PauseWhenHidden(std::unique_ptr<WakeTimer> timer, bool followApplication, QObject* parent = nullptr);
    ~PauseWhenHidden() override;

    // The gate of the app, or none.
    static PauseWhenHidden* current();

    bool animationsEnabled() const;

    // Minimise, restore, hide and show of this window reach the gate.
    void watch(QWidget* window);

    // The events the gate follows; the real ones are turned into these.
    void focus();
    void blur();
    void minimise();
    void restore();
    // The application's lifecycle: visible unless hidden or suspended.
    void setVisible(bool visible);
    // The watched window was shown or hidden.
    void setShown(bool shown);
    // A wake-up: animations run for 1500 ms from now even without focus.
    void wake();

    // The window can be seen: the app is visible, the window shown and not minimised, focused or
    // not. Engine polls run only then.
    bool onScreen() const { return m_visible && m_shown && !m_minimized; }

    bool focused() const { return m_focused; }
    bool minimised() const { return m_minimized; }
    bool wakeRunning() const { return m_wakeTimer->isActive(); }

    // TALVIX_KEEP_ANIMATING, read once per process at the first gate.
    static bool keepAnimating();
    static bool parseKeepAnimating(const QByteArray& value) { return value == "1"; }
    // Tests only: replace the value read from the environment (none: read it again).
    static void setKeepAnimatingForTests(std::optional<bool> value);

signals:
    void changed(bool enabled);
    void onScreenChanged(bool onScreen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void init(bool followApplication);
    void applicationStateChanged(Qt::ApplicationState state);
    void update(const std::function<void()>& change);

    std::unique_ptr<WakeTimer> m_wakeTimer;
    QPointer<QWidget> m_window;
    bool m_visible = true;
    bool m_shown = true;
    bool m_minimized = false;
    bool m_focused = true;
    bool m_enabled = true;
};

} // namespace talvix
