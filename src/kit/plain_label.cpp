#include "kit/plain_label.h"

#include <QEvent>
#include <QMargins>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

void paintText(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

// Holds a label's theme colour and re-applies it on each theme change; one per label. A style
// sheet above the label (a list view's) puts back the palette it found at its last polish each
// time it polishes the label again (when a parent is re-parented): the colour is re-applied then.
class ThemeColour : public QObject {
public:
    explicit ThemeColour(QLabel* label) : QObject(label), m_label(label) {
        setObjectName(QStringLiteral("themeColour"));
        connect(&AppTheme::instance(), &AppTheme::changed, this, &ThemeColour::apply);
        label->installEventFilter(this);
    }
    void setColour(std::function<QColor()> colour) {
        m_colour = std::move(colour);
        apply();
    }
    void apply() {
        if (m_colour)
            paintText(m_label, m_colour());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::PaletteChange && m_colour) {
            const QColor colour = m_colour();
            if (m_label->palette().color(QPalette::WindowText) != colour ||
                m_label->palette().color(QPalette::Text) != colour)
                paintText(m_label, colour);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* m_label;
    std::function<QColor()> m_colour;
};

ThemeColour* follower(QWidget* widget, bool make) {
    auto* found = widget->findChild<ThemeColour*>(QStringLiteral("themeColour"), Qt::FindDirectChildrenOnly);
    if (!found && make)
        if (auto* label = qobject_cast<QLabel*>(widget))
            found = new ThemeColour(label);
    return found;
}

// A label that keeps the heights it gave for its last few widths: a wrapped QLabel lays its
// text out again on every heightForWidth, and a page of them is asked many times per layout.
class PlainLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        if (!wordWrap())
            return QLabel::heightForWidth(width);
        const Key key{text(), font(), contentsMargins(), margin(), indent(), textFormat()};
        if (!(key == m_key)) {
            m_key = key;
            forget();
        }
        for (int i = 0; i < m_count; ++i) {
            if (m_widths[i] == width)
                return m_heights[i];
        }
        const int height = QLabel::heightForWidth(width);
        const int slot = m_next++ % kSlots;
        m_widths[slot] = width;
        m_heights[slot] = height;
        m_count = std::min(m_count + 1, kSlots);
        return height;
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            forget();
        QLabel::changeEvent(event);
    }

private:
    void forget() const {
        m_count = 0;
        m_next = 0;
    }

    struct Key {
        QString text;
        QFont font;
        QMargins margins;
        int margin = -1;
        int indent = -1;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Key&) const = default;
    };
    static constexpr int kSlots = 4;
    mutable Key m_key;
    mutable int m_widths[kSlots] = {};
    mutable int m_heights[kSlots] = {};
    mutable int m_count = 0;
    mutable int m_next = 0;
};

} // namespace

QFont pixelFont(double px, int weight) {
    QFont font = AppTheme::instance().current().font();
    setPixelSizeF(font, px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel* plainText(const QString& text, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* plainLabel(const QString& text, double px, int weight, const QColor& color, bool wrap,
                   QWidget* parent) {
    QLabel* label = plainText(text, parent);
    label->setWordWrap(wrap);
    QFont f = label->font();
    setPixelSizeF(f, px);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    if (color.isValid())
        paintText(label, color);
    return label;
}

QLabel* themedLabel(const QString& text, double px, int weight, QColor ShieldColors::*role, bool wrap,
                    QWidget* parent) {
    QLabel* label = plainLabel(text, px, weight, {}, wrap, parent);
    label->setFont(pixelFont(px, weight));
    followThemeColour(label, role);
    return label;
}

QLabel* brandTitle(const QString& text, double px, int weight, QWidget* parent) {
    QLabel* label = plainText(text, parent);
    label->setFont(AppTheme::brand(weight, {.size = px}).font);
    followForeground(label);
    return label;
}

void followThemeColour(QLabel* label, std::function<QColor()> colour) {
    if (!colour) {
        if (ThemeColour* f = follower(label, false))
            f->setColour({});
        return;
    }
    follower(label, true)->setColour(std::move(colour));
}

void followThemeColour(QLabel* label, QColor ShieldColors::*role) {
    followThemeColour(label, [role] { return shield().*role; });
}

void followForeground(QLabel* label) {
    followThemeColour(label, [] { return AppTheme::instance().foreground(); });
}

void setTextColour(QWidget* widget, const QColor& color) {
    if (ThemeColour* f = follower(widget, false))
        f->setColour({});
    paintText(widget, color);
}

void setLineHeight(QLabel* label, double factor) {
    // QLabel has no line height of its own; the extra leading goes above and below each line.
    // A fractional size is stored in points (pixelSize() is -1 then).
    const QFont& font = label->font();
    const double px =
        font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * label->logicalDpiY() / 72.0;
    const int extra = int(std::lround(px * (factor - 1) / 2));
    label->setContentsMargins(0, extra, 0, extra);
}

} // namespace talvix
