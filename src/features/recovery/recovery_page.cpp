/*
 * Shows the drives as a row of chips above the recovery cards and keeps both up to date. A timer
 * calls load(), which replaces the drive list, keeps or moves the selection and calls apply(); a
 * tap on a chip reaches apply() through choose(). The selection is stored as the drive's text key,
 * not as an index, so it survives a reordered list. apply() then brings the chips in line with the
 * list and passes the selected record to the three cards that work on a drive.
 */
#include "features/recovery/recovery_page.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/status_controller.h"
#include "features/recovery/drive_check_card.h"
#include "features/recovery/earlier_versions_card.h"
#include "features/recovery/file_repair_card.h"
#include "features/recovery/recover_files_card.h"
#include "features/recovery/recovery_drives.h"
#include "features/recovery/recovery_texts.h"
#include "features/recovery/usb_virus_card.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/curves.h"
#include "kit/engine_poll.h"
#include "kit/feature_grid.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"
#include "kit/tween.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace talvix {

using namespace recovery;

namespace recovery {

namespace {

constexpr int kChipHeight = 58;
constexpr int kIconBox = 22;

// Gives a at t = 0 and b at t = 1, alpha included. t isn't limited, so callers must keep it within
// 0 to 1.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// m_shown is the selection as painted, from 0 to 1, while m_selected is the state it moves
// towards. It starts at its end value, so a new chip appears without an animation.
DriveChoice::DriveChoice(const DriveRecord& record, bool selected, std::function<void()> onTap,
                         QWidget* parent)
    : QWidget(parent), m_record(record), m_selected(selected), m_shown(selected ? 1 : 0),
      m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("driveChoice"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tween = new Tween(kChangeMs, QEasingCurve(QEasingCurve::OutCubic), this);
    connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void DriveChoice::setRecord(const DriveRecord& record, bool selected) {
    // Called for each kept chip after every read of the drives, so an unchanged record must cost
    // no layout or repaint.
    if (!(record == m_record)) {
        m_record = record;
        // The chip's width follows its title and detail, so the flow layout has to ask for the
        // size again.
        updateGeometry();
        update();
    }
    if (selected != m_selected) {
        m_selected = selected;
        // Starts from the value now painted, so a change of mind halfway through doesn't jump.
        m_tween->play(m_shown, selected ? 1.0 : 0.0);
        // If the tween isn't running after play(), no further values can be counted on, and the
        // end state is set directly.
        if (m_tween->state() != QAbstractAnimation::Running) {
            m_shown = selected ? 1 : 0;
            update();
        }
    }
}

QString DriveChoice::title() const {
    return driveTitle(m_record);
}

QString DriveChoice::detail() const {
    return chipDetail(m_record);
}

void DriveChoice::setOnTap(std::function<void()> onTap) {
    m_onTap = std::move(onTap);
}

void DriveChoice::tap() {
    if (m_onTap)
        m_onTap();
}

QSize DriveChoice::sizeHint() const {
    // The fonts must match those in paintEvent, or the measured width no longer fits the text
    // drawn.
    const int first = QFontMetrics(pixelFont(14, QFont::DemiBold)).horizontalAdvance(title());
    const int second = QFontMetrics(pixelFont(12)).horizontalAdvance(detail());
    // Left margin, icon, gap, the wider text, right margin: a text of 100 px gives 16 + 22 + 12 +
    // 100 + 18 = 168. paintEvent keeps only 14 px free on the right, which leaves the text 4 px of
    // slack before it is elided.
    return {16 + kIconBox + 12 + std::max(first, second) + 18, kChipHeight};
}

void DriveChoice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ShieldColors& c = shield();
    const Theme& theme = AppTheme::instance().current();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    p.fillPath(path, c.panel);
    if (m_shown > 0) {
        // The gradient fades in over the plain panel as the chip becomes selected. Opacity goes
        // back to 1 afterwards, or the outline, icon and text would fade along with it.
        p.setOpacity(m_shown);
        p.fillPath(path, c.brandGradient(box));
        p.setOpacity(1);
    }
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(c.brand, 0.8), 1.5));
        p.drawPath(path);
    }
    const bool raw = m_record.unreadable();
    const QColor white = Qt::white;
    paintIcon(p, QRectF(16, (height() - kIconBox) / 2.0, kIconBox, kIconBox), chipIcon(m_record),
              mix(c.brand, white, m_shown), IconStyle::Outlined, kIconBox);
    const int left = 16 + kIconBox + 12;
    // With a height of 58 the text area is 40 px high. The title starts at its top and the detail
    // is placed from its bottom, so the two lines don't depend on each other's font height.
    const QRect texts(left, 9, width() - left - 14, height() - 18);
    p.setFont(pixelFont(14, QFont::DemiBold));
    p.setPen(mix(theme.onSurface, white, m_shown));
    const QFontMetrics tm(p.font());
    p.drawText(QRect(texts.left(), texts.top(), texts.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title(), Qt::ElideRight, texts.width()));
    p.setFont(pixelFont(12));
    const QFontMetrics dm(p.font());
    // An unreadable drive has its detail in the warning colour, which gives way to near-white as
    // the selection's gradient covers the panel.
    p.setPen(mix(raw ? c.warning : c.muted, withAlpha(white, 0.85), m_shown));
    p.drawText(QRect(texts.left(), texts.bottom() - dm.height(), texts.width(), dm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, dm.elidedText(detail(), Qt::ElideRight, texts.width()));
}

