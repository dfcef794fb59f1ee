// The internet security page's engine answers: GET /web/events, POST /web/check and /web/allow,
// GET /web/extension and POST /web/extension/setup, POST /privacy/password-check. All simulated: no
// program starts, nothing goes on the network, and no link or password is written to the log.

#include "core/platform/data_dir_rule.h"
#include "data_files.h"
#include "routes.h"
#include "text_case.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace talvix::demo {

namespace {

// The host of a link as typed: with or without a scheme, without user, port, path or "www.".
// Empty when there is none (a bare word has no dot).
std::string hostOf(const std::string& link) {
    std::string rest = lowered(link);
    const auto start = rest.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) {
        return {};
    }
    rest = rest.substr(start);
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) {
        rest = rest.substr(scheme + 3);
    }
    // The path is cut before the search for "@", since a path may hold one too: "site.com/@name"
    // must give "site.com", not "name".
    rest = rest.substr(0, rest.find_first_of("/?# \t\r\n"));
    // The last "@" ends the user part, so one inside a password does not cut the host short.
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        rest = rest.substr(at + 1);
    }
    // A bracketed IPv6 address has colons of its own and must be taken before the port is cut:
    // "[::1]:8080" gives "[::1]". Without the closing bracket there is no host.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        return close == std::string::npos ? std::string() : rest.substr(0, close + 1);
    }
    rest = rest.substr(0, rest.find(':'));
    if (rest.rfind("www.", 0) == 0) {
        rest = rest.substr(4);
    }
    // The one name accepted without a dot, so it has to return before the test below.
    if (rest == "localhost") {
        return rest;
    }
    // An empty rest has no dot and stops at the first condition, so front() and back() are not
    // reached on an empty text.
    if (rest.find('.') == std::string::npos || rest.front() == '.' || rest.back() == '.') {
        return {};
    }
    return rest;
}

// The category is a Json value rather than a text, so an event can carry a number there as well.
Json event(const std::string& url, const std::string& verdict, Json category, SimTime at) {
    return {{"url", url}, {"verdict", verdict}, {"category", std::move(category)}, {"time", isoTime(at)}};
}

void seedEvents(EngineState& state) {
    const SimTime now = state.now;
    // Times count back from the engine's clock, newest first. "winprize" has no host by the rules
    // of hostOf, so neither a check nor an allow can match it, and one category is a number
    // instead of a text.
    state.web.events = {
        event("http://secure-paypa1-login.com/verify", "suspicious", "phishing", now - 12 * kMinute),
        event("http://free-prizes-today.net/claim", "malicious", "scam", now - 40 * kMinute),
        event("http://secure-paypa1-login.com/account/update", "malicious", "phishing", now - 55 * kMinute),
        event("winprize", "malicious", "adware", now - 2 * kHour),
        event("https://cdn.malware-drop.ru/payload.exe", "malicious", "malware", now - 3 * kHour),
        event("http://track.adfarm.biz/pixel", "suspicious", 42, now - 5 * kHour),
        event("https://login-microsoft-verify.com/", "suspicious", "phishing", now - 9 * kHour),
        event("http://crypto-doubler.io/", "malicious", "scam", now - 20 * kHour),
    };
}

// One event on a host is enough, whatever verdict that event has. Both sides are in the form
// hostOf gives, and each event must have a text in "url".
bool blockedHost(const EngineState& state, const std::string& host) {
    return std::any_of(state.web.events.begin(), state.web.events.end(),
                       [&](const Json& e) { return hostOf(e["url"].get<std::string>()) == host; });
}

bool endsWith(const std::string& text, std::string_view end) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether `host` is `site` itself or one of its subdomains.
bool onSite(const std::string& host, std::string_view site) {
    // The added dot keeps the match on a label boundary: "mail.google.com" is on "google.com",
    // "notgoogle.com" is not.
    return host == site || endsWith(host, "." + std::string(site));
}

