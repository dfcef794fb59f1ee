/*
 * Plays an account service from memory, turning an operation name, a JSON body and an optional
 * session token into a status and a JSON answer. handle() looks up the account by the lower-cased
 * e-mail of the body, and its branches change the accounts, sessions and devices. Codes are kept
 * on the account instead of being sent, and mailbox() reads them back. A sign-in maps a fresh
 * token to the e-mail, which sync and delete later resolve to the owner. Sessions must go before
 * their account does, because userOf() expects the account to exist.
 */
#include "accounts.h"
#include "text_case.h"

#include <algorithm>
#include <cctype>

namespace talvix::accountdemo {

using demo::lowered;

namespace {

// A missing key and a value that is not a string both give an empty string, so callers need no
// type checks of their own.
std::string text(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Something, "@", something with a dot in it; no spaces.
bool plausibleEmail(const std::string& email) {
    const std::size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos ||
        email.find(' ') != std::string::npos) {
        return false;
    }
    const std::size_t dot = email.find('.', at + 2);
    return dot != std::string::npos && dot + 1 < email.size();
}

} // namespace

Answer refusal(int status, const std::string& message, const std::string& code) {
    return Answer{status, Json{{"error", {{"message", message}, {"code", code}}}}};
}

// Codes and tokens draw on the same generator, so their values depend on the seed and on the order
// of operations. The second account starts unverified with a code waiting, ready for "verify"
// without a registration.
Accounts::Accounts(std::uint64_t seed) : m_random(seed) {
    m_accounts[kDemoEmail] = Account{kDemoPassword, "Demo User", true, std::nullopt};
    m_accounts[kNewEmail] = Account{kNewPassword, "New User", false, std::nullopt};
    mail(m_accounts[kNewEmail], "verify");
}

// The steady clock keeps a change of the system time from expiring codes; m_offsetMs shifts the
// result on top of the time elapsed.
std::int64_t Accounts::now() const {
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() + m_offsetMs;
}

// Built as text digit by digit, so leading zeros stay: "004217" keeps its six characters.
std::string Accounts::freshCode() {
    std::uniform_int_distribution<int> digit(0, 9);
    std::string code;
    for (int i = 0; i < 6; ++i) {
        code.push_back(char('0' + digit(m_random)));
    }
    return code;
}

std::string Accounts::freshToken() {
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 40; ++i) {
        token.push_back(hex[m_random() % 16]);
    }
    return token;
}

// An account holds one code at a time. A new one replaces the old whatever its purpose, so
// "forgot" makes a waiting "verify" code useless.
void Accounts::mail(Account& account, const std::string& purpose) {
    account.code = Code{freshCode(), purpose, now()};
    m_lastCode = account.code->value;
}

// Gives nothing when the code is good. It does not use the code up: callers clear it once their
// own checks have passed. A code is still accepted at exactly kCodeLifetimeMs of age.
std::optional<Answer> Accounts::checkCode(Account* account, const std::string& code,
                                          const std::string& purpose) const {
    // The null tests come first because the later ones read through both pointers. An unknown
    // account gets the same answer as a wrong code.
    if (!account || !account->code || account->code->purpose != purpose || account->code->value != code) {
        return refusal(400, "That code is not right. Check the e-mail and try again.", "code_invalid");
    }
    if (now() - account->code->issuedAt > kCodeLifetimeMs) {
        return refusal(400, "That code has expired. Ask for a new one.", "code_expired");
    }
    return std::nullopt;
}

// at() throws for an unknown e-mail, so call this only for an existing account. An empty name
// becomes JSON null.
Json Accounts::userOf(const std::string& email) const {
    const Account& account = m_accounts.at(email);
    return {{"email", email}, {"name", account.name.empty() ? Json() : Json(account.name)}};
}

Answer Accounts::signedIn(const std::string& email) {
    const std::string token = freshToken();
    m_sessions[token] = email;
    return Answer{200, Json{{"token", token}, {"user", userOf(email)}}};
}

// The pointer leads into m_sessions and is good only until that session is erased.
const std::string* Accounts::sessionEmail(const std::optional<std::string>& session) const {
    if (!session) {
        return nullptr;
    }
    const auto it = m_sessions.find(*session);
    return it == m_sessions.end() ? nullptr : &it->second;
}

