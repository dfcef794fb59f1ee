#include "kit/app_theme.h"

#include "core/theme/theme_controller.h"
#include "kit/kit_assets.h"
#include "kit/pressable.h"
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
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

// A disabled control shows its enabled colours at 45 %.
constexpr double kDisabledOpacity = 0.45;

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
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

// Widgets in the light theme carry this property; the style sheet's light rules ask for it.
constexpr char kThemeProperty[] = "talvixTheme";
const QString kLight = QStringLiteral("light");

// The kinds of widget the style sheet colours: only they change on a switch.
bool styledKind(const QObject* o) {
    return qobject_cast<const QPushButton*>(o) || qobject_cast<const QLineEdit*>(o) ||
           qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QTextEdit*>(o) ||
           qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o) ||
           qobject_cast<const QMenu*>(o) || qobject_cast<const QProgressBar*>(o) ||
           qobject_cast<const QScrollBar*>(o) || o->inherits("QTipLabel");
}

// Each selector of `sheet` made to hold only for widgets marked light. The mark adds the same
// weight to every rule, so among the light rules the same one wins as among the dark ones, and
// each wins over every dark rule.
QString lightRules(const QString& sheet) {
    const QString mark = QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(kThemeProperty), kLight);
    QString out;
    for (const QString& rule : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const qsizetype open = rule.indexOf(QLatin1Char('{'));
        if (open < 0)
            continue;
        QStringList selectors;
        for (QString selector : rule.left(open).split(QLatin1Char(','))) {
            selector = selector.trimmed();
            const qsizetype pseudo = selector.indexOf(QLatin1Char(':'));
            selector.insert(pseudo < 0 ? selector.size() : pseudo, mark);
            selectors << selector;
        }
        out += selectors.join(QLatin1Char(',')) + rule.mid(open) + QLatin1Char('}');
    }
    return out;
}

// Swallows the font and style changes of one widget while it is restyled.
class QuietRestyle : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    }
};

void markLight(QWidget* w, bool light) {
    if (light)
        w->setProperty(kThemeProperty, kLight);
    else
        w->setProperty(kThemeProperty, QVariant());
}

} // namespace

void restyleInPlace(QWidget* widget, const std::function<void()>& restyle) {
    const QFont before = widget->font();
    {
        QuietRestyle quiet;
        widget->installEventFilter(&quiet);
        restyle();
        widget->removeEventFilter(&quiet);
    }
    if (widget->font() != before || widget->font().resolveMask() != before.resolveMask()) {
        QEvent changed(QEvent::FontChange);
        QCoreApplication::sendEvent(widget, &changed);
    }
    widget->update();
}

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

