/*
 * Loads the engine's permission list and shows it as full rows, or in slim form as an amber box of
 * the permissions that are not allowed. Construction, a return to the foreground, retries and
 * re-check ticks all start load(), which filters the answer and lets rebuild() replace the widgets
 * when the shown items differ. A row's button leads to turnOn(), which asks through the engine and
 * then re-checks for a while, or opens the settings link. Coroutines may outlive the panel, so
 * they hold it through a QPointer and test that before touching members after a wait.
 */
#include "kit/permissions_panel.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/engine_reach.h"
#include "core/platform/shell_links.h"
#include "kit/app_theme.h"
#include "kit/curves.h"
#include "kit/engine_poll.h"
#include "kit/icons.h"
#include "kit/motion.h"
#include "kit/permission_item.h"
#include "kit/plain_label.h"
#include "kit/tween.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace talvix {
namespace {

constexpr int kEntranceMs = 450;
constexpr double kEntranceRise = 8;
constexpr int kTipDelayMs = 400;

bool allowed(const QJsonObject& item) {
    return PermissionsPanel::text(item, "status") == QLatin1String("allowed");
}
// Only a JSON true counts; a missing value, a number or the text "true" does not.
bool canAsk(const QJsonObject& item) {
    return item.value("can_ask") == QJsonValue(true);
}

// The colour is a pointer to a member of the theme's colours, not a colour, so widgets can look it
// up again after a theme change.
struct StatusLook {
    QString text;
    QColor ShieldColors::*color;
};

StatusLook statusLook(const QJsonObject& item) {
    const QString status = PermissionsPanel::text(item, "status");
    if (status == QLatin1String("allowed"))
        return {QStringLiteral("On"), &ShieldColors::safe};
    if (status == QLatin1String("off"))
        return {QStringLiteral("Off for this computer"), &ShieldColors::warning};
    if (status == QLatin1String("denied"))
        return {QStringLiteral("Off"), &ShieldColors::warning};
    // An unknown or missing status lands here too, so a status the panel has no words for still
    // gets a row.
    return {QStringLiteral("Not set up yet"), &ShieldColors::muted};
}

// Sums up keys and statuses in list order, for example "a=allowed,b=off". Names and reasons are
// left out, so a reworded reason redraws the rows but does not count as a change for the callback.
QString signature(const QList<QJsonObject>& items) {
    QStringList parts;
    for (const QJsonObject& item : items)
        parts << PermissionsPanel::text(item, "key") + u'=' + PermissionsPanel::text(item, "status");
    return parts.join(u',');
}

// A label in the theme's `role` (the foreground colour without one), followed on a theme change
// in place: the rows are not made again for another theme.
QLabel* label(const QString& value, double px, int weight, QColor ShieldColors::*role, bool wrap = false,
              bool italic = false) {
    auto* l = new QLabel(value);
    l->setTextFormat(Qt::PlainText); // engine text
    l->setWordWrap(wrap);
    QFont f = l->font();
    setPixelSizeF(f, px);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    l->setFont(f);
    if (role)
        followThemeColour(l, role);
    else
        followForeground(l);
    return l;
}

// A painted icon of the kit's icon font; no name draws the outlined exclamation circle.
class IconView : public QWidget {
public:
    IconView(QString name, IconStyle style, int size, QColor ShieldColors::*role)
        : m_name(std::move(name)), m_style(style), m_role(role) {
        setFixedSize(size, size);
        // Hovering and clicking pass through to the row underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (m_name.isEmpty()) {
            paintExclamationCircle(p, QRectF(rect()));
            return;
        }
        paintIcon(p, QRectF(rect()), m_name, shield().*m_role, m_style, width());
    }

private:
    // The outlined exclamation circle, drawn on the icon grid of 24 (the icon font's "error"
    // glyph comes out filled in its outlined style).
    void paintExclamationCircle(QPainter& p, const QRectF& box) {
        p.setRenderHint(QPainter::Antialiasing);
        // One unit of the 24-unit grid in pixels: a 24 px box gives 1, a 12 px box 0.5. The ring
        // has radius 9 and a pen 2 wide, so it reaches 10 units from the centre and stays inside
        // the box.
        const double u = box.width() / 24;
        const QPointF c = box.center();
        const QColor color = shield().*m_role;
        p.setPen(QPen(color, 2 * u));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 9 * u, 9 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The bar runs from 5 units above the centre to 1 below it and the dot from 3 to 5 below,
        // which leaves a gap of 2 units between them.
        p.drawRect(QRectF(c.x() - u, c.y() - 5 * u, 2 * u, 6 * u));
        p.drawRect(QRectF(c.x() - u, c.y() + 3 * u, 2 * u, 2 * u));
    }

