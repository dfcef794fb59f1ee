#include "kit/card_button.h"

#include "kit/app_theme.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/pressable.h"
#include "kit/spinner.h"
#include "kit/talvix_style.h"
#include "kit/theme_icon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <algorithm>

namespace talvix {
namespace {

constexpr int kIconSize = 18;
constexpr int kIconGap = 8;  // between the icon and the label
constexpr int kStyleGap = 4; // what the style itself leaves there
constexpr int kSpinnerSize = 16;
constexpr int kFaceRadius = 12; // the style sheet's border-radius
constexpr double kCardButtonDisabledOpacity = 0.45;
// The text of a filled button on a light tint (warning) that white cannot be read on.
constexpr QRgb kDarkInk = 0xFF17130B;

// Looks and icons take the theme being changed to at once, as the application's style does.
const Theme& styleTheme() {
    return AppTheme::instance().target();
}

QColor textColorOf(CardButtonLook look, const QColor& color, bool darkInk = false) {
    if (look == CardButtonLook::filled)
        return darkInk ? QColor::fromRgba(kDarkInk) : QColor(Qt::white);
    if (look == CardButtonLook::outlined)
        return styleTheme().onSurface;
    if (look == CardButtonLook::text)
        return color.isValid() ? color : styleTheme().textButton;
    return color.isValid() ? color : styleTheme().colors.brand;
}

// `busy`: disabled while its action runs, so it keeps its colours; only an idle disabled button
// fades. Outlined buttons are the theme's plain button, marked by their "kind"; `outline` gives
// one a border in the divider colour, the same size.
WidgetLook buttonLook(CardButtonLook look, const QColor& color, bool compact, bool busy, bool darkInk = false,
                      bool outline = false) {
    if (look == CardButtonLook::outlined) {
        WidgetLook out;
        if (busy)
            out.textDisabled = textColorOf(look, color);
        if (outline) {
            out.borderWidth = 1;
            out.border = styleTheme().colors.divider;
            out.padding = QMargins(17, 8, 17, 8);
        }
        return out;
    }
    const ShieldColors& c = styleTheme().colors;
    const QColor tint = color.isValid() ? color : c.brand;
    const QColor textColor = textColorOf(look, color, darkInk);
    QColor faceColor = Qt::transparent;
    QColor hover = withAlpha(tint, 0.10);
    QMargins padding = compact ? QMargins(0, 2, 0, 2) : QMargins(10, 6, 10, 6);
    switch (look) {
    case CardButtonLook::text:
        break;
    case CardButtonLook::tonal:
        faceColor = withAlpha(tint, 0.16);
        hover = withAlpha(tint, 0.26);
        padding = QMargins(16, 8, 16, 8);
        break;
    case CardButtonLook::filled:
        faceColor = tint;
        hover = tint.lighter(112);
        padding = QMargins(16, 8, 16, 8);
        break;
    case CardButtonLook::outlined:
        break;
    }
    WidgetLook out;
    out.face = faceColor;
    out.faceHover = hover;
    out.text = textColor;
    out.radius = kFaceRadius;
    out.padding = padding;
    // Disabled, face and text are at 45 % of their enabled colours, as every disabled control is.
    out.textDisabled = busy ? textColor : withAlpha(textColor, kCardButtonDisabledOpacity);
    out.faceDisabled = busy || look == CardButtonLook::text
                           ? faceColor
                           : withAlpha(faceColor, faceColor.alphaF() * kCardButtonDisabledOpacity);
    return out;
}

// The width a button's content needs beyond the style's own measure: the wider gap after the icon.
QSize withIconGap(QSize hint, const QAbstractButton& button) {
    if (!button.icon().isNull() && !button.text().isEmpty())
        hint.rwidth() += kIconGap - kStyleGap;
    return hint;
}

// The font of a strong tail: the button's own, bold.
QFont strongFontOf(const QFont& font) {
    QFont strong = font;
    strong.setWeight(QFont::Bold);
    return strong;
}

// Draws a button as its style does, but with kIconGap between the icon and the label (the style
// leaves 4 px, which reads as one word). A `strongTail` (the end of the text) is drawn bold, in
// `textColor`, after the rest.
void drawFace(const QWidget* button, QStylePainter& painter, const QStyleOptionButton& option,
              const QString& strongTail = {}, const QColor& textColor = {}) {
    const bool strong = !strongTail.isEmpty() && option.text.endsWith(strongTail);
    if (!strong && (option.icon.isNull() || option.text.isEmpty())) {
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    // The app's style itself: a style sheet a page sets on its scroll area wraps it, and would
    // draw the label from the palette instead of the button's look.
    const QStyle* style = QApplication::style();
    style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button);
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize icon = option.icon.isNull() ? QSize(0, 0) : option.iconSize;
    const int iconPart = option.icon.isNull() ? 0 : icon.width() + kIconGap;
    const QString head = strong ? option.text.chopped(strongTail.size()) : option.text;
    const QFont strongFont = strongFontOf(button->font());
    const int headWidth = strong ? option.fontMetrics.horizontalAdvance(head)
                                 : option.fontMetrics.size(Qt::TextShowMnemonic, head).width();
    const int tailWidth = strong ? QFontMetrics(strongFont).horizontalAdvance(strongTail) : 0;
    const int textWidth = headWidth + tailWidth;
    const int left = contents.x() + std::max(0, (contents.width() - iconPart - textWidth) / 2);
    if (!option.icon.isNull()) {
        const QRect iconBox(left, contents.y() + (contents.height() - icon.height()) / 2, icon.width(),
                            icon.height());
        QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        if (mode == QIcon::Normal && option.state & QStyle::State_HasFocus)
            mode = QIcon::Active;
        option.icon.paint(&painter, QStyle::visualRect(option.direction, contents, iconBox), Qt::AlignCenter,
                          mode, option.state & QStyle::State_On ? QIcon::On : QIcon::Off);
    }
    const int textLeft = left + iconPart;
    if (strong) {
        // Both runs by hand: the label's own font weight would override the tail's.
        painter.save();
        painter.setPen(textColor);
        const QRect headBox(textLeft, contents.y(), headWidth, contents.height());
        painter.drawText(QStyle::visualRect(option.direction, contents, headBox),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, head);
        painter.setFont(strongFont);
        const QRect tailBox(textLeft + headWidth, contents.y(),
                            std::min(tailWidth, contents.right() + 1 - textLeft - headWidth),
                            contents.height());
        painter.drawText(QStyle::visualRect(option.direction, contents, tailBox),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, strongTail);
        painter.restore();
    } else {
        const QRect textBox(textLeft, contents.y(), std::min(textWidth, contents.right() + 1 - textLeft),
                            contents.height());
        QStyleOptionButton label = option;
        label.icon = QIcon();
        label.rect = QStyle::visualRect(option.direction, contents, textBox);
        style->drawControl(QStyle::CE_PushButtonLabel, &label, &painter, button);
    }
}

// The push button cardButton() makes: drawn with the card buttons' gap after the icon.
class FacePushButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return withIconGap(QPushButton::sizeHint(), *this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        drawFace(this, painter, option);
    }
};

// The icon reads its colour when drawn: a theme switch or a busy spell sets no new icon, which
// would lay the page out again.
void setCardIcon(CardButton* button, CardButtonLook look, const QString& icon, QColor ShieldColors::*tint,
                 bool darkInk) {
    if (icon.isEmpty()) {
        button->setIcon(QIcon());
        return;
    }
    const QPointer<CardButton> self(button);
    button->setIcon(themeIcon(
        icon, button->iconSize().width(), [self, look, tint, darkInk](const Theme& theme) -> QColor {
            if (!self || self->busy())
                return Qt::transparent; // while busy the icon's place stays, empty, under the spinner
            return textColorOf(look, tint ? theme.colors.*tint : QColor(), darkInk);
        }));
}

} // namespace

