#include "kit/feature_card.h"

#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/curves.h"
#include "kit/flow_layout.h"
#include "kit/icons.h"
#include "kit/in_view.h"
#include "kit/motion.h"
#include "kit/paced_loop.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStaticText>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

constexpr int kTile = 44;
constexpr double kTileRadius = 14;
constexpr int kCrossFadeMs = 250;
constexpr int kDot = 8;
constexpr int kGlowReach = 10; // blur 8 and spread 2 at the peak of the pulse

// The gradient icon tile with its coloured shadow (painted behind, beyond its box).
class IconTile : public QWidget {
public:
    IconTile(QString icon, std::optional<QColor> accent)
        : m_icon(std::move(icon)), m_accent(std::move(accent)) {
        setFixedSize(kTile, kTile);
        m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) {
            paintShadow(p, box, kTileRadius,
                        {withAlpha(m_accent.value_or(shield().brand), 0.3), QPointF(0, 5), 14});
        });
        m_back->setMargins(shadowReach({Qt::black, QPointF(0, 5), 14}));
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
            update();
            m_back->update();
        });
    }

    void setAccent(std::optional<QColor> accent) {
        if (accent == m_accent)
            return;
        m_accent = std::move(accent);
        update();
        m_back->update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath shape;
        shape.addRoundedRect(box, kTileRadius, kTileRadius);
        if (m_accent) {
            QLinearGradient gradient(box.topLeft(), box.topRight());
            gradient.setColorAt(0, *m_accent);
            gradient.setColorAt(1, mixColor(*m_accent, Qt::white, 0.25));
            p.fillPath(shape, gradient);
        } else {
            p.fillPath(shape, shield().brandGradient(box));
        }
        paintIcon(p, box, m_icon, Qt::white, IconStyle::Filled, 23);
    }

private:
    QString m_icon;
    std::optional<QColor> m_accent;
    BackLayer* m_back;
};

// The card's word-wrapped title, laid out and drawn into an image once per text, font, colour
// and size: the pulse beside it repaints a strip of it on many beats, and laying out the
// wrapped text again each time cost more than all the rest of a beat.
class TitleLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        const double dpr = devicePixelRatioF();
        const QColor color = palette().color(foregroundRole());
        if (m_drawn.isNull() || m_drawnSize != size() || m_drawnText != text() || m_drawnFont != font() ||
            m_drawnColor != color || m_drawnDpr != dpr || m_drawnEnabled != isEnabled()) {
            m_drawn = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            m_drawn.setDevicePixelRatio(dpr);
            m_drawn.fill(Qt::transparent);
            QPainter image(&m_drawn);
            image.setFont(font());
            const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextWordWrap;
            style()->drawItemText(&image, contentsRect(), flags, palette(), isEnabled(), text(),
                                  foregroundRole());
            m_drawnSize = size();
            m_drawnText = text();
            m_drawnFont = font();
            m_drawnColor = color;
            m_drawnDpr = dpr;
            m_drawnEnabled = isEnabled();
        }
        QPainter p(this);
        p.drawImage(QPointF(0, 0), m_drawn);
    }

private:
    QImage m_drawn;
    QSize m_drawnSize;
    QString m_drawnText;
    QFont m_drawnFont;
    QColor m_drawnColor;
    double m_drawnDpr = 0;
    bool m_drawnEnabled = true;
};

