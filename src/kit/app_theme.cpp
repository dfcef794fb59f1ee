#include "kit/app_theme.h"

#include "core/theme/theme_controller.h"
#include "kit/kit_assets.h"
#include "kit/pressable.h"
#include "kit/talvix_style.h"
#include "kit/tween.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTextEdit>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

Theme build(bool dark, const ShieldColors& colors) {
    Theme theme;
    theme.dark = dark;
    theme.colors = colors;
    theme.primary = dark ? argb(0xFF4CB8FF) : colors.brand;
    theme.secondary = colors.accent;
    theme.surface = dark ? argb(0xFF0F1C2E) : QColor(Qt::white);
    theme.onSurface = dark ? argb(0xFFECEDF8) : argb(0xFF12132A);
    theme.error = colors.danger;
    theme.textButton = dark ? argb(0xFF5CC6FF) : colors.brand;
    theme.snackBar = dark ? argb(0xFF13253D) : argb(0xFF0B2540);
    return theme;
}

bool systemPrefersDark() {
#ifdef Q_OS_WIN
    QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
#else
    // The platform's palette as it was before the app installed its own.
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
#endif
}

// The kinds of widget the style draws in the theme's colours.
bool styledKind(const QObject* o) {
    return qobject_cast<const QPushButton*>(o) || qobject_cast<const QLineEdit*>(o) ||
           qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QTextEdit*>(o) ||
           qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o) ||
           qobject_cast<const QMenu*>(o) || qobject_cast<const QProgressBar*>(o) ||
           qobject_cast<const QScrollBar*>(o) || o->inherits("QTipLabel");
}

void useAppStyle() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        qobject_cast<TalvixStyle*>(QApplication::style()))
        return;
    systemPrefersDark(); // the platform's palette, read before a style change can touch it
    QApplication::setStyle(new TalvixStyle(QApplication::style()->name()));
}

} // namespace

void setPixelSizeF(QFont& font, double px) {
    if (px <= 0)
        return;
    if (std::abs(px - std::round(px)) < 1e-6) {
        font.setPixelSize(int(std::round(px)));
        return;
    }
    double dpi = 96;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    font.setPointSizeF(px * 72.0 / dpi);
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor scaleAlpha(QColor color, double factor) {
    color.setAlphaF(float(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

QColor alphaBlend(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    if (a <= 0)
        return under;
    if (a >= 1)
        return over;
    const double b = under.alphaF() * (1 - a);
    const double out = a + b;
    auto channel = [&](double f, double g) { return int(std::lround((f * a + g * b) / out * 255)); };
    return QColor(channel(over.redF(), under.redF()), channel(over.greenF(), under.greenF()),
                  channel(over.blueF(), under.blueF()), int(std::lround(out * 255)));
}

QColor mixColor(const QColor& a, const QColor& b, double t) {
    auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

Theme Theme::lerp(const Theme& to, double t) const {
    Theme out;
    out.dark = t < 0.5 ? dark : to.dark;
    out.colors = colors.lerp(&to.colors, t);
    out.primary = mixColor(primary, to.primary, t);
    out.secondary = mixColor(secondary, to.secondary, t);
    out.surface = mixColor(surface, to.surface, t);
    out.onSurface = mixColor(onSurface, to.onSurface, t);
    out.error = mixColor(error, to.error, t);
    out.textButton = mixColor(textButton, to.textButton, t);
    out.snackBar = mixColor(snackBar, to.snackBar, t);
    return out;
}

QPalette Theme::palette() const {
    QPalette p;
    const QColor panelOnBack = alphaBlend(colors.panel, colors.background);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? colors.muted : onSurface;
        p.setColor(group, QPalette::Window, colors.background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, panelOnBack);
        p.setColor(group, QPalette::AlternateBase, alphaBlend(colors.hover, panelOnBack));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, panelOnBack);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, colors.brand);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, onSurface);
        p.setColor(group, QPalette::PlaceholderText, colors.muted);
        p.setColor(group, QPalette::Link, textButton);
        p.setColor(group, QPalette::LinkVisited, textButton);
        p.setColor(group, QPalette::Mid, alphaBlend(colors.divider, colors.background));
        p.setColor(group, QPalette::Midlight, alphaBlend(colors.hover, colors.background));
        p.setColor(group, QPalette::Dark, alphaBlend(colors.divider, colors.background).darker(120));
        p.setColor(group, QPalette::Light, surface);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    return p;
}

QFont Theme::font() const {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Segoe UI Variable Text"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto")});
    font.setPixelSize(14);
    return font;
}

