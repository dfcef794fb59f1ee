#pragma once

#include "kit/toast_kind.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <optional>

namespace talvix {

class BackLayer;
class Tween;

// Reports the outcome of an action: a 380 px card at the bottom right of the window of
// `context`, shown for 4 s with a countdown line. A new toast dismisses the one on screen and
// enters once it has left. Never fails.
void showToast(QWidget* context, const QString& message, ToastKind kind = ToastKind::success,
               const std::optional<QString>& title = std::nullopt);

// One toast on screen. Its life of 4 s is one clock for the countdown line and the dismissal;
// it stands still while the animation gate is closed.
class ToastCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLifeMs = 4000;

    ToastCard(const QString& message, ToastKind kind, const std::optional<QString>& title, QWidget* window);

    QString message() const { return m_message; }
    ToastKind kind() const { return m_kind; }
    QString title() const { return m_title; }
    // Share of the countdown line still shown, 1 at the start and 0 when the toast leaves.
    double remaining() const;
    bool leaving() const { return m_leaving; }
    // The rectangle the card takes when in place, for a window of this size.
    static QRect placement(const QSize& window, int height);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QRect closeButtonRect() const;

    void enter();
    // Leaves with the exit animation, then tells the host.
    void dismiss();
    void place();

signals:
    void gone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QColor kindColor() const;
    void paintBack(QPainter& painter, const QRectF& box);
    void layoutTexts(int width, double* titleHeight, double* messageHeight) const;

    QString m_message;
    ToastKind m_kind;
    QString m_title;
    double m_shown = 0; // entrance and exit, 0 away .. 1 in place
    bool m_leaving = false;
    bool m_closeHover = false;
    bool m_closePressed = false;
    Tween* m_entrance;
    Tween* m_exit;
    Tween* m_life;
    BackLayer* m_back;
};

// The toasts of one window: at most one on screen, later ones queued in order.
class ToastHost : public QObject {
    Q_OBJECT
public:
    static ToastHost* of(QWidget* window);

    ToastCard* current() const { return m_current; }
    int queued() const { return int(m_queue.size()); }
    void show(const QString& message, ToastKind kind, const std::optional<QString>& title);

signals:
    // Every toast as it is asked for, before it waits its turn.
    void shown(const QString& message, ToastKind kind, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ToastHost(QWidget* window);
    void next();

    struct Pending {
        QString message;
        ToastKind kind;
        std::optional<QString> title;
    };
    QWidget* m_window;
    QPointer<ToastCard> m_current;
    std::deque<Pending> m_queue;
};

} // namespace talvix