// Wrapped plain text with a line height of `lineHeight` times the font size.
class Paragraph : public QWidget {
public:
    Paragraph(QString text, double px, double lineHeight, int weight = 400)
        : m_text(std::move(text)), m_lineHeight(lineHeight) {
        m_font = QWidget::font();
        setPixelSizeF(m_font, px);
        m_font.setWeight(QFont::Weight(weight));
        m_px = px;
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    QString text() const { return m_text; }
    void setText(const QString& text) {
        if (text == m_text)
            return;
        m_text = text;
        m_broken.clear();
        updateGeometry();
        update();
    }
    void setColorRole(std::function<QColor()> color) { m_color = std::move(color); }
    void setMaxLines(int lines) {
        m_maxLines = lines;
        m_broken.clear();
    }
    void setOpacity(double opacity) { m_opacity = opacity; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(lines(width).size() * lineStep())); }
    QSize sizeHint() const override {
        const int w = QFontMetrics(m_font).horizontalAdvance(m_text);
        return QSize(std::min(w, 480), heightForWidth(std::min(w, 480)));
    }
    QSize minimumSizeHint() const override { return QSize(0, int(std::ceil(lineStep()))); }
    // The lines shown at this width (the last cut with an ellipsis when there are too many).
    QStringList lines(int width) const {
        // Layouts and repaints ask for the same few widths again and again (a box layout tries
        // its minimum and its share in turn): the last ones are kept.
        for (const auto& [w, lines] : m_broken) {
            if (w == width)
                return lines;
        }
        if (m_broken.size() >= kKeptWidths)
            m_broken.removeFirst();
        m_broken.append({width, breakLines(width)});
        return m_broken.last().second;
    }
    QStringList breakLines(int width) const {
        QStringList out;
        if (width <= 0 || m_text.isEmpty())
            return out;
        QTextLayout layout(m_text, m_font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out << m_text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (m_maxLines > 0 && out.size() > m_maxLines) {
            const QString rest = QStringList(out.mid(m_maxLines - 1)).join(QString());
            out = out.mid(0, m_maxLines - 1);
            out << QFontMetrics(m_font).elidedText(rest.simplified(), Qt::ElideRight, width);
        }
        return out;
    }
    void paintText(QPainter& p, double opacity) const {
        p.setFont(m_font);
        QColor color = m_color ? m_color() : shield().muted;
        color.setAlphaF(float(color.alphaF() * opacity * m_opacity));
        p.setPen(color);
        const QFontMetricsF fm(m_font);
        const QStringList shown = lines(width());
        if (shown != m_shapedLines) {
            // Shaped once: a glow beside the text repaints a corner of it on every beat.
            m_shapedLines = shown;
            m_shaped.clear();
            for (const QString& line : shown) {
                QStaticText text(line);
                text.setTextFormat(Qt::PlainText);
                text.setPerformanceHint(QStaticText::AggressiveCaching);
                text.prepare(QTransform(), m_font);
                m_shaped << text;
            }
        }
        double y = 0;
        for (const QStaticText& line : m_shaped) {
            // The extra line height is shared above and below the glyphs.
            const double top = y + (lineStep() - fm.height()) / 2;
            p.drawStaticText(QPointF(0, top), line);
            y += lineStep();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintText(p, 1);
    }

private:
    double lineStep() const { return std::max(m_lineHeight * m_px, QFontMetricsF(m_font).height()); }

    QString m_text;
    double m_lineHeight;
    double m_px = 13;
    QFont m_font;
    std::function<QColor()> m_color;
    int m_maxLines = 0;
    double m_opacity = 1;
    static constexpr int kKeptWidths = 4;
    mutable QList<std::pair<int, QStringList>> m_broken;
    mutable QStringList m_shapedLines;
    mutable QList<QStaticText> m_shaped;
};

// The breathing dot: an 8 px disc with a glow that swells and fades every 1800 ms each way, on
// the shared 83 ms frame clock. The glow is painted behind, beyond the dot's box, by a layer that
// keeps a picture of the glass and backdrop under it: with one, a beat repaints the layer and the
// few widgets over it instead of the whole translucent stack.
class PulseDot : public QWidget {
public:
    explicit PulseDot(QColor color) : m_color(std::move(color)) {
        setFixedSize(kDot, kDot);
        m_loop = new PacedLoop(FeatureCard::kPulseMs, true, this);
        m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintGlow(p, box); });
        m_back->setMargins(QMargins(kGlowReach, kGlowReach, kGlowReach, kGlowReach));
        m_under = new BackdropCache(m_back);
        m_under->setLeaveOutAbove(true); // the dot, its line and the text beside it
        connect(m_loop, &PacedLoop::valueChanged, this, &PulseDot::beat);
        connect(&Motion::instance(), &Motion::changed, this, &PulseDot::sync);
        m_inView =
            new InView(this, QMargins(kGlowReach, kGlowReach, kGlowReach, kGlowReach), [this] { sync(); });
    }
    ~PulseDot() override {
        m_loop->stop();
        running().removeOne(this);
    }
    PacedLoop* loop() const { return m_loop; }
    void setColor(const QColor& color) {
        m_color = color;
        update();
        m_back->update();
    }
    QColor color() const { return m_color; }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        sync();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        sync();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPointF(0, 0), sprite(m_color, kDiscStep, devicePixelRatioF()));
    }

