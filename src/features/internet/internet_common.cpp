/*
 * Builds the header row of a card and the muted secondary label. The tile holds no colour of its
 * own: when it paints, it asks the Header for its ColorRole and looks that up in the current
 * palette. A change of role or of theme therefore needs just a repaint of the tile, which setColor
 * and the theme signal both request.
 */
#include "features/internet/internet_common.h"

#include "kit/app_theme.h"
#include "kit/icons.h"
#include "kit/plain_label.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace talvix::internet {

namespace {

class Tile : public QWidget {
public:
    Tile(Header* header, const QString& icon) : m_header(header), m_icon(icon) { setFixedSize(38, 38); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The arrow binds tighter than .*, so color() first yields the member pointer and shield()
        // then supplies the colour it selects.
        const QColor c = shield().*m_header->color();
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, withAlpha(c, 0.28));
        fill.setColorAt(1, withAlpha(c, 0.08));
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 11, 11);
        p.fillPath(box, fill);
        paintIcon(p, QRectF(rect()), m_icon, c, IconStyle::Outlined, 21);
    }

private:
    Header* m_header;
    QString m_icon;
};

} // namespace

Header::Header(const QString& icon, const QString& title, ColorRole color, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_color(color), m_icon(icon) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_tile = new Tile(this, icon);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    m_title = plainLabel(title, 17, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    followForeground(m_title);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    // With the tile as receiver, Qt drops the connection when the tile is destroyed; qOverload<>()
    // picks the update() without arguments.
    connect(&AppTheme::instance(), &AppTheme::changed, m_tile, qOverload<>(&QWidget::update));
    setProperty("talvixShadowPassThrough", true); // the trailing switch's glow is not ours to clip
}

void Header::setColor(ColorRole color) {
    if (m_color == color)
        return;
    m_color = color;
    m_tile->update();
}

QLabel* muted(const QString& text) {
    QLabel* label = themedLabel(text, 13, QFont::Normal, &ShieldColors::muted, true);
    setLineHeight(label, 1.45);
    return label;
}

} // namespace talvix::internet