AppTheme& AppTheme::instance() {
    static AppTheme* theme = new AppTheme; // lives for the whole run
    return *theme;
}

AppTheme::AppTheme() : m_from(dark()), m_target(dark()), m_current(dark()) {
    // The look of buttons, fields and menus is the app's style's: every view that follows the
    // theme draws through it, installed or not.
    useAppStyle();
    m_tween = new Tween(kChangeMs, QEasingCurve(QEasingCurve::Linear), this);
    m_tween->setStartValue(0.0);
    m_tween->setEndValue(1.0);
    connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_current = m_from.lerp(m_target, value.toDouble());
        emit changed();
    });
    // Once more when the change has ended, even if the last frame already showed the target:
    // views that redo their colours only after a change (changing() false) wait for this one.
    connect(m_tween, &QAbstractAnimation::finished, this, [this] {
        m_current = m_target;
        emit changed();
    });
}

Theme AppTheme::light() {
    return build(false, ShieldColors::light());
}

Theme AppTheme::dark() {
    return build(true, ShieldColors::dark());
}

int AppTheme::namedWeight(double weight) {
    // Halves away from zero, like std::round.
    const int index = std::clamp(int(std::round(weight / 100.0)) - 1, 0, 8);
    return (index + 1) * 100;
}

TextStyle AppTheme::brand(double weight, const BrandArgs& args) {
    ensureKitAssets();
    QFont font(kSoraFamily);
    font.setWeight(QFont::Weight(namedWeight(weight)));
    setPixelSizeF(font, args.size);
    if (args.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, args.letterSpacing);
    return TextStyle{font, args.color};
}

bool AppTheme::changing() const {
    return m_tween->state() == QAbstractAnimation::Running;
}

void AppTheme::setDark(bool isDarkTheme, bool animate) {
    const Theme to = isDarkTheme ? dark() : light();
    if (to == m_target)
        return;
    m_from = m_current;
    m_target = to;
    applyToApp();
    if (animate) {
        m_tween->play(); // ends at once while the gate is closed
        return;
    }
    m_tween->stop();
    m_current = m_target;
    emit changed();
}

bool AppTheme::darkFor(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return false;
    case ThemeMode::Dark:
        return true;
    case ThemeMode::System:
        return systemPrefersDark();
    }
    return true;
}

void AppTheme::follow(ThemeController* controller) {
    setDark(darkFor(controller->mode()), false);
    connect(controller, &ThemeController::changed, this,
            [this, controller] { setDark(darkFor(controller->mode())); });
}

void AppTheme::install(QApplication* app) {
    ensureKitAssets();
    systemPrefersDark(); // remember the platform's palette before ours replaces it
    m_app = app;
    useAppStyle();
    applyToApp();
    m_app->setFont(m_target.font()); // the same in both themes
    // The buttons it styles by their kind are plain push buttons: Enter presses them too.
    pressButtonsByEnter();
}

void AppTheme::applyToApp() {
    if (!m_app)
        return;
    const QPalette palette = m_target.palette();
    m_app->setPalette(palette);
    // Fields write in the foreground colour also while disabled, and their hints at half of it;
    // the corners of a menu or tool tip outside its rounded border are of its surface.
    const ShieldColors& c = m_target.colors;
    QPalette field = palette;
    QColor hint = m_target.onSurface;
    hint.setAlpha((hint.alpha() + 1) / 2);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
            field.setColor(group, role, c.panel);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            field.setColor(group, role, m_target.onSurface);
        field.setColor(group, QPalette::PlaceholderText, hint);
    }
    for (const char* kind : {"QLineEdit", "QPlainTextEdit", "QTextEdit", "QAbstractSpinBox", "QComboBox"})
        QApplication::setPalette(field, kind);
    QPalette menu = palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        menu.setColor(group, QPalette::Window, m_target.surface);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            menu.setColor(group, role, m_target.onSurface);
    }
    QApplication::setPalette(menu, "QMenu");
    QToolTip::setPalette(menu);
    // The style draws these in the theme's colours: those that keep a palette of their own
    // hear of no palette change.
    for (QWidget* w : QApplication::allWidgets()) {
        // A palette change does not reach widgets under a style sheet (a page's scroll area
        // sets one) by itself; one that holds no palette of its own takes the application's.
        if (w->testAttribute(Qt::WA_StyleSheet) && !w->testAttribute(Qt::WA_SetPalette))
            w->setPalette(QPalette());
        if (styledKind(w))
            w->update();
    }
}

} // namespace talvix