private:
    // Scrolled out of view, a dot's beats would wake the app to paint nothing.
    void sync() {
        const bool run = isVisible() && m_inView && m_inView->inView() && Motion::instance().animate();
        if (run == m_loop->running())
            return;
        running().removeOne(this);
        if (!run) {
            m_loop->stop();
            return;
        }
        m_loop->run(true);
        // The dots that pulse together step together: one repaint for all of them on a step,
        // instead of one for each on frames of its own. Built at about the same time, they are
        // close to in step already.
        for (const PulseDot* dot : std::as_const(running())) {
            if (dot->m_loop->running()) {
                m_loop->keepStepWith(*dot->m_loop);
                break;
            }
        }
        running().append(this);
    }
    static QList<PulseDot*>& running() {
        static QList<PulseDot*> dots;
        return dots;
    }
    static double blurAt(double v) { return 3 + 5 * v; }
    static double edgeAt(double v) { return kDot / 2.0 + 0.5 + v; }
    static double outerAt(double v) { return edgeAt(v) + blurAt(v); }
    // Without a picture every widget under the dirty area is painted again (the layer and the
    // glass under it are translucent), and with one the widgets over it are: a beat marks only
    // the disc the glow covers now or covered before; the dot itself does not change.
    // Beyond its disc the glow is clear, and the aligned box holds every pixel the disc touches.
    void beat() {
        // A beat that leaves the glow on the step it was on repaints nothing.
        const int step = glowStep();
        if (step == m_shownStep)
            return;
        m_shownStep = step;
        const double now = outerAt(double(step) / (kGlowSteps - 1));
        const double reach = std::max(now, m_reach);
        m_reach = now;
        const QPointF c = QRectF(m_back->rect()).center();
        m_back->update(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect());
    }
    int glowStep() const { return int(std::lround(m_loop->value() * (kGlowSteps - 1))); }
    // A box shadow of colour at 0.25 + 0.35 v, blur 3 + 5 v and spread 0.5 + v, as a soft ring.
    static void drawGlow(QPainter& p, const QPointF& c, const QColor& color, double v) {
        const double blur = blurAt(v);
        const double edge = edgeAt(v);
        const double outer = outerAt(v);
        QRadialGradient gradient(c, outer);
        const QColor glow = withAlpha(color, 0.25 + 0.35 * v);
        gradient.setColorAt(0, glow);
        gradient.setColorAt(std::max(0.0, (edge - blur / 2) / outer), glow);
        gradient.setColorAt(1, withAlpha(color, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(c, outer, outer);
    }
    // A gradient fill costs the raster engine far more than the few pixels it covers (it hands
    // its spans to worker threads), and every dot of a page paints one a beat: the disc and each
    // step of the glow are drawn once per colour and kept. Twelve steps each way (a step about
    // every 160 ms) look as smooth as the soft glow needs, and every other beat of a page full of
    // dots repaints nothing beneath them.
    static constexpr int kGlowSteps = 12;
    static constexpr int kGlowSide = 2 * kGlowReach + kDot + 2; // holds the widest glow
    static constexpr int kDiscStep = -1;                        // the dot itself
    // Keyed by colour, step and pixel ratio in one number: a beat looks up every dot's glow, and
    // a text key cost more than the blit.
    static QImage sprite(const QColor& color, int step, double dpr) {
        static QHash<quint64, QImage> kept;
        const quint64 key = (quint64(color.rgba()) << 32) | (quint64(step + 1) << 16) |
                            quint64(std::lround(std::clamp(dpr, 0.0, 64.0) * 1000));
        if (const auto found = kept.constFind(key); found != kept.constEnd())
            return *found;
        if (kept.size() >= 16 * kGlowSteps) // colours of themes gone by
            kept.clear();
        const int side = step == kDiscStep ? kDot : kGlowSide;
        QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (step == kDiscStep) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(0, 0, kDot, kDot));
        } else {
            drawGlow(p, QPointF(side / 2.0, side / 2.0), color, double(step) / (kGlowSteps - 1));
        }
        p.end();
        kept.insert(key, image);
        return image;
    }
    void paintGlow(QPainter& p, const QRectF& box) {
        m_under->paint(p, m_back->paintingRegion());
        const int step = glowStep();
        const QPointF c = box.center();
        p.drawImage(QPointF(c.x() - kGlowSide / 2.0, c.y() - kGlowSide / 2.0),
                    sprite(m_color, step, m_back->devicePixelRatioF()));
    }

    QColor m_color;
    PacedLoop* m_loop;
    BackLayer* m_back;
    BackdropCache* m_under;
    InView* m_inView = nullptr;
    double m_reach = outerAt(1); // of the glow last asked for
    int m_shownStep = -1;
};

