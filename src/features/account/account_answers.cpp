/*
 * Turns the account server's JSON bodies and the stored session entry into typed values, and a
 * session back into text for the store. Server bodies and stored text go through one object
 * parser, so broken JSON and a JSON array alike become none for the readers after it. Where a
 * token, message or code is wanted, an empty string counts as missing.
 */
#include "features/account/account_answers.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace talvix {

namespace {

// A text that counts: a JSON string with something in it.
std::optional<QString> nonEmptyText(const QJsonValue& value) {
    if (!value.isString() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

// Writes an explicit JSON null for no text, so a stored entry has all three members even when
// signed out.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString accountCouldNotReach() {
    return QString::fromLatin1("Could not reach Talvix. Check your connection and try again.");
}

// Takes 1 to 4096 characters of the listed set: an empty token fails, and so does "abc" followed
// by a line break or a space.
bool isSessionToken(const QString& token) {
    // Anchored to the very end: "$" also matches before a final line break.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QString::fromLatin1("[A-Za-z0-9._~+/=-]{1,4096}")));
    return form.match(token).hasMatch();
}

std::optional<QJsonObject> accountAnswerObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The message and the code fall back separately: an "error" object holding only the message "Try
// later" gives that sentence with the code "", while an answer without an "error" object gives no
// code at all.
AccountAnswer failedAnswer(const std::optional<QJsonObject>& answer) {
    if (!answer || !answer->value(QLatin1String("error")).isObject()) {
        return AccountAnswer{accountCouldNotReach(), std::nullopt, std::nullopt};
    }
    const QJsonObject error = answer->value(QLatin1String("error")).toObject();
    return AccountAnswer{nonEmptyText(error.value(QLatin1String("message"))).value_or(accountCouldNotReach()),
                         nonEmptyText(error.value(QLatin1String("code"))).value_or(QString()), std::nullopt};
}

std::optional<QString> answeredToken(const std::optional<QJsonObject>& answer) {
    return answer ? nonEmptyText(answer->value(QLatin1String("token"))) : std::nullopt;
}

void readAccountUser(const QJsonValue& user, std::optional<QString>& email, std::optional<QString>& name) {
    if (!user.isObject()) {
        return;
    }
    const QJsonObject object = user.toObject();
    // Each key is paired with a pointer to the caller's optional, so the loop writes straight into
    // the held values.
    for (const auto& [key, field] :
         {std::pair{QLatin1String("email"), &email}, std::pair{QLatin1String("name"), &name}}) {
        // A missing key reads as undefined, which the assignment below would turn into none;
        // skipping it keeps the held value.
        if (!object.contains(key)) {
            continue;
        }
        const QJsonValue value = object.value(key);
        *field = value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
}

std::optional<StoredSession> storedSessionFrom(const QString& text) {
    const std::optional<QJsonObject> entry = accountAnswerObject(text.toUtf8());
    if (!entry) {
        return std::nullopt;
    }
    const std::optional<QString> token = nonEmptyText(entry->value(QLatin1String("token")));
    const QJsonValue email = entry->value(QLatin1String("email"));
    const QJsonValue name = entry->value(QLatin1String("name"));
    // A number, boolean, array or object as the e-mail or name rejects the whole entry; null or a
    // missing member only leaves that field empty.
    const auto textOrNull = [](const QJsonValue& v) { return v.isString() || v.isNull() || v.isUndefined(); };
    if (!token || !isSessionToken(*token) || !textOrNull(email) || !textOrNull(name)) {
        return std::nullopt;
    }
    StoredSession session{*token, std::nullopt, std::nullopt};
    if (email.isString())
        session.email = email.toString();
    if (name.isString())
        session.name = name.toString();
    return session;
}

QString storedSessionText(const std::optional<QString>& token, const std::optional<QString>& email,
                          const std::optional<QString>& name) {
    const QJsonObject entry{{QString::fromLatin1("token"), orNull(token)},
                            {QString::fromLatin1("email"), orNull(email)},
                            {QString::fromLatin1("name"), orNull(name)}};
    return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

} // namespace talvix
