/*
 * Builds the pieces of the scan page: scan-kind cards, the live progress panel, external drive
 * tiles and the threat list, with the wording they show. Stateless functions turn a scan record or
 * a drive's JSON into text, and the widgets call them when new data arrives. Data comes in through
 * setRecord, setDrive and setThreats; clicks go out through the callbacks handed over with it. In
 * the threat list the model reports the narrowest change it can, the list drops the delegate's
 * measured heights for the rows affected, and then asks the surrounding layout for a new height.
 */
#include "features/scan/scan_parts.h"

#include "core/async.h"
#include "core/engine/json_read.h"
#include "core/format/engine_time.h"
#include "core/format/format.h"
#include "kit/app_theme.h"
#include "kit/count_text.h"
#include "kit/elided_label.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/icons.h"
#include "kit/pill_progress.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/state_shield.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace talvix::scan {
namespace {

constexpr int kStopSpinner = 16;
constexpr int kShadowRoom = 20; // a scan-kind card's padding around its icon square

// Whole number nearest to x, halves away from zero.
qint64 nearest(double x) {
    return qint64(std::llround(x));
}

QLabel* textLabel(const QString& text, double px, int weight = 400, bool wrap = false) {
    auto* l = new QLabel(text);
    // With the default automatic format QLabel would render a string that looks like HTML as
    // markup instead of showing it literally.
    l->setTextFormat(Qt::PlainText); // engine text among it
    l->setWordWrap(wrap);
    l->setFont(pixelFont(px, weight));
    return l;
}

// Pads but never cuts: 7 gives "07" and 125 stays "125", which lets the minutes of a long scan run
// past two digits.
QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The icon square of the cards and tiles: brand gradient, white icon. Its shadow paints behind
// it, beyond its box, so the square itself lines up with the text beside and below it.
class IconTile : public QWidget {
public:
    IconTile(QString icon, int size, double radius, double iconSize, bool shadow, QWidget* parent = nullptr)
        : QWidget(parent), m_icon(std::move(icon)), m_radius(radius), m_iconSize(iconSize) {
        setFixedSize(size, size);
        if (shadow) {
            // The brand colour is read inside the lambda, at each paint, so a theme change needs
            // only a repaint of the layer and no new shadow setup.
            m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) {
                paintShadow(p, box, m_radius, shadowOf(shield().brand));
            });
            // Within the card's 20 px padding: the blur's tail beyond it is below a thousandth.
            const QMargins reach = shadowReach(shadowOf(Qt::black));
            // Left, top and right are capped at the card's padding. The bottom keeps its full
            // reach, since the shadow is shifted 4 px down and falls further on that side.
            m_back->setMargins(QMargins(std::min(reach.left(), kShadowRoom),
                                        std::min(reach.top(), kShadowRoom),
                                        std::min(reach.right(), kShadowRoom), reach.bottom()));
            // The layer is the receiver, so the connection ends with it. The overload cast picks
            // the update() without arguments.
            connect(&AppTheme::instance(), &AppTheme::changed, m_back, qOverload<>(&QWidget::update));
        }
    }
    void setIcon(const QString& icon) {
        // Drive tiles set their icon again with each setDrive call, so an unchanged name must not
        // cost a repaint.
        if (icon != m_icon) {
            m_icon = icon;
            update();
        }
    }
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath shape;
        shape.addRoundedRect(box, m_radius, m_radius);
        p.fillPath(shape, shield().brandGradient(box));
        paintIcon(p, box, m_icon, Qt::white, IconStyle::Filled, m_iconSize);
    }

private:
    static Shadow shadowOf(const QColor& brand) { return Shadow{withAlpha(brand, 0.30), QPointF(0, 4), 12}; }

    QString m_icon;
    double m_radius;
    double m_iconSize;
    BackLayer* m_back = nullptr;
};

} // namespace

// --- Texts ---

QString roughDuration(qint64 seconds) {
    // Negative and zero input also ends here, so the rounding below works on at least one minute.
    if (seconds < 60) {
        return QStringLiteral("Under a minute");
    }
    // Rounds to whole minutes first, then to steps of five from ten minutes on. 400 s is 6.67,
    // shown as 7 min; 1000 s is 16.67, rounded to 17 and then to 15 min.
    qint64 minutes = nearest(double(seconds) / 60.0);
    if (minutes >= 10) {
        minutes = nearest(double(minutes) / 5.0) * 5;
    }
    // Tested after the rounding, so 3570 s (59.5, rounded to 60) reads "About 1 h" and not "About
    // 60 min". 5400 s gives 90 minutes and reads "About 1 h 30 min".
    if (minutes < 60) {
        return QStringLiteral("About %1 min").arg(minutes);
    }
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    return rest == 0 ? QStringLiteral("About %1 h").arg(hours)
                     : QStringLiteral("About %1 h %2 min").arg(hours).arg(rest);
}

QString kindLabel(const QString& kind) {
    if (kind == QLatin1String("quick")) {
        return QStringLiteral("Smart Scan");
    }
    if (kind == QLatin1String("full")) {
        return QStringLiteral("Full scan");
    }
    if (kind == QLatin1String("usb")) {
        return QStringLiteral("External drive scan");
    }
    // Any kind not matched above gets this label too, so an unknown kind still shows a heading.
    return QStringLiteral("Custom scan");
}

