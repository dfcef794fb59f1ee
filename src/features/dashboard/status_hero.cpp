/*
 * Draws the dashboard's large status panel: a shield scene, a badge, headline and detail text,
 * three check chips and the buttons for the next action. setInputs() stores a HeroInputs value and
 * apply() pushes it into the widgets, asking functions such as primary(), secondary() and detail()
 * that decide from the inputs alone. arrange() is separate and follows the width, switching
 * between side by side and stacked and making a new scene at each switch. The constructor builds
 * the widgets, arranges them once and then applies the first inputs.
 */
#include "features/dashboard/status_hero.h"

#include "core/format/engine_time.h"
#include "core/format/format.h"
#include "core/now.h"
#include "features/dashboard/dashboard_tiles.h"
#include "features/dashboard/paragraph.h"
#include "kit/app_theme.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/scenes/shield_guard.h"
#include "kit/shadow.h"
#include "kit/state_shield.h"
#include "kit/talvix_style.h"
#include "kit/tween.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <algorithm>

namespace talvix {
namespace {

const QList<QColor> kRed = {QColor::fromRgba(0xFFC8233A), QColor::fromRgba(0xFFFF7A59)};
const QList<QColor> kAmber = {QColor::fromRgba(0xFFD98A0B), QColor::fromRgba(0xFFF2C94C)};

QColor statusHeroMutedColor() {
    return shield().muted;
}

bool stale(const HeroInputs& in) {
    return in.status && ProtectionState::databaseStale(*in.status);
}

} // namespace

// Text that does not parse comes back unchanged. Both dates are taken in local time, so "today"
// means the user's calendar day and not the last 24 hours: at 00:30 on 5 March an update from
// 23:50 reads "4/3" and the clock text. The year is left out.
QString shortTime(const QString& text) {
    const std::optional<QDateTime> time = parseEngineTime(text);
    if (!time)
        return text;
    const QDateTime local = time->toLocalTime();
    const QDate today = now().toLocalTime().date();
    if (local.date() == today)
        return QStringLiteral("today ") + clock(local);
    return QString::number(local.date().day()) + u'/' + QString::number(local.date().month()) + u' ' +
           clock(local);
}

QColor stateColor(ProtectionState state) {
    return shield().*state.colorRole();
}

// --- CheckChip ---

CheckChip::CheckChip(const QString& label, bool ok, QWidget* parent)
    : QWidget(parent), m_label(label), m_ok(ok) {
    // The tween runs from 0 to 1 and only says how far the fade is; colorShown() mixes the
    // colours, and each step asks for a repaint. The size depends on the label and font alone, so
    // it is fixed once and a change of state moves nothing in the row.
    m_tween = new Tween(300, QEasingCurve(QEasingCurve::InOutCubic), this);
    m_tween->setStartValue(0.0);
    m_tween->setEndValue(1.0);
    connect(m_tween, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    setFixedSize(sizeHint());
}

// apply() calls this whenever it has a status, so an unchanged value has to return early or the
// fade would start over each time.
void CheckChip::setOk(bool ok) {
    if (ok == m_ok)
        return;
    // Read before m_ok changes, as colorShown() aims at the colour for m_ok. If a fade is still
    // running this gives the mixture on screen, so a quick change back begins there without a
    // jump.
    m_from = colorShown();
    m_ok = ok;
    m_tween->play();
    update();
}

QColor CheckChip::colorShown() const {
    const QColor to = m_ok ? shield().safe : shield().warning;
    if (m_tween->state() != QAbstractAnimation::Running || !m_from.isValid())
        return to;
    return mixColor(m_from, to, m_tween->currentValue().toDouble());
}

// 8 px, the 17 px icon, a gap of 6, the text and 12 px at the end: a text 100 px wide gives 143.
// paintEvent() puts the text at 31 = 8 + 17 + 6, so the numbers in both must change together.
QSize CheckChip::sizeHint() const {
    const QFontMetricsF metrics(pixelFont(12.5, 600));
    const int text = int(std::ceil(metrics.horizontalAdvance(m_label)));
    const int height = std::max(17, int(std::ceil(metrics.height()))) + 12;
    return QSize(8 + 17 + 6 + text + 12, height);
}

void CheckChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = colorShown();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 0.10));
    const QRectF box(rect());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintIcon(p, QRectF(8, (height() - 17) / 2.0, 17, 17), m_ok ? u"check_circle" : u"error", color,
              IconStyle::Filled, 17);
    p.setFont(pixelFont(12.5, 600));
    p.setPen(withAlpha(AppTheme::instance().foreground(), 0.85));
    p.drawText(QRectF(8 + 17 + 6, 0, width() - 31, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

// --- PauseButton ---

PauseButton::PauseButton(std::function<void(std::optional<int>)> onPause, QWidget* parent)
    : QWidget(parent), m_onPause(std::move(onPause)) {
    setToolTip(QStringLiteral("Pause protection"));
    setCursor(Qt::PointingHandCursor);
    m_menu = new QMenu(this);
    WidgetLook roomy;
    roomy.itemPadding = QMargins(10, 14, 24, 14);
    TalvixStyle::setLook(m_menu, roomy);
    struct Item {
        int value;
        const char* text;
        const char16_t* icon;
    };
    const Item items[] = {{15, "For 15 minutes", u"timer"},
                          {60, "For 1 hour", u"timer"},
                          {-1, "Until I resume it", u"pause_circle"}};
    for (const Item& item : items) {
        QAction* action = m_menu->addAction(QString::fromLatin1(item.text));
        action->setData(item.value);
        action->setIcon(QIcon(iconPixmap(item.icon, 18, shield().muted)));
        // A copy for the lambda, as item refers into a local array that is gone when the menu is
        // used.
        const int value = item.value;
        connect(action, &QAction::triggered, this, [this, value] { choose(value); });
    }
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    setFixedSize(sizeHint());
}

// The value is in minutes: 15 is passed on as 15, while -1 becomes nullopt, a pause without an
// end. With no callback set, the choice does nothing.
void PauseButton::choose(int value) {
    if (m_onPause)
        m_onPause(value < 0 ? std::nullopt : std::optional<int>(value));
}

QSize PauseButton::sizeHint() const {
    const QFontMetricsF metrics(pixelFont(15, 600));
    const int text = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Pause"))));
    return QSize(14 + 20 + 6 + text + 24 + 14, 14 + 24 + 14);
}

void PauseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(shield().hover);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    const QColor muted = shield().muted;
    const double mid = height() / 2.0;
    paintIcon(p, QRectF(14, mid - 10, 20, 20), u"pause", muted, IconStyle::Outlined, 20);
    p.setFont(pixelFont(15, 600));
    p.setPen(muted);
    const QFontMetricsF metrics(p.font());
    const double textWidth = metrics.horizontalAdvance(QStringLiteral("Pause"));
    p.drawText(QRectF(40, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Pause"));
    paintIcon(p, QRectF(40 + textWidth, mid - 12, 24, 24), u"arrow_drop_down", muted, IconStyle::Outlined,
              24);
}

// Opens on release and only with the pointer still inside, so a press can be called off by
// dragging away. The menu's corner goes to the button's lower left.
void PauseButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void PauseButton::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void PauseButton::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

// --- Badge row ---

// The state dot and label, and the database line; the whole row cross-fades when the state changes.
class BadgeRow : public QWidget {
public:
    BadgeRow() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fade = new Tween(StatusHero::kFadeMs, QEasingCurve(QEasingCurve::InOutCubic), this);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        connect(m_fade, &QAbstractAnimation::finished, this, [this] { m_before = QPixmap(); });
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
        setFixedHeight(24);
    }
    // The picture must be taken before the members change, since grab() paints the row with the
    // values it has now; during a fade it catches the mixture on screen. There is no fade for the
    // first badge, a hidden row or one without width, nor when only the database text differs.
    void set(const QString& badge, ProtectionState state, const QString& database) {
        const bool stateChanged = badge != m_badge || state != m_state;
        if (stateChanged && !m_badge.isEmpty() && isVisible() && width() > 0) {
            m_before = grab();
            m_fade->play();
        }
        m_badge = badge;
        m_state = state;
        m_database = database;
        updateGeometry();
        update();
    }
    QString badge() const { return m_badge.toUpper(); }
    QString database() const { return m_database; }
    QSize sizeHint() const override {
        int w = 8 + 9 + int(std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(badge())));
        if (!m_database.isEmpty())
            w += 21 + int(std::ceil(QFontMetricsF(pixelFont(12, 400)).horizontalAdvance(m_database)));
        return QSize(w + 8, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double t = 1;
        if (m_fade->state() == QAbstractAnimation::Running && !m_before.isNull()) {
            t = m_fade->currentValue().toDouble();
            p.setOpacity(1 - t);
            p.drawPixmap(0, 0, m_before);
        }
        p.setOpacity(t);
        const QColor color = stateColor(m_state);
        const double mid = height() / 2.0;
        // The dot's centre lies at 8 and the glow's radius is 8, so starting at 4 lets the glow
        // just touch the left edge uncut.
        double x = 4;
        // The dot's glow: a soft ring of the state colour.
        QRadialGradient glow(QPointF(x + 4, mid), 8);
        glow.setColorAt(0, withAlpha(color, 0.7));
        glow.setColorAt(1, withAlpha(color, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(x + 4, mid), 8, 8);
        p.setBrush(color);
        p.drawEllipse(QPointF(x + 4, mid), 4, 4);
        x += 8 + 9;
        p.setFont(badgeFont());
        p.setPen(color);
        const QString text = badge();
        const double w = QFontMetricsF(badgeFont()).horizontalAdvance(text);
        p.drawText(QRectF(x, 0, w + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w;
        if (m_database.isEmpty())
            return;
        x += 10;
        p.setBrush(withAlpha(shield().muted, 0.4));
        p.drawRect(QRectF(x, mid - 6, 1, 12));
        x += 11;
        p.setFont(pixelFont(12, 400));
        p.setPen(shield().muted);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_database);
    }

private:
    // Used for measuring and for drawing alike: the letter spacing widens the text, and a plain
    // font in sizeHint() would make the row too narrow.
    static QFont badgeFont() {
        QFont f = pixelFont(11.5, 800);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
        return f;
    }
    QString m_badge;
    ProtectionState m_state;
    QString m_database;
    QPixmap m_before;
    Tween* m_fade;
};

// --- StatusHero ---

HeroButton StatusHero::primary(const HeroInputs& in) {
    // The first case that fits wins, so the order is the priority: no engine status, remote
    // session, restore, paused, scan. A remote session during a pause therefore offers to end the
    // session, not to resume.
    if (!in.status)
        return {QStringLiteral("Start protection"), QStringLiteral("power_settings_new"), false, in.onStart};
    if (in.status->remoteSession())
        return {QStringLiteral("End remote session"), QStringLiteral("phone_disabled"), true, in.onEndRemote};
    if (in.state == ProtectionState::threat && in.onRestore)
        return {QStringLiteral("Restore my files"), QStringLiteral("restore"), true, in.onRestore};
    if (in.status->paused)
        return {QStringLiteral("Resume protection"), QStringLiteral("play_arrow"), false, in.onResume};
    // While busy the button keeps its label but gets an empty callback.
    return {QStringLiteral("Run Smart Scan"), QStringLiteral("radar"), false,
            in.busy ? std::function<void()>() : in.onScan};
}

// A set onFix decides alone, even without a status, and takes the place of the full scan; the two
// buttons are never shown together.
StatusHero::Secondary StatusHero::secondary(const HeroInputs& in) {
    if (in.onFix)
        return Secondary::fix;
    if (in.status && in.onFullScan)
        return Secondary::fullScan;
    return Secondary::none;
}

bool StatusHero::showsPause(const HeroInputs& in) {
    return in.status && !in.status->paused && in.onPause;
}

// A pause replaces only the label here; apply() passes the state on unchanged, so the badge colour
// is still that of in.state.
QString StatusHero::badge(const HeroInputs& in) {
    return in.status && in.status->paused ? QStringLiteral("Paused") : in.state.label();
}

// The choice hangs on the wording: without a status, a message that begins with "Starting" selects
// this headline, and one worded otherwise falls back to the state's own. Whoever changes those
// messages must keep the prefix.
QString StatusHero::headline(const HeroInputs& in) {
    if (!in.status && in.message && in.message->startsWith(QLatin1String("Starting")))
        return QStringLiteral("Starting protection");
    if (in.status && in.status->paused)
        return QStringLiteral("Protection is paused");
    return in.state.headline();
}

// Tried in this order: no status, a running fix, a pause, and only then the state. So a fix in
// progress hides the pause text, and a pause hides the threat text.
QString StatusHero::detail(const HeroInputs& in) {
    if (!in.status)
        return in.message.value_or(QStringLiteral("Start the Talvix engine to turn protection on."));
    const EngineStatus& s = *in.status;
    if (in.fixing) {
        return stale(in)
                   ? QStringLiteral("Fixing: getting the newest virus database. This can take a minute.")
                   : QStringLiteral("Fixing: turning protection back on…");
    }
    if (s.paused) {
        const QString head = QStringLiteral(
            "Real-time protection, the ransomware shield, USB scanning and web blocking are off. ");
        if (s.pausedUntil)
            return head + QStringLiteral("They come back on automatically at ") +
                   clock(s.pausedUntil->toLocalTime()) + u'.';
        return head + QStringLiteral("They stay off until you resume them.");
    }
    switch (in.state.value()) {
    case ProtectionState::protected_:
        return QStringLiteral(
            "Real-time protection and the ransomware shield are on, and the virus database is current.");
    case ProtectionState::threat: {
        // The search below counts on remoteSession() being true only while one of remoteTools is
        // inSession(); keep the two tests in step.
        if (s.remoteSession()) {
            const auto tool = std::find_if(s.remoteTools.begin(), s.remoteTools.end(),
                                           [](const RemoteTool& t) { return t.inSession(); });
            return tool->name + QStringLiteral(" is letting someone control this ") + QStringLiteral("PC") +
                   QStringLiteral(
                       " right now. If a caller asked you to install it, it is a scam: end the session.");
        }
        if (!s.shieldAlerts.isEmpty())
            return QStringLiteral(
                "Talvix's ransomware shield noticed something. See what happened and what to do below.");
        if (s.threatsOpen < 1)
            return QStringLiteral("The last scan found threats that are not in quarantine yet.");
        return QStringLiteral("Talvix found ") + QString::number(s.threatsOpen) + u' ' +
               (s.threatsOpen == 1 ? QStringLiteral("threat that needs")
                                   : QStringLiteral("threats that need")) +
               QStringLiteral(" your decision. Open Threats to see each one and fix them.");
    }
    case ProtectionState::checking:
        return QStringLiteral("Connecting to the Talvix engine…");
    case ProtectionState::off:
        return QStringLiteral("Real-time protection and the ransomware shield are both switched off.");
    // Collects each cause that holds, so a stopped shield and an old database give "The ransomware
    // shield is off. The virus database is out of date." If none of the three holds, the text is
    // empty.
    case ProtectionState::attention: {
        QStringList parts;
        if (!s.realtimeRunning)
            parts << QStringLiteral("Real-time protection is off.");
        if (!s.shieldRunning)
            parts << QStringLiteral("The ransomware shield is off.");
        if (stale(in))
            parts << QStringLiteral("The virus database is out of date.");
        return parts.join(u' ');
    }
    }
    return {};
}

// m_content is a row of the scene box, the text column and a spacer, all made before arrange() and
// apply(), which use them without null checks. arrange(true) is a first guess made without a
// width; resizeEvent() corrects it.
StatusHero::StatusHero(HeroInputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs)) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_content = new QWidget;
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, m_content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);

    // Keeps the scene's place in the row, because makeScene() deletes and replaces the scene
    // itself.
    m_sceneBox = new QWidget;
    auto* sceneLayout = new QHBoxLayout(m_sceneBox);
    sceneLayout->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_sceneBox, 0, Qt::AlignCenter);

    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);

    m_badge = new BadgeRow;
    m_columnLayout->addWidget(m_badge);
    m_columnLayout->addSpacing(14);

    m_headline = new Paragraph;
    QFont headlineFont = pixelFont(38, 400);
    headlineFont.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    m_headline->setTextFont(headlineFont);
    m_headline->setLineHeight(1.1);
    m_headline->setFadeMs(kFadeMs);
    m_columnLayout->addWidget(m_headline);
    m_columnLayout->addSpacing(10);

    m_detail = new Paragraph;
    m_detail->setTextFont(pixelFont(15, 400));
    m_detail->setLineHeight(1.5);
    m_detail->setColorRole(&statusHeroMutedColor);
    m_detail->setMaximumWidth(500);
    m_columnLayout->addWidget(m_detail);

    m_checksRow = new QWidget;
    auto* checksLayout = new QVBoxLayout(m_checksRow);
    checksLayout->setContentsMargins(0, 18, 0, 0);
    auto* checksFlow = new QWidget;
    auto* flow = new FlowLayout(checksFlow, 8, 8);
    // apply() addresses the chips by index, so this order is fixed: real-time 0, ransomware shield
    // 1, database 2.
    for (const char* label : {"Real-time protection", "Ransomware shield", "Virus database"}) {
        auto* chip = new CheckChip(QString::fromLatin1(label), true);
        flow->addWidget(chip);
        m_checks << chip;
    }
    checksLayout->addWidget(checksFlow);
    m_columnLayout->addWidget(m_checksRow);
    m_columnLayout->addSpacing(24);

    m_buttonsRow = new QWidget;
    auto* buttons = new FlowLayout(m_buttonsRow, 12, 12);
    m_primary = new GradientButton(QString(), QString());
    m_primary->setLarge(true);
    m_primary->setForeground(Qt::white);
    m_fix = new GradientButton(QStringLiteral("Fix issues"), QStringLiteral("auto_fix_high"));
    m_fix->setLarge(true);
    m_fix->setForeground(Qt::white);
    m_fullScan = new ActionButton(QStringLiteral("Full scan"), QStringLiteral("travel_explore"));
    m_fullScan->setIconSize(20);
    WidgetLook large;
    large.padding = QMargins(18, 18, 18, 18);
    large.pixelSize = 15;
    large.weight = QFont::DemiBold;
    TalvixStyle::setLook(m_fullScan, large);
    m_pause = new PauseButton;
    buttons->addWidget(m_primary);
    buttons->addWidget(m_fix);
    buttons->addWidget(m_fullScan);
    buttons->addWidget(m_pause);
    m_columnLayout->addWidget(m_buttonsRow);

    m_row->addWidget(m_column, 1);
    m_tail = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_row->addItem(m_tail);

    // The filters let placeUnder() run when the content or the column moves or is resized. They
    // may fire before arrange() has made a scene, which is why placeUnder() tests m_scene.
    m_content->installEventFilter(this);
    m_column->installEventFilter(this);
    m_panel = new GlassPanel(m_content, QMargins(8, 8, 40, 8));
    m_panel->setLift(false);
    m_panel->setCachedSurface(true); // the guard scene repaints over it 24 times a second
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);

    arrange(true);
    apply();
}

