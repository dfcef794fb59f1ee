/*
 * Draws the small statistic pills and builds the panel above the threat list. The panel holds two
 * pages in a stack, both built once in the constructor, and setFrame then picks the page and
 * rewrites every count, label and button state from one plain snapshot. The header keeps no copy
 * of the selection or the busy state, so whoever owns them must send a new frame after each
 * change. Clicks travel the other way, through the callbacks in Actions, and change nothing here
 * by themselves.
 */
#include "features/threats/threats_header.h"

#include "core/engine/protection_state.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/scenes/shield_guard.h"
#include "kit/shadow.h"
#include "kit/state_shield.h"
#include "kit/tri_state_check.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace talvix {

// --- ThreatStat ---

ThreatStat::ThreatStat(const QString& icon, QColor ShieldColors::*role, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_role(role) {
    // The pill is kept at exactly its sizeHint, so the hint has to cover everything paintEvent
    // draws.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

QColor ThreatStat::color() const {
    // The role is a pointer to a member of the theme's colours, looked up at each call. No colour
    // is stored, so the repaint that follows a theme change is enough to pick up the new one.
    return shield().*m_role;
}

void ThreatStat::set(const QString& value, const QString& label) {
    if (value == m_value && label == m_label)
        return;
    m_value = value;
    m_label = label;
    // New text changes the hint's width, so the layout must be told as well; a repaint alone would
    // draw a longer label into the old width and cut it off.
    updateGeometry();
    update();
}

QSize ThreatStat::sizeHint() const {
    const int value = QFontMetrics(pixelFont(14, 800)).horizontalAdvance(m_value);
    const int label = QFontMetrics(pixelFont(13)).horizontalAdvance(m_label);
    // These are the steps paintEvent takes from left to right: margin, icon, gap, value, gap,
    // label, margin. A value 10 wide and a label 90 wide give 154. Change a font or a gap in one
    // place and it must change in the other.
    return QSize(12 + 16 + 6 + value + 6 + label + 14, 32);
}

void ThreatStat::paintEvent(QPaintEvent*) {
    const QColor color = this->color();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.12));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    int x = 12;
    paintIcon(p, QRectF(x, (height() - 16) / 2.0, 16, 16), m_icon, color, IconStyle::Outlined, 16);
    // The icon's 16 pixels and the gap of 6, so the value starts at 34.
    x += 22;
    const QFont valueFont = pixelFont(14, 800);
    p.setFont(valueFont);
    p.setPen(color);
    const int valueWidth = QFontMetrics(valueFont).horizontalAdvance(m_value);
    p.drawText(QRect(x, 0, valueWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_value);
    x += valueWidth + 6;
    p.setFont(pixelFont(13));
    p.setPen(AppTheme::instance().foreground());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// --- ThreatsHeader ---

ThreatsHeader::ThreatsHeader(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 0);
    m_pages = new QStackedWidget;
    // Both pages are built before anything else uses their widgets: buildOpen creates m_title and
    // m_hint, which the theme calls at the end of this constructor need.
    m_clearPage = buildAllClear();
    m_openPage = buildOpen();
    m_pages->addWidget(m_clearPage);
    m_pages->addWidget(m_openPage);
    m_panel = new GlassPanel(m_pages, QMargins(20, 18, 20, 18));
    outer->addWidget(m_panel);
    followForeground(m_title);
    followThemeColour(m_hint, &ShieldColors::muted);
}

QWidget* ThreatsHeader::buildAllClear() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    auto* guard = new ShieldGuard(new StateShield(ProtectionState::protected_, 120, false), 120, 52, 86,
                                  GuardSides::around, true);
    row->addWidget(guard, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("All clear"), page);
    heading->setTextFormat(Qt::PlainText);
    const TextStyle brand = AppTheme::brand(700, {.size = 24});
    heading->setFont(brand.font);
    auto* line = new QLabel(
        QStringLiteral("No threats need your attention. Everything Talvix found has been dealt with."), page);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    followForeground(heading);
    followThemeColour(line, &ShieldColors::muted);
    m_stopped = new ThreatStat(QStringLiteral("gpp_good"), &ShieldColors::safe);
    m_trustedStat = new ThreatStat(QStringLiteral("verified"), &ShieldColors::accent);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    stats->addWidget(m_stopped);
    stats->addWidget(m_trustedStat);
    stats->addStretch(1);
    column->addStretch(1);
    column->addWidget(heading);
    column->addWidget(line);
    column->addSpacing(6);
    column->addLayout(stats);
    column->addStretch(1);
    row->addLayout(column, 1);
    return page;
}

