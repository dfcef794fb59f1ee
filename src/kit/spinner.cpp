/*
 * Turns elapsed time into the pictures of two indeterminate progress widgets. A ticker emits tick,
 * the widget schedules an update, and its paint event reads the ticker back to choose what to
 * draw. The circular widget blits frames from a store shared by all spinners of the same look,
 * while the linear one draws its bars anew on every paint. Show and hide events start and stop the
 * tickers, and for the circular widget also take and release the panel hold and its entry in the
 * shown list. The store and that list are plain statics without locks, so they belong to the UI
 * thread.
 */
#include "kit/spinner.h"

#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/curves.h"
#include "kit/frame_clock.h"
#include "kit/glass_panel.h"
#include "kit/motion.h"
#include "kit/tween.h"

#include <QHash>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

// Progress is 0 up to begin and 1 from end on, so the division is reached only strictly between
// them and its divisor is never zero.
double interval(double t, double begin, double end, const QEasingCurve& curve) {
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    return curve.valueForProgress((t - begin) / (end - begin));
}

// The frames kept per look (size, stroke, colour, pixel ratio).
QHash<quint64, QList<QImage>>& keptFrames() {
    static QHash<quint64, QList<QImage>> kept;
    return kept;
}

// Colour takes the top 32 bits, size 10, stroke 10 and pixel ratio 12. Clamping keeps a large
// value from spilling into its neighbour's bits. Strokes are told apart by sixteenths: 2.2 * 16 =
// 35.2 is stored as 35, and a ratio of 1.5 as 150.
quint64 lookKey(int size, double stroke, const QColor& color, double dpr) {
    return (quint64(color.rgba()) << 32) | (quint64(std::clamp(size, 0, 1023)) << 22) |
           (quint64(std::clamp(std::lround(stroke * 16), 0L, 1023L)) << 12) |
           quint64(std::clamp(std::lround(dpr * 100), 0L, 4095L));
}

// The spinners on screen now: only their looks' frames are kept.
QList<const Spinner*>& shownSpinners() {
    static QList<const Spinner*> shown;
    return shown;
}

// Frame `frame` of `frames` of a spinner's period, on a transparent box of `size` px: drawn on
// first use and kept while a spinner of that look is on screen.
QImage spinnerFrame(int size, double stroke, const QColor& color, double dpr, int frame, int frames) {
    QHash<quint64, QList<QImage>>& kept = keptFrames();
    const quint64 key = lookKey(size, stroke, color, dpr);
    auto found = kept.find(key);
    if (found == kept.end()) {
        // The clear also drops looks still on screen; their frames are drawn again as they are
        // next asked for.
        if (kept.size() >= 12) // looks of themes and colours gone by
            kept.clear();
        found = kept.insert(key, QList<QImage>(frames));
    }
    QList<QImage>& list = *found;
    if (list.size() != frames)
        list = QList<QImage>(frames);
    QImage& image = list[frame];
    // A null image marks a frame not drawn yet, so a new look costs one drawing per step during
    // its first turn rather than all at once.
    if (image.isNull()) {
        image = QImage(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The frame shows the start of its step: frame 64 of 128 is drawn at 64 * 5332 / 128 =
        // 2666 ms.
        paintCircularSpinner(p, QRectF(0, 0, size, size),
                             int(qint64(frame) * SpinnerTicker::kPeriodMs / frames), color, stroke);
    }
    return image;
}

// A stepped spinner's turn in the frame clock's half frames, exactly.
constexpr int kHalvesPerTurn = 128;
// One half frame is 5332 / 128 = 41.65625 ms, which a double holds exactly, so counting half
// frames adds no drift. Changing either constant alone stops the build.
static_assert(kHalvesPerTurn * FrameClock::kHalfMs == SpinnerTicker::kPeriodMs);

} // namespace