QPushButton* cardButton(CardButtonLook look, const QString& text, const QString& icon, int iconSize,
                        const QColor& color, bool compact) {
    auto* b = new FacePushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    pressButtonsByEnter();
    focus_ring::setRadius(b, kFaceRadius);
    if (!icon.isEmpty()) {
        b->setIcon(QIcon(iconPixmap(icon, iconSize, textColorOf(look, color), IconStyle::Outlined,
                                    b->devicePixelRatioF())));
        b->setIconSize(QSize(iconSize, iconSize));
    }
    if (look == CardButtonLook::outlined)
        b->setProperty("kind", QStringLiteral("outlined"));
    else
        TalvixStyle::setLook(b, buttonLook(look, color, compact, false));
    return b;
}

// --- CardButton ---

CardButton::CardButton(CardButtonLook look, const QString& text, const QString& icon, QWidget* parent)
    : QPushButton(text, parent), m_look(look), m_idleText(text), m_icon(icon),
      m_spinner(new Spinner(kSpinnerSize, 2, this)) {
    setCursor(Qt::PointingHandCursor);
    pressButtonsByEnter();
    focus_ring::setRadius(this, kFaceRadius);
    if (look == CardButtonLook::outlined)
        setProperty("kind", QStringLiteral("outlined"));
    m_spinner->hide();
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    setIconSize(QSize(kIconSize, kIconSize));
    setCardIcon(this, look, icon, nullptr, false);
    restyle();
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        if (styleTheme().dark != m_styledDark)
            restyle();
    });
}

