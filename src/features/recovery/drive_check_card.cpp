/*
 * Lets the user start Windows' repair of a drive through the engine and follows the job to its
 * end. start() asks, sends the request and takes the first status from the answer; fetch() reads
 * later ones, each read arming the timer for the next while the job runs. Both keep the result in
 * m_job. rebuild() works out the whole card from m_job, m_drive, m_busy and m_showDetails, so a
 * change to one of these needs a rebuild to become visible.
 */
#include "features/recovery/drive_check_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/recovery/recovery_drives.h"
#include "features/recovery/recovery_parts.h"
#include "features/recovery/recovery_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"
#include "kit/talvix_style.h"
#include "kit/toast.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix {

using namespace recovery;

DriveCheckCard::DriveCheckCard(EngineClient* client, std::optional<DriveRecord> drive, QWidget* parent)
    : RecoveryCard(client, parent), m_drive(std::move(drive)) {
    setObjectName(QStringLiteral("driveCheckCard"));
    // Shared by the timer and by ReadAgain, so a timed read and a repeated one take the same path
    // through fetch().
    const auto read = [this] { spawn(fetch(), QStringLiteral("drive check")); };
    m_poll = new EnginePoll(kPollMs, read, this);
    // The next read is armed only once an answer has come and says the job is running. A repeating
    // timer would go on after the job's end.
    m_poll->setSingleShot(true);
    m_readAgain = new ReadAgain(*client, read, this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progress = new LinearProgress(3);
    column->addWidget(m_progress);
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("checkLog"));
    m_log->setReadOnly(true);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFrameShape(QFrame::NoFrame);
    m_log->setMaximumHeight(220);
    QFont mono(QStringLiteral("Consolas"));
    mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Menlo"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    m_log->setFont(mono);
    column->addWidget(m_log);
    m_found = plainLabel({}, 13, QFont::Normal, {}, true);
    m_found->setObjectName(QStringLiteral("foundFolder"));
    followThemeColour(m_found, &ShieldColors::muted);
    column->addWidget(m_found);
    m_button =
        new CardButton(CardButtonLook::tonal, QStringLiteral("Check and repair"), QStringLiteral("build"));
    m_details = new CardButton(CardButtonLook::text, QStringLiteral("Details"));
    connect(m_button, &QPushButton::clicked, this, [this] { spawn(start(), QStringLiteral("drive check")); });
    connect(m_details, &QPushButton::clicked, this, [this] {
        m_showDetails = !m_showDetails;
        rebuild();
    });
    mount(QStringLiteral("build"), QStringLiteral("Repair a corrupted drive"),
          QStringLiteral("For a drive that says it's corrupted or unreadable, or has folders that "
                         "won't open. Windows' own repair fixes the drive's file list without "
                         "formatting it. Pieces of lost files are saved in a FOUND.000 folder."),
          body, {m_button, m_details});
    WidgetLook log;
    log.padding = QMargins(8, 8, 8, 8);
    TalvixStyle::setLook(m_log, log);
    rebuild();
    // A repair may already be under way in the engine when the card is built; this read finds it
    // and starts the polling.
    spawn(fetch(), QStringLiteral("drive check"));
}

DriveCheckCard::~DriveCheckCard() = default;

bool DriveCheckCard::polling() const {
    return m_poll->isActive();
}

void DriveCheckCard::setDrive(std::optional<DriveRecord> drive) {
    // The job's status belongs to the engine, not to the chosen drive.
    m_drive = std::move(drive);
    rebuild();
}

void DriveCheckCard::pollAfter(int ms) {
    m_poll->start(ms);
}

void DriveCheckCard::rebuild() {
    // Qt moves the focus away from a button that gets hidden or disabled, so all such changes sit
    // between hold() and release().
    m_focus.hold();
    const bool running = m_job.running();
    m_status->show(driveCheckStatus(m_job, m_drive));
    m_button->setIdleText(driveCheckButton(m_job, m_drive));
    m_button->setBusy(running || m_busy, driveCheckButton(m_job, m_drive));
    // The same conditions guard start(), which is public and can be called without the button.
    m_button->setEnabled(m_drive && !m_drive->unreadable() && !running && !m_busy);
    const bool hasLog = !m_job.log.isEmpty();
    m_details->setVisible(hasLog);
    m_details->setIdleText(m_showDetails ? QStringLiteral("Hide details") : QStringLiteral("Details"));
    m_progress->setVisible(running);
    const bool showLog = !running && m_showDetails && hasLog;
    m_log->setVisible(showLog);
    const QString log = m_job.log.join(QLatin1Char('\n'));
    // Setting the text drops the selection and the scroll position, so an unchanged log is left
    // alone.
    if (m_log->toPlainText() != log)
        m_log->setPlainText(log);
    if (showLog) {
        const int lines = int(m_job.log.size());
        const int lineHeight = QFontMetrics(m_log->font()).lineSpacing();
        // Grows with the log up to 220 pixels. With a line height of 15, 10 lines give 174, while
        // 14 lines would give 234 and are held at 220, where the box scrolls.
        m_log->setFixedHeight(std::min(220, lines * lineHeight + 24));
    }
    // The opened log takes the place of this line, so only one of the two shows, and neither does
    // while the job runs.
    const bool showFound = !running && !showLog && m_job.foundFolder.has_value();
    m_found->setVisible(showFound);
    if (showFound)
        m_found->setText(foundFolderText(*m_job.foundFolder));
    m_focus.release({m_button, m_details});
}

QCoro::Task<> DriveCheckCard::start() {
    if (!m_drive || m_busy || m_job.running() || m_drive->unreadable())
        co_return;
    // Copied, because setDrive() may change the choice while the question is open. The repair must
    // go to the drive the question named.
    const DriveRecord drive = *m_drive;
    const Question question = driveCheckQuestion(drive);
    auto asking = confirm(this, question.title, question.text, question.action);
    const bool yes = co_await alive(this, std::move(asking));
    if (!yes)
        co_return;
    QCoro::Task<QJsonObject> request = m_client->startDriveCheck(driveLetter(drive));
    QCoro::Task<std::optional<QJsonObject>> sent = send(std::move(request));
    const std::optional<QJsonObject> answer = co_await alive(this, std::move(sent));
    // Without an answer the last status stays and no polling starts, but the action is still ended
    // below.
    if (answer) {
        m_job = JobStatus::fromJson(*answer);
        pollAfter(kPollMs);
    }
    endAction();
}

QCoro::Task<> DriveCheckCard::fetch() {
    // One read at a time: a slow engine must not pile up reads.
    if (m_fetching)
        co_return;
    m_fetching = true;
    try {
        auto reading = m_client->recoveryStatus(QStringLiteral("repair"));
        const QJsonObject answer = co_await alive(this, std::move(reading));
        // Cleared on success and on failure alike; left set, it would make each later fetch()
        // return at once.
        m_fetching = false;
        m_job = JobStatus::fromJson(answer);
        m_readAgain->succeeded();
        rebuild();
        if (m_job.running())
            pollAfter(kPollMs);
    } catch (const EngineException&) {
        m_fetching = false;
        // Silent: the last status stays, and the read is made again once the engine answers.
        m_readAgain->failed();
    }
    // Sent after a failed read too, but not for a call turned away because another read was under
    // way.
    emit fetched();
}

} // namespace talvix
