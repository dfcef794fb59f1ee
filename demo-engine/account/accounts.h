#pragma once

// The accounts of the stand-in account service, in memory: two seeded ones, the sessions, the
// codes "mailed" for confirming an address and for a new password, and a clock that tests move.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace talvix::accountdemo {

using Json = nlohmann::json;

struct Answer {
    int status = 200;
    std::optional<Json> body; // none: no body (204)
};

class Accounts {
public:
    static constexpr const char* kDemoEmail = "demo@talvix.test";
    static constexpr const char* kDemoPassword = "demo-password";
    static constexpr const char* kNewEmail = "new@talvix.test";
    static constexpr const char* kNewPassword = "new-password";
    static constexpr std::int64_t kCodeLifetimeMs = 15 * 60 * 1000;
    static constexpr std::size_t kShortestPassword = 10;

    explicit Accounts(std::uint64_t seed);

    // One account operation ("login", "register", ...); `session` is the X-Talvix-Session header.
    Answer handle(const std::string& operation, const Json& body, const std::optional<std::string>& session);

    // The latest code mailed to `email`, none when there is none.
    std::optional<Json> mailbox(const std::string& email) const;
    // Ends the sessions of one account (or of all when `email` is empty); gives how many.
    int endSessions(const std::string& email);
    void advance(std::int64_t ms) { m_offsetMs += ms; }

    // The last code mailed, for the program's output.
    const std::string& lastCode() const { return m_lastCode; }

private:
    struct Code {
        std::string value;
        std::string purpose; // "verify" or "reset"
        std::int64_t issuedAt = 0;
    };
    struct Account {
        std::string password;
        std::string name;
        bool verified = false;
        std::optional<Code> code;
    };

    std::int64_t now() const;
    std::string freshCode();
    std::string freshToken();
    void mail(Account& account, const std::string& purpose);
    std::optional<Answer> checkCode(Account* account, const std::string& code,
                                    const std::string& purpose) const;
    Json userOf(const std::string& email) const;
    Answer signedIn(const std::string& email);
    const std::string* sessionEmail(const std::optional<std::string>& session) const;

    std::map<std::string, Account> m_accounts;
    std::map<std::string, std::string> m_sessions;                       // token -> e-mail
    std::map<std::string, std::map<std::string, std::string>> m_devices; // e-mail -> id -> name
    std::mt19937_64 m_random;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::int64_t m_offsetMs = 0;
    std::string m_lastCode;
};

// {"error": {"message": message, "code": code}}.
Answer refusal(int status, const std::string& message, const std::string& code);

} // namespace talvix::accountdemo