void CardButton::restyle() {
    m_styledDark = styleTheme().dark;
    const QColor tint = m_tint ? styleTheme().colors.*m_tint : QColor();
    m_spinner->setColor(textColorOf(m_look, tint, m_darkInk));
    // Disabled, the button keeps its colours and is drawn faded as a whole (see paintEvent).
    TalvixStyle::setLook(this, buttonLook(m_look, tint, false, m_look != CardButtonLook::outlined || m_busy,
                                          m_darkInk, m_outline));
    placeSpinner();
}

void CardButton::setTint(QColor ShieldColors::*role, bool darkInk) {
    if (role == m_tint && darkInk == m_darkInk)
        return;
    m_tint = role;
    m_darkInk = darkInk;
    setCardIcon(this, m_look, m_icon, m_tint, m_darkInk);
    restyle();
}

void CardButton::setOutline(bool outline) {
    if (outline == m_outline)
        return;
    m_outline = outline;
    restyle();
}

void CardButton::setAvailable(bool available) {
    if (available == isEnabled())
        return;
    if (!available && hasFocus()) {
        m_focusWaits = true;
        clearFocus();
    }
    setEnabled(available);
    if (available && m_focusWaits) {
        m_focusWaits = false;
        if (!QApplication::focusWidget() && isVisible())
            setFocus(Qt::OtherFocusReason);
    }
}

void CardButton::setIdleText(const QString& text, const QString& strongTail) {
    m_idleText = text + strongTail;
    m_strongTail = strongTail;
    if (!m_busy)
        setText(m_idleText);
}

QColor CardButton::textColor() const {
    return textColorOf(m_look, m_tint ? styleTheme().colors.*m_tint : QColor(), m_darkInk);
}

QString CardButton::strongTailShown() const {
    return !m_busy && !m_strongTail.isEmpty() && text().endsWith(m_strongTail) ? m_strongTail : QString();
}

QFont CardButton::strongFont() const {
    return strongFontOf(font());
}

void CardButton::setIconSizes(int icon, int spinner) {
    if (icon != iconSize().width()) {
        setIconSize(QSize(icon, icon));
        setCardIcon(this, m_look, m_icon, m_tint, m_darkInk);
    }
    if (spinner != m_spinner->sizeHint().width()) {
        const bool shown = !m_spinner->isHidden();
        delete m_spinner;
        m_spinner = new Spinner(spinner, 2, this);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->setVisible(shown);
        restyle();
    }
}

void CardButton::setIconName(const QString& icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    setCardIcon(this, m_look, m_icon, m_tint, m_darkInk);
}