    QString m_name;
    IconStyle m_style;
    QColor ShieldColors::*m_role;
};

// The tonal filled button of the rows: a light brand tint with brand-coloured text. Painted in
// the current colours, so a theme change restyles and re-lays out nothing.
class TonalButton : public QPushButton {
public:
    TonalButton(const QString& text, bool compact)
        : QPushButton(text), m_radius(compact ? 10 : 12), m_padY(compact ? 5 : 8), m_padX(compact ? 14 : 18) {
        setCursor(Qt::PointingHandCursor);
        // paintEvent() reads underMouse(), so the button has to be repainted when the pointer
        // enters or leaves; this attribute brings that about.
        setAttribute(Qt::WA_Hover);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override {
        // Measured with the same heavier font that paintEvent() uses; the widget's own font could
        // give a narrower size and cut the text.
        const QFontMetrics metrics(labelFont());
        return QSize(metrics.horizontalAdvance(text()) + 2 * m_padX, metrics.height() + 2 * m_padY);
    }
    // The minimum equals the hint, so a narrow row takes width from the text beside the button and
    // not from its label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor brand = shield().brand;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(brand, underMouse() && isEnabled() ? 0.26 : 0.16));
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setFont(labelFont());
        p.setPen(brand);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }

private:
    QFont labelFont() const {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
    int m_radius;
    int m_padY;
    int m_padX;
};

// One line: a bold part, then a muted part, cut with an ellipsis as a whole.
class SlimLine : public QWidget {
public:
    SlimLine(QString strong, QString soft) : m_strong(std::move(strong)), m_soft(std::move(soft)) {
        // slimLineTexts() finds the lines by this name and casts them without a check, so no other
        // kind of widget inside the panel may carry it.
        setObjectName(QStringLiteral("slimLine"));
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
        // With its width ignored, a long text cannot widen the panel; the layout hands out what is
        // left and the line elides to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font(true)).height() + 2);
    }
    // Repeats the cutting rule of paintEvent(), so the two must change together. At a width of
    // 200, a bold part of 120 leaves 80 for the muted part; a bold part of 210 is itself elided
    // and the muted part is dropped.
    QString shownText() const {
        const QFontMetrics bold(font(true));
        const QFontMetrics plain(font(false));
        if (bold.horizontalAdvance(m_strong) >= width())
            return bold.elidedText(m_strong, Qt::ElideRight, width());
        return m_strong +
               plain.elidedText(m_soft, Qt::ElideRight, width() - bold.horizontalAdvance(m_strong));
    }
    QSize sizeHint() const override {
        return QSize(QFontMetrics(font(true)).horizontalAdvance(m_strong) +
                         QFontMetrics(font(false)).horizontalAdvance(m_soft),
                     height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFontMetrics bold(font(true));
        const QFontMetrics plain(font(false));
        // Centres the bold font's ascent and descent in the height. With height 20, ascent 14 and
        // descent 4 the baseline is 15, so the text spans 1 to 19. Both parts share this baseline.
        const int baseline = (height() + bold.ascent() - bold.descent()) / 2;
        p.setFont(font(true));
        p.setPen(AppTheme::instance().foreground());
        if (bold.horizontalAdvance(m_strong) >= width()) {
            p.drawText(0, baseline, bold.elidedText(m_strong, Qt::ElideRight, width()));
            return;
        }
        p.drawText(0, baseline, m_strong);
        const int x = bold.horizontalAdvance(m_strong);
        p.setFont(font(false));
        p.setPen(shield().muted);
        p.drawText(x, baseline, plain.elidedText(m_soft, Qt::ElideRight, width() - x));
    }

private:
    QFont font(bool strong) const {
        QFont f = QWidget::font();
        setPixelSizeF(f, 13.5);
        f.setWeight(strong ? QFont::Bold : QFont::Normal);
        return f;
    }
    QString m_strong;
    QString m_soft;
};

// Shows a tool tip after 400 ms of hovering.
class HoverTip : public QObject {
public:
    // The target is also the parent, so the tip and its timer go away with the row and m_target
    // cannot dangle.
    HoverTip(QWidget* target, QString tip) : QObject(target), m_target(target), m_tip(std::move(tip)) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kTipDelayMs);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { QToolTip::showText(QCursor::pos(), m_tip, m_target); });
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Enter)
            m_timer.start();
        else if (event->type() == QEvent::Leave) {
            // Leaving before the delay is over cancels the tip, and leaving later hides the one on
            // screen.
            m_timer.stop();
            QToolTip::hideText();
        } else if (event->type() == QEvent::ToolTip)
            return true; // ours, not the platform's delay
        // Enter and Leave are only observed; the target still handles them itself.
        return false;
    }

