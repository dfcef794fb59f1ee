#include "features/account/account_fields.h"

#include "kit/app_theme.h"
#include "kit/plain_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace talvix {
namespace {

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

AccountField::AccountField(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_label = themedLabel(label, 13, QFont::DemiBold, &ShieldColors::muted);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_edit = new QLineEdit;
    m_edit->setAccessibleName(label);
    m_edit->setMinimumHeight(46);
    m_label->setBuddy(m_edit);
    m_errorLabel = themedLabel(QString(), 12.5, QFont::Normal, &ShieldColors::danger, true);
    m_errorLabel->setObjectName(QStringLiteral("fieldError"));
    m_errorLabel->setMaximumHeight(4 * m_errorLabel->fontMetrics().lineSpacing() + 2);
    m_errorLabel->hide();
    column->addWidget(m_label);
    column->addWidget(m_edit);
    column->addWidget(m_errorLabel);
    connect(&AppTheme::instance(), &AppTheme::changed, this, &AccountField::restyle);
    restyle();
}

QString AccountField::label() const {
    return m_label->text();
}

void AccountField::setLabel(const QString& label) {
    if (m_label->text() == label)
        return;
    m_label->setText(label);
    m_edit->setAccessibleName(label);
}

void AccountField::setError(const std::optional<QString>& error) {
    if (error == m_error)
        return;
    const bool had = m_error.has_value();
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    if (had != error.has_value())
        restyle();
}

void AccountField::setSecret(bool hidden) {
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                (hidden ? Qt::ImhHiddenText : Qt::ImhNone));
}

void AccountField::restyle() {
    const Theme& theme = AppTheme::instance().current();
    const QColor fill = withAlpha(theme.onSurface, theme.dark ? 0.08 : 0.055);
    const QColor focus = m_error ? theme.colors.danger : theme.colors.brand;
    m_edit->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:2px solid transparent;"
                                         "border-radius:12px;padding:8px 12px;font-size:15px;}"
                                         "QLineEdit:focus{border:2px solid %3;}")
                              .arg(css(fill), css(theme.onSurface), css(focus)));
}

AccountNote::AccountNote(QColor ShieldColors::*role, QWidget* parent) : QWidget(parent), m_role(role) {
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    m_text = plainLabel(QString(), 13.5, QFont::Normal, {}, true);
    followForeground(m_text);
    column->addWidget(m_text);
    hide();
}

void AccountNote::setText(const std::optional<QString>& text) {
    if (text.value_or(QString()) != m_text->text())
        m_text->setText(text.value_or(QString()));
    setVisible(text.has_value());
}

QString AccountNote::text() const {
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}

void AccountNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(shield().*m_role, 0.13));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

AccountDialogSurface::AccountDialogSurface(double radius, QWidget* parent)
    : QWidget(parent), m_radius(radius) {
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void AccountDialogSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(shield().divider, 1));
    p.setBrush(AppTheme::instance().current().surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace talvix
