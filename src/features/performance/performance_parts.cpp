/*
 * Widgets and label helpers the performance cards are put together from. A card pushes data in
 * through setScore, setBoot, set or sync; the widget keeps what it needs and refreshes itself.
 * Colours are kept as roles, pointers to members of the theme's colour set, and looked up when
 * used, so a theme change needs a repaint or, for a child that was handed a plain colour, a new
 * hand-over. The bar heights, the boot texts and the show-all label come from the text functions
 * of the same namespace.
 */
#include "features/performance/performance_parts.h"

#include "kit/app_theme.h"
#include "kit/count_up_label.h"
#include "kit/icons.h"
#include "kit/pill_progress.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace talvix::performance {

namespace {

// The pen is centred on the ellipse: in the 150 px square an inset of 9 leaves a 132 px circle and
// the 12 px stroke reaches 6 px to each side, so the outer edge stays 3 px inside the widget and
// the hole is 120 px across. A change here moves the room ScoreRing has for its labels.
constexpr int kRingInset = 9;
constexpr double kRingStroke = 12;
// Has to match the tallest bar bootBarHeights can give, 38 + 8 = 46, or that bar is cut off at the
// top.
constexpr int kBarsHeight = 46;

} // namespace

void paintRing(QPainter& painter, const QRectF& square, double fraction, const QColor& color,
               const QColor& track) {
    const QRectF box = square.adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, kRingStroke));
    painter.drawEllipse(box);
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction > 0) {
        // The arc runs clockwise from the top; Qt's conical gradient runs counter-clockwise, from
        // 1 at the top down to 1 - fraction where the arc ends.
        QConicalGradient sweep(box.center(), 90);
        QColor start = color;
        start.setAlphaF(0.6f * start.alphaF());
        sweep.setColorAt(0, start);
        // Kept off 0 and 1 because a second stop at the same position replaces the first: a full
        // ring would put this one at 0 and lose the pale start colour.
        sweep.setColorAt(std::clamp(1 - fraction, 0.001, 0.999), color);
        sweep.setColorAt(1, start);
        QPen pen(QBrush(sweep), kRingStroke, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts arcs in sixteenths of a degree from three o'clock, and a negative span runs
        // clockwise. A fraction of 0.75 starts at 1440 (the top) and spans -4320, which is 270
        // degrees.
        painter.drawArc(box, 90 * 16, -int(std::lround(fraction * 360 * 16)));
    }
    painter.restore();
}

// --- ScoreRing ---

ScoreRing::ScoreRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    m_number = new CountUpLabel([](double v) { return QString::number(std::lround(v)); }, 1100,
                                QEasingCurve::OutCubic, 0, this);
    m_number->setAlignment(Qt::AlignCenter);
    const TextStyle style = AppTheme::brand(700, {{}, -0.5, 38});
    m_number->setFont(style.font);
    m_caption = textLabel(QStringLiteral("out of 100"), 12, 500, &ShieldColors::muted);
    m_caption->setParent(this);
    m_caption->setAlignment(Qt::AlignCenter);
    // Both stay inside the ring's hole, and the caption below the number's box, so neither
    // label's box takes in the ring or the other's text.
    const int hole = 30; // the hole is 120 px across; 30 px in, its edge is clear of both rows
    m_number->setGeometry(hole, 42, kSize - 2 * hole, 48);
    m_caption->setGeometry(hole, 90, kSize - 2 * hole, 18);
    // The arc has no animation of its own: each number the label shows on its way to the score
    // sets the fraction, so 41 on the way to 82 draws 0.41 of the circle.
    connect(m_number, &CountUpLabel::shownChanged, this, [this](double v) {
        const double fraction = std::clamp(v / 100, 0.0, 1.0);
        if (fraction != m_fraction) {
            m_fraction = fraction;
            update();
        }
    });
    // The number's colour sits in its palette and has to be set again for the new theme; the
    // ring's colours are read while painting, so a repaint is enough.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        QPalette palette = m_number->palette();
        palette.setColor(QPalette::WindowText, AppTheme::instance().foreground());
        m_number->setPalette(palette);
        update();
    });
}

// The colour is handled before the score test, so a new colour with an unchanged score still
// shows, without the number counting again.
void ScoreRing::setScore(int score, ColorRole color) {
    if (color != m_color) {
        m_color = color;
        update();
    }
    // m_score starts at -1, so a first score of 0 gets past this test too.
    if (score == m_score)
        return;
    m_score = score;
    m_number->setValue(score);
}

// The text at this moment of the count, which can lag behind score().
QString ScoreRing::numberShown() const {
    return m_number->text();
}

void ScoreRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintRing(p, QRectF(rect()), m_fraction, shield().*m_color, shield().divider);
}

// --- BootBars ---