private:
    QWidget* m_target;
    QString m_tip;
    QTimer m_timer;
};

// The amber box of the slim form. It enters (fades in, sliding down 8 px into place) once, when
// created: the panel creates it each time it appears after having been absent.
class SlimBox : public QWidget {
public:
    explicit SlimBox(bool enter) : m_enter(enter) {
        setObjectName(QStringLiteral("talvixPermissionsBox"));
        auto* outer = new QVBoxLayout(this);
        // The gap below belongs to the box, so it disappears together with it and an empty panel
        // takes no space.
        outer->setContentsMargins(0, 0, 0, 14);
        m_inner = new QWidget;
        m_rows = new QVBoxLayout(m_inner);
        m_rows->setContentsMargins(14, 8, 8, 8);
        m_rows->setSpacing(2);
        outer->addWidget(m_inner);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    QVBoxLayout* rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // A show event comes again whenever the box is shown after being hidden. The flag is set
        // even if no animation runs, so a later show cannot start a belated entrance.
        if (m_started)
            return;
        m_started = true;
        if (!m_enter || !Motion::instance().animate())
            return;
        m_tween = new Tween(kEntranceMs, QEasingCurve(QEasingCurve::Linear), this);
        connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_value = v.toDouble();
            update();
        });
        connect(m_tween, &QAbstractAnimation::finished, this, [this] {
            m_value = 1;
            m_snapshot = {};
            m_inner->show();
            m_tween->deleteLater();
            m_tween = nullptr;
            setProperty("entering", false);
            update();
        });
        m_value = 0;
        // During the entrance a snapshot stands in for the rows, so nothing re-renders per frame.
        layout()->activate();
        // The layout has to be activated first: at the first show the rows may not have their
        // final size yet, and both the snapshot and the painted frame depend on it.
        m_snapshot = m_inner->grab();
        QSizePolicy policy = m_inner->sizePolicy();
        // A hidden widget normally gives up its place in the layout. Keeping its size stops the
        // box from collapsing during the entrance, and paintEvent() still reads its geometry.
        policy.setRetainSizeWhenHidden(true);
        m_inner->setSizePolicy(policy);
        m_inner->hide();
        setProperty("entering", true);
        m_tween->play(0.0, 1.0);
    }
    void paintEvent(QPaintEvent*) override {
        // The tween delivers linear progress and the easing is applied here. An eased value of
        // 0.75 paints at 75% opacity and 2 px above the final place; at rest the value is 1, which
        // means full opacity and no offset.
        const double eased = curves::outCubic().valueForProgress(m_value);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(eased);
        p.translate(0, -kEntranceRise * (1 - eased));
        const ShieldColors& c = shield();
        // Moved inwards by half a pixel so that the 1 px outline falls within the geometry of the
        // rows and is not cut at its edge.
        const QRectF box = QRectF(m_inner->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(c.warning, 0.3), 1));
        p.setBrush(withAlpha(c.warning, 0.1));
        p.drawRoundedRect(box, 14, 14);
        if (!m_snapshot.isNull())
            p.drawPixmap(m_inner->geometry().topLeft(), m_snapshot);
    }

