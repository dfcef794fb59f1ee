#include "features/account/account_fields.h"

#include "kit/app_theme.h"
#include "kit/plain_label.h"
#include "kit/talvix_style.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace talvix {
namespace {

// Rasterises the glyphs one types into a field (printable ASCII and the password dot) once per
// font, into an opaque image as the window's buffer is: else the first key typed waits for its
// glyph's outline to be rendered, on top of its own work.
void prepareGlyphs(const QFont& font) {
    static QSet<QString> prepared;
    if (prepared.contains(font.key()))
        return;
    prepared.insert(font.key());
    // Each at a whole pixel, where a field's first character sits.
    const QFontMetrics metrics(font);
    const int cell = metrics.height() * 2;
    QImage scratch(cell * 16, cell * 7, QImage::Format_RGB32);
    scratch.fill(Qt::black);
    QPainter p(&scratch);
    p.setFont(font);
    p.setPen(Qt::white);
    int i = 0;
    const auto draw = [&](QChar c) {
        p.drawText(QPoint((i % 16) * cell, (i / 16) * cell + metrics.ascent()), QString(c));
        ++i;
    };
    for (char16_t c = 0x21; c < 0x7f; ++c)
        draw(QChar(c));
    draw(QChar(0x25CF));
}

// The filled field: painted here, corners in the dialog surface's colour, so it is opaque and a
// keystroke repaints the field alone (not the dialog and window behind it); its look only
// turns the app's bordered field look off, so a focus or theme change restyles nothing.
class FieldEdit : public QLineEdit {
public:
    FieldEdit() {
        WidgetLook look;
        look.bare = true;
        look.padding = QMargins(14, 10, 14, 10);
        look.pixelSize = 15;
        TalvixStyle::setLook(this, look);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    void setFocusRole(QColor ShieldColors::*role) {
        if (role == m_focusRole)
            return;
        m_focusRole = role;
        update();
    }

protected:
    bool event(QEvent* event) override {
        const bool done = QLineEdit::event(event);
        // A polish may clear the attribute: set it again after each.
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            setAttribute(Qt::WA_OpaquePaintEvent);
        if (event->type() == QEvent::Show)
            prepareGlyphs(font());
        return done;
    }
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            const QImage& back = background();
            const double dpr = back.devicePixelRatio();
            const QRect r = event->rect();
            p.drawImage(QRectF(r), back, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
        }
        QLineEdit::paintEvent(event);
    }

private:
    // The filled box and focus ring, drawn again only when their look changes: a keystroke
    // blits the part it repaints instead of filling and stroking rounded shapes.
    const QImage& background() {
        const Theme& theme = AppTheme::instance().current();
        const double dpr = devicePixelRatioF();
        const QColor fill = withAlpha(theme.onSurface, theme.dark ? 0.08 : 0.055);
        const QColor ring = hasFocus() ? theme.colors.*m_focusRole : QColor();
        if (m_back.isNull() || m_back.devicePixelRatio() != dpr || m_backSize != size() ||
            m_backColours != std::array<QRgb, 3>{theme.surface.rgba(), fill.rgba(), ring.rgba()} ||
            m_backRing != ring.isValid()) {
            m_backSize = size();
            m_backColours = {theme.surface.rgba(), fill.rgba(), ring.rgba()};
            m_backRing = ring.isValid();
            // Opaque, the box is copied into the window's buffer rather than blended over it.
            m_back = QImage(size() * dpr, theme.surface.alpha() == 255 ? QImage::Format_RGB32
                                                                       : QImage::Format_ARGB32_Premultiplied);
            m_back.setDevicePixelRatio(dpr);
            m_back.fill(theme.surface);
            QPainter p(&m_back);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            const QRectF box = QRectF(rect());
            p.drawRoundedRect(box, kRadius, kRadius);
            if (ring.isValid()) {
                p.setPen(QPen(ring, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
            }
        }
        return m_back;
    }

    static constexpr double kRadius = 12;
    QColor ShieldColors::*m_focusRole = &ShieldColors::brand;
    QImage m_back;
    QSize m_backSize;
    std::array<QRgb, 3> m_backColours{};
    bool m_backRing = false;
};

} // namespace

AccountField::AccountField(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_label = themedLabel(label, 13, QFont::DemiBold, &ShieldColors::muted);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_edit = new FieldEdit;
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
    static_cast<FieldEdit*>(m_edit)->setFocusRole(m_error ? &ShieldColors::danger : &ShieldColors::brand);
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

void AccountDialogSurface::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // A part clear of the outline and the corners (what changed in the dialog) is only filled.
    const int inset = int(std::ceil(m_radius)) + 1;
    if (rect().adjusted(inset, 1, -inset, -1).contains(event->rect()) ||
        rect().adjusted(1, inset, -1, -inset).contains(event->rect())) {
        p.fillRect(event->rect(), AppTheme::instance().current().surface);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(shield().divider, 1));
    p.setBrush(AppTheme::instance().current().surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace talvix