void CardButton::setBusy(bool busy, const QString& busyText) {
    if (busy == m_busy) {
        if (busy && !busyText.isEmpty() && busyText != text()) {
            setText(busyText);
            placeSpinner();
        }
        return;
    }
    m_busy = busy;
    setText(busy && !busyText.isEmpty() ? busyText : m_idleText);
    // Disabled, the focused button would have to give the focus up: one that keeps it takes no
    // press until it is done.
    m_holdsFocus = m_keepsFocus && busy && hasFocus() && isEnabled();
    if (!m_holdsFocus)
        setAvailable(!busy);
    restyle();
    m_spinner->setVisible(busy);
    placeSpinner();
}

void CardButton::paintEvent(QPaintEvent* event) {
    // A spinner frame repaints only the face under the spinner: the background alone, without
    // laying the text out again, which would cost more than the rest of the frame.
    if (m_busy && m_spinnerClear && !m_spinner->isHidden() && m_spinner->geometry().contains(event->rect())) {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    QStylePainter painter(this);
    // Disabled, faded as a whole: the face at 45 % keeps its text readable on either theme, where
    // a pale face under white text did not.
    if (!isEnabled() && !m_busy && (m_look != CardButtonLook::outlined || !strongTailShown().isEmpty()))
        painter.setOpacity(kCardButtonDisabledOpacity);
    QStyleOptionButton option;
    initStyleOption(&option);
    drawFace(this, painter, option, strongTailShown(), textColor());
}

QSize CardButton::sizeHint() const {
    QSize hint = withIconGap(QPushButton::sizeHint(), *this);
    // The bold tail is wider than the style measured it.
    const QString tail = strongTailShown();
    if (!tail.isEmpty())
        hint.rwidth() += std::max(0, QFontMetrics(strongFont()).horizontalAdvance(tail) -
                                         fontMetrics().horizontalAdvance(tail));
    return hint;
}

bool CardButton::event(QEvent* event) {
    if (m_busy && m_holdsFocus) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Shortcut:
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Tab still moves on; only the keys that press it are taken.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                key == Qt::Key_Select) {
                event->accept();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QPushButton::event(event);
}

void CardButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeSpinner();
}

void CardButton::placeSpinner() {
    if (!m_busy)
        return;
    // Where the icon sits: the icon and the text are centred together.
    const int icon = m_icon.isEmpty() ? 0 : iconSize().width();
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int content = (icon ? icon + kIconGap : 0) + textWidth;
    const int left = icon ? (width() - content) / 2 : std::max(2, (width() - textWidth) / 2 - 20);
    m_spinnerClear = icon || (width() - textWidth) / 2 - 20 >= 2;
    const int spinner = m_spinner->sizeHint().width();
    m_spinner->move(left + (icon ? (icon - spinner) / 2 : 0), (height() - spinner) / 2);
    // On a filled face of one opaque colour, clear of the text and the 12 px corners, the
    // spinner paints the face under it itself: its frames then repaint nothing beneath.
    const QColor face = m_look == CardButtonLook::filled
                            ? (m_tint ? styleTheme().colors.*m_tint : styleTheme().colors.brand)
                            : QColor();
    const QRect box = m_spinner->geometry();
    const bool inside = box.left() >= kFaceRadius && box.right() < width() - kFaceRadius && box.top() >= 0 &&
                        box.bottom() < height();
    m_spinner->setBackdrop(m_spinnerClear && inside && face.alpha() == 255 ? face : QColor());
}

QToolButton* cardIconButton(const QString& icon, const QString& tooltip, int iconSize) {
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    pressButtonsByEnter();
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tooltip);
    // Drawn in the muted colour of the theme of the moment, so a theme switch recolours it.
    b->setIcon(themeIcon(icon, iconSize, [](const Theme& theme) { return theme.colors.muted; }));
    b->setIconSize(QSize(iconSize, iconSize));
    QObject::connect(&AppTheme::instance(), &AppTheme::changed, b, qOverload<>(&QWidget::update));
    return b;
}

} // namespace talvix
