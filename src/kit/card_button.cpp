#include "kit/card_button.h"

#include "kit/app_theme.h"
#include "kit/icons.h"

#include <QPushButton>
#include <QToolButton>

namespace talvix {
namespace {

QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

} // namespace

QPushButton* cardButton(CardButtonLook look, const QString& text, const QString& icon, int iconSize,
                        const QColor& color, bool compact) {
    auto* b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    const ShieldColors& c = shield();
    const QColor tint = color.isValid() ? color : c.brand;
    const QColor textColor = look == CardButtonLook::filled     ? QColor(Qt::white)
                             : look == CardButtonLook::outlined ? AppTheme::instance().current().onSurface
                             : look == CardButtonLook::text
                                 ? (color.isValid() ? color : AppTheme::instance().current().textButton)
                                 : tint;
    if (!icon.isEmpty()) {
        b->setIcon(QIcon(iconPixmap(icon, iconSize, textColor, IconStyle::Outlined, b->devicePixelRatioF())));
        b->setIconSize(QSize(iconSize, iconSize));
    }
    if (look == CardButtonLook::outlined) {
        // The theme's plain button: panel fill, on-surface text, 12 px corners, no border.
        b->setProperty("kind", QStringLiteral("outlined"));
        return b;
    }
    QString background = QStringLiteral("transparent");
    QString hover = css(withAlpha(tint, 0.10));
    QString padding = compact ? QStringLiteral("2px 0px") : QStringLiteral("6px 10px");
    switch (look) {
    case CardButtonLook::text:
        break;
    case CardButtonLook::tonal:
        background = css(withAlpha(tint, 0.16));
        hover = css(withAlpha(tint, 0.26));
        padding = QStringLiteral("8px 16px");
        break;
    case CardButtonLook::filled:
        background = css(tint);
        hover = css(tint.lighter(112));
        padding = QStringLiteral("8px 16px");
        break;
    case CardButtonLook::outlined:
        break;
    }
    const bool flat = look == CardButtonLook::text;
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;"
                                    "padding:%3;font-weight:600;}"
                                    "QPushButton:hover{background:%4;}"
                                    "QPushButton:disabled{color:%5;background:%6;}")
                         .arg(background, css(textColor), padding, hover, css(withAlpha(textColor, 0.45)),
                              flat ? QStringLiteral("transparent") : css(withAlpha(tint, 0.10))));
    return b;
}

QToolButton* cardIconButton(const QString& icon, const QString& tooltip, int iconSize) {
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tooltip);
    b->setIcon(QIcon(iconPixmap(icon, iconSize, shield().muted)));
    b->setIconSize(QSize(iconSize, iconSize));
    return b;
}

} // namespace talvix
