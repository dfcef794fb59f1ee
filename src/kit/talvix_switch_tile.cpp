/*
 * Builds a list row whose value is changed only by the page. A click on the row and a click on its
 * switch both end in ask(), which passes the opposite of the row's value to the callback; the page
 * answers with setValue(), which updates the row and the switch together. Whether a callback is
 * set decides the cursor, the hover fill and whether presses are taken.
 */
#include "kit/talvix_switch_tile.h"

#include "kit/app_theme.h"
#include "kit/talvix_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace talvix {
namespace {

// Row texts follow the theme's colours as they change.
class RowLabel : public QLabel {
public:
    RowLabel(const QString& text, bool subtitle) : QLabel(text), m_subtitle(subtitle) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        QFont f = font();
        f.setPixelSize(subtitle ? 13 : 15);
        if (!subtitle)
            f.setWeight(QFont::DemiBold);
        setFont(f);
        recolour();
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { recolour(); });
    }

private:
    void recolour() {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, m_subtitle ? shield().muted : AppTheme::instance().foreground());
        setPalette(p);
    }
    bool m_subtitle;
};

} // namespace

// Either text widget may be null and is then left out. The layouts make the given widgets children
// of the row, so the row deletes them.
TalvixSwitchTile::TalvixSwitchTile(QWidget* title, QWidget* subtitle, bool value,
                                   std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), m_value(value) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (title)
        texts->addWidget(title);
    if (subtitle)
        texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // Created without a callback; setOnChanged() below links it to ask(), so the switch must exist
    // before that call.
    m_switch = new TalvixSwitch(value, {}, this);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    setMinimumHeight(64);
    setOnChanged(std::move(onChanged));
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

// An empty subtitle makes no label at all, so the title stays centred without a blank line under
// it.
TalvixSwitchTile::TalvixSwitchTile(const QString& title, const QString& subtitle, bool value,
                                   std::function<void(bool)> onChanged, QWidget* parent)
    : TalvixSwitchTile(new RowLabel(title, false),
                       subtitle.isEmpty() ? nullptr : new RowLabel(subtitle, true), value,
                       std::move(onChanged), parent) {}

void TalvixSwitchTile::setValue(bool value) {
    m_value = value;
    m_switch->setValue(value);
}

void TalvixSwitchTile::setOnChanged(std::function<void(bool)> onChanged) {
    m_onChanged = std::move(onChanged);
    if (m_onChanged) {
        // The switch's own argument is dropped: ask() works from m_value, so both ways of clicking
        // ask for the same value.
        m_switch->setOnChanged([this](bool) { ask(); });
        setCursor(Qt::PointingHandCursor);
    } else {
        m_switch->setOnChanged({});
        unsetCursor();
    }
    update();
}

void TalvixSwitchTile::ask() {
    if (!m_onChanged)
        return;
    const std::function<void(bool)> onChanged = m_onChanged; // the callback may delete the row
    // m_value stays as it is here. With false, each click asks for true until setValue(true) is
    // called.
    onChanged(!m_value);
}

void TalvixSwitchTile::paintEvent(QPaintEvent*) {
    // m_hover is tracked even without a callback, so a callback set while the cursor is on the row
    // shows the fill at once.
    if (!m_hover || !m_onChanged)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shield().hover);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

void TalvixSwitchTile::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void TalvixSwitchTile::leaveEvent(QEvent* event) {
    m_hover = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void TalvixSwitchTile::mousePressEvent(QMouseEvent* event) {
    if (!m_onChanged || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
}

void TalvixSwitchTile::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_onChanged || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A release outside the row is no tap. The flag is cleared before ask(), since the row may be
    // gone afterwards.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        ask();
}

} // namespace talvix
