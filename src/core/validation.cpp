/*
 * Checks what a user typed into a form field and returns the message to show, or nothing when the
 * text is acceptable. The checks look at form only: no address, link or port is contacted.
 * Surrounding blanks do not count, and most checks give empty input its own message. cleanPath
 * stands apart, as it returns a tidied text instead of a problem.
 */
#include "core/validation.h"

#include <QRegularExpression>
#include <QUrl>

namespace talvix {
namespace {

const QString kNotAnEmail =
    QStringLiteral("That doesn't look like an email address. It should look like name@example.com.");

bool looksLikeEmail(const QString& trimmed) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(trimmed).hasMatch();
}

// QChar::isDigit would also accept digits of other scripts, which the port arithmetic below cannot
// handle.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool looksLikeLink(const QString& trimmed) {
    for (QChar c : trimmed) {
        if (c.isSpace()) {
            return false;
        }
    }
    // Without a scheme QUrl would read example.com as a path and leave the host empty.
    const QString withScheme =
        trimmed.contains(QStringLiteral("://")) ? trimmed : QStringLiteral("http://") + trimmed;
    const QUrl url(withScheme);
    const QString host = url.isValid() ? url.host() : QString();
    if (host == QStringLiteral("localhost") || host.contains(u':')) {
        return true;
    }
    // At least two labels, with one closing dot allowed: example.com. passes, example does not.
    // The empty host of an invalid URL fails here too.
    static const QRegularExpression labels(QStringLiteral(R"(^[^.]+(\.[^.]+)+\.?$)"));
    return labels.match(host).hasMatch();
}

} // namespace

std::optional<QString> emailProblem(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Type an email address to check.");
    }
    if (!looksLikeEmail(trimmed)) {
        return kNotAnEmail;
    }
    return std::nullopt;
}

std::optional<QString> accountEmailProblem(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Type your email address.");
    }
    if (!looksLikeEmail(trimmed)) {
        return kNotAnEmail;
    }
    return std::nullopt;
}

std::optional<QString> emailCodeProblem(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("Type the 6-digit code from the email.");
    }
    // Blanks, dashes and the like are allowed between the digits; only ASCII digits count.
    qsizetype digits = 0;
    for (QChar c : text) {
        // Other characters are passed over, not rejected: 123 456 and 12-34-56 both count six
        // digits.
        if (isAsciiDigit(c)) {
            ++digits;
        }
    }
    if (digits != 6) {
        return QStringLiteral("The code has 6 digits. Check the email and try again.");
    }
    return std::nullopt;
}

std::optional<QString> linkProblem(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Paste or type a link to check.");
    }
    if (!looksLikeLink(trimmed)) {
        return QStringLiteral(
            "That doesn't look like a link. It should look like example.com or https://example.com.");
    }
    return std::nullopt;
}

std::optional<QString> messageProblem(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("Paste or type a message to check.");
    }
    return std::nullopt;
}

std::optional<QString> portProblem(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // An empty port is acceptable, so the caller has to handle a blank field itself.
        return std::nullopt;
    }
    // Stop counting once past the range, so a long run of digits can never wrap around.
    int value = 0;
    for (QChar c : trimmed) {
        if (!isAsciiDigit(c)) {
            // Zero is outside the range, so text like 80a is refused below even though it began
            // with a valid number.
            value = 0;
            break;
        }
        // 70000 grows as 7, 70, 700, 7000, 70000 and stops there. Leading zeros do no harm: 0080
        // gives 80.
        value = value * 10 + (c.unicode() - u'0');
        if (value > 65535) {
            break;
        }
    }
    if (value < 1 || value > 65535) {
        return QStringLiteral("Port must be a number from 1 to 65535.");
    }
    return std::nullopt;
}

QString cleanPath(const QString& text) {
    const QString trimmed = text.trimmed();
    // Removes one pair of enclosing quotes and the blanks inside them. The size test keeps a lone
    // quote mark, which both starts and ends the text, from being taken as a pair.
    if (trimmed.size() > 1 && trimmed.startsWith(u'"') && trimmed.endsWith(u'"')) {
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    }
    return trimmed;
}

} // namespace talvix
