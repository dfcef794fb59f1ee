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
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QStaticText>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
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
            image.end();
            // A copy without the paint engine the image keeps once painted on.
            m_drawn = m_drawn.copy();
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

// Lies over the dot's branch where its glow reaches and paints that box alone on a beat: Qt
// paints an opaque widget by itself only while no see-through widget lies over it, and the dot,
// its text and the card's content lie over the glow's layer, so every beat painted the window's
// backdrop and all of them again. The cap shows the layer's picture of what is under it, the glow,
// then its own picture of what lies over the layer; without both it is see-through and paints
// nothing, and the layer shows as before.
class GlowCap : public QWidget {
public:
    using PaintGlow = std::function<void(QPainter&, const QRegion&)>;

    GlowCap(BackLayer* layer, BackdropCache* under, PaintGlow paintGlow)
        : m_layer(layer), m_under(under), m_paintGlow(std::move(paintGlow)) {
        setObjectName(QStringLiteral("talvixGlowCap"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        layer->installEventFilter(this);
        connect(under, &BackdropCache::pictureChanged, this, [this] {
            if (m_under && m_under->holds())
                queueTake();
            else
                drop();
        });
        connect(&AppTheme::instance(), &AppTheme::changed, this, &GlowCap::drop);
        follow();
    }
    ~GlowCap() override { unwatch(); }

    bool holds() const { return !m_over.isNull() && m_under && m_under->holds(); }
    // The dot went: nothing is painted any more, and the cap goes once the events in hand are over.
    void detach() {
        unwatch();
        if (m_layer)
            m_layer->removeEventFilter(this);
        m_layer = nullptr;
        m_under = nullptr;
        m_paintGlow = {};
        m_over = QImage();
        hide();
        deleteLater();
    }
    // What lies over the layer may look different now: see-through until a new picture is taken.
    void drop() {
        if (m_grabbing)
            return;
        const bool had = !m_over.isNull();
        m_over = QImage();
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        unwatch();
        if (had)
            update();
        queueTake();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_layer) {
            switch (type) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
            case QEvent::ZOrderChange:
                follow();
                break;
            default:
                break;
            }
            return false;
        }
        switch (type) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::Destroy:
            drop();
            break;
        case QEvent::Paint: {
            // Under the opaque cap Qt leaves the part of a change beneath it out of the paint: a
            // paint that reaches up to the cap's edge from outside has changed what the picture
            // holds. Dropped after this paint, not during it.
            auto* w = qobject_cast<QWidget*>(watched);
            if (m_grabbing || !w || m_over.isNull())
                break;
            // A paint inside the box alone is the cap's own (painted see-through, or over it).
            const QRect mine(mapTo(window(), QPoint(0, 0)) - w->mapTo(window(), QPoint(0, 0)), size());
            const QRegion outside = static_cast<QPaintEvent*>(event)->region() - mine;
            if (outside.intersects(mine.adjusted(-1, -1, 1, 1)))
                QTimer::singleShot(0, this, &GlowCap::drop);
            break;
        }
        default:
            break;
        }
        return false;
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        drop();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        drop();
    }
    void paintEvent(QPaintEvent* event) override {
        if (!holds() || !m_paintGlow)
            return;
        QPainter p(this);
        m_paintGlow(p, event->region());
        const double dpr = m_over.devicePixelRatio();
        for (const QRect& r : event->region())
            p.drawImage(QRectF(r), m_over,
                        QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    }

private:
    // Same parent, box and visibility as the layer, over everything its parent holds.
    void follow() {
        QWidget* host = m_layer ? m_layer->parentWidget() : nullptr;
        if (!host) {
            hide();
            return;
        }
        if (parentWidget() != host)
            setParent(host);
        setGeometry(m_layer->geometry());
        if (host->children().constLast() != this)
            raise();
        setVisible(!m_layer->isHidden());
        drop();
    }
    void queueTake() {
        if (m_queued || !isVisible())
            return;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            take();
        });
    }
    void unwatch() {
        for (const QPointer<QWidget>& w : std::as_const(m_watched)) {
            if (w)
                w->removeEventFilter(this);
        }
        m_watched.clear();
    }
    // What lies between the layer and the cap: the siblings stacked over the layer that reach into
    // the box, with all they hold. What lies over the cap Qt paints over it as before.
    void take() {
        QWidget* parent = parentWidget();
        if (!m_layer || m_layer->parentWidget() != parent || !m_under || !m_under->holds() || !isVisible() ||
            width() <= 0 || height() <= 0)
            return;
        const QRect box = geometry();
        const double dpr = devicePixelRatioF();
        QImage over(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        over.setDevicePixelRatio(dpr);
        over.fill(Qt::transparent);
        unwatch();
        QPainter p(&over);
        m_grabbing = true;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(m_layer) + 1, end = siblings.indexOf(this); i < end; ++i) {
            auto* above = qobject_cast<QWidget*>(siblings.at(i));
            if (!above || above->isWindow() || !above->isVisible())
                continue;
            const QRect part = above->geometry() & box;
            if (part.isEmpty())
                continue;
            // The part's corner lands on the offset given.
            above->render(&p, part.topLeft() - box.topLeft(), QRegion(part.translated(-above->pos())),
                          QWidget::DrawChildren);
            watch(above);
            for (QWidget* w : above->findChildren<QWidget*>()) {
                if (!w->isWindow() && w->isVisible() &&
                    QRect(w->mapTo(parent, QPoint(0, 0)), w->size()).intersects(box))
                    watch(w);
            }
        }
        m_grabbing = false;
        p.end();
        // A copy without the paint engine the image keeps once painted on: one is kept a dot.
        m_over = over.copy();
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    }
    void watch(QWidget* w) {
        w->installEventFilter(this);
        m_watched << w;
    }

    // A plain widget pointer: it is read while the layer is being destroyed, no longer a BackLayer.
    QPointer<QWidget> m_layer;
    QPointer<BackdropCache> m_under;
    PaintGlow m_paintGlow;
    QImage m_over;
    QList<QPointer<QWidget>> m_watched;
    bool m_queued = false;
    bool m_grabbing = false;
};

