#pragma once

// Pieces every card of the internet security page uses: its header row, its muted line and the
// number format of its counts.

#include "features/internet/internet_format.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace talvix {
class IconSquare;
}

namespace talvix::internet {

// A tinted tile with the icon, the title in the medium title style, and an optional trailing view.
class Header : public QWidget {
    Q_OBJECT
public:
    Header(const QString& icon, const QString& title, ColorRole color, QWidget* trailing = nullptr,
           QWidget* parent = nullptr);
    void setColor(ColorRole color);
    ColorRole color() const { return m_color; }
    QLabel* title() const { return m_title; }

private:
    ColorRole m_color;
    QWidget* m_tile;
    QLabel* m_title;
    QString m_icon;
};

// A secondary line: muted, a little smaller than body text, with generous line spacing.
QLabel* muted(const QString& text = {});

} // namespace talvix::internet
