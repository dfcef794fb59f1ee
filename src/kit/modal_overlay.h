#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

class Tween;

// A dialog's surface: the theme's surface colour with 18 px corners and a divider outline,
// repainted when the theme changes.
class DialogCard : public QWidget {
public:
    explicit DialogCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An in-window modal layer: a black barrier at 45 % over the whole window with `content`
// centred on it; the content fades in while growing from 0.96 to 1. A click on the barrier
// (when dismissible) or Escape closes it with result 0. The overlay deletes itself once closed.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 220;
    static constexpr int kReserve = 48;

    // `durationMs` is the entrance and exit; the content keeps `reserve` px of the window's
    // height free (half above, half below).
    static ModalOverlay* open(QWidget* context, QWidget* content, bool dismissible = true,
                              int durationMs = kDurationMs, int reserve = kReserve);
    ~ModalOverlay() override;

    QWidget* content() const { return m_content; }
    bool closed() const { return m_closed; }
    // False keeps both the barrier and Escape from closing it (a dialog whose request runs);
    // true gives back what open() was given.
    void setDismissible(bool dismissible) { m_held = !dismissible; }
    bool dismissible() const { return !m_held; }
    // False leaves a dialog to its own buttons: Escape does not close it (a scan's progress).
    void setEscapeCloses(bool closes) { m_escapeCloses = closes; }
    // Sizes and centres the content again, for content whose height changed (a step of a form).
    void refit() { place(); }
    // Ends the overlay: `finished` at once, then it fades out and is deleted.
    void close(int result);

signals:
    void finished(int result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    ModalOverlay(QWidget* window, QWidget* content, bool dismissible, int durationMs, int reserve);
    void place();
    void setShown(double shown);

    QWidget* m_content;
    QPointer<QWidget> m_focusBefore;
    bool m_dismissible;
    int m_reserve;
    bool m_closed = false;
    bool m_held = false;
    bool m_escapeCloses = true;
    double m_shown = 0;
    QPixmap m_snapshot;
    Tween* m_tween;
};

// The two-button question of the pages: title, message, "Cancel" (no) and a filled button
// labelled with the action (yes), in the danger colour when the action destroys, with `icon`
// before its text when one is named. Any other way of closing counts as no.
// Completes with the overlay's result once it is closed (0 also when it went away unanswered).
QCoro::Task<int> closedWith(ModalOverlay* overlay);

QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString action,
                          bool destructive = false, QString icon = {});

// A time, picked on the 12-hour clock (hour, minute, AM or PM) and answered as a QTime, starting
// at `initial`, with "Cancel" and "OK". None when cancelled or closed any other way.
QCoro::Task<std::optional<QTime>> askTime(QWidget* context, QString title, QTime initial);

// One line of text: the title, the help text under it, a field showing `hint` that takes the
// focus, "Cancel" and a filled button labelled `action`; Enter in the field answers as the button
// does. The text as typed (the caller trims it), or none when cancelled or closed any other way.
QCoro::Task<std::optional<QString>> askText(QWidget* context, QString title, QString help, QString hint,
                                            QString action = QStringLiteral("Next"));

// One option of askChoice(): its title with the explanation under it.
struct ChoiceOption {
    QString value;
    QString title;
    QString explanation;
};

// A pick from a short list: the title over one row per option, in order; tapping a row (or Space
// and Enter on it) answers with its value. None when closed any other way.
QCoro::Task<std::optional<QString>> askChoice(QWidget* context, QString title, QList<ChoiceOption> options);

} // namespace talvix
