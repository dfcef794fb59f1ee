#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>

namespace talvix {

struct Theme;

// An outlined icon whose colour is read from the theme being changed to each time it is drawn:
// a widget keeps the same icon across theme switches, since setting a new one lays its page out
// again. `color` picks the colour from that theme.
QIcon themeIcon(const QString& name, int size, std::function<QColor(const Theme&)> color);
// The same, the colour being one of the theme's roles.
QIcon themeIcon(const QString& name, int size, QColor Theme::*role);

} // namespace talvix
