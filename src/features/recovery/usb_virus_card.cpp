/*
 * Asks the engine whether a removable drive's files were hidden by a virus and, when they were,
 * has the engine undo it. The page hands its selection to setDrive(); check() stores an answer,
 * and a repairable answer brings up the second button and the findings box, from where fix() runs.
 * Each of these changes the state and then calls rebuild(), which draws the card anew from
 * m_drive, m_check, m_fix and m_busy. m_busy keeps the two tasks from overlapping. A task that got
 * past its first test ends with actionEnded(), unless the card is gone by then.
 */
#include "features/recovery/usb_virus_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/recovery/recovery_drives.h"
#include "features/recovery/recovery_parts.h"
#include "features/recovery/recovery_texts.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix {

using namespace recovery;

UsbVirusCard::UsbVirusCard(EngineClient* client, std::optional<DriveRecord> drive, QWidget* parent)
    : QWidget(parent), m_client(client), m_drive(std::move(drive)) {
    setObjectName(QStringLiteral("usbVirusCard"));
    // The card's shadow paints as if this holder were not there.
    setProperty("talvixShadowPassThrough", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = new PanelBox;
    m_box->setObjectName(QStringLiteral("usbFindings"));
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setContentsMargins(14, 12, 14, 12);
    m_boxLayout->setSpacing(8);
    m_box->hide();
    m_checkButton =
        new CardButton(CardButtonLook::tonal, QStringLiteral("Check drive"), QStringLiteral("search"));
    m_fixButton =
        new CardButton(CardButtonLook::filled, QStringLiteral("Show files"), QStringLiteral("auto_fix_high"));
    connect(m_checkButton, &QPushButton::clicked, this,
            [this] { spawn(check(), QStringLiteral("usb virus")); });
    connect(m_fixButton, &QPushButton::clicked, this, [this] { spawn(fix(), QStringLiteral("usb virus")); });
    FeatureCardOptions options;
    options.body = m_box;
    options.actions = {m_checkButton, m_fixButton};
    options.status = QString();
    m_card = new FeatureCard(
        QStringLiteral("folder_special"), QStringLiteral("Files gone after a USB virus"),
        QStringLiteral("A common USB virus hides your files and folders and leaves shortcuts "
                       "with the same names. Your files are still there. Talvix shows them again "
                       "and puts the virus in quarantine."),
        options);
    m_status = new StatusKeeper(m_card);
    layout->addWidget(m_card);
    // Comes last because rebuild() uses the status keeper, both buttons and the box made above.
    rebuild();
}

UsbVirusCard::~UsbVirusCard() = default;

QWidget* UsbVirusCard::findings() const {
    return m_box;
}

void UsbVirusCard::setDrive(std::optional<DriveRecord> drive) {
    const std::optional<QString> key = drive ? std::optional(drive->drive) : std::nullopt;
    // Answers stay while the key matches the checked drive, so a newer record of the same drive
    // keeps them. Going from E: to F:, or to no drive, drops both.
    if (key != m_checkedDrive) {
        m_check.reset();
        m_fix.reset();
    }
    m_drive = std::move(drive);
    rebuild();
}

void UsbVirusCard::setBusy(bool busy) {
    m_busy = busy;
    rebuild();
}

void UsbVirusCard::rebuild() {
    // Qt moves the focus away from a button that is disabled or hidden, so the button changes
    // below stand between hold() and release().
    m_focus.hold();
    const bool builtIn = m_drive && m_drive->internal;
    const bool repairable = m_check && m_check->repairable();
    m_status->show(usbStatus(m_drive, m_check, m_fix));
    // One button at a time looks busy: the second one while a repairable answer is held, otherwise
    // this one.
    m_checkButton->setBusy(m_busy && !repairable);
    m_checkButton->setEnabled(m_drive && !builtIn && !m_busy);
    m_fixButton->setVisible(repairable);
    if (repairable) {
        m_fixButton->setIdleText(usbFixLabel(*m_check));
        m_fixButton->setBusy(m_busy);
        m_fixButton->setEnabled(!m_busy);
    }
    const bool showBox = m_check && repairable && !builtIn;
    // takeAt() gives up the layout item but leaves its widget alive, so both are deleted. Without
    // this each rebuild would add the findings again below the old ones.
    while (QLayoutItem* item = m_boxLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (showBox) {
        for (const Finding& f : usbFindings(*m_check)) {
            auto* line = new QWidget;
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(new IconView(f.icon, 18, f.color), 0, Qt::AlignVCenter);
            QLabel* text = themedLabel(f.text, 13.5, QFont::Normal, f.color, true);
            row->addWidget(text, 1);
            m_boxLayout->addWidget(line);
        }
    }
    m_box->setVisible(showBox);
    m_focus.release({m_checkButton, m_fixButton});
}

QCoro::Task<> UsbVirusCard::check() {
    if (!m_drive || m_busy)
        co_return;
    // A copy, because setDrive() can replace m_drive while the engine works. It is compared with
    // the selection once the answer is in.
    const DriveRecord drive = *m_drive;
    // The last repair's result goes at once, but m_check stays until a new answer replaces it, so
    // a failed check leaves earlier findings in place.
    m_fix.reset();
    setBusy(true);
    try {
        auto checking = m_client->checkUsbVirus(driveLetter(drive));
        const QJsonObject answer = co_await alive(this, std::move(checking));
        // An answer for a drive that is no longer chosen belongs to no one.
        if (m_drive && m_drive->drive == drive.drive) {
            m_check = UsbCheck::fromJson(answer);
            m_checkedDrive = drive.drive;
            m_checkedLetter = driveLetter(drive);
        }
    } catch (const EngineException& e) {
        showToast(window(), e.message(), ToastKind::error);
    }
    // An answer, a dropped answer and an engine error all come through here. Busy ends before the
    // signal, so a slot that reads busy() gets false.
    setBusy(false);
    emit actionEnded();
}

QCoro::Task<> UsbVirusCard::fix() {
    if (!m_check || m_busy || m_checkedLetter.isEmpty())
        co_return;
    QPointer self(this);
    // The window can outlive the card, so it is watched on its own: the result is still announced
    // when the card was destroyed during the repair.
    QPointer<QWidget> context(window());
    // The drive that was checked, even if the selection moved meanwhile.
    const QString letter = m_checkedLetter;
    setBusy(true);
    try {
        const QJsonObject answer = co_await m_client->fixUsbVirus(letter);
        const UsbFix fixed = UsbFix::fromJson(answer);
        if (self) {
            m_fix = fixed;
            // The answer described the drive before the repair. Without it the second button and
            // the findings go away, and another repair needs a new check.
            m_check.reset();
        }
        if (context) {
            const ToastText toast = usbFixedToast(fixed);
            showToast(context, toast.text, toast.kind, toast.title);
        }
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    }
    if (!self)
        co_return;
    setBusy(false);
    emit actionEnded();
}

} // namespace talvix