SpinnerTicker::SpinnerTicker(QObject* parent) : QObject(parent) {
    m_tween = new Tween(kPeriodMs, QEasingCurve(QEasingCurve::Linear), this, Tween::WhenGated::Hold);
    m_tween->setStartValue(0);
    m_tween->setEndValue(kPeriodMs);
    m_tween->setLoopCount(-1);
    connect(m_tween, &QVariantAnimation::valueChanged, this, &SpinnerTicker::tick);
}

// The callback handed to the clock in sync() captures this, so it has to be taken off before the
// object goes.
SpinnerTicker::~SpinnerTicker() {
    FrameClock::remove(this);
}

void SpinnerTicker::setSteps(int steps) {
    const bool first = m_steps == 0;
    m_steps = std::max(0, steps);
    // Forgets the last step, which belonged to the old count; step() then works from the phase
    // until the next tick.
    m_ticked = -1;
    if (m_steps > 0 && first)
        connect(&Motion::instance(), &Motion::changed, this, &SpinnerTicker::sync);
}

void SpinnerTicker::setActive(bool on) {
    // Stepped, only the owner's wish is recorded here; sync() weighs it against the gate, now and
    // whenever Motion changes.
    if (m_steps > 0) {
        m_wanted = on;
        sync();
        return;
    }
    if (on == active())
        return;
    if (on)
        m_tween->play();
    else
        m_tween->stop();
}

// Tells whether the owner wants it running, not whether it moves: stepped, it stays true behind a
// closed gate, and a paused tween counts as active too.
bool SpinnerTicker::active() const {
    if (m_steps > 0)
        return m_wanted;
    return m_tween->state() != QAbstractAnimation::Stopped;
}

void SpinnerTicker::sync() {
    const bool run = m_wanted && Motion::instance().tickersOn();
    if (run == m_running)
        return;
    m_running = run;
    if (run) {
        // Taken before joining the clock, so half frames that passed while stopped are not counted
        // and the spinner resumes where it stood.
        m_seen = FrameClock::halfTicks();
        const auto step = [this] { advance(); };
        FrameClock::add(this, step, FrameClock::Pace::half);
        advance();
    } else {
        FrameClock::remove(this);
    }
}

// Rounds down, so a phase below the period gives a step below m_steps: phase 450 with 128 steps is
// 57600 / 5332, step 10.
int SpinnerTicker::stepAt(int phase) const {
    return int(qint64(phase) * m_steps / kPeriodMs);
}

void SpinnerTicker::advance() {
    if (!m_running)
        return;
    // Half frames a late wake-up skipped count too: the spinner keeps its pace.
    const qint64 seen = FrameClock::halfTicks();
    m_halves += seen - m_seen;
    m_seen = seen;
    const int now = stepAt(phaseMs());
    // With fewer steps than half frames in a turn, several wake-ups fall in one step and only the
    // first of them causes a repaint.
    if (now == m_ticked)
        return;
    m_ticked = now;
    emit tick();
}

// Starts a little into the cycle, so a spinner held still by the gate still shows an arc.
int SpinnerTicker::phaseMs() const {
    // The remainder is taken on the whole count first, so a long run loses no precision. With 118
    // half frames, 4915.4375 + 450 passes the period and wraps to 33 ms, step 0 of 128.
    if (m_steps > 0)
        return int(std::fmod(double(m_halves % kHalvesPerTurn) * FrameClock::kHalfMs + 450, kPeriodMs));
    return (m_tween->currentLoopTime() + 450) % kPeriodMs;
}

int SpinnerTicker::step() const {
    if (m_steps <= 0)
        return 0;
    // Returns the ticked step rather than the live phase, so repaints between two ticks show the
    // same frame.
    return m_ticked >= 0 ? m_ticked : stepAt(phaseMs());
}

int SpinnerTicker::steppedPhaseMs() const {
    return m_steps > 0 ? int(qint64(step()) * kPeriodMs / m_steps) : phaseMs();
}

