#pragma once

// Small views the privacy page's cards share: a bullet line, a tinted box, and the view of a card
// still waiting for its read.

#include "features/privacy/privacy_texts.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLayout;

namespace talvix::privacy {

// A 5 px round dot and a text beside it, both in one colour (read again on a theme change), at a
// line height of 1.45.
class Bullet : public QWidget {
    Q_OBJECT
public:
    Bullet(const QString& text, std::function<QColor()> color, QWidget* parent = nullptr);
    QString text() const;
    QLabel* label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> m_color;
    QLabel* m_label;
    QWidget* m_dot;
};

// A rounded box tinted with a theme colour at a low opacity.
class TintedBox : public QWidget {
    Q_OBJECT
public:
    explicit TintedBox(ColorRole color, double opacity = 0.10, double radius = 14, QWidget* parent = nullptr);
    void setColor(ColorRole color);
    ColorRole color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRole m_color;
    double m_opacity;
    double m_radius;
};

// A spinner and, once a read failed, its sentence followed by " Trying again…" in the muted colour.
class WaitingView : public QWidget {
    Q_OBJECT
public:
    explicit WaitingView(QWidget* parent = nullptr);
    void setError(const std::optional<QString>& error);
    // The sentence shown (empty while none).
    QString sentence() const;

private:
    QLabel* m_sentence;
};

// Deletes every item of `layout` and the widgets in them. A focus inside them is dropped, not
// passed on.
void clearLayout(QLayout* layout);

} // namespace talvix::privacy
