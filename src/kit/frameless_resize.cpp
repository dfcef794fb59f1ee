/*
 * Filters the events of two objects: the widget, to learn when its native window may have changed,
 * and that native window, for the pointer. Moves and presses both go through edgesAt, so the
 * cursor shown and the resize started agree on the edges. attach moves the filter to the current
 * native window, and showCursor keeps at most one entry of its own on the application's override
 * cursor stack.
 */
#include "kit/frameless_resize.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace talvix {

FramelessResize::FramelessResize(QWidget* window, int border)
    : QObject(window), m_window(window), m_border(border) {
    if (!window)
        return;
    window->installEventFilter(this);
    // Without a native window yet this does nothing; the widget's later events attach it.
    attach();
}

FramelessResize::~FramelessResize() {
    // The override cursor belongs to the application and would outlast this object.
    showCursor({});
}

Qt::Edges FramelessResize::edgesAt(QSize size, QPointF pos, int border) {
    const double x = pos.x(), y = pos.y();
    if (x < 0 || y < 0 || x >= size.width() || y >= size.height())
        return {};
    Qt::Edges edges;
    // At width 800 and border 6, x below 6 is left and x from 794 is right. In a window narrower
    // than two bands, left wins.
    if (x < border)
        edges |= Qt::LeftEdge;
    else if (x >= size.width() - border)
        edges |= Qt::RightEdge;
    if (y < border)
        edges |= Qt::TopEdge;
    else if (y >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape FramelessResize::cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

void FramelessResize::attach() {
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle == m_handle)
        return;
    // The QPointer is null once the old native window is destroyed, so only a live one is touched.
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

bool FramelessResize::resizable() const {
    if (!m_window || m_window->isMaximized() || m_window->isFullScreen() || m_window->isMinimized())
        return false;
    return m_window->minimumSize() != m_window->maximumSize();
}

void FramelessResize::showCursor(Qt::Edges edges) {
    // An override cursor, so the widgets under the band do not put their own back on every
    // enter; it is held only while the pointer is in the band.
    if (!edges) {
        // Restoring without an entry of our own would pop somebody else's cursor.
        if (m_overriding)
            QGuiApplication::restoreOverrideCursor();
        m_overriding = false;
        return;
    }
    const QCursor cursor(cursorFor(edges));
    // Setting again would push a second entry, which the single restore would leave behind.
    if (m_overriding)
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
    m_overriding = true;
}

bool FramelessResize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        // The native window comes and goes with show, hide and flag changes.
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            attach();
        return false;
    }
    if (watched != m_handle)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // During a drag the cursor stays as it was, even across the band.
        if (mouse->buttons() == Qt::NoButton)
            showCursor(resizable() ? edgesAt(m_handle->size(), mouse->position(), m_border) : Qt::Edges());
        return false;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !resizable())
            return false;
        const Qt::Edges edges = edgesAt(m_handle->size(), mouse->position(), m_border);
        // When the platform refuses the resize, the press goes on to the widgets.
        if (!edges || !m_handle->startSystemResize(edges))
            return false;
        // The window system runs the resize and shows its own cursor.
        showCursor({});
        return true;
    }
    case QEvent::Leave:
        showCursor({});
        return false;
    default:
        return false;
    }
}

} // namespace talvix
