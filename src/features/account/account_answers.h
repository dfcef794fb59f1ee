#pragma once

// The account server's answers and the stored session, read apart from the network and the
// store, so every reading can be checked on any text.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace talvix {

// The outcome of one account operation.
struct AccountAnswer {
    std::optional<QString> error; // the sentence to show; none: success
    std::optional<QString> code;  // the server's error code; "" when its refusal had none; none on
                                  // success and when no answer came
    std::optional<QString> info;  // a sentence to show after a success

    bool ok() const { return !error.has_value(); }
};

// The largest answer any account operation has: a user and a session token, far below this.
inline constexpr qint64 kMaxAccountAnswer = 1024 * 1024;

QString accountCouldNotReach();

// A session token goes into a header line, so only a plain token text is taken.
bool isSessionToken(const QString& token);

// The body when it is a JSON object.
std::optional<QJsonObject> accountAnswerObject(const QByteArray& body);

// A refusal as the user reads it: the server's message and code, or "could not reach" when the
// answer says nothing usable.
AccountAnswer failedAnswer(const std::optional<QJsonObject>& answer);

// The session token of a sign-in's answer as sent, when it has one.
std::optional<QString> answeredToken(const std::optional<QJsonObject>& answer);

// The user's e-mail and name from an answer's "user": a member that is there replaces the held
// value (null clears it); a missing one keeps it.
void readAccountUser(const QJsonValue& user, std::optional<QString>& email, std::optional<QString>& name);

// The session entry in the store.
struct StoredSession {
    QString token;
    std::optional<QString> email;
    std::optional<QString> name;
};
// None for anything but an entry this app wrote with a plain token: such an entry starts signed out.
std::optional<StoredSession> storedSessionFrom(const QString& text);
QString storedSessionText(const std::optional<QString>& token, const std::optional<QString>& email,
                          const std::optional<QString>& name);

} // namespace talvix