void paintCircularSpinner(QPainter& painter, const QRectF& box, int ms, const QColor& color, double stroke) {
    // For an 18 px box and a 2.2 stroke each side moves in by 1.8 + 1.1 = 2.9, leaving a ring 12.2
    // wide whose stroke stays inside the box.
    const double inset = std::min(box.width(), box.height()) / 10.0;
    const QRectF ring =
        box.adjusted(inset + stroke / 2, inset + stroke / 2, -inset - stroke / 2, -inset - stroke / 2);
    const int cycle = 1333;
    const int k = (ms / cycle) % 4;
    const double u = double(ms % cycle) / cycle;
    // The head covers its 290 degrees in the first half of a cycle and waits; the tail follows in
    // the second half. The arc so grows and shrinks back to the 12 degrees added below, which keep
    // it from vanishing when the two meet.
    const double head = 290 * curves::easeInOut().valueForProgress(std::min(1.0, u * 2));
    const double tail = 290 * curves::easeInOut().valueForProgress(std::max(0.0, u * 2 - 1));
    const double rotation = 360.0 * 3 * ms / SpinnerTicker::kPeriodMs;
    // k * 290 carries over what the tails of earlier cycles covered, so the arc does not jump
    // between cycles of a period: at 1333 ms both the ending and the starting cycle give 270 + 290
    // = 560 degrees.
    const double start = rotation + k * 290 + tail;
    const double sweep = head - tail + 12;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
    painter.drawArc(ring, int((90 - start) * 16), int(-sweep * 16));
    painter.restore();
}

void paintLinearProgress(QPainter& painter, const QRectF& box, int ms, const QColor& color,
                         const QColor& track) {
    const double t = double(ms % 1800) / 1800.0;
    static const QEasingCurve head1 = curves::cubic(0.2, 0, 0.8, 1);
    static const QEasingCurve tail1 = curves::cubic(0.4, 0, 1, 1);
    static const QEasingCurve head2 = curves::cubic(0, 0, 0.65, 1);
    static const QEasingCurve tail2 = curves::cubic(0.10, 0, 0.45, 1);
    painter.save();
    if (track.alpha() > 0)
        painter.fillRect(box, track);
    const double w = box.width();
    // A bar whose two ends coincide, both still at the left or both already at the right, draws
    // nothing.
    auto bar = [&](double from, double to) {
        if (to > from)
            painter.fillRect(QRectF(box.left() + from * w, box.top(), (to - from) * w, box.height()), color);
    };
    // Each bar spans from its tail's progress to its head's. At 900 ms the first head has arrived,
    // so that bar reaches the right edge while its tail catches up. The second sets out at 1000
    // ms, before the first is gone at 1083, and both are empty at 0 and at 1800, so the cycle
    // closes without a jump.
    bar(interval(t, 333 / 1800.0, 1083 / 1800.0, tail1), interval(t, 0, 750 / 1800.0, head1));
    bar(interval(t, 1267 / 1800.0, 1.0, tail2), interval(t, 1000 / 1800.0, 1567 / 1800.0, head2));
    painter.restore();
}