private:
    bool m_enter;
    QWidget* m_inner;
    QVBoxLayout* m_rows;
    Tween* m_tween = nullptr;
    double m_value = 1;
    bool m_started = false;
    QPixmap m_snapshot;
};

} // namespace

// Without a value in `only` every named permission is kept, while an empty set keeps none. The
// client is optional: with null there is no retry and no engine tracking, and load() ends before
// asking anything.
PermissionsPanel::PermissionsPanel(EngineClient* client, std::optional<QSet<QString>> only, bool slim,
                                   std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), m_client(client), m_only(std::move(only)), m_slim(slim),
      m_onChanged(std::move(onChanged)) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &PermissionsPanel::applicationStateChanged);
    if (client) {
        m_readAgain = new ReadAgain(
            *client, [this] { startLoad(); }, this);
        // The re-checks after "Turn on" wait while the engine is known to be down; a load that
        // failed meanwhile is made again when it answers (above).
        EngineReach& reach = EngineReach::of(*client);
        connect(&reach, &EngineReach::wentDown, this, [this] {
            // Only a re-check that was actually running is marked as held, so an engine that comes
            // back does not start one nobody asked for.
            if (m_recheck && m_recheck->isActive()) {
                m_recheck->stop();
                m_recheckHeld = true;
            }
        });
        connect(&reach, &EngineReach::answered, this, [this] {
            if (!m_recheckHeld)
                return;
            // The tick count is left as it was, so a re-check continues where it stopped and an
            // outage does not grant it extra ticks.
            m_recheckHeld = false;
            m_recheck->start();
        });
    }
    startLoad();
}

PermissionsPanel::~PermissionsPanel() {
    if (m_recheck)
        m_recheck->stop();
}

QString PermissionsPanel::text(const QJsonObject& item, const QString& key) {
    return permissionText(item, key);
}

// Keeps the text before the earliest of the four marks: "Needed for scans, even at night." becomes
// "Needed for scans". A mark inside a word or number cuts as well, so "Version 2.5 needed" becomes
// "Version 2". Without a mark the whole text stays.
QString PermissionsPanel::shortReason(const QString& text) {
    qsizetype cut = text.size();
    for (QChar mark : {u',', u'.', u';', u':'}) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0)
            cut = std::min(cut, at);
    }
    // No cut by length: the line elides at its own width.
    return text.left(cut).trimmed();
}

bool PermissionsPanel::canOpen(const QString& link) {
    return urlAccepted(link);
}

QStringList PermissionsPanel::slimLineTexts() const {
    QStringList out;
    for (const QWidget* line : findChildren<QWidget*>(QStringLiteral("slimLine")))
        out << static_cast<const SlimLine*>(line)->shownText();
    return out;
}

// Nothing loaded yet and nothing to show both give an empty list. In slim form an allowed
// permission drops out, so the box vanishes once all are allowed.
QList<QJsonObject> PermissionsPanel::shownItems() const {
    if (!m_items)
        return {};
    if (!m_slim)
        return *m_items;
    QList<QJsonObject> off;
    for (const QJsonObject& item : *m_items)
        if (!allowed(item))
            off << item;
    return off;
}

// A re-check held back by an engine outage still counts as going on, although its poll is stopped.
bool PermissionsPanel::rechecking() const {
    return m_recheck && (m_recheck->isActive() || m_recheckHeld);
}

bool PermissionsPanel::recheckTicking() const {
    return m_recheck && m_recheck->ticking();
}

// Coming back from the Settings page is a moment when a status may have changed.
void PermissionsPanel::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
        startLoad();
}

// Does not wait for or cancel a load already under way; load() sorts out answers that overlap.
void PermissionsPanel::startLoad() {
    spawn(load(), QStringLiteral("permissions"));
}