void DriveChoice::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release and only inside the chip, so the user can still back out by dragging away
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void DriveChoice::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        tap();
        // The event stays accepted, so the parent doesn't handle the same key; other keys go to
        // QWidget, which passes them on.
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace recovery

namespace {

// The pointer is set only once make() has returned, so a constructor that throws leaves it as it
// was. This is why apply() tests each card before use. Card must be named in the call, because it
// can't be deduced from a lambda passed as std::function.
template <class Card> QWidget* built(Card*& card, const std::function<Card*()>& make) {
    return buildOrNotice([&]() -> QWidget* {
        card = make();
        return card;
    });
}

} // namespace

// Only a pointer to the controller's client is kept and given to the cards, so the client must
// outlive the page.
RecoveryPage::RecoveryPage(StatusController& status, QWidget* parent)
    : QWidget(parent), m_client(&status.client()) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);
    column->addWidget(themedLabel(kIntro, 14, QFont::Normal, &ShieldColors::muted, true));
    column->addSpacing(14);

    auto* emptyInner = new QWidget;
    auto* emptyRow = new QHBoxLayout(emptyInner);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(12);
    emptyRow->addWidget(new IconView(QStringLiteral("usb_off"), 24, &ShieldColors::muted), 0,
                        Qt::AlignVCenter);
    m_emptyText = plainLabel(kLookingForDrives, 14, QFont::Normal, {}, true);
    m_emptyText->setObjectName(QStringLiteral("drivesEmpty"));
    followForeground(m_emptyText);
    emptyRow->addWidget(m_emptyText, 1);
    m_empty = new GlassPanel(emptyInner, QMargins(18, 16, 18, 16));
    column->addWidget(m_empty);
    m_chipBox = new QWidget;
    m_chipFlow = new FlowLayout(m_chipBox, 10, 10);
    m_chipFlow->setContentsMargins(0, 0, 0, 0);
    m_chipBox->hide();
    column->addWidget(m_chipBox);
    column->addSpacing(16);

    EngineClient* client = m_client;
    // No drive is known yet while the page is being built; the drive cards start with none and get
    // one from apply() after the first successful read.
    QWidget* usb = built<UsbVirusCard>(m_usb, [client] { return new UsbVirusCard(client, std::nullopt); });
    QWidget* check =
        built<DriveCheckCard>(m_driveCheck, [client] { return new DriveCheckCard(client, std::nullopt); });
    column->addWidget(new FeatureGrid({usb, check})); // with its own 16 px below
    column->addWidget(
        built<RecoverFilesCard>(m_recover, [client] { return new RecoverFilesCard(client, std::nullopt); }));
    column->addSpacing(16);
    column->addWidget(
        built<EarlierVersionsCard>(m_versions, [client] { return new EarlierVersionsCard(client); }));
    column->addSpacing(16);
    column->addWidget(built<FileRepairCard>(m_fileRepair, [client] { return new FileRepairCard(client); }));
    column->addStretch(1);
    setSeeThroughContent(m_scroll, content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    m_poll = new EnginePoll(
        kPollMs, [this] { spawn(load(), QStringLiteral("recovery drives")); }, this);
    m_poll->start();
    // The first read starts at once instead of waiting for the first tick.
    spawn(load(), QStringLiteral("recovery drives"));
}

