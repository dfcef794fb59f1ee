#pragma once

#include <QPixmap>
#include <QWidget>

namespace talvix {

class Tween;

// The one entrance effect of the app: after `delay` the child fades in and rises 14 px into
// place over 420 ms (ease-out cubic), once. While the gate is closed or motion is reduced the
// child is shown at once. During the entrance a snapshot of the child is painted and the child
// itself is hidden (its space kept), so nothing below re-renders per frame; the snapshot is
// taken on the first step that shows anything of the child.
class EntranceFade : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 420;
    static constexpr double kRisePx = 14;

    explicit EntranceFade(QWidget* child, int delayMs = 0, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // Changing the delay never replays the entrance.
    void setDelay(int delayMs) { m_delayMs = delayMs; }
    // Another length and rise, set before it is first shown; a rise of 0 only fades.
    void setMotion(int durationMs, double risePx) {
        m_durationMs = durationMs;
        m_risePx = risePx;
    }
    int duration() const { return m_durationMs; }
    int delay() const { return m_delayMs; }

    bool started() const { return m_started; }
    bool entering() const { return m_entering; }
    // The eased entrance, 0 (invisible, 14 px low) to 1 (in place).
    double eased() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void begin();
    void finish();
    void settleLayouts();
    void takeSnapshot();

    QWidget* m_child;
    int m_delayMs;
    int m_durationMs = kDurationMs;
    double m_risePx = kRisePx;
    bool m_started = false;
    bool m_entering = false;
    bool m_shown = false;
    double m_value = 1;
    QPixmap m_snapshot;
    bool m_snapshotStale = false;
    bool m_inSnapshot = false;
    Tween* m_progress = nullptr;
};

} // namespace talvix
