// The account server's answers and the stored session entry on any text: the first byte picks
// the reading (an answer as sign-in, sync and the other operations read it, or the entry a
// restart reads), the rest is the text.
#include "features/account/account_answers.h"
#include "fuzz_input.h"

#include <QJsonObject>

using namespace talvix;

namespace {

void readAnswer(const QByteArray& body, bool hadUser) {
    const std::optional<QJsonObject> answer = accountAnswerObject(body);
    const AccountAnswer failed = failedAnswer(answer);
    FUZZ_CHECK(!failed.ok() && !failed.error->isEmpty());
    FUZZ_CHECK(!failed.code || failed.code->isEmpty() || answer);
    if (!answer)
        return;
    // Sign-in: a token is taken only in the plain form, and it survives the store.
    if (const std::optional<QString> token = answeredToken(answer); token && isSessionToken(*token)) {
        std::optional<QString> email;
        std::optional<QString> name;
        readAccountUser(answer->value(QLatin1String("user")), email, name);
        const std::optional<StoredSession> stored = storedSessionFrom(storedSessionText(token, email, name));
        FUZZ_CHECK(stored && stored->token == *token && stored->email == email && stored->name == name);
    }
    // Sync: what the user already had stays unless the answer names it.
    std::optional<QString> email =
        hadUser ? std::optional<QString>(QStringLiteral("a@example.com")) : std::nullopt;
    std::optional<QString> name = QStringLiteral("Ana");
    const QJsonValue user = answer->value(QLatin1String("user"));
    readAccountUser(user, email, name);
    if (!user.isObject() || !user.toObject().contains(QLatin1String("name")))
        FUZZ_CHECK(name == QStringLiteral("Ana"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t choice = input.byte();
    if (choice & 1) {
        const QString text = input.text();
        if (const std::optional<StoredSession> session = storedSessionFrom(text)) {
            FUZZ_CHECK(isSessionToken(session->token));
            for (QChar c : session->token)
                FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7f && c != u':');
        }
        return 0;
    }
    readAnswer(input.rest(), choice & 2);
    return 0;
}
