#pragma once

// The words for what a guard caught, shared by the dashboard's guards card and the threats page.

#include <QJsonObject>
#include <QString>

namespace talvix {

// The catch's headline. `credential`: a catch of the credential guard, else an alert of the
// attack blocker.
QString guardCatchTitle(bool credential, const QJsonObject& entry);

// "Stopped", "Deleted", "Removed", "Allowed", or "Reported" for anything else; a paused catch
// reads `pausedText` (each page words the wait its own way).
QString guardActionText(const QString& action, const QString& pausedText);

} // namespace talvix