// The status line: the dot, an 8 px gap and at most two lines of text that cross-fade when the
// text changes.
class StatusLine : public QWidget {
public:
    StatusLine(const QString& text, const QColor& dot) {
        setObjectName(QStringLiteral("talvixStatusLine"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(8);
        m_dot = new PulseDot(dot);
        row->addWidget(m_dot, 0, Qt::AlignVCenter);
        m_text = makeText(text);
        row->addWidget(m_text, 1);
        m_fade = new Tween(kCrossFadeMs, QEasingCurve(QEasingCurve::Linear), this);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_fadeValue = v.toDouble();
            m_text->setOpacity(m_fadeValue);
            m_text->update();
            update();
        });
        connect(m_fade, &QAbstractAnimation::finished, this, [this] {
            m_old.reset();
            update();
        });
    }
    PulseDot* dot() const { return m_dot; }
    QString text() const { return m_text->text(); }
    bool fading() const { return m_fade->state() == QAbstractAnimation::Running; }
    void setText(const QString& text) {
        if (text == m_text->text())
            return;
        m_old = std::make_unique<QString>(m_text->text());
        auto* next = makeText(text);
        static_cast<QHBoxLayout*>(layout())->replaceWidget(m_text, next);
        m_oldLines = m_text->lines(m_text->width());
        m_oldGeometry = m_text->geometry();
        m_text->deleteLater();
        m_text = next;
        m_fadeValue = 0;
        m_text->setOpacity(0);
        m_fade->play(0.0, 1.0);
        if (m_fade->state() != QAbstractAnimation::Running) { // the gate is closed: at once
            m_old.reset();
            m_text->setOpacity(1);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_old)
            return;
        // The old text fades out where it stood.
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f = font();
        setPixelSizeF(f, 13);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        QColor color = withAlpha(AppTheme::instance().foreground(), 0.82 * (1 - m_fadeValue));
        p.setPen(color);
        const QFontMetricsF fm(f);
        double y = m_oldGeometry.top();
        for (const QString& line : m_oldLines) {
            p.drawText(QPointF(m_oldGeometry.left(), y + fm.ascent()), line);
            y += fm.height();
        }
    }

private:
    Paragraph* makeText(const QString& text) {
        auto* paragraph = new Paragraph(text, 13, 0, 500);
        paragraph->setMaxLines(2);
        paragraph->setColorRole([] { return withAlpha(AppTheme::instance().foreground(), 0.82); });
        return paragraph;
    }

    PulseDot* m_dot;
    Paragraph* m_text;
    Tween* m_fade;
    double m_fadeValue = 1;
    std::unique_ptr<QString> m_old;
    QStringList m_oldLines;
    QRect m_oldGeometry;
};

} // namespace

