/*
 * Shows a modal dialog that runs one asynchronous task while a timed list of steps advances beside
 * it, then hands the task's result back to the awaiting caller. openRocketProgress() puts the
 * dialog into an overlay, has the event loop start it and waits for the overlay to finish. Inside
 * the dialog, run() and cancel() are coroutines that change a few state members, and refresh()
 * brings the widgets in line with those members. Both coroutines can outlive the dialog, so they
 * hold a QPointer to it and test it after each wait before touching a member.
 */
#include "kit/rocket_progress.h"

#include "core/activity.h"
#include "core/async.h"
#include "core/crash_log.h"
#include "core/engine/engine_exception.h"
#include "kit/app_theme.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/scenes/mongoose_flight.h"
#include "kit/spinner.h"
#include "kit/tween.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <coroutine>
#include <qcoro/qcorotimer.h>

namespace talvix {
namespace {

constexpr double kRocketProgressRadius = 24;
constexpr int kRocketProgressPadding = 24;
constexpr int kRocketProgressIcon = 22;
constexpr int kRocketProgressIconGap = 12;
constexpr int kFadeMs = 300;
constexpr double kAheadOpacity = 0.35;
const QString kPlace = QStringLiteral("rocket progress");

// A static inside a function, so it is made on first use; while it is empty, wait() uses real
// timers.
std::function<QCoro::Task<>(int)>& testWait() {
    static std::function<QCoro::Task<>(int)> wait;
    return wait;
}

QCoro::Task<> realWait(int ms) {
    QTimer timer; // in this frame: it outlives the dialog, so the run always resumes
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<> wait(int ms) {
    if (testWait())
        return testWait()(ms);
    return realWait(ms);
}

QString describe(const std::exception_ptr& error) {
    try {
        // Rethrowing lets the handlers below sort the error by type, and keeps it the current
        // exception while the log call runs.
        std::rethrow_exception(error);
    } catch (const EngineException& e) {
        return e.message();
    } catch (...) {
        // Anything else is not a sentence for the user: its detail goes to the log only.
        CrashLog::recordCurrent(kPlace);
        return RocketProgressDialog::kFailedText;
    }
}

// One step: the state icon (check mark, spinner or empty circle) and the text, faded while the
// step lies ahead.
class StepRow : public QWidget {
public:
    // The ticker is shared by all rows and belongs to the dialog, so every spinner phase comes
    // from one clock.
    StepRow(RocketStep step, SpinnerTicker* spinner) : m_step(std::move(step)), m_spinner(spinner) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_fade = new Tween(kFadeMs, QEasingCurve(QEasingCurve::Linear), this);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_opacity = v.toDouble();
            update();
        });
        connect(spinner, &SpinnerTicker::tick, this, [this] {
            if (m_row == RocketProgressDialog::Row::current)
                update(QRect(0, 0, kRocketProgressIcon, kRocketProgressIcon)); // only the spinner moves
        });
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    void setRow(RocketProgressDialog::Row row) {
        // m_row starts as ahead, so without the second test a first setRow(ahead) would return
        // here and leave the row at full opacity instead of 0.35.
        if (row == m_row && m_initialised)
            return;
        m_row = row;
        const double target = row == RocketProgressDialog::Row::ahead ? kAheadOpacity : 1.0;
        if (!m_initialised) {
            m_initialised = true;
            // The first state is taken at once; only later changes fade. From current to past both
            // targets are 1.0, so the fade stays still there too.
            m_opacity = target;
        } else if (target != m_target) {
            m_fade->play(m_opacity, target);
        }
        m_target = target;
        // The running and done texts can wrap differently, and the current row is set in a heavier
        // weight, so the layout has to ask for the height again.
        updateGeometry();
        update();
    }
    RocketProgressDialog::Row row() const { return m_row; }
    // A stalled step keeps its running text, since it never got done.
    QString text() const { return m_row == RocketProgressDialog::Row::past ? m_step.done : m_step.running; }
    double opacityTarget() const { return m_target; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The text gets what the icon and gap leave: at a width of 380 that is 380 - 22 - 12 = 346
        // pixels. A one-line row is never lower than the icon.
        return std::max(kRocketProgressIcon,
                        textHeight(width - kRocketProgressIcon - kRocketProgressIconGap));
    }
    QSize sizeHint() const override {
        return QSize(RocketProgressDialog::kWidth, heightForWidth(RocketProgressDialog::kWidth));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        const ShieldColors& c = shield();
        const QRectF icon(0, 0, kRocketProgressIcon, kRocketProgressIcon);
        switch (m_row) {
        case RocketProgressDialog::Row::past:
            paintIcon(p, icon, u"check_circle", c.safe, IconStyle::Filled, kRocketProgressIcon);
            break;
        case RocketProgressDialog::Row::current:
            paintCircularSpinner(p, icon, m_spinner->phaseMs(), c.brand, 2.5);
            break;
        // Both ahead and stalled land here with the empty circle; they differ in opacity, as only
        // ahead is faded.
        default:
            paintIcon(p, icon, u"radio_button_unchecked", c.muted, IconStyle::Outlined, kRocketProgressIcon);
            break;
        }
        p.setFont(textFont());
        p.setPen(AppTheme::instance().foreground());
        const int x = kRocketProgressIcon + kRocketProgressIconGap;
        const int textTop = std::max(0, (kRocketProgressIcon - QFontMetrics(textFont()).height()) / 2);
        p.drawText(QRect(x, textTop, width() - x, height() - textTop),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
    }

private:
    QFont textFont() const {
        QFont f = font();
        setPixelSizeF(f, 14.5);
        f.setWeight(m_row == RocketProgressDialog::Row::current ? QFont::DemiBold : QFont::Medium);
        return f;
    }
    int textHeight(int width) const {
        const QFontMetrics fm(textFont());
        // The 10000 is only room for wrapping to grow downwards. The offset added at the end is
        // the same one paintEvent() puts above the text; without it the last line could be cut
        // off. A width of zero or less is measured as 1.
        return fm.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, text()).height() +
               std::max(0, (kRocketProgressIcon - fm.height()) / 2);
    }