QWidget* ThreatsHeader::buildOpen() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_check = new TriStateCheck(Qt::Unchecked, [this] {
        // Calling an empty std::function throws, so a callback that was not supplied is skipped.
        // The other buttons do the same.
        if (m_actions.onCheck)
            m_actions.onCheck();
    });
    row->addWidget(m_check, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = new QLabel(page);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(AppTheme::brand(650, {.size = 20}).font);
    m_hint = new QLabel(page);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_hint);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Its press handler is not set here: setFrame installs or removes it with the busy state.
    m_fix = new GradientButton(QStringLiteral("Fix all"), QStringLiteral("auto_fix_high"));
    // The colours are handed to the button as values, so they are set once now and again at each
    // theme change. Using m_fix as the connection's context ends the connection when the button
    // goes.
    const auto fixColours = [this] { m_fix->setColors({shield().danger, shield().danger}); };
    fixColours();
    connect(&AppTheme::instance(), &AppTheme::changed, m_fix, fixColours);
    m_ignore = new CardButton(CardButtonLook::outlined, QStringLiteral("Ignore all"),
                              QStringLiteral("visibility_off"));
    connect(m_ignore, &QPushButton::clicked, this, [this] {
        if (m_actions.onIgnore)
            m_actions.onIgnore();
    });
    m_checkAgain =
        new CardButton(CardButtonLook::outlined, QStringLiteral("Check again"), QStringLiteral("refresh"));
    connect(m_checkAgain, &QPushButton::clicked, this, [this] {
        if (m_actions.onCheckAgain)
            m_actions.onCheckAgain();
    });
    buttons->addWidget(m_fix);
    buttons->addWidget(m_ignore);
    buttons->addWidget(m_checkAgain);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    return page;
}

bool ThreatsHeader::allClear() const {
    return m_pages->currentWidget() == m_clearPage;
}

QString ThreatsHeader::title() const {
    return m_title->text();
}

QString ThreatsHeader::hint() const {
    return m_hint->text();
}

void ThreatsHeader::setFrame(const Frame& f) {
    // Only the number of open threats picks the page. The widgets of the hidden page are updated
    // below all the same, so they are current when it comes to the front.
    m_pages->setCurrentWidget(f.open == 0 ? m_clearPage : m_openPage);
    m_stopped->set(QString::number(f.history),
                   f.history == 1 ? QStringLiteral("threat stopped") : QStringLiteral("threats stopped"));
    m_trustedStat->set(QString::number(f.trusted),
                       f.trusted == 1 ? QStringLiteral("file you trust") : QStringLiteral("files you trust"));
    // Without the check for open threats, 0 chosen of 0 would count as all. With 5 open, 5 chosen
    // gives a full tick, 2 a partial one and 0 none.
    const bool all = f.open > 0 && f.chosen == f.open;
    m_check->setState(all ? Qt::Checked : f.chosen > 0 ? Qt::PartiallyChecked : Qt::Unchecked);
    m_title->setText(QStringLiteral("%1 %2 your decision")
                         .arg(f.open)
                         .arg(f.open == 1 ? QStringLiteral("threat needs") : QStringLiteral("threats need")));
    m_hint->setText(f.chosen > 0 ? QStringLiteral("%1 chosen").arg(f.chosen)
                                 : QStringLiteral("Fix locks them away in Quarantine, where they can't run. "
                                                  "Tick some to act on just those."));
    const QString n = QString::number(f.chosen);
    // The label must agree with what the page will act on: the ticked threats if there are some,
    // otherwise all the open ones. With 2 ticked it reads "Fix 2".
    m_fix->setLabel(f.chosen > 0 ? QStringLiteral("Fix ") + n : QStringLiteral("Fix all"));
    m_ignore->setIdleText(f.chosen > 0 ? QStringLiteral("Ignore ") + n : QStringLiteral("Ignore all"));
    // While busy the button gets an empty handler, so a press cannot start a second batch on top
    // of the running one.
    m_fix->setOnPressed(f.busy ? std::function<void()>() : [this] {
        if (m_actions.onFix)
            m_actions.onFix();
    });
    m_ignore->setAvailable(!f.busy);
    m_checkAgain->setIdleText(f.chosen > 0 ? QStringLiteral("Check ") + n + QStringLiteral(" again")
                                           : QStringLiteral("Check again"));
    // The spinner takes the icon's place while the new check runs.
    m_checkAgain->setBusy(f.checking, QStringLiteral("Checking…"));
    // Availability is set only once the busy state has been taken off. During a check the button
    // is left as setBusy made it.
    if (!f.checking)
        m_checkAgain->setAvailable(!f.busy);
}

} // namespace talvix
