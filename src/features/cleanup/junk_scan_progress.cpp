/*
 * Shows a running junk scan: a ring with icon and percentage, and next to it, or below it in a
 * narrow box, the step, headline, path, step bar and size found so far. A poll asks the engine for
 * a report, one request at a time, and apply spreads an accepted report over the child widgets.
 * One shared clock moves the pulses and the comet, and runs while the widget is visible and motion
 * is allowed. The ring builds its frame from cached layers, each guarded by a key or by remembered
 * values; an input that is not part of that check would leave an old picture on screen.
 */
#include "features/cleanup/junk_scan_progress.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/cleanup/junk_texts.h"
#include "features/cleanup/junk_views.h"
#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/engine_poll.h"
#include "kit/icons.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/plain_label.h"
#include "kit/pooled_paint.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QBoxLayout>
#include <QConicalGradient>
#include <QLabel>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QStaticText>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace talvix::cleanup {

namespace {

constexpr double kPi = std::numbers::pi;

// Maps the clock to a wave between 0 and 1 that repeats for each whole step of t: 0.5 at t = 0, 1
// at 0.25 and 0 at 0.75.
double pulse(double t) {
    return std::sin(2 * kPi * t) * 0.5 + 0.5;
}

// The point at `angle` rad clockwise from the top.
QPointF onCircle(const QPointF& c, double r, double angle) {
    // The y axis points down, so the cosine is subtracted: angle 0 gives the point r above the
    // centre, and pi / 2 the point r to its right.
    return {c.x() + r * std::sin(angle), c.y() - r * std::cos(angle)};
}

// Qt's angle in degrees (counter-clockwise from 3 o'clock) of a clockwise angle from the top.
double qtDegrees(double clockwise) {
    // The top, 0, becomes 90 degrees and a quarter turn clockwise becomes 0. Larger angles go
    // negative, which Qt's arcs and conical gradients accept.
    return 90.0 - clockwise * 180.0 / kPi;
}

// Qt's raster engine hands a blit of 96 rows or more out to its thread pool in pieces, which on
// a busy machine costs more than the blit: the ring's frames go in bands below that.
QList<QRect> inBands(const QRegion& region) {
    constexpr int kBand = 64;
    QList<QRect> bands;
    for (const QRect& r : region) {
        // QRect's bottom is the last row inside it, hence the + 1 for the rest. A rectangle of 150
        // rows is cut into 64, 64 and 22.
        for (int y = r.top(); y <= r.bottom(); y += kBand)
            bands.append(QRect(r.left(), y, r.width(), std::min(kBand, r.bottom() - y + 1)));
    }
    return bands;
}

// Discs about one centre, the first lowest, in a square just large enough.
QImage discs(std::initializer_list<std::pair<double, QColor>> list, double dpr) {
    double reach = 0;
    for (const auto& disc : list)
        reach = std::max(reach, disc.first);
    // The extra 2 leaves a pixel on each side for the antialiased edge. A largest radius of 5.5
    // gives a side of 13.
    const int side = int(std::ceil(2 * reach)) + 2;
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const auto& [radius, color] : list) {
        p.setBrush(color);
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    }
    return image;
}

// Where the ring's middle (icon, percentage, caption) is drawn: clear of the arc and the comet,
// which pass outside it.
QRectF middleBox(double width, double height) {
    // Reaches 60 above the centre and 44 below it. paintMiddle starts the icon 52 above, sets the
    // digits on a baseline 12 below and starts the caption 18 below; what leaves this box is cut
    // off, so change the two together.
    return {width / 2 - 64, height / 2 - 60, 128, 104};
}

QColor trackOf(const ShieldColors& c) {
    return withAlpha(c.accent, AppTheme::instance().isDark() ? 0.16 : 0.13);
}

// The step pill: accent text on a faint accent wash.
class StepPill : public QLabel {
public:
    StepPill() {
        setTextFormat(Qt::PlainText);
        setFont(pixelFont(12.5, QFont::DemiBold));
        setContentsMargins(12, 4, 12, 4);
        // Maximum keeps the pill as narrow as its text and margins, where the column would
        // otherwise let it grow.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        const QRectF box = QRectF(rect());
        QPainterPath path;
        // A radius of half the height makes both ends full half circles.
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(path, withAlpha(c.accent, 0.14));
        p.setPen(c.accent);
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignCenter, text());
    }
};

} // namespace

