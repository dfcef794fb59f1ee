#pragma once

// A small, fully rounded label: a text, and optionally an icon before it, in one colour on the
// same colour at a low opacity. Counts, tags, the kinds of leaked data and "new" markers.

#include "core/theme/shield_colors.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace talvix {

class PillLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultTint = 0.12;

    // In a fixed colour.
    PillLabel(const QString& text, const QColor& color, QWidget* parent = nullptr);
    // In the theme's `role`, repainted on a theme change.
    PillLabel(const QString& text, QColor ShieldColors::*role, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as painted now (shortened with an ellipsis when the pill is narrower than its hint).
    QString shownText() const;

    void setColor(const QColor& color); // fixed from now on
    void setColorRole(QColor ShieldColors::*role);
    // The text and icon colour painted now.
    QColor color() const;
    // The fill: the colour at the tint's opacity (0..1).
    QColor fill() const;
    void setTint(double opacity);
    double tint() const { return m_tint; }

    // An icon of the kit's icon font before the text; an empty name shows none.
    void setIcon(const QString& name, int size = 14);
    QString icon() const { return m_icon; }

    // Text size in pixels, weight (600 unless set) and extra letter spacing in pixels.
    void setTextStyle(double px, int weight = QFont::DemiBold, double letterSpacing = 0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    int iconSpace() const;

    QString m_text;
    QColor m_color;
    QColor ShieldColors::*m_role = nullptr;
    double m_tint = kDefaultTint;
    QString m_icon;
    int m_iconSize = 14;
    QFont m_font;
};

} // namespace talvix
