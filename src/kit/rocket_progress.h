#pragma once

#include "kit/rocket_step.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <any>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace talvix {

class MongooseFlight;
class SpinnerTicker;

// The progress dialog's view and state, with the task's result held type-erased (an empty
// std::any is "no result"). Pages use showRocketProgress below.
class RocketProgressDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepMs = 900;
    static constexpr int kDoneAfterMs = 500;
    static constexpr int kWidth = 380;
    inline static const QString kFailedText = QStringLiteral("Something went wrong. Please try again.");

    struct Setup {
        QString title;
        QList<RocketStep> steps;
        std::function<QCoro::Task<std::any>()> task; // started exactly once
        std::function<QString(const std::any&)> summary;
        std::function<QCoro::Task<>()> onCancel; // optional
    };

    explicit RocketProgressDialog(Setup setup, QWidget* parent = nullptr);
    ~RocketProgressDialog() override;

    // Starts the run: the task at once, the steps every 900 ms. Called once the dialog is on
    // screen.
    void start();
    bool started() const { return m_started; }

    enum class Row { past, current, ahead, stalled };
    int step() const { return m_step; }
    bool done() const { return m_done; }
    std::optional<QString> error() const { return m_error; }
    bool cancelling() const { return m_cancelling; }
    QString heading() const;
    Row row(int index) const;
    QString rowText(int index) const;
    // The summary sentence shown, or none when there is no summary box.
    std::optional<QString> summaryShown() const;
    QPushButton* button() const { return m_button; }
    MongooseFlight* flight() const { return m_flight; }
    // What Done gives back (empty after a failure or Cancel).
    const std::any& closingResult() const { return m_closing; }

    // Tests only: how the dialog waits (empty restores real timers).
    static void setWaitForTests(std::function<QCoro::Task<>(int ms)> wait);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The dialog is to close; closingResult() says with what.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void recentre();
    QCoro::Task<> run();
    QCoro::Task<> cancel();
    void pressed();
    void refresh();

    Setup m_setup;
    int m_step = 0;
    std::any m_result;
    std::optional<QString> m_error;
    bool m_done = false;
    bool m_cancelling = false;
    bool m_started = false;
    std::any m_closing;

    MongooseFlight* m_flight;
    QLabel* m_heading;
    QList<QWidget*> m_rows;
    QWidget* m_summaryBox;
    QLabel* m_summary;
    QWidget* m_errorBox;
    QLabel* m_errorLine;
    QPushButton* m_button;
    SpinnerTicker* m_spinner;
};

// Opens the dialog over the window of `context` and completes with what Done gave back.
QCoro::Task<std::any> openRocketProgress(QWidget* context, RocketProgressDialog::Setup setup);

// The value a task of T results in: T itself, or U for a task of std::optional<U> (whose none is
// "no result").
template <typename T> struct RocketValueOf { using type = T; };
template <typename U> struct RocketValueOf<std::optional<U>> { using type = U; };
template <typename T> using RocketValue = typename RocketValueOf<T>::type;

// The arguments of showRocketProgress, by name.
template <typename T> struct RocketProgress {
    std::function<QCoro::Task<>()> onCancel = {};
    QList<RocketStep> steps = {};
    std::function<QString(const RocketValue<T>&)> summary = {};
    std::function<QCoro::Task<T>()> task = {};
    QString title = {};
};

namespace rocket_detail {
template <typename T> QCoro::Task<std::any> erased(std::function<QCoro::Task<T>()> task) {
    if constexpr (std::is_same_v<T, RocketValue<T>>) {
        co_return std::any(co_await task());
    } else {
        auto value = co_await task();
        co_return value ? std::any(*value) : std::any();
    }
}
} // namespace rocket_detail

// The modal progress dialog of long clean-up, boost and optimisation tasks: the flying mascot,
// the heading, the steps (one every 900 ms, whatever the task's progress), the summary of the
// result and one button. The task runs through `activity`. Completes with the task's result when
// Done is pressed after success; with none after a failure or Cancel. A click beside it does
// not close it.
template <typename T>
QCoro::Task<std::optional<RocketValue<T>>> showRocketProgress(QWidget* context, RocketProgress<T> args) {
    using V = RocketValue<T>;
    RocketProgressDialog::Setup setup;
    setup.title = std::move(args.title);
    setup.steps = std::move(args.steps);
    setup.onCancel = std::move(args.onCancel);
    setup.task = [task = std::move(args.task)] { return rocket_detail::erased<T>(task); };
    setup.summary = [summary = std::move(args.summary)](const std::any& value) {
        return summary ? summary(std::any_cast<const V&>(value)) : QString();
    };
    const std::any result = co_await openRocketProgress(context, std::move(setup));
    if (!result.has_value())
        co_return std::nullopt;
    co_return std::any_cast<V>(result);
}

} // namespace talvix
