/*
 * Draws small themed widgets by hand and empties layouts for views that rebuild their rows. The
 * painted colours are looked up in each paintEvent and not stored, so a theme change needs no more
 * than an update(), which the constructors of the painting widgets connect to AppTheme::changed.
 * Child widgets are created without a parent and get one when they are added to a layout.
 */
#include "features/privacy/privacy_parts.h"

#include "kit/app_theme.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace talvix::privacy {

Bullet::Bullet(const QString& text, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    // An empty widget that only reserves a place in the layout; paintEvent draws the dot at its
    // geometry.
    m_dot = new QWidget;
    m_dot->setFixedSize(5, 5);
    m_label = plainLabel(text, 13.5, QFont::Normal, {}, true);
    setLineHeight(m_label, 1.45);
    // The dot sits in the middle of the first line.
    const int firstLine = m_label->contentsMargins().top() + m_label->fontMetrics().height() / 2;
    auto* dotColumn = new QVBoxLayout;
    // Two pixels above firstLine puts the middle of the 5 px dot on it: with a top margin of 2 and
    // a font height of 18, firstLine is 11 and the dot covers rows 9 to 13.
    dotColumn->setContentsMargins(0, std::max(0, firstLine - 2), 0, 0);
    dotColumn->addWidget(m_dot);
    dotColumn->addStretch(1);
    row->addLayout(dotColumn);
    row->addWidget(m_label, 1);
    followThemeColour(m_label, m_color);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

QString Bullet::text() const {
    return m_label->text();
}

void Bullet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color());
    p.drawEllipse(QRectF(m_dot->geometry()));
}

TintedBox::TintedBox(ColorRole color, double opacity, double radius, QWidget* parent)
    : QWidget(parent), m_color(color), m_opacity(opacity), m_radius(radius) {
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void TintedBox::setColor(ColorRole color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(box, withAlpha(shield().*m_color, m_opacity));
}

WaitingView::WaitingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waiting"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);
    column->addWidget(new Spinner(28, 3), 0, Qt::AlignHCenter);
    m_sentence = themedLabel({}, 13, QFont::Normal, &ShieldColors::muted, true);
    m_sentence->setAlignment(Qt::AlignHCenter);
    m_sentence->hide();
    column->addWidget(m_sentence);
}

void WaitingView::setError(const std::optional<QString>& error) {
    m_sentence->setVisible(error.has_value());
    m_sentence->setText(error ? tryingAgain(*error) : QString());
}

QString WaitingView::sentence() const {
    // isVisibleTo ignores whether the view itself is on screen, so the sentence is also reported
    // while the page is hidden.
    return m_sentence->isVisibleTo(this) ? m_sentence->text() : QString();
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden with the focus in it, a row would pass the focus on along the chain and the
            // page would scroll to wherever that lands; the card puts the focus back itself.
            QWidget* focus = QApplication::focusWidget();
            if (focus && (focus == w || w->isAncestorOf(focus)))
                focus->clearFocus();
            // deleteLater waits for the event loop, so without hide() the old row would stay
            // visible beside its replacement until then.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt handed the item over. For a nested layout the item is the layout itself, so it is
        // emptied first; a spacer needs only this delete.
        delete item;
    }
}

} // namespace talvix::privacy