Answer Accounts::handle(const std::string& operation, const Json& body,
                        const std::optional<std::string>& session) {
    const std::string email = lowered(text(body, "email"));
    const auto found = m_accounts.find(email);
    Account* account = found == m_accounts.end() ? nullptr : &found->second;

    if (operation == "login") {
        if (!plausibleEmail(email)) {
            return refusal(400, "Enter a valid e-mail address.", "invalid_email");
        }
        if (!account || account->password != text(body, "password")) {
            return refusal(401, "The e-mail address or password is not right.", "invalid_credentials");
        }
        // Tested after the password, so only someone who knows it learns that the address is
        // unconfirmed.
        if (!account->verified) {
            return refusal(403, "Confirm your e-mail address first. We sent you a code.",
                           "email_not_verified");
        }
        return signedIn(email);
    }
    if (operation == "register") {
        if (!plausibleEmail(email)) {
            return refusal(400, "Enter a valid e-mail address.", "invalid_email");
        }
        if (account) {
            return refusal(409, "An account with this e-mail address already exists.", "email_taken");
        }
        const std::string password = text(body, "password");
        if (password.size() < kShortestPassword) {
            return refusal(400, "Choose a password of at least 10 characters.", "weak_password");
        }
        // operator[] creates the entry, so every refusal has to come before this line; otherwise a
        // refused registration would leave an account behind.
        Account& created = m_accounts[email];
        created = Account{password, text(body, "name"), false, std::nullopt};
        mail(created, "verify");
        return Answer{201, Json::object()};
    }
    if (operation == "verify") {
        if (account && account->verified && (!account->code || account->code->purpose != "verify")) {
            return refusal(400, "That code is not right. Check the e-mail and try again.", "code_invalid");
        }
        if (auto refused = checkCode(account, text(body, "code"), "verify")) {
            return *refused;
        }
        // account cannot be null here, as checkCode() refuses a null one. Clearing the code makes
        // it work once.
        account->verified = true;
        account->code.reset();
        return signedIn(email);
    }
    if (operation == "resend") {
        // The same answer for unknown addresses: nobody learns who has an account.
        if (account && !account->verified) {
            mail(*account, "verify");
        }
        return Answer{204, std::nullopt};
    }
    if (operation == "forgot") {
        if (account) {
            mail(*account, "reset");
        }
        return Answer{204, std::nullopt};
    }
    if (operation == "reset") {
        if (auto refused = checkCode(account, text(body, "code"), "reset")) {
            return *refused;
        }
        const std::string password = text(body, "password");
        // Checked before the code is cleared, so after a password that is too short the same code
        // can be tried again.
        if (password.size() < kShortestPassword) {
            return refusal(400, "Choose a password of at least 10 characters.", "weak_password");
        }
        account->password = password;
        account->verified = true; // the code proved the address
        account->code.reset();
        endSessions(email);
        return Answer{200, Json::object()};
    }
    if (operation == "sync") {
        const std::string* owner = sessionEmail(session);
        if (!owner) {
            return refusal(401, "This session has ended. Sign in again.", "invalid_session");
        }
        const std::string id = text(body, "device_id");
        // Syncing again with the same id overwrites the device's name; without an id nothing is
        // recorded and the user is still returned.
        if (!id.empty()) {
            m_devices[*owner][id] = text(body, "device_name");
        }
        return Answer{200, Json{{"user", userOf(*owner)}}};
    }
    if (operation == "delete") {
        const std::string* owner = sessionEmail(session);
        if (!owner) {
            return refusal(401, "This session has ended. Sign in again.", "invalid_session");
        }
        // Copied because endSessions() erases the entry that owner points into, and the e-mail is
        // needed for the two erases after it.
        const std::string ownerEmail = *owner;
        if (m_accounts.at(ownerEmail).password != text(body, "password")) {
            return refusal(403, "The password is not right.", "invalid_credentials");
        }
        endSessions(ownerEmail);
        m_accounts.erase(ownerEmail);
        m_devices.erase(ownerEmail);
        return Answer{200, Json::object()};
    }
    if (operation == "signout") {
        // Erasing an unknown token does nothing, so signing out twice gives the same answer.
        if (session) {
            m_sessions.erase(*session);
        }
        return Answer{204, std::nullopt};
    }
    return refusal(404, "There is no such account operation.", "not_found");
}

// Shows the waiting code without using it up or checking its age; nothing comes back for an
// unknown address or once the code is cleared.
std::optional<Json> Accounts::mailbox(const std::string& email) const {
    const auto it = m_accounts.find(lowered(email));
    if (it == m_accounts.end() || !it->second.code) {
        return std::nullopt;
    }
    return Json{{"code", it->second.code->value}, {"purpose", it->second.code->purpose}};
}

// An empty e-mail ends every session. erase() gives the next iterator, so the loop steps forward
// itself only when it keeps an entry.
int Accounts::endSessions(const std::string& email) {
    int ended = 0;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (email.empty() || it->second == email) {
            it = m_sessions.erase(it);
            ++ended;
        } else {
            ++it;
        }
    }
    return ended;
}

} // namespace talvix::accountdemo