StatusHero::~StatusHero() = default;

void StatusHero::setInputs(HeroInputs inputs) {
    m_inputs = std::move(inputs);
    apply();
}

QString StatusHero::badgeShown() const {
    return m_badge->badge();
}

QString StatusHero::databaseLine() const {
    return m_badge->database();
}

// Replaces shield and scene together, as both take the size in their constructors. State and
// activity are read from m_inputs, so a scene made by a resize is right at once without apply().
// The two factors scale with the size: 210 gives 92.4 and 151.2, 160 gives 70.4 and 115.2.
void StatusHero::makeScene(bool wide) {
    const double size = wide ? 210 : 160;
    delete m_scene;
    m_shield = new StateShield(m_inputs.state, size, false);
    const bool active =
        m_inputs.state == ProtectionState::protected_ && m_inputs.status && !m_inputs.status->paused;
    m_scene = new ShieldGuard(m_shield, size, 0.44 * size, 0.72 * size,
                              wide ? GuardSides::around : GuardSides::both, active);
    m_sceneBox->layout()->addWidget(m_scene);
    m_scene->installEventFilter(this);
}

// Called on each resize but acts only when the layout changes, so the scene is not made anew for
// every pixel. m_arranged lets the first call through, when m_wide holds no real answer yet.
void StatusHero::arrange(bool wide) {
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    makeScene(wide);
    m_row->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_row->setSpacing(wide ? 48 : 0);
    m_tail->changeSize(0, wide ? 0 : 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_row->setAlignment(m_sceneBox, wide ? Qt::AlignVCenter : Qt::AlignHCenter);
    const Qt::Alignment across = wide ? Qt::AlignLeft : Qt::AlignHCenter;
    m_headline->setAlignment(across);
    m_detail->setAlignment(across);
    for (QWidget* w :
         {static_cast<QWidget*>(m_badge), static_cast<QWidget*>(m_detail), m_checksRow, m_buttonsRow})
        m_columnLayout->setAlignment(w, across);
    // QSpacerItem::changeSize() does not tell the layout, so it is invalidated by hand.
    m_row->invalidate();
}

bool StatusHero::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((watched == m_content || watched == m_column || watched == m_scene) &&
        (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show))
        placeUnder();
    return QWidget::eventFilter(watched, event);
}