QString Theme::styleSheet() const {
    const ShieldColors& c = colors;
    const QColor panelHover = alphaBlend(c.hover, c.panel);
    QString s;
    s += QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;"
                        "padding:9px 18px;font-weight:600;outline:none;}"
                        "QPushButton:hover{background:%3;}"
                        "QPushButton:disabled{color:%4;}")
             .arg(css(c.panel), css(onSurface), css(panelHover), css(c.muted));
    // A kind's colours outweigh the plain disabled rule above, so each kind names its own: without
    // them, a disabled one looked enabled.
    s += QStringLiteral("QPushButton[kind=\"filled\"]{background:%1;color:white;}"
                        "QPushButton[kind=\"filled\"]:hover{background:%2;}"
                        "QPushButton[kind=\"danger\"]{background:%3;color:white;}"
                        "QPushButton[kind=\"danger\"]:hover{background:%4;}"
                        "QPushButton[kind=\"filled\"]:disabled{background:%8;color:%10;}"
                        "QPushButton[kind=\"danger\"]:disabled{background:%9;color:%10;}"
                        "QPushButton[kind=\"text\"]{background:transparent;color:%5;padding:9px 12px;}"
                        "QPushButton[kind=\"text\"]:hover{background:%6;}"
                        "QPushButton[kind=\"text\"]:disabled{background:transparent;color:%7;}"
                        "QPushButton[kind=\"chip\"]{border-radius:10px;padding:6px 12px;font-weight:500;}")
             .arg(css(c.brand), css(c.brand.lighter(112)), css(c.danger), css(c.danger.lighter(112)),
                  css(textButton), css(c.hover), css(withAlpha(textButton, kDisabledOpacity)),
                  css(withAlpha(c.brand, kDisabledOpacity)), css(withAlpha(c.danger, kDisabledOpacity)),
                  css(withAlpha(Qt::white, kDisabledOpacity)));
    s += QStringLiteral("QLineEdit,QPlainTextEdit,QTextEdit,QSpinBox,QComboBox{background:%1;color:%2;"
                        "border:1px solid %3;border-radius:12px;padding:8px 12px;"
                        "selection-background-color:%4;selection-color:white;}"
                        "QLineEdit:focus,QPlainTextEdit:focus,QTextEdit:focus,QSpinBox:focus,"
                        "QComboBox:focus{border:2px solid %4;padding:7px 11px;}")
             .arg(css(c.panel), css(onSurface), css(c.divider), css(c.brand));
    // The drop-down's button is the box's own right end: left to the base style it came out as a
    // framed dark strip over the rounded border.
    s += QStringLiteral(
             "QComboBox{padding-right:30px;}QComboBox:focus{padding-right:29px;}"
             "QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:center right;"
             "width:30px;border:none;background:transparent;}"
             "QComboBox::down-arrow{image:url(:/assets/kit/drop_down_%1.svg);width:20px;height:20px;}")
             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    s += QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;border-radius:12px;padding:6px;}"
                        "QMenu::item{padding:7px 16px;border-radius:8px;}"
                        "QMenu::item:selected{background:%4;}"
                        "QMenu::separator{height:1px;background:%3;margin:4px 8px;}")
             .arg(css(surface), css(onSurface), css(c.divider), css(withAlpha(c.brand, 0.18)));
    s += QStringLiteral("QToolTip{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
                        "padding:4px 8px;}")
             .arg(css(surface), css(onSurface), css(c.divider));
    s += QStringLiteral("QProgressBar{background:%1;border:none;border-radius:2px;max-height:4px;"
                        "color:transparent;}"
                        "QProgressBar::chunk{background:%2;border-radius:2px;}")
             .arg(css(c.divider), css(c.accent));
    s += QStringLiteral("QScrollBar:vertical{background:transparent;width:10px;margin:2px;}"
                        "QScrollBar:horizontal{background:transparent;height:10px;margin:2px;}"
                        "QScrollBar::handle{background:%1;border-radius:3px;min-height:24px;min-width:24px;}"
                        "QScrollBar::handle:hover{background:%2;}"
                        "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}"
                        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
             .arg(css(withAlpha(c.muted, 0.35)), css(withAlpha(c.muted, 0.6)));
    return s;
}

AppTheme& AppTheme::instance() {
    static AppTheme* theme = new AppTheme; // lives for the whole run
    return *theme;
}

AppTheme::AppTheme() : m_from(dark()), m_target(dark()), m_current(dark()) {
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

QString AppTheme::appStyleSheet() {
    return dark().styleSheet() + lightRules(light().styleSheet());
}

void AppTheme::install(QApplication* app) {
    ensureKitAssets();
    systemPrefersDark(); // remember the platform's palette before ours replaces it
    if (!m_app)
        app->installEventFilter(this);
    m_app = app;
    applyToApp();
    m_app->setFont(m_target.font()); // the same in both themes
    m_app->setStyleSheet(appStyleSheet());
    // The buttons it styles by their kind are plain push buttons: Enter presses them too.
    pressButtonsByEnter();
}

bool AppTheme::eventFilter(QObject* watched, QEvent* event) {
    // A widget is marked before the style polishes it (its Polish event does that), so it is
    // styled for the theme of the moment.
    if (event->type() == QEvent::Polish && !m_target.dark && watched->isWidgetType() && styledKind(watched))
        markLight(static_cast<QWidget*>(watched), true);
    return false;
}

void AppTheme::applyToApp() {
    if (!m_app)
        return;
    m_app->setPalette(m_target.palette());
    // The style sheet stays: setting it again polishes every widget and lays every page out
    // anew. Only the widgets it styles change their mark and are polished again.
    const bool light = !m_target.dark;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!styledKind(w)) {
            // A palette change does not reach widgets under a style sheet by itself (the sheet
            // used to pass it on when set again); one that holds no palette of its own takes
            // the application's.
            if (w->testAttribute(Qt::WA_StyleSheet) && !w->testAttribute(Qt::WA_SetPalette))
                w->setPalette(QPalette());
            continue;
        }
        if ((w->property(kThemeProperty).toString() == kLight) == light)
            continue;
        markLight(w, light);
        if (w->testAttribute(Qt::WA_WState_Polished))
            restyleInPlace(w, [w] {
                w->style()->unpolish(w);
                w->style()->polish(w);
            });
    }
}

} // namespace talvix