ProtectionState stateFor(const ScanRecord& record) {
    // Running is tested before the status and the threat count, so the shield keeps its calm state
    // while a scan goes on, even when threats have already been counted.
    if (record.running()) {
        return ProtectionState::protected_;
    }
    if (record.status == QLatin1String("completed")) {
        return record.threatsFound != 0 ? ProtectionState::threat : ProtectionState::protected_;
    }
    // Neither running nor completed: a cancelled scan, a failed one and any status unknown here
    // all end up as attention.
    return ProtectionState::attention;
}

// Walks the same cases in the same order as stateFor, so the headline and the shield agree. A new
// status has to be considered in both.
QString headlineFor(const ScanRecord& record) {
    if (record.running()) {
        return QStringLiteral("Scanning your computer");
    }
    if (record.status == QLatin1String("completed")) {
        // The engine's wording has no singular form.
        return record.threatsFound != 0
                   ? QString::number(record.threatsFound) + QStringLiteral(" threats found")
                   : QStringLiteral("No threats found");
    }
    if (record.status == QLatin1String("cancelled")) {
        return QStringLiteral("Scan stopped");
    }
    return QStringLiteral("The scan could not finish");
}

std::optional<QString> elapsedText(const ScanRecord& record, const QDateTime& now) {
    // Without a readable start there is nothing to measure, and Progress hides its Time figure.
    const std::optional<QDateTime> start = parseEngineTime(record.startedAt);
    if (!start) {
        return std::nullopt;
    }
    QDateTime end = now;
    if (record.finishedAt) {
        const std::optional<QDateTime> finished = parseEngineTime(*record.finishedAt);
        // A finish time that is present but unreadable gives no text. Falling back to now would
        // make a finished scan appear to keep counting.
        if (!finished) {
            return std::nullopt;
        }
        end = *finished;
    }
    // The floor of 0 covers a start that lies after the end, for instance when the clock was set
    // back; a negative count would print minus signs in both halves.
    const qint64 seconds = std::max<qint64>(0, start->secsTo(end));
    // Minutes are not carried into hours: 3725 s gives 62 and 5, shown as "62:05".
    return twoDigits(seconds / 60) + u':' + twoDigits(seconds % 60);
}

TimeFigure timeFigure(const ScanRecord& record) {
    // The estimate for this very scan wins over the usual duration. The label changes with the
    // source, so "Usually takes" is not mistaken for a countdown.
    if (record.secondsLeft) {
        return {QStringLiteral("Time left"), roughDuration(*record.secondsLeft)};
    }
    if (record.usualSeconds) {
        return {QStringLiteral("Usually takes"), roughDuration(*record.usualSeconds)};
    }
    return {QStringLiteral("Time left"), QStringLiteral("Estimating…")};
}

// Accepts a number as well as a string, because the field may come as either; anything else,
// including a missing key, gives an empty string.
QString driveText(const QJsonObject& drive, const char* key) {
    const QJsonValue v = drive.value(QLatin1String(key));
    if (v.isString()) {
        return v.toString();
    }
    if (v.isDouble()) {
        // QString::number keeps six significant digits here, so 64000000000 would come out as
        // "6.4e+10". Byte counts are therefore read with driveNumber.
        return QString::number(v.toDouble());
    }
    return QString();
}

qint64 driveNumber(const QJsonObject& drive, const char* key) {
    // A missing value and one that is not a whole number both become 0, which driveUsage takes as
    // an unknown size.
    return wholeNumber(drive.value(QLatin1String(key))).value_or(0);
}

QString driveTitle(const QJsonObject& drive) {
    QString shortId = driveText(drive, "drive");
    // Strips a Windows root down to its letter: "E:\" becomes "E", and a drive labelled BACKUP is
    // titled "BACKUP (E:)".
    shortId.remove(u'\\').remove(u':');
    const QString label = driveText(drive, "label");
    // A leading slash marks a Unix-style path, which has no drive letter to put in brackets, so
    // the label stands alone.
    if (shortId.startsWith(u'/')) {
        return label;
    }
    return label + QStringLiteral(" (") + shortId + QStringLiteral(":)");
}

bool driveUnreadable(const QJsonObject& drive) {
    // RAW is what Windows reports for a volume whose file system it does not recognise.
    return driveText(drive, "fs") == QLatin1String("RAW");
}

QString driveUsage(const QJsonObject& drive) {
    const qint64 size = driveNumber(drive, "size");
    // Leaves early for an unknown size, and also keeps the clamp below valid, since std::clamp
    // needs its lower bound not to exceed the upper. With size 100 and free 130, free becomes 100
    // and the used part 0.
    if (size <= 0) {
        return QString();
    }
    // An engine that reports more free space than the drive holds still gives a sane line.
    const qint64 free = std::clamp<qint64>(driveNumber(drive, "free"), 0, size);
    return formatBytes(size - free) + QStringLiteral(" used of ") + formatBytes(size);
}

// --- ScanButton ---