// The breathing dot: an 8 px disc with a glow that swells and fades every 1800 ms each way, on
// the shared 83 ms frame clock. The glow is painted behind, beyond the dot's box, by a layer that
// keeps a picture of the glass and backdrop under it, and a cap over the dot's branch paints the
// glow's box alone on a beat.
class PulseDot : public QWidget {
public:
    explicit PulseDot(QColor color) : m_color(std::move(color)) {
        setFixedSize(kDot, kDot);
        m_loop = new PacedLoop(FeatureCard::kPulseMs, true, this);
        m_loop->setSteps(kGlowSteps); // the frame clock sleeps while the glow stays on its step
        m_back = new BackLayer(
            this, [this](QPainter& p, const QRectF&) { paintGlow(p, m_back->paintingRegion()); });
        m_back->setMargins(QMargins(kGlowReach, kGlowReach, kGlowReach, kGlowReach));
        m_under = new BackdropCache(m_back);
        m_under->setLeaveOutAbove(true); // the dot, its line and the text beside it
        m_cap = new GlowCap(m_back, m_under,
                            [this](QPainter& p, const QRegion& region) { paintGlow(p, region); });
        connect(m_loop, &PacedLoop::valueChanged, this, &PulseDot::beat);
        connect(&Motion::instance(), &Motion::changed, this, &PulseDot::sync);
        m_inView =
            new InView(this, QMargins(kGlowReach, kGlowReach, kGlowReach, kGlowReach), [this] { sync(); });
    }
    ~PulseDot() override {
        m_loop->stop();
        running().removeOne(this);
        // Not deleted here: it is a child of the card, which may be deleting its children now.
        if (m_cap)
            m_cap->detach();
    }
    PacedLoop* loop() const { return m_loop; }
    void setColor(const QColor& color) {
        // Pages hand over the dot's colour with every answer they apply: the same one changes
        // nothing, and dropping the cap's picture would make it grab its branch again.
        if (color == m_color)
            return;
        m_color = color;
        update();
        m_back->update();
        if (m_cap)
            m_cap->drop(); // the dot lies wholly under it: Qt shows none of its paint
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
        const QRect disc = QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
        if (m_cap && m_cap->holds())
            m_cap->update(disc);
        else
            m_back->update(disc);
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
            // Drawn in white and then given its colour: Qt keeps every gradient it fills with
            // (up to 60, 12 KB each, for good), and the steps of each colour filled it.
            drawGlow(p, QPointF(side / 2.0, side / 2.0), Qt::white, double(step) / (kGlowSteps - 1));
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(0, 0, side, side), QColor(color.red(), color.green(), color.blue()));
        }
        p.end();
        // A copy without the paint engine the image keeps once painted on.
        image = image.copy();
        kept.insert(key, image);
        return image;
    }
    // The layer and the cap share one box: `region` is in the coordinates of both.
    void paintGlow(QPainter& p, const QRegion& region) {
        m_under->paint(p, region);
        const QPointF c = QRectF(m_back->rect()).center();
        p.drawImage(QPointF(c.x() - kGlowSide / 2.0, c.y() - kGlowSide / 2.0),
                    sprite(m_color, glowStep(), m_back->devicePixelRatioF()));
    }

    QColor m_color;
    PacedLoop* m_loop;
    BackLayer* m_back;
    BackdropCache* m_under;
    QPointer<GlowCap> m_cap;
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