ScanRing::ScanRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    // The tween is linear on purpose of its two uses: paintMiddle takes the raw value as opacity
    // and bends it with its own curve for the size.
    m_iconTween = new Tween(kIconMs, QEasingCurve(QEasingCurve::Linear), this);
    connect(m_iconTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_iconIn = v.toDouble();
        update();
    });
    m_brand = shield().brand;
    m_accent = shield().accent;
    connect(&AppTheme::instance(), &AppTheme::changed, this, &ScanRing::changed);
}

// Compares with the colours of the last repaint it asked for. The cached layers check their own
// colours, so they need no clearing here; the next frame renews them.
void ScanRing::changed() {
    const ShieldColors& c = shield();
    // The track alone changing is not worth a frame.
    if (c.brand == m_brand && c.accent == m_accent)
        return;
    m_brand = c.brand;
    m_accent = c.accent;
    update();
}

// Draws the parts that depend on neither progress nor clock: the halo, the track and the thin
// orbit. They are redone when the size, the accent or the dark setting changes.
void ScanRing::prepareStill(double side) {
    const ShieldColors& c = shield();
    const bool dark = AppTheme::instance().isDark();
    const int size = int(std::ceil(side));
    if (!m_halo.isNull() && m_halo.width() == size && m_stillAccent == c.accent && m_stillDark == dark)
        return;
    m_stillAccent = c.accent;
    m_stillDark = dark;
    const QPointF centre(side / 2, side / 2);
    // The same radius is worked out in prepareArc and paintShapes, and the three must agree or
    // arc, track and end dot come apart. For a side of 200 it is 78, with the comet's orbit at 96.
    const double R = side / 2 - 22;
    m_halo = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
    m_halo.fill(Qt::transparent);
    {
        QPainter p(&m_halo);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient halo(centre, R + 8);
        // Painted at its strongest, 0.18; base then lowers the opacity for the weaker steps of the
        // pulse.
        halo.setColorAt(0, withAlpha(c.accent, 0.18));
        halo.setColorAt(1, withAlpha(c.accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(centre, R + 8, R + 8);
    }
    m_rings = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
    m_rings.fill(Qt::transparent);
    QPainter p(&m_rings);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor track = trackOf(c);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, 9));
    p.drawEllipse(centre, R, R);
    p.setPen(QPen(track, 1.2));
    p.drawEllipse(centre, side / 2 - 4, side / 2 - 4);
}