ScanButton::ScanButton(Look look, const QString& label, const QString& icon, QWidget* parent)
    : QWidget(parent), m_look(look), m_label(label), m_icon(icon), m_spinner(new SpinnerTicker(this)) {
    connect(m_spinner, &SpinnerTicker::tick, this, [this] { update(); });
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Without an action yet, this leaves the button disabled and faded until setOnPressed hands
    // one over.
    sync();
}

void ScanButton::setLabel(const QString& label) {
    if (label != m_label) {
        m_label = label;
        // sizeHint depends on the label's width, so the layout must ask again; a repaint alone
        // would leave the old width for a longer text.
        updateGeometry();
        update();
    }
}

void ScanButton::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    sync();
}

void ScanButton::setBusy(bool busy) {
    if (busy != m_busy) {
        m_busy = busy;
        sync();
    }
}

void ScanButton::click() {
    if (active()) {
        // Copied first: the action may replace this button's action or delete the button.
        const std::function<void()> action = m_onPressed;
        action();
    }
}

// Brings the enabled state, cursor and spinner in line with the action, the busy flag and
// visibility. Whatever changes one of these has to end up here, as setOnPressed, setBusy and
// showEvent do.
void ScanButton::sync() {
    // A busy button stays enabled even without an action, so it keeps its full look while the work
    // goes on.
    setEnabled(bool(m_onPressed) || m_busy);
    setCursor(active() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The ticker repaints the button on each tick, so it runs only while there is a visible
    // spinner to turn.
    m_spinner->setActive(m_busy && isVisible());
    update();
}

QSize ScanButton::sizeHint() const {
    const QFontMetrics fm(pixelFont(14, 600));
    const int padding = m_look == Look::Text ? 12 : 18;
    // Padding on both sides, an 18 px icon, an 8 px gap and the label. A label 60 px wide gives
    // 110 px for the Text look and 122 px for the others. paintEvent uses the same 18 and 8, so
    // change them together.
    return {padding * 2 + 18 + 8 + fm.horizontalAdvance(m_label), 40};
}

void ScanButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    const QColor fg = m_look == Look::Text ? c.brand : AppTheme::instance().current().onSurface;
    const bool enabledLook = m_onPressed || m_busy;
    p.setOpacity(enabledLook ? 1.0 : 0.45);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Outlined buttons are the theme's plain button: panel fill, 12 px corners, no border.
    const double radius = m_look == Look::Outlined ? 12 : box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    // The hover tints need active() as well, so a button that would ignore a click does not light
    // up under the pointer. The Text look has no fill at rest.
    if (m_look == Look::Tonal) {
        p.fillPath(shape, withAlpha(c.brand, m_hover && active() ? 0.26 : 0.18));
    } else if (m_look == Look::Outlined) {
        p.fillPath(shape, m_hover && active() ? alphaBlend(c.hover, c.panel) : c.panel);
    } else if (m_hover && active()) {
        p.fillPath(shape, withAlpha(c.brand, 0.10));
    }
    const QFont font = pixelFont(14, 600);
    const QFontMetrics fm(font);
    const double contentWidth = 18 + 8 + fm.horizontalAdvance(m_label);
    // Icon and label are centred as one group. In a 122 px button with a 60 px label the group is
    // 86 px wide, so it starts at 18 and the text at 44.
    double x = (width() - contentWidth) / 2;
    const QRectF iconBox(x, (height() - 18) / 2.0, 18, 18);
    if (m_busy) {
        // The 16 px spinner sits 1 px into the 18 px icon box, so the label does not move when the
        // button turns busy.
        const QRectF spin(x + 1, (height() - kStopSpinner) / 2.0, kStopSpinner, kStopSpinner);
        paintCircularSpinner(p, spin, m_spinner->phaseMs(), fg, 2);
    } else {
        paintIcon(p, iconBox, m_icon, fg, IconStyle::Filled, 18);
    }
    p.setPen(fg);
    p.setFont(font);
    p.drawText(QRectF(x + 26, 0, width() - x - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

void ScanButton::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void ScanButton::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

void ScanButton::mouseReleaseEvent(QMouseEvent* event) {
    // The position is checked at release, so dragging off the button before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        click();
    }
}

void ScanButton::showEvent(QShowEvent*) {
    // Restarts the spinner of a button that was set busy while hidden, since sync keeps the ticker
    // off for an invisible button.
    sync();
}

void ScanButton::hideEvent(QHideEvent*) {
    // Stops the ticker directly and leaves m_busy alone, so the next show can pick the spinner up
    // again.
    m_spinner->setActive(false);
}

// --- ScanType ---

ScanType::ScanType(const QString& icon, const QString& title, const QString& description,
                   const QString& buttonLabel, QWidget* extra, QWidget* parent)
    : QWidget(parent) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    auto* tile = new IconTile(icon, 40, 12, 21, true);
    tile->setObjectName(QStringLiteral("iconTile"));
    head->addWidget(tile);
    m_title = textLabel(title, 16.5, 600);
    head->addWidget(m_title, 1);
    column->addLayout(head);
    column->addSpacing(12);
    auto* text = textLabel(description, 13, 400, true);
    setTextColour(text, shield().muted);
    text->setObjectName(QStringLiteral("description"));
    column->addWidget(text);
    // Takes up the spare height between the description and what follows, so cards of equal height
    // line their buttons up at the bottom however long their texts are.
    column->addStretch(1);
    if (extra) {
        column->addSpacing(12);
        column->addWidget(extra);
        column->addSpacing(10);
    } else {
        column->addSpacing(12);
    }
    m_button = new GradientButton(buttonLabel, QStringLiteral("play_arrow"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(m_button);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);

    m_panel = new GlassPanel(body, QMargins(20, 20, 20, 20));
    m_panel->setLift(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    // setTextColour above used the colours of that moment, so the description is coloured again on
    // a theme change. The label is the context object, which drops the connection when the label
    // goes.
    connect(&AppTheme::instance(), &AppTheme::changed, text, [text] { setTextColour(text, shield().muted); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the surrounding layout would not ask heightForWidth, and a wrapped
    // description in a narrow card could be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString ScanType::title() const {
    return m_title->text();
}

int ScanType::heightForWidth(int width) const {
    // The minimum keeps cards with short texts from shrinking. It also covers the -1 a layout
    // returns when its height does not depend on the width.
    return std::max(kMinHeight, layout()->heightForWidth(width));
}

// --- Figure ---

Figure::Figure(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The label is stored in capitals, so set and Progress::figure must compare against the
    // upper-case form.
    m_label = textLabel(label.toUpper(), 10.5, 600);
    QFont f = m_label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    m_label->setFont(f);
    m_value = textLabel(QString(), 22, 700);
    column->addWidget(m_label);
    column->addWidget(m_value);
    setTextColour(m_label, shield().muted);
}

void Figure::set(const QString& label, const QString& value, const QColor& color) {
    const QString upper = label.toUpper();
    if (m_label->text() != upper) {
        m_label->setText(upper);
    }
    if (m_value->text() != value) {
        m_value->setText(value);
    }
    // Both colours are taken from the current theme on each call, so after a theme change the
    // figure is right once set has run again. An invalid colour means the theme's normal text
    // colour.
    setTextColour(m_label, shield().muted);
    setTextColour(m_value, color.isValid() ? color : AppTheme::instance().current().onSurface);
}

QString Figure::label() const {
    return m_label->text();
}

QString Figure::value() const {
    return m_value->text();
}

// --- Progress ---

Progress::Progress(QWidget* parent) : QWidget(parent) {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    m_shield = new StateShield(ProtectionState::protected_, 150, false);
    row->addWidget(m_shield, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_kind = textLabel(QString(), 11, 700);
    QFont kindFont = m_kind->font();
    kindFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    m_kind->setFont(kindFont);
    column->addWidget(m_kind);
    column->addSpacing(4);
    m_headline = textLabel(QString(), 24, 600, true);
    column->addWidget(m_headline);
    column->addSpacing(14);

    auto* figures = new QWidget;
    auto* flow = new FlowLayout(figures, 36, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    m_files = new Figure(QStringLiteral("Files checked"));
    m_threats = new Figure(QStringLiteral("Threats"));
    m_time = new Figure(QStringLiteral("Time"));
    m_left = new Figure(QStringLiteral("Time left"));
    m_percent = new Figure(QStringLiteral("Progress"));
    for (Figure* f : {m_files, m_threats, m_time, m_left, m_percent}) {
        flow->addWidget(f);
    }
    column->addWidget(figures);
    // The bar and the file line bring their gaps with them: a finished scan has its buttons
    // 14 px below the figures.
    const auto boxed = [column](QWidget* widget, int above) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, above, 0, 0);
        layout->addWidget(widget);
        column->addWidget(box);
    };
    m_bar = new PillProgress;
    boxed(m_bar, 14);
    m_file = new ElidedLabel;
    m_file->setFont(pixelFont(12));
    // Cutting in the middle keeps both the start of the path and the file name readable.
    m_file->setElideMode(Qt::ElideMiddle);
    boxed(m_file, 8);
    column->addSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    m_stop = new ScanButton(ScanButton::Look::Tonal, QStringLiteral("Stop scan"), QStringLiteral("stop"));
    m_newScan =
        new ScanButton(ScanButton::Look::Outlined, QStringLiteral("New scan"), QStringLiteral("replay"));
    buttons->addWidget(m_stop);
    buttons->addWidget(m_newScan);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    row->addLayout(column, 1);

    m_panel = new GlassPanel(body, QMargins(24, 24, 24, 24));
    m_panel->setCachedSurface(true); // the comet and the running bar repaint over it every frame
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
}

// Fills the whole panel from one record and can be called again for each update. An empty onStop
// or onNewScan means that button is not offered; `now` is the end of the elapsed time while the
// record has no finish time.
void Progress::setRecord(const ScanRecord& record, std::function<void()> onStop,
                         std::function<void()> onNewScan, bool stopping, const QDateTime& now) {
    const ShieldColors& c = talvix::shield();
    const bool running = record.running();
    m_shield->setState(stateFor(record));
    m_shield->setScanning(running);

    const QString kind = kindLabel(record.kind).toUpper();
    if (m_kind->text() != kind) {
        m_kind->setText(kind);
    }
    setTextColour(m_kind, c.accent);
    const QString headline = headlineFor(record);
    if (m_headline->text() != headline) {
        m_headline->setText(headline);
    }
    setTextColour(m_headline, AppTheme::instance().current().onSurface);

    m_files->set(QStringLiteral("Files checked"), groupDigits(record.filesScanned));
    m_threats->set(QStringLiteral("Threats"), QString::number(record.threatsFound),
                   record.threatsFound < 1 ? c.safe : c.danger);
    const std::optional<QString> elapsed = elapsedText(record, now);
    m_time->setVisible(elapsed.has_value());
    if (elapsed) {
        m_time->set(QStringLiteral("Time"), *elapsed);
    }
    // Time left and percent make sense only during a scan. They are hidden afterwards, and the
    // flow layout closes the gap.
    m_left->setVisible(running);
    if (running) {
        const TimeFigure left = timeFigure(record);
        m_left->set(left.label, left.value);
    }
    m_percent->setVisible(running && record.percent.has_value());
    if (running && record.percent) {
        m_percent->set(QStringLiteral("Progress"), QString::number(*record.percent) + u'%');
    }

    m_bar->setVisible(running);
    m_bar->parentWidget()->setVisible(running);
    // The bar takes a fraction, so 42 percent becomes 0.42. Without a percentage it gets no value
    // at all, which differs from 0.
    m_bar->setValue(record.percent ? std::optional(double(*record.percent) / 100.0) : std::nullopt);
    const bool showFile = running && record.currentFile && !record.currentFile->isEmpty();
    m_file->setVisible(showFile);
    // The box is hidden together with the label, otherwise its 8 px top margin would remain.
    m_file->parentWidget()->setVisible(showFile);
    if (showFile) {
        m_file->setText(*record.currentFile);
        m_file->setColor(c.muted);
    }

    // Visibility is read from the callback before the next line moves it away; a moved-from
    // std::function can no longer be relied on to tell whether an action was given.
    m_stop->setVisible(bool(onStop));
    m_stop->setOnPressed(std::move(onStop));
    // Needs the visibility set above. isVisibleTo asks whether the button would show inside this
    // panel, so the answer is also right while the page itself is hidden.
    m_stop->setBusy(stopping && m_stop->isVisibleTo(this));
    // Follows the button's busy state and not the `stopping` argument, so a button that is no
    // longer offered goes back to its normal label.
    m_stop->setLabel(m_stop->busy() ? QStringLiteral("Stopping…") : QStringLiteral("Stop scan"));
    m_newScan->setVisible(bool(onNewScan));
    m_newScan->setOnPressed(std::move(onNewScan));
}

QString Progress::kindText() const {
    return m_kind->text();
}

QString Progress::headline() const {
    return m_headline->text();
}

QList<QPair<QString, QString>> Progress::figures() const {
    QList<QPair<QString, QString>> out;
    for (const Figure* f : {m_files, m_threats, m_time, m_left, m_percent}) {
        // Lists what the panel would show even when its window is not on screen, and leaves out
        // figures hidden for the current record.
        if (f->isVisibleTo(this)) {
            out.append({f->label(), f->value()});
        }
    }
    return out;
}

const Figure* Progress::figure(const QString& label) const {
    for (const Figure* f : {m_files, m_threats, m_time, m_left, m_percent}) {
        // Matches the label currently shown. While the fourth figure reads "Usually takes", asking
        // for "Time left" finds nothing and returns null.
        if (f->isVisibleTo(this) && f->label() == label.toUpper()) {
            return f;
        }
    }
    return nullptr;
}

// --- EjectButton ---

EjectButton::EjectButton(std::function<QCoro::Task<>()> onEject, QWidget* parent)
    : ScanButton(Look::Text, QStringLiteral("Eject"), QStringLiteral("eject"), parent),
      m_onEject(std::move(onEject)) {
    // The press action is set once and goes through eject(), so replacing m_onEject later needs no
    // new wiring. It also keeps the button enabled without an eject action, in which case eject()
    // returns at once.
    setOnPressed([this] { spawn(eject(), QStringLiteral("scan")); });
}

QCoro::Task<> EjectButton::eject() {
    // The busy flag is set before the first suspension, so a second press during a running eject
    // ends here.
    if (busy() || !m_onEject) {
        co_return;
    }
    // The tile may be deleted while the eject is awaited, for instance when its drive disappears.
    // The guarded pointer tells us so, and no member may be touched after the await until it has
    // been checked.
    QPointer self(this);
    setBusy(true);
    setLabel(QStringLiteral("Ejecting…"));
    // The copy lives in the coroutine frame. If setDrive replaces m_onEject during the wait, the
    // running action and whatever its lambda captured stay alive until it is done.
    const std::function<QCoro::Task<>()> action = m_onEject;
    co_await action();
    if (!self) {
        co_return;
    }
    setBusy(false);
    setLabel(QStringLiteral("Eject"));
}

// --- DriveTile ---

DriveTile::DriveTile(QWidget* parent) : QWidget(parent) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_icon = new IconTile(QStringLiteral("usb"), 46, 14, 24, false);
    row->addWidget(m_icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new ElidedLabel;
    m_title->setFont(pixelFont(16, 600));
    column->addWidget(m_title);
    m_detail = textLabel(QString(), 13, 400, true);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    // Created without an action; setDrive supplies the real one along with the drive.
    m_eject = new EjectButton({});
    row->addWidget(m_eject);
    m_scan = new GradientButton(QStringLiteral("Scan"), QStringLiteral("play_arrow"));
    row->addWidget(m_scan);

    auto* panel = new GlassPanel(body, QMargins(16, 14, 16, 14));
    panel->setLift(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
}

void DriveTile::setDrive(const QJsonObject& drive, std::function<void()> onScan,
                         std::function<QCoro::Task<>()> onEject) {
    m_drive = drive;
    // The constructor puts an IconTile into m_icon, which is what makes this cast valid. Any kind
    // other than "disk" gets the USB icon.
    static_cast<IconTile*>(m_icon)->setIcon(driveText(drive, "kind") == QLatin1String("disk")
                                                ? QStringLiteral("storage")
                                                : QStringLiteral("usb"));
    m_title->setText(driveTitle(drive));
    if (driveUnreadable(drive)) {
        m_detail->setText(
            QStringLiteral("Windows can't read this drive. Recovery can still find its files."));
        // Passes the colour as a member pointer instead of a value, so the label can look it up
        // again when the theme changes.
        followThemeColour(m_detail, &ShieldColors::warning);
    } else {
        m_detail->setText(driveUsage(drive));
        followThemeColour(m_detail, &ShieldColors::muted);
    }
    // driveUsage is empty for an unknown size; hiding the label then leaves the title alone in its
    // column without a blank line.
    m_detail->setVisible(!m_detail->text().isEmpty());
    m_eject->setOnEject(std::move(onEject));
    m_scan->setOnPressed(std::move(onScan));
}

QString DriveTile::title() const {
    return m_title->text();
}

QString DriveTile::detail() const {
    // A hidden label can still hold text, so visibility decides what counts as shown.
    return m_detail->isVisibleTo(this) ? m_detail->text() : QString();
}

// --- Threat list ---

void ThreatListModel::setThreats(const QList<Threat>& threats) {
    const auto same = [](const Threat& a, const Threat& b) {
        return a.path == b.path && a.verdict == b.verdict && a.threatName == b.threatName &&
               a.quarantineId == b.quarantineId && a.explanation == b.explanation;
    };
    // Only rows present in both lists can be compared. A list that got shorter stops at its own
    // end, which is before the old size, and so ends in the reset below.
    const qsizetype shared = std::min(threats.size(), m_threats.size());
    qsizetype firstChange = 0;
    while (firstChange < shared && same(threats[firstChange], m_threats[firstChange])) {
        ++firstChange;
    }
    if (firstChange == m_threats.size()) {
        // Unchanged, or only new rows at the end: the usual poll while a scan runs.
        if (threats.size() > m_threats.size()) {
            // With 3 old rows and 5 new ones that begin with the same 3, rows 3 to 4 are
            // announced. The row numbers must be taken and announced before the append changes the
            // size.
            beginInsertRows({}, int(m_threats.size()), int(threats.size() - 1));
            m_threats.append(threats.mid(m_threats.size()));
            endInsertRows();
        }
        return;
    }
    if (threats.size() == m_threats.size()) {
        // A row changed in place (quarantined meanwhile).
        qsizetype last = threats.size() - 1;
        // Searches back from the end for the last row that differs. Row firstChange is known to
        // differ, so the loop stops there at the latest; changes in rows 2 and 5 of 8 report 2 to
        // 5, with the equal rows between them.
        while (last > firstChange && same(threats[last], m_threats[last])) {
            --last;
        }
        m_threats = threats;
        emit dataChanged(index(int(firstChange)), index(int(last)));
        return;
    }
    beginResetModel();
    m_threats = threats;
    endResetModel();
}

int ThreatListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows exist under the invalid root index only, and Qt's model rules want 0 for
    // any real parent.
    return parent.isValid() ? 0 : int(m_threats.size());
}

QVariant ThreatListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_threats.size()) {
        return {};
    }
    const Threat& t = m_threats[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return t.threatName;
    case PathRole:
        return t.path;
    case SentenceRole:
        // A missing explanation and an empty one look the same to readers of this role.
        return t.explanation.value_or(QString());
    case VerdictRole:
        return t.verdict;
    case QuarantinedRole:
        return t.quarantineId.has_value();
    default:
        return {};
    }
}

namespace {
constexpr int kRowPadV = 10;
// Side of the icon square, which also sets the least height of a row's content.
constexpr int kLead = 38;
constexpr int kLeadGap = 14;
constexpr double kSentenceLine = 1.35;

QFont nameFont() {
    return pixelFont(14, 600);
}
QFont smallFont() {
    return pixelFont(13);
}
QFont pillFont() {
    return pixelFont(12, 600);
}

// Lays the sentence out in lines of `width`; the height with the line height factor.
int layoutSentence(const QString& text, int width, QTextLayout& layout, const QFont& font) {
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF fm(font);
    const double lineHeight = fm.height() * kSentenceLine;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A very narrow row can leave a zero or negative width; at least 1 px keeps the line
        // layout valid.
        line.setLineWidth(std::max(1, width));
        // Splits the extra line height evenly above and below the text. With a font height of 16 a
        // line takes 21.6 px and starts 2.8 px down; three lines come to 64.8, returned as 65.
        line.setPosition(QPointF(0, y + (lineHeight - fm.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    return int(std::ceil(y));
}
} // namespace

ThreatDelegate::ThreatDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // The fonts follow the theme's.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        // The caches are emptied together because they build on one another: row heights contain
        // sentence heights, and those depend on the fonts and on the pill widths that narrow the
        // text.
        m_fonts.reset();
        m_pillWidths.clear();
        m_heights.clear();
        m_rowHeights.clear();
    });
}

QString ThreatDelegate::pillText(const Threat& threat) {
    // Once a threat is quarantined, that outcome replaces the verdict in the pill.
    return threat.quarantineId ? QStringLiteral("Quarantined") : threat.verdict;
}

bool ThreatDelegate::malicious(const QString& verdict) {
    return verdict == QLatin1String("malicious");
}

const ThreatDelegate::Fonts& ThreatDelegate::fonts() const {
    // Built on first use and kept until a theme change, so measuring many rows does not create
    // fonts and metrics for each. The returned reference is valid only until that reset.
    if (!m_fonts) {
        Fonts f;
        f.name = nameFont();
        f.small = smallFont();
        f.pill = pillFont();
        f.nameHeight = QFontMetrics(f.name).height();
        f.smallHeight = QFontMetrics(f.small).height();
        f.pillHeight = QFontMetrics(f.pill).height();
        m_fonts = f;
    }
    return *m_fonts;
}

int ThreatDelegate::pillWidth(const QString& pill) const {
    const auto it = m_pillWidths.constFind(pill);
    if (it != m_pillWidths.constEnd()) {
        return *it;
    }
    // The extra 20 px leave 10 on each side of the text.
    const int w = QFontMetrics(fonts().pill).horizontalAdvance(pill) + 20;
    // Verdicts are free text from the record, so the cache is emptied once it has grown past 256
    // entries instead of growing without end.
    if (m_pillWidths.size() > 256) {
        m_pillWidths.clear();
    }
    m_pillWidths.insert(pill, w);
    return w;
}

int ThreatDelegate::textWidthFor(int rowWidth, const QString& pill) const {
    // What remains between the icon and the pill, with a 14 px gap on either side: a 600 px row
    // with a 90 px pill leaves 600 - 38 - 14 - 14 - 90 = 444 px. The result can be negative for a
    // very narrow row.
    return rowWidth - kLead - kLeadGap - 14 - pillWidth(pill);
}

int ThreatDelegate::sentenceHeight(const QString& sentence, int width) const {
    if (sentence.isEmpty()) {
        return 0;
    }
    // The same sentence wraps differently at another width, so both make up the key. Equal
    // explanations on several rows are laid out once.
    const std::pair<int, QString> key(width, sentence);
    const auto it = m_heights.constFind(key);
    if (it != m_heights.constEnd()) {
        return *it;
    }
    QTextLayout layout;
    const int h = layoutSentence(sentence, width, layout, fonts().small);
    if (m_heights.size() > 4096) {
        m_heights.clear();
    }
    m_heights.insert(key, h);
    return h;
}

QSize ThreatDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The cast holds only while the view uses a ThreatListModel directly; with a proxy model in
    // between it would be invalid.
    const auto* model = static_cast<const ThreatListModel*>(index.model());
    return {m_width, rowHeightAt(index.row(), model->threats().at(index.row()), m_width)};
}

int ThreatDelegate::rowHeight(const Threat& t, int width) const {
    const Fonts& f = fonts();
    const int h = f.nameHeight + 2 +
                  sentenceHeight(t.explanation.value_or(QString()), textWidthFor(width, pillText(t))) +
                  f.smallHeight;
    // The text is at least as tall as the icon square. With a name of 17, a path of 16 and no
    // sentence the text needs 35, so 38 counts and the row is 58; a 43 px sentence makes it 78 and
    // the row 98.
    return std::max(kLead, h) + 2 * kRowPadV;
}

int ThreatDelegate::rowHeightAt(int row, const Threat& threat, int width) const {
    // Cleared before the reference below is taken, since clearing the hash afterwards would leave
    // it dangling.
    if (!m_rowHeights.contains(width) && m_rowHeights.size() >= 4) {
        m_rowHeights.clear(); // a few widths are in use at a time (the list's and its layout's)
    }
    QList<int>& heights = m_rowHeights[width];
    // -1 marks a row not measured yet or forgotten since.
    if (row < heights.size() && heights[row] >= 0) {
        return heights[row];
    }
    const int h = rowHeight(threat, width);
    if (row >= heights.size()) {
        // Rows may be asked for in any order: if row 5 comes first, the list grows to 6 and rows 0
        // to 4 stay at -1 until they are needed.
        heights.resize(row + 1, -1);
    }
    heights[row] = h;
    return h;
}

void ThreatDelegate::forgetRows(int first, int last) {
    // A negative last row means forget everything, for every width. Otherwise only the given range
    // is marked, and the heights around it stay valid.
    if (last < 0) {
        m_rowHeights.clear();
        return;
    }
    for (QList<int>& heights : m_rowHeights) {
        for (int row = first; row <= last && row < heights.size(); ++row) {
            heights[row] = -1;
        }
    }
}

void ThreatDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const ThreatListModel*>(index.model());
    const Threat& t = model->threats().at(index.row());
    const ShieldColors& c = shield();
    const Fonts& f = fonts();
    // The icon square keeps the colour of the verdict even after quarantine; only the pill turns
    // to the safe colour then.
    const QColor colour = malicious(t.verdict) ? c.danger : c.warning;
    const QRect r = option.rect;
    // The painter is shared with the rest of the view, so the render hint, font and pen set here
    // are undone by the restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const QRectF lead(r.left(), r.top() + kRowPadV, kLead, kLead);
    QPainterPath square;
    square.addRoundedRect(lead, 10, 10);
    p->fillPath(square, withAlpha(colour, 0.14));
    paintIcon(*p, lead, malicious(t.verdict) ? u"bug_report" : u"help_outline", colour, IconStyle::Filled,
              20);

    // The pill at the end, centred on the row.
    const QString pill = pillText(t);
    const QColor pillColour = t.quarantineId ? c.safe : colour;
    const int pillW = pillWidth(pill);
    const QRectF pillBox(r.right() - pillW, r.center().y() - (f.pillHeight + 8) / 2.0, pillW,
                         f.pillHeight + 8);
    QPainterPath pillShape;
    pillShape.addRoundedRect(pillBox, pillBox.height() / 2, pillBox.height() / 2);
    p->fillPath(pillShape, withAlpha(pillColour, 0.14));
    p->setFont(f.pill);
    p->setPen(pillColour);
    p->drawText(pillBox, Qt::AlignCenter, pill);

    const int x = r.left() + kLead + kLeadGap;
    // Uses the same width formula as rowHeight. If the two differed, the sentence could wrap into
    // more lines than the row has room for.
    const int width = textWidthFor(r.width(), pill);
    int y = r.top() + kRowPadV;
    const QFontMetrics nm(f.name);
    p->setFont(f.name);
    p->setPen(AppTheme::instance().current().onSurface);
    p->drawText(QRect(x, y, width, f.nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                nm.elidedText(t.threatName, Qt::ElideRight, width));
    // The steps down the row repeat the sum in rowHeight: name, 2 px, sentence, path. A change to
    // one needs the same change in the other.
    y += f.nameHeight + 2;
    // An empty explanation is skipped like a missing one, matching the height of 0 that
    // sentenceHeight gives it.
    if (t.explanation && !t.explanation->isEmpty()) {
        QTextLayout layout;
        const int h = layoutSentence(*t.explanation, width, layout, f.small);
        p->setPen(AppTheme::instance().current().onSurface);
        layout.draw(p, QPointF(x, y));
        y += h;
    }
    const QFontMetrics sm(f.small);
    p->setFont(f.small);
    p->setPen(c.muted);
    // The path is cut in the middle so that its start and the file name both stay visible.
    p->drawText(QRect(x, y, width, f.smallHeight), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(t.path, Qt::ElideMiddle, width));
    p->restore();
}

ThreatList::ThreatList(QWidget* parent)
    : QListView(parent), m_model(new ThreatListModel(this)), m_delegate(new ThreatDelegate(this)) {
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // The list asks for the height of all its rows through sizeHint and heightForWidth, so it does
    // not need to scroll by itself.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setResizeMode(QListView::Adjust);
    setSeeThrough(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Row heights are measured once a row and width; rows the model changes are measured anew.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int, int last) {
        // Rows added at the end have no stored height yet and move no others, so a growing list
        // during a scan measures only what is new.
        if (last != m_model->rowCount() - 1) {
            m_delegate->forgetRows(); // rows in between move the rows after them
        }
        updateGeometry();
    });
    // Done before the reset rather than after it, so whatever reacts to modelReset by asking for
    // sizes already gets fresh heights.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_delegate->forgetRows(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                m_delegate->forgetRows(topLeft.row(), bottomRight.row());
                updateGeometry();
            });
}

void ThreatList::setThreats(const QList<Threat>& threats) {
    m_model->setThreats(threats);
}

int ThreatList::heightForWidth(int width) const {
    int total = 0;
    const QList<Threat>& threats = m_model->threats();
    for (int row = 0; row < threats.size(); ++row) {
        // Goes through the delegate's stored heights, so repeated layout passes add up known
        // numbers instead of wrapping each sentence again.
        total += m_delegate->rowHeightAt(row, threats[row], width);
    }
    return total;
}

QSize ThreatList::sizeHint() const {
    // Without a width there is nothing to wrap against, so 600 px serves as a starting point; the
    // resize event corrects it later.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

void ThreatList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // updateGeometry below can lead to another resize that changes only the height. Acting on
    // width changes alone keeps that from going round in circles.
    if (width() != m_lastWidth) {
        m_lastWidth = width();
        // Must come before the new layout, because the delegate's sizeHint measures rows with this
        // stored width and not with the option it is given.
        m_delegate->setRowWidth(viewport()->width());
        // Row heights depend on the width the sentences wrap in.
        doItemsLayout();
        updateGeometry();
    }
}

} // namespace talvix::scan
