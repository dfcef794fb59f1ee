#pragma once

// Plain-text labels at a pixel size and weight, and their theme colour: the one text helper of
// every page (engine text is never rich text).

#include "kit/app_theme.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <functional>

namespace talvix {

// The app font at `px` pixels and `weight`.
QFont pixelFont(double px, int weight = QFont::Normal);

// A plain-text label in the inherited font and colour.
QLabel* plainText(const QString& text = {}, QWidget* parent = nullptr);
// A plain-text label at `px` and `weight`, in `color` when valid (kept as given).
QLabel* plainLabel(const QString& text, double px, int weight = QFont::Normal, const QColor& color = {},
                   bool wrap = false, QWidget* parent = nullptr);
// A plain-text label whose colour is the theme's `role`, now and after every theme change.
QLabel* themedLabel(const QString& text, double px, int weight, QColor ShieldColors::*role, bool wrap = false,
                    QWidget* parent = nullptr);

// A plain-text title in the brand face at `px` and `weight`, in the theme's foreground colour
// (followed as below).
QLabel* brandTitle(const QString& text, double px, int weight, QWidget* parent = nullptr);

// Gives `label` its colour from `colour` now and again on every theme change; a later call
// replaces the earlier one. An empty `colour` stops following and leaves the colour as it is.
void followThemeColour(QLabel* label, std::function<QColor()> colour);
// The theme's `role`, followed as above.
void followThemeColour(QLabel* label, QColor ShieldColors::*role);
// The theme's foreground colour, followed as above.
void followForeground(QLabel* label);
// A fixed text colour; stops following the theme.
void setTextColour(QWidget* widget, const QColor& color);

// Line height as a factor of the font size (through the label's margins).
void setLineHeight(QLabel* label, double factor);

} // namespace talvix