// The first rule that applies decides: allowed or well-known site, then a host with an event, then
// a look-alike name. A link without a host, or one no rule covers, stays "unknown" with an empty
// reason.
Json verdictFor(const EngineState& state, const std::string& link) {
    const std::string host = hostOf(link);
    Json answer = {{"host", host}, {"verdict", "unknown"}, {"reason", ""}};
    if (host.empty()) {
        return answer;
    }
    static constexpr std::array<std::string_view, 8> good = {"google.com", "microsoft.com", "wikipedia.org",
                                                             "github.com", "talvix.app",    "paypal.com",
                                                             "amazon.com", "apple.com"};
    // This has to precede the look-alike test, as "paypal.com" itself contains "paypa". A host the
    // user allowed counts only for that exact host, while the fixed sites include their
    // subdomains.
    if (state.web.allowed.count(host) ||
        std::any_of(good.begin(), good.end(), [&](std::string_view site) { return onSite(host, site); })) {
        answer["verdict"] = "safe";
        return answer;
    }
    // Comes before the look-alikes, so "secure-paypa1-login.com" is malicious while its events are
    // listed, not merely suspicious. Only this answer has a category.
    if (blockedHost(state, host)) {
        answer["verdict"] = "malicious";
        answer["category"] = "phishing";
        answer["reason"] = "This site is on the blocklist of dangerous sites.";
        return answer;
    }
    struct Lookalike {
        std::string_view part;
        std::string_view brand;
    };
    static constexpr std::array<Lookalike, 7> payments = {{{"paypa", "PayPal"},
                                                           {"paytm", "Paytm"},
                                                           {"phonepe", "PhonePe"},
                                                           {"stripe", "Stripe"},
                                                           {"visa", "Visa"},
                                                           {"mastercard", "Mastercard"},
                                                           {"amaz0n", "Amazon"}}};
    // The part may stand anywhere in the host, and the first entry that fits names the brand:
    // "paypa1-help.net" is said to imitate PayPal.
    for (const Lookalike& look : payments) {
        if (host.find(look.part) != std::string::npos) {
            answer["verdict"] = "suspicious";
            answer["reason"] =
                "The address imitates " + std::string(look.brand) + " but belongs to someone else.";
            return answer;
        }
    }
    return answer;
}

// --- SHA-1, so the engine fingerprints passwords as the real one does ------------------------

std::string sha1Hex(const std::string& text) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string data = text;
    // The length is taken from the text before padding, in bits, as SHA-1 requires.
    const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
    data.push_back(static_cast<char>(0x80));
    // Fills up to 56 bytes modulo 64, leaving room for the eight length bytes. "password" has 8
    // bytes and the marker makes 9, so 47 zeros and the length complete one block; a text of 56
    // bytes needs two.
    while (data.size() % 64 != 56) {
        data.push_back('\0');
    }
    // The length goes in with its highest byte first.
    for (int i = 7; i >= 0; --i) {
        data.push_back(static_cast<char>((bits >> (i * 8)) & 0xff));
    }
    // The amounts used are 1, 5 and 30; an n of 0 would shift by 32 bits, which is undefined.
    const auto rotl = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    for (std::size_t chunk = 0; chunk < data.size(); chunk += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            // Goes through unsigned char, since a negative char would be sign-extended and spill
            // ones into the other bytes of the word.
            const auto byte = [&](int k) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(data[chunk + i * 4 + k]));
            };
            w[i] = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        }
        // Stretches the 16 words of the block to 80, each made from four earlier ones, so the
        // order must be ascending.
        for (int i = 16; i < 80; ++i) {
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            // Needs the old values of all five words, so it is worked out before they move along.
            // The sum wraps at 32 bits, as the algorithm intends.
            const std::uint32_t next = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        // Adds the block's result to the running state, which the next block starts from.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    // Forty digits and the terminator. They are upper case because timesSeen compares them with
    // upper-case texts.
    char out[41];
    std::snprintf(out, sizeof out, "%08X%08X%08X%08X%08X", h[0], h[1], h[2], h[3], h[4]);
    return out;
}

// The leak counts the simulated breach database knows, by fingerprint.
std::int64_t timesSeen(const std::string& password) {
    // Only the exact password matches: "Password" has another fingerprint and gives 0, which says
    // just that this small table does not know it.
    const std::string print = sha1Hex(password);
    if (print == "5B471832015FA1C0345C6DCA049587F81D97175B") { // "password"
        return 9'545'824;
    }
    if (print == "B1B3773A05C0ED0176787A4F1574FF0075F7521E") { // "qwerty"
        return 1'234'567;
    }
    return 0;
}

// --- Browser-extension set-up ------------------------------------------------------------------

Json browser(const std::string& name, const std::string& exe, bool installed) {
    return {{"name", name}, {"exe", exe}, {"installed", installed}};
}