RecoveryPage::~RecoveryPage() = default;

bool RecoveryPage::polling() const {
    return m_poll->isActive();
}

std::optional<DriveRecord> RecoveryPage::drive() const {
    if (!m_selected)
        return std::nullopt;
    // Returns a copy of the current record, or none when the selected key isn't in the list.
    for (const DriveRecord& d : m_drives) {
        if (d.drive == *m_selected)
            return d;
    }
    return std::nullopt;
}

// Safe to call from a chip's own tap: m_drives only changes in load(), which calls apply()
// straight away, so the counts match here and no chip is deleted while its handler runs.
void RecoveryPage::choose(const QString& drive) {
    m_selected = drive;
    apply();
}

QCoro::Task<> RecoveryPage::load() {
    // One read at a time: a hanging engine must not pile up a read every 3 s.
    if (m_loading)
        co_return;
    m_loading = true;
    try {
        const QList<QJsonObject> answer = co_await alive(this, m_client->recoveryDrives());
        // Cleared on both paths, here and in the catch below; left set, it would make every later
        // tick return at once.
        m_loading = false;
        m_drives = drivesFromJson(answer);
        // Set before apply(), which uses it to tell "still looking" from "no drives".
        m_loaded = true;
        const bool kept =
            m_selected && std::any_of(m_drives.begin(), m_drives.end(),
                                      [this](const DriveRecord& d) { return d.drive == *m_selected; });
        // If E: was selected and the new list holds C: and D:, the first one, C:, is selected. An
        // empty list leaves no selection.
        if (!kept)
            m_selected = m_drives.isEmpty() ? std::nullopt : std::optional(m_drives.first().drive);
        apply();
        emit loadedDrives();
    } catch (const EngineException&) {
        // Silent: the page keeps what it shows, and the next tick tries again.
        m_loading = false;
    }
}

void RecoveryPage::apply() {
    m_emptyText->setText(m_loaded ? kNoDrives : kLookingForDrives);
    m_empty->setVisible(m_drives.isEmpty());
    m_chipBox->setVisible(!m_drives.isEmpty());
    // The chips are kept and given their new records; only a changed count adds or removes one.
    while (m_chips.size() > m_drives.size()) {
        // Chips match drives by position. With chips for C, D and E and C: gone, the last chip is
        // deleted and the other two take the records of D and E.
        DriveChoice* chip = m_chips.takeLast();
        m_chipFlow->removeWidget(chip);
        delete chip;
    }
    for (int i = 0; i < m_drives.size(); ++i) {
        const DriveRecord& d = m_drives[i];
        const bool selected = m_selected && d.drive == *m_selected;
        if (i < m_chips.size()) {
            m_chips[i]->setRecord(d, selected);
            continue;
        }
        // Created without a handler, because the handler needs the chip's own pointer. The chip
        // holds the handler, so the captured pointer doesn't outlive it.
        auto* chip = new DriveChoice(d, selected, {});
        // The tap reads the chip's record at the time of the tap.
        chip->setOnTap([this, chip] { choose(chip->record().drive); });
        m_chips << chip;
        m_chipFlow->addWidget(chip);
    }
    const std::optional<DriveRecord> record = drive();
    // The cards hear of the selected drive only when its record changed.
    if (m_handedOver && *m_handedOver == record)
        return;
    m_handedOver = record;
    if (m_usb)
        m_usb->setDrive(record);
    if (m_driveCheck)
        m_driveCheck->setDrive(record);
    if (m_recover)
        m_recover->setDrive(record);
}

} // namespace talvix