void StatusHero::placeUnder() {
    if (!m_scene)
        return;
    // The scene repaints over the picture of what lies under the shield, beside the text but
    // never under it: the text changes and the picture would not.
    QRect box = m_scene->shieldBox();
    // m_column->x() counts from m_content, the box from the scene, so the scene's offset is taken
    // off. With the scene at 20 and the column at 278 the right edge is at most 278 - 20 - 1 =
    // 257; the 1 is there because QRect::right() is the last pixel inside.
    const QPoint at = m_scene->mapTo(m_content, QPoint(0, 0));
    if (m_wide)
        box.setRight(std::min(box.right(), m_column->x() - at.x() - 1));
    else
        box.setBottom(std::min(box.bottom(), m_column->y() - at.y() - 1));
    m_scene->setPictureUnder(box);
}

void StatusHero::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // kWideFrom is compared with the room inside the panel: with side padding of 8 and 40, the
    // hero must be 48 px wider than that.
    const QMargins pad = m_panel->padding();
    arrange(width() - pad.left() - pad.right() >= kWideFrom);
}

// Can run any number of times with the same inputs: CheckChip::setOk() and BadgeRow::set() start a
// fade only when their value differs.
void StatusHero::apply() {
    const HeroInputs& in = m_inputs;
    const ProtectionState state = in.state;
    m_panel->setGlow(stateColor(state));

    if (m_shield)
        m_shield->setState(state);
    if (m_scene)
        m_scene->setActive(state == ProtectionState::protected_ && in.status && !in.status->paused);

    m_badge->set(badge(in), state,
                 in.status && in.status->lastUpdate
                     ? QStringLiteral("Database updated ") + shortTime(*in.status->lastUpdate)
                     : QString());
    m_headline->setText(headline(in));
    m_detail->setText(detail(in));

    // Without a status the chips are hidden and keep their last values, as there is nothing to
    // judge them by.
    m_checksRow->setVisible(in.status.has_value());
    if (in.status) {
        m_checks[0]->setOk(in.status->realtimeRunning);
        m_checks[1]->setOk(in.status->shieldRunning);
        m_checks[2]->setOk(!ProtectionState::databaseStale(*in.status));
    }

    const HeroButton first = primary(in);
    m_primary->setLabel(first.label);
    m_primary->setIcon(first.icon);
    m_primary->setColors(first.red ? kRed : QList<QColor>());
    m_primary->setOnPressed(first.onPressed);

    const Secondary second = secondary(in);
    m_fix->setVisible(second == Secondary::fix);
    m_fix->setLabel(in.fixing ? QStringLiteral("Fixing…") : QStringLiteral("Fix issues"));
    m_fix->setColors(state == ProtectionState::threat ? kRed : kAmber);
    m_fix->setBusy(in.fixing);
    m_fix->setOnPressed(in.onFix);
    m_fullScan->setVisible(second == Secondary::fullScan);
    m_fullScan->setOnPressed(in.busy ? std::function<void()>() : in.onFullScan);

    m_pause->setVisible(showsPause(in));
    m_pause->setOnPause(in.onPause);
    m_buttonsRow->updateGeometry();
}

} // namespace talvix