Json extensionJson(const EngineState& state) {
    const std::string home = state.userHome();
    return {{"available", true},
            {"browsers",
             Json::array({
                 browser("Chrome", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", true),
                 browser("Edge", "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", false),
                 browser("Firefox", "C:\\Program Files\\Mozilla Firefox\\firefox.exe", true),
                 browser("Opera", home + "\\AppData\\Local\\Programs\\Opera\\opera.exe", true),
             })}};
}

// Names must match letter for letter, so "chrome" is refused. Whether the browser is installed is
// not asked here.
bool knownBrowser(const std::string& name) {
    return name == "Chrome" || name == "Edge" || name == "Brave" || name == "Firefox" || name == "Opera";
}

} // namespace

// Returns false, with nothing changed, for a name that is not one of the web scenarios.
bool raiseWebScenario(EngineState& state, const std::string& name) {
    if (name == "extension-away") {
        state.web.extensionSeen = state.now - 4 * kDay;
        // A set-up still running has to be dropped too, or the hook in addWebRoutes would soon
        // overwrite this old time with a fresh one.
        state.web.setupStarted.reset();
        return true;
    }
    if (name == "blocklist-empty") {
        state.web.domains = 0;
        state.web.urls = 0;
        return true;
    }
    return false;
}

void addWebRoutes(Routes& routes) {
    routes.onStart(seedEvents);
    routes.onAdvance([](EngineState& state) {
        auto& web = state.web;
        // A set-up finishes ten seconds after it began. The time recorded is when it was due, not
        // when the hook ran: begun at second 100 and first looked at in second 500, the extension
        // was seen at 110. The reset makes this happen once per set-up.
        if (web.setupStarted && state.now >= *web.setupStarted + 10 * kSecond) {
            web.extensionSeen = *web.setupStarted + 10 * kSecond;
            web.setupStarted.reset();
        }
    });

    routes.get("/web/events", [](EngineState& state, const Call&) {
        return Reply{200, Json(state.web.events)};
    });
    routes.post("/web/check", [](EngineState& state, const Call& call) {
        return Reply{200, verdictFor(state, textMember(objectBody(call), "url"))};
    });
    routes.post("/web/allow", [](EngineState& state, const Call& call) {
        // Reduced by hostOf to the form verdictFor looks up, so a whole link may be sent as the
        // domain.
        const std::string domain = hostOf(textMember(objectBody(call), "domain"));
        if (domain.empty()) {
            throw Refusal(422, "\"domain\" must name a site.");
        }
        state.web.allowed.insert(domain);
        // The site's events go as well, so it leaves the list in GET /web/events and blockedHost
        // no longer finds it.
        auto& events = state.web.events;
        events.erase(
            std::remove_if(events.begin(), events.end(),
                           [&](const Json& e) { return hostOf(e["url"].get<std::string>()) == domain; }),
            events.end());
        return Reply{200, {{"allowed", domain}}};
    });

    routes.get("/web/extension", [](EngineState& state, const Call&) {
        return Reply{200, extensionJson(state)};
    });
    // Prepares nothing on disk: the answer names where the files would be.
    routes.post("/web/extension/setup", [](EngineState& state, const Call& call) {
        const std::string name = textMember(objectBody(call), "browser");
        if (!knownBrowser(name)) {
            throw Refusal(404, "Talvix can't set up this browser.");
        }
        // Builds the path with the separator of the host platform. Firefox gets a single package
        // file to pick, the other browsers a folder.
        const std::string sep(1, pathSeparator(kHostPathStyle));
        const std::string folder = dataFolder() + sep + "extension" + sep;
        const std::string pick = folder + (name == "Firefox" ? "talvix-web-protection.xpi" : "chromium");
        // Reached only for a known browser. A second request starts the ten seconds again.
        state.web.setupStarted = state.now;
        return Reply{200, {{"browser", name}, {"pick", pick}}};
    });

    routes.post("/privacy/password-check", [](EngineState&, const Call& call) {
        // The detail never repeats the body: it may hold the password.
        const auto it = call.body.is_object() ? call.body.find("password") : call.body.end();
        // The order matters: the iterator is read only once the body is known to be an object that
        // has the member.
        if (!call.body.is_object() || it == call.body.end() || !it->is_string()) {
            throw Refusal(422, "Send the password as a text in \"password\".");
        }
        // Only the count goes back, neither the password nor its fingerprint.
        return Reply{200, {{"times_seen", timesSeen(it->get<std::string>())}}};
    });
}

} // namespace talvix::demo
