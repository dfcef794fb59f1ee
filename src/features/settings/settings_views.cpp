#include "features/settings/settings_views.h"

#include "kit/app_theme.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace talvix::settings {

namespace {

int g_picturesMade = 0;

// The section's tile: the brand gradient with the icon in white.
QWidget* brandIconTile(const QString& icon) {
    auto* tile = new IconSquare(42, 12, icon, 22);
    tile->setLook(QColor(), Qt::white, true);
    QObject::connect(&AppTheme::instance(), &AppTheme::changed, tile, qOverload<>(&QWidget::update));
    return tile;
}

// A tile takes taps whether selected or not; tapping the selected one changes nothing.
Pressable::Behaviour tileBehaviour() {
    Pressable::Behaviour b;
    b.hoverMs = 150;
    b.spinner = false;
    return b;
}

} // namespace

Section::Section(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : GlassPanel(parent) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(brandIconTile(icon), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = brandTitle(title, 18, 650);
    texts->addWidget(m_title);
    texts->addWidget(themedLabel(subtitle, 13, 400, &ShieldColors::muted, true));
    header->addLayout(texts, 1);
    column->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    column->addLayout(m_rows);
    setPadding(QMargins(20, 20, 20, 20));
    setChild(content);
}

void Section::addRow(QWidget* row) {
    m_rows->addWidget(row);
}

void Section::addSpace(int px) {
    m_rows->addSpacing(px - m_rows->spacing());
}

Row::Row(const QString& icon, QWidget* leading, const QString& title, const QString& subtitle,
         QList<QWidget*> trailing, QWidget* choice, QWidget* parent)
    : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 14, 16, 14);
    line->setSpacing(14);
    QWidget* lead = leading ? leading : new IconView(icon, 20, &ShieldColors::accent);
    line->addWidget(lead, 0, choice ? Qt::AlignTop : Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel(title, 14.5, 600, {}, true);
    followForeground(m_title);
    m_subtitle = themedLabel(subtitle, 12.5, 400, &ShieldColors::muted, true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    if (choice) {
        texts->addSpacing(10);
        texts->addWidget(choice);
    }
    line->addLayout(texts, 1);
    for (QWidget* control : trailing)
        line->addWidget(control, 0, Qt::AlignVCenter);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void Row::setSubtitle(const QString& subtitle) {
    if (subtitle != m_subtitle->text())
        m_subtitle->setText(subtitle);
}

void Row::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shield().panel);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

ThemeTile::ThemeTile(ThemeMode mode, QString label, bool selected, std::function<void()> onTap,
                     QWidget* parent)
    : Pressable(std::move(onTap), tileBehaviour(), parent), m_mode(mode), m_label(std::move(label)),
      m_selected(selected), m_shown(selected ? 1 : 0) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tween = new Tween(kChangeMs, QEasingCurve(QEasingCurve::OutCubic), this);
    connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

QSize ThemeTile::sizeHint() const {
    // 10 px inside, the preview, 10 px, the label line.
    return QSize(kWidth, 10 + kPreviewHeight + 10 + 22 + 10);
}

void ThemeTile::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_tween->play(m_shown, selected ? 1.0 : 0.0);
}

ThemeTile::Colours ThemeTile::lightPreview() {
    return {QColor(0xEE, 0xF5, 0xFA), QColor(Qt::white), QColor(0xD5, 0xE2, 0xEE)};
}

ThemeTile::Colours ThemeTile::darkPreview() {
    return {QColor(0x06, 0x11, 0x1F), QColor(0x13, 0x25, 0x3D), QColor(0x22, 0x3A, 0x57)};
}

void ThemeTile::paintPreview(QPainter& p, const QRectF& box, const Colours& c, const QColor& accent) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c.background);
    p.drawRect(box);
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    // Sidebar with four bars, the first in the accent colour.
    const QRectF side(inner.left(), inner.top(), 26, inner.height());
    p.setBrush(c.panel);
    p.drawRoundedRect(side, 5, 5);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == 0 ? accent : c.line);
        p.drawRoundedRect(QRectF(side.left() + 5, side.top() + 8 + i * 10, side.width() - 10, 4), 2, 2);
    }
    const double x = side.right() + 6;
    const QRectF header(x, inner.top(), inner.right() - x, 28);
    p.setBrush(c.panel);
    p.drawRoundedRect(header, 5, 5);
    p.setBrush(accent);
    p.drawEllipse(QRectF(header.left() + 6, header.center().y() - 9, 18, 18));
    const double top = header.bottom() + 6;
    const double w = (header.width() - 6) / 2;
    p.setBrush(c.panel);
    p.drawRoundedRect(QRectF(x, top, w, inner.bottom() - top), 5, 5);
    p.drawRoundedRect(QRectF(x + w + 6, top, w, inner.bottom() - top), 5, 5);
    p.restore();
}

void ThemeTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    const double t = m_shown;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(hasFocus() ? QPen(withAlpha(c.accent, 0.8), 1.5) : Qt::NoPen);
    const QColor rest = mixColor(c.panel, alphaBlend(withAlpha(c.brand, 0.06), c.panel), hoverShown());
    p.setBrush(mixColor(rest, alphaBlend(withAlpha(c.brand, 0.16), c.panel), t));
    p.drawRoundedRect(box, 16, 16);

    const QRectF preview(10, 10, width() - 20, kPreviewHeight);
    QPainterPath clip;
    clip.addRoundedRect(preview, 10, 10);
    p.save();
    p.setClipPath(clip);
    if (m_mode == ThemeMode::Light) {
        paintPreview(p, preview, lightPreview(), c.brand);
    } else if (m_mode == ThemeMode::Dark) {
        paintPreview(p, preview, darkPreview(), c.brand);
    } else {
        const double half = preview.width() / 2;
        p.save();
        p.setClipRect(QRectF(preview.left(), preview.top(), half, preview.height()), Qt::IntersectClip);
        paintPreview(p, QRectF(preview.left(), preview.top(), half, preview.height()), lightPreview(),
                     c.brand);
        p.restore();
        paintPreview(p, QRectF(preview.left() + half, preview.top(), half, preview.height()), darkPreview(),
                     c.brand);
    }
    p.restore();

    const QRectF line(10, preview.bottom() + 10, width() - 20, 22);
    const QRectF mark(line.left(), line.top(), 20, line.height());
    paintIcon(p, mark, t >= 0.5 ? u"check_circle" : u"radio_button_unchecked", mixColor(c.muted, c.brand, t),
              t >= 0.5 ? IconStyle::Filled : IconStyle::Outlined, 20);
    QFont f = font();
    setPixelSizeF(f, 14);
    f.setWeight(t >= 0.5 ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(AppTheme::instance().foreground());
    const QRectF text = line.adjusted(28, 0, 0, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(m_label, Qt::ElideRight, text.width()));
}

MotionBellIcon::MotionBellIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

int MotionBellIcon::picturesMade() {
    return g_picturesMade;
}

QImage MotionBellIcon::picture(double dpr) {
    static QImage cached;
    static double cachedDpr = 0;
    if (!cached.isNull() && cachedDpr == dpr)
        return cached;
    ++g_picturesMade;
    const int edge = int(std::ceil(kSize * dpr));
    QImage out(edge, edge, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A blur three times as wide as it is high: blur a copy stretched vertically by that factor
    // with the horizontal strength, then squeeze it back.
    struct Ghost {
        double shift;
        double opacity;
        double sigmaX;
        double sigmaY;
    };
    const Ghost ghosts[] = {{-7, 0.25, 2.2, 0.66}, {-3.5, 0.5, 1.2, 0.36}, {1, 1, 0, 0}};
    for (const Ghost& g : ghosts) {
        const double stretch = g.sigmaY > 0 ? g.sigmaX / g.sigmaY : 1;
        QImage layer(edge, int(std::ceil(edge * stretch)), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.scale(dpr, dpr * stretch);
            const QRectF bell(kSize / 2.0 - 10 + g.shift, kSize / 2.0 - 10, 20, 20);
            paintIcon(lp, bell, u"notifications", Qt::white, IconStyle::Filled, 20);
        }
        if (g.sigmaX > 0)
            blurImage(layer, g.sigmaX * dpr);
        painter.setOpacity(g.opacity);
        painter.drawImage(QRectF(0, 0, edge, edge), layer);
    }
    painter.end();
    cached = out;
    cachedDpr = dpr;
    return cached;
}

void MotionBellIcon::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    const QColor accent = shield().accent;
    if (m_tinted.isNull() || m_tint != accent.rgba() || m_dpr != dpr) {
        m_tinted = tinted(picture(dpr), accent);
        m_tinted.setDevicePixelRatio(dpr);
        m_tint = accent.rgba();
        m_dpr = dpr;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_tinted);
}

} // namespace talvix::settings
