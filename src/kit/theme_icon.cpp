/*
 * Supplies icons that pick their colour at drawing time instead of when they are made. A QIcon
 * holds an engine with the icon's name, size and a colour function; each paint asks that function
 * about the target theme and renders again only if the result differs from the cached one.
 */
#include "kit/theme_icon.h"

#include "kit/app_theme.h"
#include "kit/icons.h"

#include <QIconEngine>
#include <QPainter>

namespace talvix {
namespace {

class ThemeIconEngine : public QIconEngine {
public:
    ThemeIconEngine(QString name, int size, std::function<QColor(const Theme&)> color)
        : m_name(std::move(name)), m_size(size), m_color(std::move(color)) {}
    // The copy starts with an empty cache and renders on its first use.
    QIconEngine* clone() const override { return new ThemeIconEngine(m_name, m_size, m_color); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect,
                            scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatioF()));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }
    // Size, mode and state are ignored: the pixmap is rendered at m_size, and paint() fits it into
    // its rectangle. Going from a scale of 1 to 2 renders it again, as a new colour does.
    QPixmap scaledPixmap(const QSize&, QIcon::Mode, QIcon::State, qreal scale) override {
        const QColor color = m_color(AppTheme::instance().target());
        if (color != m_shownColor || scale != m_scale || m_shown.isNull()) {
            m_shownColor = color;
            m_scale = scale;
            m_shown = iconPixmap(m_name, m_size, color, IconStyle::Outlined, scale);
        }
        return m_shown;
    }

private:
    QString m_name;
    int m_size;
    std::function<QColor(const Theme&)> m_color;
    QColor m_shownColor;
    qreal m_scale = 0;
    QPixmap m_shown;
};

} // namespace

QIcon themeIcon(const QString& name, int size, std::function<QColor(const Theme&)> color) {
    // The QIcon takes ownership of the engine.
    return QIcon(new ThemeIconEngine(name, size, std::move(color)));
}

QIcon themeIcon(const QString& name, int size, QColor Theme::*role) {
    return themeIcon(name, size, [role](const Theme& theme) { return theme.*role; });
}

} // namespace talvix