FeatureCard::FeatureCard(const QString& icon, const QString& title, const QString& description,
                         FeatureCardOptions options, QWidget* parent)
    : GlassPanel(parent), m_accent(options.accent), m_trailing(options.trailing), m_body(options.body),
      m_actions(options.actions), m_status(options.status), m_statusColor(options.statusColor) {
    setPadding(QMargins(20, 18, 20, 18));
    setLift(true);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    m_tile = new IconTile(icon, m_accent);
    titleRow->addWidget(m_tile, 0, Qt::AlignTop);
    titleRow->addSpacing(14);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(0);
    m_title = new TitleLabel(title);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    const auto styleTitle = [this] {
        const TextStyle style = AppTheme::brand(650, {AppTheme::instance().foreground(), -0.2, 17});
        m_title->setFont(style.font);
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, style.color);
        m_title->setPalette(palette);
    };
    styleTitle();
    connect(&AppTheme::instance(), &AppTheme::changed, m_title, styleTitle);
    heading->addWidget(m_title);
    m_statusHolder = new QWidget;
    auto* holder = new QVBoxLayout(m_statusHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(m_statusHolder);
    titleRow->addLayout(heading, 1);
    if (m_trailing) {
        titleRow->addSpacing(12);
        titleRow->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    column->addLayout(titleRow);

    column->addSpacing(12);
    auto* paragraph = new Paragraph(description, 13.5, 1.45);
    paragraph->setColorRole([] { return shield().muted; });
    m_description = paragraph;
    column->addWidget(m_description);

    if (m_body) {
        column->addSpacing(14);
        column->addWidget(m_body);
    }
    if (!m_actions.isEmpty()) {
        column->addSpacing(14);
        auto* row = new QWidget;
        auto* flow = new FlowLayout(row, 10, 10);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget* action : m_actions)
            flow->addWidget(action);
        column->addWidget(row);
    }
    // A card made taller than its content (beside a taller one in a grid) keeps it at the top.
    column->addStretch(1);
    setChild(content);
    buildStatus();
}

FeatureCard::~FeatureCard() = default;

QString FeatureCard::title() const {
    return m_title->text();
}

QString FeatureCard::description() const {
    return static_cast<Paragraph*>(m_description)->text();
}

void FeatureCard::setTitle(const QString& title) {
    m_title->setText(title);
}

void FeatureCard::setDescription(const QString& description) {
    static_cast<Paragraph*>(m_description)->setText(description);
}

void FeatureCard::setAccent(const std::optional<QColor>& accent) {
    m_accent = accent;
    static_cast<IconTile*>(m_tile)->setAccent(accent);
}

void FeatureCard::buildStatus() {
    const QColor dot = m_statusColor.value_or(shield().safe);
    if (!m_status) {
        if (m_statusLine) {
            m_statusLine->hide();
            m_statusLine->deleteLater();
            m_statusLine = nullptr;
            setCachedSurface(false);
        }
        return;
    }
    if (m_statusLine) {
        static_cast<StatusLine*>(m_statusLine)->setText(*m_status);
        static_cast<StatusLine*>(m_statusLine)->dot()->setColor(dot);
        return;
    }
    // The pulse repaints a little of the glass under it on every beat: blitted, not drawn.
    setCachedSurface(true);
    m_statusLine = new StatusLine(*m_status, dot);
    m_statusHolder->layout()->addWidget(m_statusLine);
    if (m_statusHolder->isVisible())
        m_statusLine->show();
}

void FeatureCard::setStatus(const std::optional<QString>& status) {
    if (status == m_status)
        return;
    m_status = status;
    buildStatus();
}

void FeatureCard::setStatusColor(const std::optional<QColor>& color) {
    m_statusColor = color;
    if (m_statusLine)
        static_cast<StatusLine*>(m_statusLine)->dot()->setColor(color.value_or(shield().safe));
}

QColor FeatureCard::statusColorShown() const {
    return m_statusLine ? static_cast<StatusLine*>(m_statusLine)->dot()->color() : QColor();
}

bool FeatureCard::statusCrossFading() const {
    return m_statusLine && static_cast<StatusLine*>(m_statusLine)->fading();
}

PacedLoop* FeatureCard::pulse() const {
    return m_statusLine ? static_cast<StatusLine*>(m_statusLine)->dot()->loop() : nullptr;
}

} // namespace talvix
