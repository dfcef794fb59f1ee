#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace talvix {

class Tween;

// Shows one page at a time, keyed by its page index. A page with a new key fades in while
// sliding from 2 % of the width to the right into place over 180 ms (ease-out cubic); the
// outgoing page goes at once. During the entrance a snapshot is painted and the page itself is
// shown when it is in place, so the page's widgets render once, not every frame.
class PageSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 180;
    static constexpr double kSlide = 0.02;

    explicit PageSwitcher(QWidget* parent = nullptr);

    // Replaces the page; the switcher takes ownership. The same key shows the page without
    // an entrance.
    void setPage(int key, QWidget* page);
    QWidget* page() const { return m_page; }
    int key() const { return m_key; }
    bool entering() const { return m_entering; }
    // The eased entrance, 0 (invisible, 2 % to the right) to 1 (in place).
    double eased() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void enter();
    void finish();

    QPointer<QWidget> m_page;
    int m_key = -1;
    bool m_entering = false;
    double m_value = 1;
    QPixmap m_snapshot;
    int m_switches = 0;
    Tween* m_tween;
};

} // namespace talvix