void ScanRing::prepareArc(double side, double fraction) {
    // The wide gradient strokes are the dearest part of a frame and change only with the
    // fraction: between steps the clock's frames blit them.
    const ShieldColors& c = shield();
    const double dpr = devicePixelRatioF();
    // Measured in device pixels, so moving to a screen with another scale changes the size and
    // redraws the arc.
    const int size = int(std::ceil(side * dpr));
    if (!m_arc.isNull() && m_arc.width() == size && m_arcFraction == fraction && m_arcBrand == c.brand &&
        m_arcAccent == c.accent)
        return;
    m_arcFraction = fraction;
    m_arcBrand = c.brand;
    m_arcAccent = c.accent;
    m_arc = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
    m_arc.setDevicePixelRatio(dpr);
    m_arc.fill(Qt::transparent);
    QPainter p(&m_arc);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(side / 2, side / 2);
    const double R = side / 2 - 22;
    const QRectF ringBox(centre.x() - R, centre.y() - R, 2 * R, 2 * R);
    const double sweep = 2 * kPi * fraction;
    // The gradient runs clockwise: Qt's stops go the other way, so it starts at the far end.
    const double span = std::min(1.0, (sweep + 0.6) / (2 * kPi));
    auto gradient = [&](double alpha) {
        // Qt's stops run counter-clockwise, so stop 0 lies 0.3 rad past the arc's end and span
        // lies 0.3 rad before its start, which leaves room for the round caps. At half progress
        // the sweep is 3.14 and span is 3.74 / 6.28, about 0.6.
        QConicalGradient g(centre, qtDegrees(sweep + 0.3));
        g.setColorAt(0, withAlpha(c.accent, alpha));
        g.setColorAt(span, withAlpha(c.brand, alpha));
        // Holds the brand colour over the empty rest of the circle. From a fraction of about 0.905
        // on, span has reached 1 and its own stop already closes the gradient.
        if (span < 1)
            g.setColorAt(1, withAlpha(c.brand, alpha));
        return g;
    };
    const int start = int(std::lround(90 * 16));
    // drawArc counts in sixteenths of a degree and takes negative lengths as clockwise. A quarter
    // of progress gives -1440, starting from 1440 at the top.
    const int length = -int(std::lround(sweep * 180 / kPi * 16));
    // The wide faint stroke is a glow and must come first, so that the solid one lies on top of
    // it.
    p.setPen(QPen(QBrush(gradient(0.16)), 18.9, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ringBox, start, length);
    p.setPen(QPen(QBrush(gradient(1.0)), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ringBox, start, length);
}

void ScanRing::prepareText() {
    // Laid out once per font: shaping every glyph again on each frame costs more than drawing.
    const QFont digits = pixelFont(34, QFont::Bold);
    const QFont caption = pixelFont(12, QFont::Medium);
    // A digit cell above 0 doubles as the sign that the layout was done once. The caption is not
    // compared here; paintMiddle replaces its text when it alone changes.
    if (m_digitCell > 0 && digits == m_digits && caption == m_captionFont)
        return;
    m_digits = digits;
    m_captionFont = caption;
    const QFontMetricsF fm(digits);
    m_digitAscent = fm.ascent();
    // Ends up as the advance of the widest digit, which becomes the common cell width for all ten.
    m_digitCell = 0;
    for (int d = 0; d <= 9; ++d) {
        m_digitText[std::size_t(d)] = QStaticText(QString(QChar(u'0' + d)));
        m_digitText[std::size_t(d)].prepare(QTransform(), digits);
        m_digitAdvance[std::size_t(d)] = fm.horizontalAdvance(QChar(u'0' + d));
        m_digitCell = std::max(m_digitCell, m_digitAdvance[std::size_t(d)]);
    }
    m_percentAdvance = fm.horizontalAdvance(QLatin1Char('%'));
    m_percentText = QStaticText(QStringLiteral("%"));
    m_percentText.prepare(QTransform(), digits);
    m_captionText = QStaticText(m_caption);
    m_captionText.prepare(QTransform(), caption);
    m_captionWidth = QFontMetricsF(caption).horizontalAdvance(m_caption);
}

void ScanRing::setProgress(double fraction) {
    if (fraction == m_progress)
        return;
    m_progress = fraction;
    update();
}

void ScanRing::setClock(double t) {
    if (t == m_clock)
        return;
    m_clock = t;
    update();
}

// The first icon, or one that follows an empty one, is there at once; a change from one icon to
// another grows the new one in.
void ScanRing::setIcon(const QString& icon) {
    if (icon == m_icon)
        return;
    const bool first = m_icon.isEmpty();
    m_icon = icon;
    if (first) {
        m_iconIn = 1;
        update();
        return;
    }
    m_iconTween->play(0.0, 1.0);
}

void ScanRing::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

QString ScanRing::percentText() const {
    return ringPercent(m_progress);
}

void ScanRing::paintEvent(QPaintEvent*) {
    ++m_paints;
    const double dpr = devicePixelRatioF();
    // Rounded up so that a fractional scale leaves no uncovered edge. The buffer is kept between
    // frames and allocated again only when this size changes.
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(dpr);
    // Icon and text are made ready before the pooled drawing, which then only copies the finished
    // picture. That drawing refers to local variables and fills m_frame, so it has to be complete
    // before the blit below.
    prepareMiddle();
    const QPointF middleAt = middleBox(width(), height()).topLeft();
    // The gradient strokes are many large fills: drawn on one pool thread, not handed out in
    // pieces to several on every frame.
    paintPooled([&] {
        if (width() != height())
            m_frame.fill(Qt::transparent); // the base would not cover it
        QPainter shapes(&m_frame);
        paintShapes(shapes);
        shapes.drawImage(middleAt, m_middle);
    });
    QPainter p(this);
    // The target is in logical units and the source in image pixels, hence the factor: at a scale
    // of 1.5 the band from y 64 reads from image row 96.
    for (const QRect& band : inBands(QRegion(rect())))
        p.drawImage(QRectF(band), m_frame, QRectF(QRectF(band).topLeft() * dpr, QRectF(band).size() * dpr));
}

// Joins halo, rings and arc into one picture for each step of the pulse, made when first needed.
// While the progress stands still, a frame is then one copy instead of three blends.
const QImage& ScanRing::base(double side, double fraction, int level) {
    const double dpr = devicePixelRatioF();
    const int size = int(std::ceil(side * dpr));
    // The pictures' cache keys change when they are drawn anew, so colour changes reach this key
    // without being listed. Below the threshold no arc is drawn, and an old arc's key is left out
    // as 0.
    const auto key = std::tuple(fraction, m_halo.cacheKey(), m_rings.cacheKey(),
                                fraction > 0.001 ? m_arc.cacheKey() : 0, size);
    if (key != m_baseKey) {
        m_bases.fill(QImage());
        m_baseKey = key;
    }
    QImage& image = m_bases[std::size_t(std::clamp(level, 0, kHaloSteps - 1))];
    if (image.isNull()) {
        image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Relative to the 0.18 already in the halo picture: level 0 gives 0.10 / 0.18, about 0.56,
        // and the top level gives 1.
        p.setOpacity((0.10 + 0.08 * level / (kHaloSteps - 1)) / 0.18);
        p.drawImage(QPointF(0, 0), m_halo);
        p.setOpacity(1);
        p.drawImage(QPointF(0, 0), m_rings);
        if (fraction > 0.001)
            p.drawImage(QPointF(0, 0), m_arc);
    }
    return image;
}

void ScanRing::paintShapes(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    const double s = std::min(width(), height());
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double R = s / 2 - 22;
    const double t = m_clock;
    const double pl = pulse(t);

    // Still pictures and arc must be up to date before base is called, since it reads both their
    // keys and their pixels.
    prepareStill(s);
    const QPointF corner(centre.x() - s / 2, centre.y() - s / 2);
    const double f = std::clamp(m_progress, 0.0, 1.0);
    // The same limit decides in base whether the arc is drawn, and below whether it gets an end
    // dot. Keep the places equal, or base could blend in an arc that was not prepared.
    if (f > 0.001)
        prepareArc(s, f);
    // Rounds the pulse to one of kHaloSteps levels, so a limited set of cached pictures serves the
    // whole cycle.
    const int level = int(std::lround(pl * (kHaloSteps - 1)));
    // The base covers the whole frame: copied, not blended over a cleared one.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(corner, base(s, f, level));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The dots are small round fills that cost more than their blit: drawn once per look.
    const double dpr = devicePixelRatioF();
    if (m_dotsKey != std::pair(c.accent.rgba(), dpr)) {
        m_dotsKey = std::pair(c.accent.rgba(), dpr);
        // The end dots differ by pulse level and are filled in as the levels come up; the comet's
        // head looks the same throughout and is made at once.
        m_endDots.fill(QImage());
        m_headDot = discs({{5.5, withAlpha(c.accent, 0.25)}, {2.8, c.accent}}, dpr);
    }
    const auto blit = [&p](const QPointF& centreAt, const QImage& image) {
        // Image width counts device pixels; dividing by the ratio gives the half side in the
        // painter's units.
        const double half = image.width() / image.devicePixelRatio() / 2;
        p.drawImage(QPointF(centreAt.x() - half, centreAt.y() - half), image);
    };
    if (f > 0.001) {
        QImage& endDot = m_endDots[std::size_t(level)];
        if (endDot.isNull())
            endDot = discs(
                {{8.55, withAlpha(c.accent, 0.25 + 0.15 * level / (kHaloSteps - 1))}, {3.78, Qt::white}},
                dpr);
        blit(onCircle(centre, R, 2 * kPi * f), endDot);
    }

    const double orbit = s / 2 - 4;
    // One turn for each cycle of the clock; at t = 0.25 the head is at 3 o'clock.
    const double head = 2 * kPi * t;
    const double tail = 0.42 * kPi;
    QConicalGradient comet(centre, qtDegrees(head));
    comet.setColorAt(0, c.accent);
    // The comet moves clockwise while Qt's stops run the other way, so the fade falls behind the
    // head. The tail of 0.42 pi is 75.6 degrees, 0.21 of the circle, the same stretch the arc
    // below covers.
    comet.setColorAt(tail / (2 * kPi), withAlpha(c.accent, 0));
    comet.setColorAt(1, withAlpha(c.accent, 0));
    p.setPen(QPen(QBrush(comet), 2.6, Qt::SolidLine, Qt::RoundCap));
    const QRectF orbitBox(centre.x() - orbit, centre.y() - orbit, 2 * orbit, 2 * orbit);
    p.drawArc(orbitBox, int(std::lround(qtDegrees(head) * 16)), int(std::lround(tail * 180 / kPi * 16)));
    blit(onCircle(centre, orbit, head), m_headDot);
}

void ScanRing::prepareMiddle() {
    const ShieldColors& c = shield();
    const double dpr = devicePixelRatioF();
    // Names what paintMiddle draws from; a new input there belongs in here too. It holds the
    // percentage as text, so progress that does not change the shown number costs no redraw.
    auto key = std::tuple(percentText(), m_caption, m_icon, m_iconIn, c.accent.rgba(), c.muted.rgba(),
                          AppTheme::instance().foreground().rgba(), dpr);
    if (!m_middle.isNull() && key == m_middleKey)
        return;
    m_middleKey = std::move(key);
    const QRectF box = middleBox(width(), height());
    m_middle = QImage((box.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_middle.setDevicePixelRatio(dpr);
    m_middle.fill(Qt::transparent);
    QPainter p(&m_middle);
    p.setRenderHint(QPainter::Antialiasing);
    // Lets paintMiddle work in the widget's coordinates although the picture covers just the
    // middle box.
    p.translate(-box.topLeft());
    paintMiddle(p);
}

void ScanRing::paintMiddle(QPainter& p) {
    // The middle: icon, percentage in digits of equal width, caption.
    const ShieldColors& c = shield();
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (!m_icon.isEmpty()) {
        const double e = QEasingCurve(QEasingCurve::OutBack).valueForProgress(m_iconIn);
        // Grows from 18 to 30. The OutBack curve overshoots, so the icon is briefly larger than 30
        // before it settles.
        const double size = 30 * (0.6 + 0.4 * e);
        const QRectF box(centre.x() - size / 2, centre.y() - 52, size, size);
        if (m_iconIn >= 1) {
            // Shaping the glyph again on each frame of the clock costs more than the rest of the
            // middle: once it has grown in, it is a picture.
            const double dpr = devicePixelRatioF();
            if (m_iconImage.isNull() || m_iconImageKey != std::tuple(m_icon, c.accent.rgba(), dpr)) {
                m_iconImage = iconPixmap(m_icon, 30, c.accent, IconStyle::Outlined, dpr).toImage();
                m_iconImageKey = std::tuple(m_icon, c.accent.rgba(), dpr);
            }
            p.drawImage(box.topLeft(), m_iconImage);
        } else {
            p.save();
            p.setOpacity(std::clamp(m_iconIn, 0.0, 1.0));
            paintIcon(p, box, m_icon, c.accent, IconStyle::Outlined, size);
            p.restore();
        }
    }
    // Has to run before the digit font, cells and ascent are used below; it sets them on the first
    // frame.
    prepareText();
    const QString percent = percentText();
    const QFontMetricsF fm(m_digits);
    auto digit = [](QChar ch) { return ch >= u'0' && ch <= u'9' ? int(ch.unicode() - u'0') : -1; };
    // Characters other than digits and the percent sign share one text object, so the returned
    // reference holds only until the next call for such a character.
    auto glyph = [&](QChar ch) -> QStaticText& {
        if (digit(ch) >= 0)
            return m_digitText[std::size_t(digit(ch))];
        if (ch == u'%')
            return m_percentText;
        m_otherText.setText(QString(ch));
        return m_otherText;
    };
    auto advance = [&](QChar ch) {
        if (digit(ch) >= 0)
            return m_digitAdvance[std::size_t(digit(ch))];
        return ch == u'%' ? m_percentAdvance : fm.horizontalAdvance(ch);
    };
    auto cell = [&](QChar ch) { return digit(ch) >= 0 ? m_digitCell : advance(ch); };
    double total = 0;
    for (const QChar ch : percent)
        total += cell(ch);
    // Centres the row of cells, not the glyphs, so the number does not jitter as its digits
    // change. With a cell of 20 and a percent sign of 28, "11%" is 68 wide and starts 34 left of
    // the centre; a "1" that is 12 wide is moved in by 4.
    double x = centre.x() - total / 2;
    const double baseline = centre.y() + 12;
    p.setFont(m_digits);
    p.setPen(AppTheme::instance().foreground());
    for (const QChar ch : percent) {
        const QStaticText& text = glyph(ch);
        const double w = cell(ch);
        // Static text is placed by its top left corner, so the ascent is taken off the baseline.
        p.drawStaticText(QPointF(x + (w - advance(ch)) / 2, baseline - m_digitAscent), text);
        x += w;
    }
    p.setFont(m_captionFont);
    p.setPen(c.muted);
    if (m_captionText.text() != m_caption) {
        m_captionText.setText(m_caption);
        m_captionWidth = QFontMetricsF(m_captionFont).horizontalAdvance(m_caption);
    }
    p.drawStaticText(QPointF((width() - m_captionWidth) / 2, baseline + 6), m_captionText);
}

StepBar::StepBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void StepBar::set(int steps, int step) {
    if (steps == m_steps && step == m_step)
        return;
    m_steps = steps;
    m_step = step;
    update();
}

void StepBar::setClock(double t) {
    m_clock = t;
    // Only the current segment pulses: the rest of the bar is not painted again.
    if (m_step >= 1 && m_step <= m_steps)
        update(segment(m_step).toAlignedRect());
}

// Segments count from 1. With 4 steps, a gap of 6 and a width of 318, each is (318 - 18) / 4 = 75
// wide and the third starts at 162.
QRectF StepBar::segment(int i) const {
    const double g = gap();
    const double w = (width() - g * (m_steps - 1)) / m_steps;
    return {(i - 1) * (w + g), 0, w, double(height())};
}

int StepBar::gap() const {
    return stepGap(m_steps);
}

void StepBar::paintEvent(QPaintEvent* event) {
    if (m_steps <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    if (segment(1).width() <= 0)
        return;
    // The number of colour steps from brand to accent, at least 1 so that a bar with a single step
    // does not divide by zero. With 5 steps, segment 1 runs from 0 to 0.25 and segment 4 from 0.75
    // to 1; the cap further down holds segment 5 at 1.
    const double m = std::max(m_steps - 1, 1);
    const double h = height();
    for (int i = 1; i <= m_steps; ++i) {
        const QRectF box = segment(i);
        if (!event->rect().intersects(box.toAlignedRect()))
            continue;
        QPainterPath path;
        path.addRoundedRect(box, h / 2, h / 2);
        if (i < m_step) {
            QLinearGradient done(box.topLeft(), box.topRight());
            done.setColorAt(0, mixColor(c.brand, c.accent, (i - 1) / m));
            done.setColorAt(1, mixColor(c.brand, c.accent, std::min(1.0, i / m)));
            p.fillPath(path, done);
        } else if (i == m_step) {
            // The opacity swings between 0.35 and 1, so the current segment does not vanish at the
            // low point.
            p.fillPath(path, withAlpha(c.accent, 0.35 + 0.65 * pulse(m_clock)));
        } else {
            p.fillPath(path, c.divider);
        }
    }
}

PathLine::PathLine(QWidget* parent) : QWidget(parent) {
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    setFont(mono);
    // Ignored keeps a long path from widening the column; paintEvent shortens it in the middle to
    // the width it is given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().height() + 2);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void PathLine::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QSize PathLine::sizeHint() const {
    return {200, height()};
}

QSize PathLine::minimumSizeHint() const {
    return {0, height()};
}

void PathLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(shield().muted);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()));
}

SlidingHeadline::SlidingHeadline(QWidget* parent) : QWidget(parent) {
    setFont(AppTheme::brand(650, {.size = 20}).font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tween = new Tween(kChangeMs, QEasingCurve(QEasingCurve::OutCubic), this);
    connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_in = v.toDouble();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

// The first text stands at once and later ones slide in. The size hint depends on the text, so the
// layout is told about the change as well.
void SlidingHeadline::setText(const QString& text) {
    if (text == m_text)
        return;
    const bool first = m_text.isEmpty();
    m_text = text;
    updateGeometry();
    if (first) {
        m_in = 1;
        update();
        return;
    }
    m_tween->play(0.0, 1.0);
}

QSize SlidingHeadline::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height() + 4};
}

// Far narrower than the text, so a long headline can be squeezed and is then cut with an ellipsis.
QSize SlidingHeadline::minimumSizeHint() const {
    return {40, fontMetrics().height() + 4};
}

void SlidingHeadline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(std::clamp(m_in, 0.0, 1.0));
    p.setFont(font());
    p.setPen(AppTheme::instance().foreground());
    // The text starts 35 percent of the height too low and rises into place: in a box 30 high the
    // offset goes from 10.5 to 0.
    const QRectF box = QRectF(rect()).translated(0, (1 - m_in) * 0.35 * height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

JunkScanProgress::JunkScanProgress(EngineClient* client, std::function<QString(const QString&)> iconFor,
                                   QWidget* parent)
    : QWidget(parent), m_client(client), m_iconFor(std::move(iconFor)) {
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(32);
    m_ring = new ScanRing;
    m_layout->addWidget(m_ring, 0, Qt::AlignCenter);

    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_pill = new StepPill;
    column->addWidget(m_pill, 0, Qt::AlignLeft);
    m_headline = new SlidingHeadline;
    column->addWidget(m_headline);
    auto* path = new PathLine;
    column->addWidget(path);
    m_steps = new StepBar;
    column->addWidget(m_steps);
    auto* foundRow = new QHBoxLayout;
    foundRow->setSpacing(8);
    foundRow->addWidget(themedLabel(QStringLiteral("Found so far"), 13, QFont::Normal, &ShieldColors::muted),
                        0, Qt::AlignBaseline);
    m_found = new GradientBytes(kFoundMs, 18, QFont::Bold);
    // A fixed box: the size counts up many times a second and must not lay the page out each time.
    m_found->setFixedSize(QFontMetrics(m_found->font()).horizontalAdvance(QStringLiteral("8888.8 MB")) + 4,
                          QFontMetrics(m_found->font()).height() + 2);
    foundRow->addWidget(m_found, 0, Qt::AlignBaseline);
    foundRow->addStretch(1);
    column->addLayout(foundRow);
    m_layout->addWidget(texts, 1, Qt::AlignVCenter);
    m_pathLabel = path;

    m_ringTween = new Tween(kRingMs, QEasingCurve(QEasingCurve::OutCubic), this);
    connect(m_ringTween, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_ring->setProgress(v.toDouble()); });
    // One clock feeds both ring and bar, so the halo and the current segment pulse together.
    m_clock = new PacedLoop(kClockMs, false, this);
    connect(m_clock, &PacedLoop::valueChanged, this, [this](double t) {
        m_ring->setClock(t);
        m_steps->setClock(t);
    });
    connect(&Motion::instance(), &Motion::changed, this, &JunkScanProgress::syncClock);
    // The frames of the ring, the bar and the texts paint this box alone, not the window, page
    // and card under it.
    m_backdrop = new BackdropCache(this);

    // Gives the parts their starting state without animation. It uses the ring's tween and the
    // child widgets, so it has to come after they are made.
    apply(JunkProgress{}, true);
    // Single flight: answers that overtake each other would run the ring backwards.
    m_poll = new EnginePoll(
        kPollMs,
        [this] {
            if (!m_asking)
                spawn(ask(), QStringLiteral("junk scan progress"));
        },
        this);
    m_poll->start();
}

JunkScanProgress::~JunkScanProgress() = default;

bool JunkScanProgress::holdsBackdrop() const {
    return m_backdrop->holds();
}

bool JunkScanProgress::polling() const {
    return m_poll->isActive();
}

QString JunkScanProgress::pillText() const {
    return m_pill->text();
}

QString JunkScanProgress::headline() const {
    return m_headline->text();
}

QString JunkScanProgress::pathLine() const {
    return m_pathLabel->text();
}

bool JunkScanProgress::sideBySide() const {
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

// m_asking is set before the first wait, so a poll tick during the request starts no second one.
// It is cleared after an answer, an unreadable report or an engine error alike, which lets the
// next tick ask again.
QCoro::Task<> JunkScanProgress::ask() {
    m_asking = true;
    ++m_asked;
    try {
        const QJsonObject answer = co_await alive(this, m_client->speedJunkProgress());
        try {
            const JunkProgress report = junkProgressFrom(answer);
            if (report.scanning) {
                // The first report of a running scan is shown at once instead of animated, as the
                // scan may already be well on its way.
                apply(report, !m_taken);
                m_taken = true;
            }
        } catch (const ModelError&) {
            // A report that cannot be read changes nothing, like one that is not "scanning".
        }
    } catch (const EngineException&) {
        // Silent: the last report stays and the next tick asks again.
    }
    m_asking = false;
}

void JunkScanProgress::apply(const JunkProgress& report, bool first) {
    // Read before m_progress is overwritten, because the comparison further down needs the old
    // size.
    const qint64 foundBefore = m_progress.found;
    m_progress = report;
    const int steps = report.steps;
    const int step = report.step;
    m_ring->setIcon(report.key.isEmpty() ? QString() : m_iconFor(report.key));
    m_ring->setCaption(steps != 0 ? QStringLiteral("scanned") : QStringLiteral("starting"));
    const double target = ringTarget(steps, step);
    if (first) {
        // A tween still running would overwrite the progress set on the next line.
        m_ringTween->stop();
        m_ring->setProgress(target);
        m_found->setValueNow(double(report.found));
    } else {
        // The ring moves on a new step only: a tween restarted by every report would keep it
        // drawing at full frame rate.
        if (target != m_target)
            m_ringTween->play(m_ring->progress(), target);
        // Nor does an unchanged size restart its count-up, which would then never settle.
        if (report.found != foundBefore)
            m_found->setValue(double(report.found));
    }
    // Kept apart from the ring's own progress, which lags behind during a tween. Comparing with
    // that instead would restart the tween on reports of the same step.
    m_target = target;
    m_pill->setText(progressPill(steps, step));
    m_headline->setText(progressHeadline(steps, report.category));
    m_pathLabel->setText(report.path.isEmpty() ? QStringLiteral(" ") : middlePath(report.path));
    m_steps->set(steps, step);
    m_steps->setVisible(steps > 0);
}

void JunkScanProgress::syncClock() {
    // With reduced motion the pulses, the comet and the bar stand still where they are.
    m_clock->run(isVisible() && Motion::instance().animate());
}

void JunkScanProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncClock();
}

void JunkScanProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stopped directly and not through syncClock, so it does not depend on what isVisible says
    // during the event.
    m_clock->stop();
}

void JunkScanProgress::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeParts();
}

void JunkScanProgress::paintEvent(QPaintEvent* event) {
    // See-through until the picture is there.
    if (!m_backdrop->holds())
        return;
    QPainter p(this);
    for (const QRect& band : inBands(event->region()))
        m_backdrop->paint(p, QRegion(band));
}

void JunkScanProgress::placeParts() {
    const bool wide = width() >= kSideBySide;
    const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Changing the direction lays the box out again, so it is done only when a resize crosses the
    // limit.
    if (m_layout->direction() != direction)
        m_layout->setDirection(direction);
}

} // namespace talvix::cleanup
