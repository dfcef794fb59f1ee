#pragma once

// Small building blocks the dashboard cards share: labels for engine text, painted icons, the
// text, tonal, filled and outlined buttons, and count texts.

#include "kit/icons.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <optional>

namespace talvix::cards {

// Plain text (engine text is never rich text) at `px` and `weight`, in `color` when valid.
QLabel* label(const QString& text, double px, int weight = 400, const QColor& color = {}, bool wrap = false);
// Line height as a factor of the font size (through the label's line spacing).
void setLineHeight(QLabel* label, double factor);

// One icon of the kit's icon font, painted in its colour.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(QString name, int size, QColor color, IconStyle style = IconStyle::Outlined,
             QWidget* parent = nullptr);
    void setIcon(const QString& name, const QColor& color);
    QString name() const { return m_name; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QColor m_color;
    IconStyle m_style;
};

// A rounded square filled with a colour (or the brand gradient) that holds an icon.
class IconSquare : public QWidget {
    Q_OBJECT
public:
    IconSquare(int size, double radius, QString icon, int iconSize, QWidget* parent = nullptr);
    // `gradient`: the brand gradient instead of `fill`.
    void setLook(const QColor& fill, const QColor& iconColor, bool gradient = false);
    void setIcon(const QString& icon);
    QColor fill() const { return m_fill; }
    QColor iconColor() const { return m_iconColor; }
    bool gradient() const { return m_gradient; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_radius;
    QString m_icon;
    int m_iconSize;
    QColor m_fill;
    QColor m_iconColor;
    bool m_gradient = false;
};

// A rounded box filled with one colour, for rows that hold other widgets.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    RoundedBox(QColor fill, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_fill;
    double m_radius;
};

// Takes a card's built content out of `layout` and deletes it later (a handler of one of its
// buttons may still be running); `content` is null afterwards.
void dropContent(QLayout* layout, QWidget*& content);

enum class ButtonLook { text, tonal, filled, outlined };

// A button of the cards; `color` tints filled buttons (brand when invalid). `compact` drops the
// inner space of text buttons.
QPushButton* button(ButtonLook look, const QString& text, const QString& icon = {}, int iconSize = 18,
                    const QColor& color = {}, bool compact = false);

// Integer part with "," before every group of three digits (1234567 -> "1,234,567").
QString grouped(qint64 value);

// An engine time parsed as written, without moving it to local time; none when it does not parse.
std::optional<QDateTime> timeAsWritten(const QString& text);

} // namespace talvix::cards