Spinner::Spinner(int size, double stroke, QWidget* parent)
    : QWidget(parent), m_size(size), m_stroke(stroke), m_ticker(new SpinnerTicker(this)),
      m_under(new BackdropCache(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
    m_ticker->setSteps(kFrames);
    connect(m_ticker, &SpinnerTicker::tick, this, qOverload<>(&QWidget::update));
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

// QWidget's destructor can no longer reach this class's hideEvent(), so a spinner destroyed while
// visible gives back its panel and its raw pointer in the shown list here.
Spinner::~Spinner() {
    if (GlassPanel* panel = heldPanel())
        panel->holdSurface(this, false);
    if (shownSpinners().removeAll(this) > 0)
        releaseUnshownLooks();
}

// Has to use the same values paintEvent() passes to spinnerFrame(); otherwise
// releaseUnshownLooks() would drop frames still in use.
quint64 Spinner::look() const {
    return lookKey(m_size, m_stroke, m_color.isValid() ? m_color : shield().accent, devicePixelRatioF());
}

void Spinner::releaseUnshownLooks() {
    // A look no spinner on screen shows (a card's spinner gone with its task, a page left) only
    // takes memory: 128 frames each.
    QSet<quint64> shown;
    for (const Spinner* spinner : std::as_const(shownSpinners()))
        shown.insert(spinner->look());
    QHash<quint64, QList<QImage>>& kept = keptFrames();
    // Runs only when a spinner hides or is destroyed, so frames left behind by a colour change
    // stay until then or until the store fills up.
    for (auto it = kept.begin(); it != kept.end();)
        it = shown.contains(it.key()) ? std::next(it) : kept.erase(it);
}

int spinnerLooksKept() {
    return int(keptFrames().size());
}

bool Spinner::holdsBackdrop() const {
    return m_under->holds();
}

// The cast holds because holdPanel() alone sets the pointer, from a GlassPanel. It reads as null
// once that panel is destroyed, so nothing is released on a dead one.
GlassPanel* Spinner::heldPanel() const {
    return static_cast<GlassPanel*>(m_heldPanel.data());
}

void Spinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

void Spinner::setBackdrop(const QColor& color) {
    if (color == m_backdrop)
        return;
    m_backdrop = color;
    // A colour of its own needs no picture of what lies under it.
    m_under->setActive(!opaqueBackdrop());
    // Opaque, a frame of ours repaints this box alone.
    setAttribute(Qt::WA_OpaquePaintEvent, opaqueBackdrop() || m_under->holds());
    // Turning opaque gives the panel back at once; turning see-through takes it only if the
    // spinner is visible.
    holdPanel(isVisible());
    update();
}

void Spinner::holdPanel(bool shown) {
    GlassPanel* panel = nullptr;
    if (shown && !opaqueBackdrop()) {
        // The nearest enclosing panel wins; with none, nothing is held.
        for (QWidget* w = parentWidget(); w && !panel; w = w->parentWidget())
            panel = qobject_cast<GlassPanel*>(w);
    }
    // Show events and backdrop changes may ask again for the same panel, and this keeps each hold
    // matched by one release.
    if (panel == heldPanel())
        return;
    if (GlassPanel* held = heldPanel())
        held->holdSurface(this, false);
    m_heldPanel = panel;
    if (panel)
        panel->holdSurface(this, true);
}

void Spinner::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (opaqueBackdrop())
        painter.fillRect(rect(), m_backdrop);
    else
        m_under->paint(painter, event->region());
    // The frame carries its own pixel ratio, so it lands at its logical size without scaling.
    painter.drawImage(QPointF(0, 0),
                      spinnerFrame(m_size, m_stroke, m_color.isValid() ? m_color : shield().accent,
                                   devicePixelRatioF(), m_ticker->step(), kFrames));
}

void Spinner::showEvent(QShowEvent*) {
    m_ticker->setActive(true);
    holdPanel(true);
    if (!shownSpinners().contains(this))
        shownSpinners().append(this);
}

void Spinner::hideEvent(QHideEvent*) {
    m_ticker->setActive(false);
    holdPanel(false);
    // Must come before the release below, or this spinner's own look would still count as shown
    // and its frames would stay.
    shownSpinners().removeAll(this);
    releaseUnshownLooks();
}

// No steps are set, so this ticker uses its tween and asks for a repaint on every animation frame.
LinearProgress::LinearProgress(int height, QWidget* parent)
    : QWidget(parent), m_height(height), m_ticker(new SpinnerTicker(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_ticker, &SpinnerTicker::tick, this, qOverload<>(&QWidget::update));
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void LinearProgress::setColor(const QColor& color) {
    m_color = color;
    update();
}

void LinearProgress::setTrack(const QColor& color) {
    m_track = color;
    update();
}

void LinearProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The ticker's 450 ms head start puts a line that has not moved yet a quarter into its cycle,
    // where the first bar is already visible.
    paintLinearProgress(painter, QRectF(rect()), m_ticker->phaseMs() % 1800,
                        m_color.isValid() ? m_color : shield().accent, m_track);
}

void LinearProgress::showEvent(QShowEvent*) {
    m_ticker->setActive(true);
}

void LinearProgress::hideEvent(QHideEvent*) {
    m_ticker->setActive(false);
}

} // namespace talvix
