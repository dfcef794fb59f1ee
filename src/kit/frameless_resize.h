#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>

class QWidget;
class QWindow;

namespace talvix {

// Gives a frameless top-level window its resize borders back: over a band of `border` px along
// each edge the pointer shows the resize cursor, and a press there hands the resize to the
// window system (QWindow::startSystemResize). It watches the native window, so presses on any
// child near the edge count. Not while the window is maximised, full screen or of fixed size.
class FramelessResize : public QObject {
    Q_OBJECT
public:
    static constexpr int kBorder = 6;

    // Lives as long as the window (its child).
    explicit FramelessResize(QWidget* window, int border = kBorder);
    ~FramelessResize() override;

    // The edges whose band holds `pos` in a window of `size`; none when `pos` is outside it.
    static Qt::Edges edgesAt(QSize size, QPointF pos, int border = kBorder);
    static Qt::CursorShape cursorFor(Qt::Edges edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    bool resizable() const;
    void showCursor(Qt::Edges edges);

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    int m_border;
    bool m_overriding = false;
};

} // namespace talvix