BootBars::BootBars(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kBarsHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BootBars::setHistory(const QList<double>& newestFirst) {
    const QList<double> heights = bootBarHeights(newestFirst);
    // Compares the scaled heights, not the seconds: a history that draws the same bars causes no
    // repaint.
    if (heights == m_heights)
        return;
    m_heights = heights;
    update();
}

void BootBars::paintEvent(QPaintEvent*) {
    if (m_heights.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double gap = 6;
    const double n = double(m_heights.size());
    // The width left after the gaps is shared equally: five bars in 200 px get (200 - 24) / 5 =
    // 35.2 px each. The floor of 2 keeps bars visible when the gaps use up the room.
    const double w = std::max(2.0, (width() - gap * (n - 1)) / n);
    const QColor brand = shield().brand;
    QColor faded = brand;
    faded.setAlpha(89);
    for (qsizetype i = 0; i < m_heights.size(); ++i) {
        const double h = m_heights[i];
        const QRectF bar(double(i) * (w + gap), kBarsHeight - h, w, h);
        QPainterPath path;
        path.addRoundedRect(bar, std::min(4.0, w / 2), std::min(4.0, w / 2));
        // bootBarHeights turns the order round, so the last index is the newest start.
        p.fillPath(path, i == m_heights.size() - 1 ? brand : faded);
    }
}

// --- BootPanel ---

BootPanel::BootPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(4);
    QLabel* heading = textLabel(QStringLiteral("STARTUP TIME"), 11, 700, &ShieldColors::muted);
    QFont f = heading->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(f);
    column->addWidget(heading);
    m_last = brandLabel(QString(), 650, 22);
    m_last->setObjectName(QStringLiteral("bootLast"));
    column->addWidget(m_last);
    column->addWidget(
        textLabel(QStringLiteral("From power on to your desktop"), 12.5, 400, &ShieldColors::muted));
    column->addSpacing(8);
    m_tip = textLabel(
        QStringLiteral("Turn off startup apps you don't need, then compare after your next restart."), 12.5,
        400, &ShieldColors::muted, true);
    column->addWidget(m_tip);
    m_bars = new BootBars;
    column->addWidget(m_bars);
    m_caption = textLabel(QString(), 12, 500, &ShieldColors::muted);
    column->addWidget(m_caption);
    column->addStretch(1);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void BootPanel::setBoot(std::optional<double> last, const QList<double>& history) {
    m_last->setText(bootLastText(last));
    // One start has nothing to be compared with, so the tip stands in until there are two. The
    // bars are not cleared when hidden; the next call with enough starts replaces them.
    const bool bars = history.size() >= 2;
    m_tip->setVisible(!bars);
    m_bars->setVisible(bars);
    m_caption->setVisible(bars);
    if (bars) {
        m_bars->setHistory(history);
        m_caption->setText(bootCaption(history.size()));
    }
}

void BootPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(path, shield().panel);
    p.setPen(QPen(shield().divider, 1));
    p.drawPath(path);
}

// --- Gauge ---

Gauge::Gauge(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* caption = textLabel(label.toUpper(), 11, 600, &ShieldColors::muted);
    QFont f = caption->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(f);
    column->addWidget(caption);
    m_value = brandLabel(QString(), 650, 20);
    m_value->setObjectName(QStringLiteral("gaugeValue"));
    column->addWidget(m_value);
    m_bar = new PillProgress(6);
    m_bar->setTrack(shield().divider);
    m_bar->setValue(0.0);
    column->addWidget(m_bar);
    // The bar was given plain colours, not roles, so both are handed over again from the new
    // theme.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        m_bar->setTrack(shield().divider);
        m_bar->setColor(shield().*m_color);
    });
}

void Gauge::set(const QString& value, double fraction, ColorRole color) {
    m_value->setText(value);
    m_color = color;
    m_bar->setColor(shield().*color);
    m_bar->setValue(fraction);
}

QString Gauge::value() const {
    return m_value->text();
}

// --- ShowAllButton ---

ShowAllButton::ShowAllButton(int rows, bool apps, std::function<void()> onFlip, QWidget* parent)
    : CardButton(CardButtonLook::text, QString(), QStringLiteral("expand_more"), parent), m_rows(rows),
      m_apps(apps) {
    // The button keeps no open or closed state: onFlip, which must not be empty, changes the
    // owner's state, and the owner then calls sync with it.
    connect(this, &QPushButton::clicked, this, [onFlip = std::move(onFlip)] { onFlip(); });
    hide();
}

void ShowAllButton::sync(qsizetype count, bool showingAll) {
    const std::optional<QString> label = showAllButton(count, m_rows, showingAll, m_apps);
    // No label means the list fits within m_rows. The old text then stays on the hidden button
    // until a later sync replaces it.
    setVisible(label.has_value());
    if (!label)
        return;
    setIdleText(*label);
    setIconName(showingAll ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
}

// --- labels and rows ---

void clearRows(QVBoxLayout* layout) {
    // takeAt hands over the layout item, so it is deleted here, but that does not delete its
    // widget. Rows should be widgets or spacers: widgets inside a nested layout are not reached.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, so that a row can be cleared from its own
            // signal handler. Hidden first, the old row does not show among the new ones
            // meanwhile.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void setLabelColor(QLabel* label, std::optional<ColorRole> color) {
    if (color)
        followThemeColour(label, *color);
    else
        followForeground(label);
}

QLabel* textLabel(const QString& text, double px, int weight, std::optional<ColorRole> color, bool wrap) {
    QLabel* l = plainLabel(text, px, weight, {}, wrap);
    setLabelColor(l, color);
    return l;
}

// Takes the weight before the size, the other way round from textLabel; swapped arguments would
// compile without an error.
QLabel* brandLabel(const QString& text, double weight, double px) {
    return brandTitle(text, px, int(weight));
}

} // namespace talvix::performance
