/*
 * Asks the engine how often a typed password was seen in leaks and shows the count. check() drives
 * it: it rejects an empty field, sends the text, passes the count to setCount() and then empties
 * the field with forget(), after success and failure alike. m_count holds the last answer and
 * decides whether the result line is visible. The count therefore outlives the password it was
 * made for.
 */
#include "features/internet/password_panel.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "features/internet/internet_common.h"
#include "features/internet/internet_texts.h"
#include "kit/card_button.h"
#include "kit/entry_field.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace talvix::internet {

QString PasswordPanel::failureSentence() {
    return QStringLiteral("Talvix couldn't check this password. Try again.");
}

PasswordPanel::PasswordPanel(EngineClient* client, QWidget* parent)
    : CheckPanel({QStringLiteral("password"), QStringLiteral("Password breach check"), &ShieldColors::brand,
                  QStringLiteral("Find out if a password appeared in a data leak. Your password never "
                                 "leaves this PC; only the first 5 characters of its fingerprint are sent."),
                  QStringLiteral("Password"), QStringLiteral("passwordField"),
                  QStringLiteral("checkPassword"), QStringLiteral("password check")},
                 parent),
      m_client(client) {
    m_field->setKeyboard(EntryField::Keyboard::Secret);
    m_result = new QWidget;
    auto* line = new QHBoxLayout(m_result);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_resultIcon = new IconView(QStringLiteral("verified"), 20, &ShieldColors::safe);
    line->addWidget(m_resultIcon, 0, Qt::AlignTop);
    m_resultText = plainLabel(QString(), 14, QFont::DemiBold, {}, true);
    m_resultText->setObjectName(QStringLiteral("leakText"));
    line->addWidget(m_resultText, 1);
    addBelow(m_result);
    m_result->hide();
}

QCoro::Task<> PasswordPanel::check() {
    // One lookup at a time: a second call during the await would read the field and then empty it
    // under the first.
    if (m_busy)
        co_return;
    if (m_field->isEmpty()) {
        m_field->setError(QStringLiteral("Type a password to check."));
        // Drops the count of an earlier password, which would otherwise stand beside the error.
        setCount(std::nullopt);
        co_return;
    }
    setBusy(true);
    m_field->setError(QString());
    try {
        // Not trimmed: spaces are part of a password. The text goes straight into the request.
        auto asking = m_client->passwordTimesSeen(m_field->text());
        const qint64 count = co_await alive(this, std::move(asking));
        setCount(count);
    } catch (const EngineException&) {
        // The engine's detail may repeat what it was sent.
        showToast(window(), failureSentence(), ToastKind::error);
        // An earlier count under the emptied field would read as this password's all-clear.
        setCount(std::nullopt);
    }
    // Placed after the catch so that a failed lookup empties the field too, and before busy ends,
    // so the old text is gone when the panel can be used again.
    forget();
    setBusy(false);
    // Emitted after a failure as well; it tells that the lookup ended, not that there is a count.
    emit checked();
}

void PasswordPanel::forget() {
    // setText drops the undo history; clear() would keep the password one Ctrl+Z away.
    m_field->line()->setText(QString());
}

// No count and a count of 0 differ: none hides the line, while 0 is an answer and shows the
// "verified" icon in the safe colour. From 1 upward it is the "warning" icon in the danger colour.
void PasswordPanel::setCount(std::optional<qint64> count) {
    m_count = count;
    if (!m_count) {
        m_result->hide();
        return;
    }
    const ColorRole colour = *m_count == 0 ? &ShieldColors::safe : &ShieldColors::danger;
    m_resultIcon->setIcon(*m_count == 0 ? QStringLiteral("verified") : QStringLiteral("warning"), colour);
    m_resultText->setText(leakLine(*m_count));
    followThemeColour(m_resultText, colour);
    m_result->show();
}

} // namespace talvix::internet
