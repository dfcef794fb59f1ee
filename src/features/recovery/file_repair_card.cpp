/*
 * Sends one user-picked file to the engine for repair and shows what came back: a status, a note
 * and, if the engine names an output file, a button that reveals it. pick() is the one
 * asynchronous path and leaves its result in m_answer. rebuild() derives the widgets' state from
 * m_answer and m_busy, so a change to either stays unseen until rebuild() has run.
 */
#include "features/recovery/file_repair_card.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/platform/shell_links.h"
#include "features/recovery/recovery_parts.h"
#include "features/recovery/recovery_texts.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/file_dialogs.h"
#include "kit/plain_label.h"
#include "kit/toast.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix {

using namespace recovery;

FileRepairCard::FileRepairCard(EngineClient* client, QWidget* parent) : RecoveryCard(client, parent) {
    setObjectName(QStringLiteral("fileRepairCard"));
    m_box = new PanelBox;
    m_box->setObjectName(QStringLiteral("repairNote"));
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    m_note = plainLabel({}, 13.5, QFont::Normal, {}, true);
    followForeground(m_note);
    setLineHeight(m_note, 1.4);
    boxLayout->addWidget(m_note);
    m_box->hide();
    m_choose =
        new CardButton(CardButtonLook::tonal, QStringLiteral("Choose a file"), QStringLiteral("description"));
    m_show = new CardButton(CardButtonLook::text, QStringLiteral("Show repaired copy"),
                            QStringLiteral("folder_open"));
    connect(m_choose, &QPushButton::clicked, this, [this] { spawn(pick(), QStringLiteral("file repair")); });
    // The answer can be missing or carry no output, so both are tested before the path is
    // dereferenced.
    connect(m_show, &QPushButton::clicked, this, [this] {
        if (m_answer && m_answer->output)
            spawn(revealFile(*m_answer->output), QStringLiteral("file repair"));
    });
    mount(QStringLiteral("healing"), QStringLiteral("Repair a damaged file"),
          QStringLiteral("A document that won't open or a photo that shows half grey, often after a "
                         "copy was cut short or a drive was pulled out too soon. Talvix saves what "
                         "it can into a new copy and never changes the original."),
          m_box, {m_choose, m_show});
    rebuild();
}

FileRepairCard::~FileRepairCard() = default;

void FileRepairCard::rebuild() {
    m_focus.hold();
    m_status->show(fileRepairStatus(m_answer));
    m_choose->setBusy(m_busy);
    m_choose->setEnabled(!m_busy);
    m_show->setVisible(m_answer && m_answer->output);
    // Any answer opens the box, even one whose note is empty. Without an answer the old text stays
    // in the hidden label.
    m_box->setVisible(m_answer.has_value());
    if (m_answer && m_note->text() != m_answer->note)
        m_note->setText(m_answer->note);
    m_focus.release({m_choose, m_show});
}

QCoro::Task<> FileRepairCard::pick() {
    // A call during a running request ends before a second dialog can open.
    if (m_busy)
        co_return;
    const QList<FileTypeGroup> groups{FileTypeGroup{kRepairTypesLabel, repairTypes()}};
    auto choosing = openFile(this, QStringLiteral("Repair"), groups);
    const std::optional<QString> path = co_await alive(this, std::move(choosing));
    // Without a path nothing is sent, and the earlier answer stays on show.
    if (!path)
        co_return;
    QCoro::Task<QJsonObject> request = m_client->repairFile(*path);
    QCoro::Task<std::optional<QJsonObject>> sent = send(std::move(request));
    const std::optional<QJsonObject> answer = co_await alive(this, std::move(sent));
    // A request that brings no answer also drops the earlier one, so the note and the reveal
    // button can't go on describing another file.
    if (answer)
        m_answer = FileRepairAnswer::fromJson(*answer);
    else
        m_answer.reset();
    endAction();
}

} // namespace talvix