    RocketStep m_step;
    SpinnerTicker* m_spinner;
    Tween* m_fade;
    RocketProgressDialog::Row m_row = RocketProgressDialog::Row::ahead;
    bool m_initialised = false;
    double m_opacity = 1;
    double m_target = 1;
};

// The summary box: the safe colour at 12 % behind the sentence.
class SummaryBox : public QWidget {
public:
    SummaryBox() { connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(shield().safe, 0.12));
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

QLabel* centredLabel() {
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

void setColor(QWidget* w, const QColor& color) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, color);
    w->setPalette(palette);
}

// Waits for the overlay to finish; resumes from the event loop, also when the overlay goes away
// without an answer.
struct Finished {
    QPointer<ModalOverlay> overlay;
    QMetaObject::Connection connection;

    // With the overlay gone or already closed there may be no signal to come, so the caller goes
    // on without suspending.
    bool await_ready() const noexcept { return !overlay || overlay->closed(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        // Capturing this is valid because the awaiter lives in the frame of the suspended
        // coroutine, which stays until the resume.
        connection = QObject::connect(overlay.data(), &ModalOverlay::finished, qApp, [this, waiting](int) {
            // A coroutine may be resumed only once per suspension, so the connection goes before
            // the resume is queued. Queuing lets the overlay's signal return first, so the code
            // after the wait does not run inside the emission.
            QObject::disconnect(connection);
            QMetaObject::invokeMethod(
                qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

RocketProgressDialog::RocketProgressDialog(Setup setup, QWidget* parent)
    : QWidget(parent), m_setup(std::move(setup)) {
    setObjectName(QStringLiteral("talvixRocketProgress"));
    auto* spinner = m_spinner = new SpinnerTicker(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kRocketProgressPadding, kRocketProgressPadding, kRocketProgressPadding, 20);
    column->setSpacing(0);

    m_flight = new MongooseFlight(false, 220, kRocketProgressRadius);
    m_flight->setFixedWidth(kWidth);
    column->addWidget(m_flight, 0, Qt::AlignHCenter);
    column->addSpacing(18);

    m_heading = centredLabel();
    m_heading->setTextFormat(Qt::PlainText);
    column->addWidget(m_heading);
    column->addSpacing(14);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(10);
    // Rows are added in the order of the steps, so an index means the same in m_rows, row() and
    // m_step.
    for (const RocketStep& step : m_setup.steps) {
        auto* row = new StepRow(step, spinner);
        m_rows << row;
        steps->addWidget(row);
    }
    column->addLayout(steps);

    // The summary box and the error line come with their gaps above them, so neither takes
    // space while hidden.
    m_summaryBox = new QWidget;
    auto* summaryGap = new QVBoxLayout(m_summaryBox);
    summaryGap->setContentsMargins(0, 14, 0, 0);
    auto* box = new SummaryBox;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    m_summary = centredLabel();
    m_summary->setTextFormat(Qt::RichText); // for the line height; the sentence itself is escaped
    boxLayout->addWidget(m_summary);
    summaryGap->addWidget(box);
    column->addWidget(m_summaryBox);
    m_summaryBox->hide();

    m_errorBox = new QWidget;
    auto* errorGap = new QVBoxLayout(m_errorBox);
    errorGap->setContentsMargins(0, 12, 0, 0);
    m_errorLine = centredLabel();
    m_errorLine->setTextFormat(Qt::PlainText);
    errorGap->addWidget(m_errorLine);
    column->addWidget(m_errorBox);
    m_errorBox->hide();

    column->addSpacing(20);
    m_button = new QPushButton;
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setMinimumWidth(120);
    connect(m_button, &QPushButton::clicked, this, &RocketProgressDialog::pressed);
    column->addWidget(m_button, 0, Qt::AlignHCenter);

    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        m_flight->setCornerColor(AppTheme::instance().current().surface); // follows the change
        // During a theme change only the surface and corners are followed; refresh(), which sets
        // texts and fonts and polishes the button again, waits until the change is no longer
        // running.
        if (!AppTheme::instance().changing())
            refresh();
        update();
    });
    refresh();
}

RocketProgressDialog::~RocketProgressDialog() = default;

void RocketProgressDialog::setWaitForTests(std::function<QCoro::Task<>(int)> wait) {
    testWait() = std::move(wait);
}

QSize RocketProgressDialog::sizeHint() const {
    // The padding goes on both sides: 380 + 2 * 24 = 428.
    const int w = kWidth + 2 * kRocketProgressPadding;
    return QSize(w, heightForWidth(w));
}

int RocketProgressDialog::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

QString RocketProgressDialog::heading() const {
    return m_heading->text();
}

// Derived from m_step alone, with the error deciding between current and stalled. With four steps
// and m_step at 2, rows 0 and 1 are past, 2 is current or stalled and 3 is ahead; at 4 all are
// past.
RocketProgressDialog::Row RocketProgressDialog::row(int index) const {
    if (index < m_step)
        return Row::past;
    if (index == m_step)
        return m_error ? Row::stalled : Row::current;
    return Row::ahead;
}

QString RocketProgressDialog::rowText(int index) const {
    return static_cast<StepRow*>(m_rows.at(index))->text();
}

std::optional<QString> RocketProgressDialog::summaryShown() const {
    // isHidden() looks at the box's own flag, so the answer is also right before the dialog itself
    // is on screen.
    if (m_summaryBox->isHidden())
        return std::nullopt;
    return m_summary->property("sentence").toString();
}

void RocketProgressDialog::start() {
    // The task must not be started twice, so further calls do nothing.
    if (m_started)
        return;
    m_started = true;
    spawn(run(), kPlace);
}

QCoro::Task<> RocketProgressDialog::run() {
    QPointer self(this);
    // The task starts now and runs beside the pacing; its outcome is taken after the last step.
    std::optional<QCoro::Task<std::any>> outcome;
    std::exception_ptr startError;
    try {
        outcome.emplace(activity().run(m_setup.task()));
    } catch (...) {
        // A task that throws while being started is treated like one that fails later: the error
        // is kept and shown only after the last step.
        startError = std::current_exception();
    }
    // Step 0 is current from the beginning, so the loop starts at 1. Four steps make three waits,
    // 3 * 900 = 2700 ms, before the outcome is looked at; with one step or none it is taken at
    // once.
    for (int i = 1; i < m_setup.steps.size(); ++i) {
        co_await wait(kStepMs);
        if (!self)
            co_return;
        m_step = i;
        refresh();
    }
    std::any result;
    std::exception_ptr failure = startError;
    if (outcome) {
        try {
            // A task slower than the steps holds the run here, with the last step still current.
            // One that is already finished gives its result without further delay.
            result = co_await std::move(*outcome);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return; // closed meanwhile: the outcome is dropped
    if (failure) {
        // A task that fails while it is being cancelled was most likely stopped by the cancel:
        // the cancel closes the dialog, with no failure shown first.
        if (m_cancelling)
            co_return;
        // m_step stays where it is, which is what makes row() report the last step as stalled.
        m_error = describe(failure);
        refresh();
        co_return;
    }
    // m_done is still off during this pause, so a press on the button counts as Cancel even though
    // the task has succeeded.
    co_await wait(kDoneAfterMs);
    if (!self)
        co_return;
    m_result = std::move(result);
    // One past the last index, so every row turns to its done text.
    m_step = int(m_setup.steps.size());
    m_done = true;
    refresh();
}

// The one button means Done after success or failure and Cancel before that; while a cancel is
// under way further presses do nothing. After a failure the closing result is empty, the same as
// after Cancel.
void RocketProgressDialog::pressed() {
    if (m_done || m_error) {
        m_closing = m_done ? m_result : std::any();
        emit closeRequested();
    } else if (!m_cancelling) {
        spawn(cancel(), kPlace);
    }
}

QCoro::Task<> RocketProgressDialog::cancel() {
    QPointer self(this);
    // Set before onCancel is awaited, because run() reads it to tell a task stopped by the cancel
    // from one that failed by itself.
    m_cancelling = true;
    refresh();
    if (m_setup.onCancel) {
        try {
            co_await m_setup.onCancel();
        } catch (...) {
            // The dialog closes all the same.
        }
    }
    if (!self)
        co_return;
    // The outcome came in meanwhile: the dialog stays on Done (or the failure) for the user.
    if (m_done || m_error)
        co_return;
    // An empty result tells the caller that there is none.
    m_closing = std::any();
    emit closeRequested();
}

// Writes the whole view from the state members, so callers change those first and then call this
// once. It can be repeated at any time, as theme changes do.
void RocketProgressDialog::refresh() {
    const ShieldColors& c = shield();
    const Theme& theme = AppTheme::instance().target();
    m_heading->setText(m_error  ? QStringLiteral("Something went wrong")
                       : m_done ? QStringLiteral("All done")
                                : m_setup.title);
    const TextStyle style = AppTheme::brand(700, {theme.onSurface, 0, 22});
    m_heading->setFont(style.font);
    setColor(m_heading, theme.onSurface);

    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<StepRow*>(m_rows[i])->setRow(row(i));

    // Stays unset when there is no result or the summary throws. An unset and an empty sentence
    // both hide the box.
    std::optional<QString> sentence;
    if (m_done && m_result.has_value()) {
        try {
            // Runs again on every refresh while the dialog is done, theme changes included, so the
            // callback must bear repeated calls.
            sentence = m_setup.summary ? m_setup.summary(m_result) : QString();
        } catch (...) {
            CrashLog::recordCurrent(kPlace); // the plain done view, without a summary
        }
    }
    m_summaryBox->setVisible(sentence.has_value() && !sentence->isEmpty());
    if (sentence) {
        // The label's own text is HTML, so the plain sentence is kept beside it for summaryShown()
        // to give back.
        m_summary->setProperty("sentence", *sentence);
        m_summary->setText(
            QStringLiteral("<p style=\"line-height:140%\">%1</p>").arg(sentence->toHtmlEscaped()));
        QFont f = m_summary->font();
        f.setWeight(QFont::DemiBold);
        setPixelSizeF(f, 14);
        m_summary->setFont(f);
        setColor(m_summary, theme.onSurface);
    }

    m_errorBox->setVisible(m_error.has_value());
    if (m_error) {
        m_errorLine->setText(*m_error);
        setColor(m_errorLine, c.danger);
    }

    const bool finished = m_done || m_error;
    m_button->setProperty("kind", finished ? QStringLiteral("filled") : QStringLiteral("text"));
    m_button->setText(finished       ? QStringLiteral("Done")
                      : m_cancelling ? QStringLiteral("Cancelling…")
                                     : QStringLiteral("Cancel"));
    m_button->setEnabled(finished || !m_cancelling);
    // A style sheet does not look at a changed property by itself; taking the style off and
    // putting it on again makes it match "kind" anew.
    m_button->style()->unpolish(m_button);
    m_button->style()->polish(m_button);

    m_flight->setDone(m_done);
    m_flight->setCornerColor(AppTheme::instance().current().surface);
    // The spinner turns only while a step is current.
    m_spinner->setActive(!m_done && !m_error && m_step < int(m_rows.size()));

    // Showing or hiding the boxes and changing texts can alter the height the content needs.
    recentre();
}

bool RocketProgressDialog::event(QEvent* event) {
    // The base class goes first, so the event has had its normal handling before the new height is
    // measured.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        recentre(); // the content grew or shrank
    return handled;
}

void RocketProgressDialog::recentre() {
    // Only as tall as the content: keep the dialog centred at its new height.
    QWidget* host = parentWidget();
    if (!host || !isVisible())
        return;
    const int w = width();
    // Leaves 24 pixels free above and below: a host 600 high allows 552 at most. The geometry is
    // set only when the height differs, so a layout request that changes nothing does not set off
    // another move.
    const int h = std::min(heightForWidth(w), host->height() - 48);
    if (h != height())
        setGeometry((host->width() - w) / 2, (host->height() - h) / 2, w, h);
}

void RocketProgressDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(shield().divider, 1));
    p.setBrush(AppTheme::instance().current().surface);
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it from being cut
    // at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRocketProgressRadius,
                      kRocketProgressRadius);
}

QCoro::Task<std::any> openRocketProgress(QWidget* context, RocketProgressDialog::Setup setup) {
    auto* dialog = new RocketProgressDialog(std::move(setup));
    ModalOverlay* overlay = ModalOverlay::open(context, dialog, false);
    overlay->setEscapeCloses(false); // the dialog keeps to its buttons
    // Shared between this coroutine and the slot, because the dialog may be gone when the wait
    // ends. The slot copies the result before it closes the overlay; if the overlay finishes
    // without closeRequested, the value stays empty and the caller gets no result.
    auto closing = std::make_shared<std::any>();
    QObject::connect(dialog, &RocketProgressDialog::closeRequested, overlay, [overlay, dialog, closing] {
        *closing = dialog->closingResult();
        overlay->close(1);
    });
    // The run starts once the dialog is on screen: after the event loop has painted it.
    QTimer::singleShot(0, dialog, [dialog] { dialog->start(); });
    Finished finished{overlay, {}};
    co_await finished;
    co_return *closing;
}

} // namespace talvix