QCoro::Task<> PermissionsPanel::load() {
    QPointer self(this);
    if (!m_client)
        co_return;
    // Numbered before the wait, so the order of starting decides and not the order of answering.
    // If loads 1 and 2 overlap and 2 answers first, m_newestApplied becomes 2 and the late answer
    // of 1 is dropped.
    const int sequence = ++m_loadsStarted;
    QList<QJsonObject> answer;
    try {
        answer = co_await m_client->permissions();
    } catch (const EngineException&) {
        // Keep what is shown; the engine's next answer after a start, a foreground return or a
        // tick tries again.
        if (self && m_readAgain)
            m_readAgain->failed();
        co_return;
    }
    // The panel may have been destroyed during the wait, so no member may be used before this
    // test.
    if (!self)
        co_return;
    // Reported even for an answer dropped just below, because the engine did respond.
    if (m_readAgain)
        m_readAgain->succeeded();
    // Loads may overlap: an answer older than one already applied is dropped.
    if (sequence < m_newestApplied)
        co_return;
    m_newestApplied = sequence;

    QList<QJsonObject> items;
    for (const QJsonObject& item : answer) {
        const QJsonValue key = item.value("key");
        if (!key.isString())
            continue; // not a permission we can name or ask for
        if (!m_only || m_only->contains(key.toString()))
            items << item;
    }
    // Taken before m_items is replaced. The first load has nothing to compare with, so it never
    // calls the change callback, whatever it brings.
    const std::optional<QString> before = m_items ? std::optional(signature(*m_items)) : std::nullopt;
    // Must be set before rebuild(), which gets its rows from m_items through shownItems().
    // Listeners of loaded() and the callback then find the new rows in place.
    m_items = items;
    rebuild();
    emit loaded();
    if (before && *before != signature(items) && m_onChanged)
        m_onChanged();
}

void PermissionsPanel::rebuild() {
    const QList<QJsonObject> shown = shownItems();
    // Compares whole objects, so a new reason or link rebuilds the rows even when the statuses are
    // the same. Re-check ticks that bring nothing new leave hover and a running entrance
    // undisturbed.
    if (m_builtOnce && shown == m_built)
        return; // nothing new to show: the widgets stay
    m_builtOnce = true;
    m_built = shown;
    // Noted before the old content is let go, as the pointer is cleared below and could no longer
    // tell a first appearance from a change of rows.
    const bool hadBox = m_content != nullptr;
    if (m_content) {
        // Hidden at once so that it takes no room beside its replacement; the deletion itself
        // waits for the event loop.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (shown.isEmpty()) {
        updateGeometry();
        return; // takes no space
    }
    if (m_slim) {
        // The box enters when it appears after having been absent, not when its rows change.
        auto* box = new SlimBox(!hadBox);
        for (const QJsonObject& item : shown)
            box->rows()->addWidget(slimRow(item));
        m_content = box;
    } else {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const QJsonObject& item : shown)
            rows->addWidget(fullRow(item));
        m_content = column;
    }
    m_layout->addWidget(m_content);
    m_content->show();
    updateGeometry();
}

// Asking through the engine is preferred over the settings link when both are possible. Null tells
// the row to leave out the button together with the space before it.
QWidget* PermissionsPanel::actionButton(const QJsonObject& item, bool compact) {
    const bool ask = canAsk(item);
    if (!ask && !settingsLink(item))
        return nullptr; // nothing we could open
    auto* button =
        new TonalButton(ask ? QStringLiteral("Turn on") : QStringLiteral("Open Settings"), compact);
    // The handler keeps its own copy of the item, so a click acts on what the row showed when it
    // was built, even if m_items has been replaced since.
    connect(button, &QPushButton::clicked, this,
            [this, item] { spawn(turnOn(item), QStringLiteral("permissions")); });
    return button;
}

