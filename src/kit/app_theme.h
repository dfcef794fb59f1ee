#pragma once

#include "core/theme/shield_colors.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

namespace talvix {

class ThemeController;
class Tween;
enum class ThemeMode;

// One theme of the app: the colour set plus the few scheme colours the views use.
struct Theme {
    bool dark = true;
    ShieldColors colors;
    QColor primary;    // FF4CB8FF in dark, brand in light
    QColor secondary;  // accent
    QColor surface;    // dialogs, menus, canvas
    QColor onSurface;  // the foreground colour
    QColor error;      // danger
    QColor textButton; // text-only buttons
    QColor snackBar;

    // Every colour interpolated towards `to`; brightness switches at the halfway point.
    Theme lerp(const Theme& to, double t) const;
    QPalette palette() const;
    // The text font of the app (the brand face is AppTheme::brand).
    QFont font() const;

    bool operator==(const Theme&) const = default;
};

// A text style: the font and, when valid, its colour.
struct TextStyle {
    QFont font;
    QColor color;
};

// Named arguments of AppTheme::brand.
struct BrandArgs {
    QColor color = {};
    double letterSpacing = 0;
    double size = 14;
};

// The app's look: the light and dark themes, the brand lettering, and the current colours.
// A theme change animates for 450 ms; views read the (possibly interpolating) colours through
// shield() and repaint on changed().
class AppTheme : public QObject {
    Q_OBJECT
public:
    static constexpr int kChangeMs = 450;

    static AppTheme& instance();

    static Theme light();
    static Theme dark();
    // Sora at the named weight nearest to `weight` (650 gives 700, 40 gives 100).
    static TextStyle brand(double weight, const BrandArgs& args = {});
    // The named weight the brand style picks for `weight`.
    static int namedWeight(double weight);

    // The theme now (interpolating during a change).
    const Theme& current() const { return m_current; }
    // The theme being changed to.
    const Theme& target() const { return m_target; }
    const ShieldColors& shield() const { return m_current.colors; }
    QColor foreground() const { return m_current.onSurface; }
    bool isDark() const { return m_target.dark; }
    bool changing() const;

    // Switches the theme (animated unless `animate` is false or animations are gated off).
    void setDark(bool dark, bool animate = true);
    // Follows the controller's mode from now on (system follows the platform's palette).
    void follow(ThemeController* controller);
    static bool darkFor(ThemeMode mode);

    // Applies palette, font and styles to the application (done on every change when
    // installed).
    void install(QApplication* app);

signals:
    void changed();

private:
    AppTheme();
    void applyToApp();

    Theme m_from;
    Theme m_target;
    Theme m_current;
    Tween* m_tween = nullptr;
    QApplication* m_app = nullptr;
};

// The colour set of the current theme, for any view.
inline const ShieldColors& shield() {
    return AppTheme::instance().shield();
}

// Fractional pixel sizes for fonts (QFont takes whole pixels or points).
void setPixelSizeF(QFont& font, double px);

// Colour helpers shared by the painters.
QColor withAlpha(QColor color, double opacity);             // opacity 0..1 replaces the alpha
QColor scaleAlpha(QColor color, double factor);             // alpha multiplied by factor
QColor alphaBlend(const QColor& over, const QColor& under); // `over` composited on `under`
QColor mixColor(const QColor& a, const QColor& b, double t);

} // namespace talvix
