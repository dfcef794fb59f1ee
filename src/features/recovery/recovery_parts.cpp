/*
 * Draws the small shared views of the recovery cards and keeps a card's focus and status colour
 * steady while its content changes. The painted views read the theme's colours inside paintEvent,
 * so a theme change needs only a repaint, which each constructor connects. KindPill sends mouse
 * and keyboard input through the same tap(). FocusKeeper works as a pair: hold() before buttons
 * change, release() afterwards. StatusKeeper remembers a colour role instead of a colour and looks
 * it up again on each theme change.
 */
#include "features/recovery/recovery_parts.h"

#include "kit/app_theme.h"
#include "kit/feature_card.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace talvix::recovery {

NoteBox::NoteBox(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recoveryNote"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new IconView(QStringLiteral("info"), 20, &ShieldColors::warning), 0, Qt::AlignTop);
    m_text = themedLabel(text, 13.5, QFont::Normal, &ShieldColors::muted, true);
    followForeground(m_text);
    row->addWidget(m_text, 1);
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments, which
    // repaints the whole widget.
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void NoteBox::setText(const QString& text) {
    if (m_text->text() != text)
        m_text->setText(text);
}

QString NoteBox::text() const {
    return m_text->text();
}

void NoteBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, withAlpha(shield().warning, 0.12));
}

PanelBox::PanelBox(QWidget* parent) : QWidget(parent) {
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void PanelBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, shield().panel);
}

KindPill::KindPill(QString label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void KindPill::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    // The width comes from the label, so the layout has to ask for the size hint again; update()
    // alone would repaint at the old width.
    updateGeometry();
    update();
}

void KindPill::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

void KindPill::tap() {
    if (m_onTap)
        m_onTap();
}

QSize KindPill::sizeHint() const {
    // Measured in bold even while the pill is unselected and drawn in medium, so selecting it
    // doesn't change its width. A label 40 px wide in bold gives 68 x 32.
    const QFontMetrics fm(pixelFont(13, QFont::Bold));
    return {fm.horizontalAdvance(m_label) + 28, 32};
}

void KindPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    QPainterPath path;
    // The half-pixel inset leaves room for the focus outline at the widget's edge. A radius of
    // half the height makes the ends round: 16 at a height of 32.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    p.fillPath(path, m_selected ? withAlpha(c.brand, 0.18) : c.panel);
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(c.brand, 0.7), 1.5));
        p.drawPath(path);
    }
    p.setFont(pixelFont(13, m_selected ? QFont::Bold : QFont::Medium));
    p.setPen(m_selected ? c.brand : AppTheme::instance().current().onSurface);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

void KindPill::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // letting go outside the pill cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void KindPill::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    // Other keys go to the base class, which ignores them so that they reach the parent; Tab and
    // shortcuts depend on keys not being swallowed.
    QWidget::keyPressEvent(event);
}

void showOneOf(QWidget* first, const QList<QWidget*>& second, bool showFirst) {
    // Read before any visibility changes: hiding a focused widget makes Qt move the focus, and the
    // answer would be lost.
    bool focused = first->hasFocus();
    for (QWidget* w : second)
        focused = focused || w->hasFocus();
    first->setVisible(showFirst);
    for (QWidget* w : second)
        w->setVisible(!showFirst);
    if (focused) {
        // `second` must not be empty when the focus has to move to it, because first() needs an
        // element.
        QWidget* target = showFirst ? first : second.first();
        target->setFocus(Qt::OtherFocusReason);
    }
}

void FocusKeeper::hold() {
    QWidget* focused = QApplication::focusWidget();
    // Acts only on a button inside this card. With no focused widget the cast gives null and
    // nothing happens; a text field keeps its focus.
    if (!qobject_cast<QAbstractButton*>(focused) || !m_card->isAncestorOf(focused))
        return;
    m_kept = focused;
    m_card->setFocus(Qt::OtherFocusReason);
}

void FocusKeeper::release(const QList<QWidget*>& instead) {
    // If the focus is no longer on the card itself, someone has moved it since hold(), and it must
    // not be pulled back.
    if (QApplication::focusWidget() != m_card)
        return;
    // The QPointer turns null if the button was deleted meanwhile, which the loop skips. When no
    // candidate can take the focus, m_kept stays set, so a later release() can try again.
    QList<QWidget*> candidates{m_kept.data()};
    candidates += instead;
    for (QWidget* w : candidates) {
        if (w && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            m_kept = nullptr;
            return;
        }
    }
}

StatusKeeper::StatusKeeper(FeatureCard* card) : QObject(card), m_card(card) {
    // m_role is a pointer to a member of ShieldColors, so applying it to shield() here gives the
    // same role in the new theme.
    connect(&AppTheme::instance(), &AppTheme::changed, this,
            [this] { m_card->setStatusColor(shield().*m_role); });
}

void StatusKeeper::show(const Line& line) {
    // m_shown lets the first call through even if its text and role match what is already there,
    // since the card's colour has not been set by then.
    if (m_shown && line.color == m_role && m_card->status() == line.text)
        return;
    m_shown = true;
    m_role = line.color;
    m_card->setStatus(line.text);
    m_card->setStatusColor(shield().*m_role);
}

} // namespace talvix::recovery
