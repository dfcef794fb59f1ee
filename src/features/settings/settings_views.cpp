#include "features/settings/settings_views.h"

#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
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

namespace {

// The measures of a row (as Row lays them out).
constexpr int kRowMarginX = 16;
constexpr int kRowMarginY = 14;
constexpr int kRowGap = 14;
constexpr int kRowIcon = 20;
constexpr int kTitleGap = 2;

} // namespace

// One paragraph laid out at a width, with where it starts.
struct ExclusionRuleRow::Block {
    std::unique_ptr<QTextLayout> layout;
    double top = 0;
    double height = 0;
    bool muted = false;
};

ExclusionRuleRow::ExclusionRuleRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("exclusionRule"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_remove = cardIconButton(QStringLiteral("close"), QStringLiteral("Remove exclusion"), 20);
    m_remove->setParent(this);
    m_remove->setAccessibleName(QStringLiteral("Remove exclusion"));
    m_remove->resize(m_remove->sizeHint());
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        restyleButton();
        update();
    });
}

ExclusionRuleRow::~ExclusionRuleRow() = default;

void ExclusionRuleRow::restyleButton() {
    m_remove->setIcon(
        QIcon(iconPixmap(u"close", 20, shield().muted, IconStyle::Outlined, devicePixelRatioF())));
}

void ExclusionRuleRow::setRow(const ExclusionRow& row) {
    const bool same = row.title == m_row.title && row.subtitle == m_row.subtitle && row.icon == m_row.icon;
    if (row.rule != m_row.rule)
        m_removing = false;
    m_row = row;
    if (same)
        return;
    setAccessibleName(m_row.title);
    setAccessibleDescription(m_row.subtitle);
    m_remove->setAccessibleDescription(m_row.title);
    m_blocksWidth = -1;
    updateGeometry();
    update();
}

int ExclusionRuleRow::textWidth(int width) const {
    return std::max(40, width - 2 * kRowMarginX - kRowIcon - 2 * kRowGap - m_remove->width());
}

const std::vector<ExclusionRuleRow::Block>& ExclusionRuleRow::blocks(int width) const {
    const int w = textWidth(width);
    if (w == m_blocksWidth)
        return m_blocks;
    m_blocks.clear();
    m_blocksWidth = w;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0;
    const auto add = [&](const QString& text, const QFont& font, bool muted) {
        Block block;
        block.layout = std::make_unique<QTextLayout>(text, font);
        block.layout->setTextOption(option);
        block.layout->setCacheEnabled(true);
        block.layout->beginLayout();
        double h = 0;
        for (QTextLine line = block.layout->createLine(); line.isValid(); line = block.layout->createLine()) {
            line.setLineWidth(w);
            line.setPosition(QPointF(0, h));
            h += line.height();
        }
        block.layout->endLayout();
        block.top = y;
        block.height = h;
        block.muted = muted;
        y += h;
        m_blocks.push_back(std::move(block));
    };
    add(m_row.title, pixelFont(14.5, QFont::DemiBold), false);
    y += kTitleGap;
    for (const QString& line : m_row.subtitle.split(QLatin1Char('\n')))
        add(line, pixelFont(12.5), true);
    return m_blocks;
}

int ExclusionRuleRow::heightForWidth(int width) const {
    const std::vector<Block>& all = blocks(width);
    const double text = all.empty() ? 0 : all.back().top + all.back().height;
    const int inner = std::max({int(std::ceil(text)), kRowIcon, m_remove->height()});
    return inner + 2 * kRowMarginY;
}

QSize ExclusionRuleRow::sizeHint() const {
    const int w = 420;
    return QSize(w, heightForWidth(w));
}

QSize ExclusionRuleRow::minimumSizeHint() const {
    const int w = 2 * kRowMarginX + kRowIcon + 2 * kRowGap + m_remove->width() + 40;
    return QSize(w, heightForWidth(width() > 0 ? width() : w));
}

void ExclusionRuleRow::resizeEvent(QResizeEvent*) {
    m_remove->move(width() - kRowMarginX - m_remove->width(), (height() - m_remove->height()) / 2);
}

void ExclusionRuleRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_blocksWidth = -1;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void ExclusionRuleRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    p.setPen(Qt::NoPen);
    p.setBrush(c.panel);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    const std::vector<Block>& all = blocks(width());
    const double text = all.empty() ? 0 : all.back().top + all.back().height;
    const double top = (height() - text) / 2;
    const double left = kRowMarginX + kRowIcon + kRowGap;
    paintIcon(p, QRectF(kRowMarginX, (height() - kRowIcon) / 2.0, kRowIcon, kRowIcon), m_row.icon, c.accent,
              IconStyle::Outlined, kRowIcon);
    const QColor foreground = AppTheme::instance().foreground();
    for (const Block& block : all) {
        p.setPen(block.muted ? c.muted : foreground);
        block.layout->draw(&p, QPointF(left, top + block.top));
    }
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