QWidget* PermissionsPanel::fullRow(const QJsonObject& item) {
    const bool on = allowed(item);
    const StatusLook look = statusLook(item);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(0);
    // An empty icon name makes IconView paint the exclamation circle, which is how a permission
    // that is not allowed is marked.
    h->addWidget(
        new IconView(on ? QStringLiteral("check_circle") : QString(), IconStyle::Filled, 22, look.color), 0,
        Qt::AlignTop);
    h->addSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(label(text(item, "name"), 14, 600, nullptr));
    first->addWidget(label(look.text, 12, 700, look.color));
    first->addStretch(1);
    column->addLayout(first);
    column->addWidget(label(text(item, "why"), 12.5, 400, &ShieldColors::muted, true));
    // Shown only where the engine cannot ask and the user has to go to Settings. Coming back makes
    // the application active, which loads the list again and so updates the row.
    if (!on && !canAsk(item)) {
        column->addWidget(label(
            text(item, "status") == QLatin1String("off")
                ? QStringLiteral("It's switched off for every app. Turn it on in Settings, then come back.")
                : QStringLiteral("Switch Talvix Antivirus on there, then come back."),
            12, 400, &ShieldColors::muted, true, true));
    }
    // The text column takes all spare width, which gives the wrapped reason room and pushes the
    // button to the right edge.
    h->addLayout(column, 1);
    if (!on) {
        if (QWidget* button = actionButton(item, false)) {
            h->addSpacing(12);
            h->addWidget(button, 0, Qt::AlignTop);
        }
    }
    return row;
}

// Receives only items that are not allowed, since shownItems() has removed the others; the warning
// icon and the words "is off" therefore need no check of the status.
QWidget* PermissionsPanel::slimRow(const QJsonObject& item) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(new IconView(QString(), IconStyle::Outlined, 20, &ShieldColors::warning));
    h->addSpacing(10);
    const QString soft = text(item, "status") == QLatin1String("off")
                             ? QStringLiteral("  ·  switched off for every app")
                             : QStringLiteral("  ·  ") + shortReason(text(item, "why"));
    h->addWidget(new SlimLine(text(item, "name") + QStringLiteral(" is off"), soft), 1);
    if (QWidget* button = actionButton(item, true)) {
        h->addSpacing(10);
        h->addWidget(button);
    }
    // The line shows only a shortened reason, or none when the permission is off for every app, so
    // the tip gives the full text.
    new HoverTip(row, text(item, "why"));
    return row;
}

// Takes the item by value because the coroutine goes on after the click, when the row and its
// handler may already have been replaced by a rebuild.
QCoro::Task<> PermissionsPanel::turnOn(QJsonObject item) {
    QPointer self(this);
    if (canAsk(item) && m_client) {
        // C++ does not allow co_await inside a catch block, so the outcome is noted here and a
        // failed request falls through to the settings link after the block.
        bool asked = false;
        try {
            co_await m_client->askPermission(text(item, "key"));
            asked = true;
        } catch (const EngineException&) {
            // Windows could not be asked: the Settings page is the way.
        }
        if (asked) {
            if (!self)
                co_return; // gone meanwhile: no timer for a panel that is not there
            // Paused while the window is away (one look on its return) or the engine is down.
            if (!m_recheck)
                m_recheck = new EnginePoll(
                    kRecheckMs, [this] { recheckTick(); }, this);
            // A new request starts the count from zero, even if an earlier re-check was still
            // running, so each click gets the full number of ticks.
            m_recheck->stop();
            m_recheckCount = 0;
            // With the engine down the poll is not started at all; the held flag lets the next
            // answer from the engine start it.
            m_recheckHeld = m_client && EngineReach::of(*m_client).down();
            if (!m_recheckHeld)
                m_recheck->start();
            co_return;
        }
    }
    // Uses only the coroutine's own item and free functions, so the link can be opened even if the
    // panel has gone while the engine was being asked.
    const std::optional<QString> link = settingsLink(item);
    if (link)
        co_await openUrl(*link);
}

void PermissionsPanel::recheckTick() {
    ++m_recheckCount;
    // The first kRecheckTicks ticks just load. The one after them stops the poll and still loads,
    // so with a limit of 3 there would be four loads, the fourth being the last.
    if (m_recheckCount > kRecheckTicks) {
        m_recheck->stop();
        m_recheckHeld = false;
    }
    startLoad();
}

void PermissionsPanel::recheckTickForTests() {
    // Also ticks while the re-check is held, when the poll itself would not; without a re-check it
    // does nothing, as recheckTick() needs the poll to exist.
    if (rechecking())
        recheckTick();
}

} // namespace talvix
