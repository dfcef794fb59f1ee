#pragma once

#include <QString>
#include <optional>

namespace talvix {

// Each check returns the sentence to show for the typed text, or nullopt when it is fine.

// The privacy page's leak check.
std::optional<QString> emailProblem(const QString& text);
// The sign-in form's address.
std::optional<QString> accountEmailProblem(const QString& text);
// The code from the sign-in e-mail: six digits, separators allowed.
std::optional<QString> emailCodeProblem(const QString& text);
// The link checker.
std::optional<QString> linkProblem(const QString& text);
// The scam-message checker.
std::optional<QString> messageProblem(const QString& text);
// The firewall rule dialog; an empty port is allowed.
std::optional<QString> portProblem(const QString& text);

// A typed or pasted path: trimmed, and one pair of surrounding double quotes removed.
QString cleanPath(const QString& text);

} // namespace talvix
