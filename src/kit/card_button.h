#pragma once

// The buttons of cards and rows: text, tonal, filled and outlined push buttons, and the small
// icon-only tool button of a card's header (refresh, check again).

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QToolButton>

namespace talvix {

enum class CardButtonLook { text, tonal, filled, outlined };

// `color` tints filled buttons (brand when invalid). `compact` drops the inner space of text
// buttons.
QPushButton* cardButton(CardButtonLook look, const QString& text, const QString& icon = {}, int iconSize = 18,
                        const QColor& color = {}, bool compact = false);

// A flat icon button with a tooltip and the click cursor, its icon in the muted colour.
QToolButton* cardIconButton(const QString& icon, const QString& tooltip, int iconSize);

} // namespace talvix
