// The privacy page's engine answers: GET /guard/privacy (camera and microphone uses),
// GET /guard/extensions and POST /guard/extensions/open, POST /guard/scam (a message judged),
// GET, POST /privacy/leaks and POST /privacy/leaks/forget (the watched addresses), POST /shred
// (also of the finder's files, which then leave its results) and GET /trust. All of it is
// simulated: no file, process or browser is touched, nothing is looked up outside, and no message,
// address or path is written to the log.

#include "routes.h"
#include "text_case.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace talvix::demo {

namespace {

// Compares bytes exactly, upper and lower case included. Callers that want to ignore case pass
// text that is already lowered and a part written in lower case.
bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Repeatable from the text alone, so the same address or path gives the same answer each run.
std::uint64_t textHash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ULL;
    // The bytes are taken as unsigned: a plain char may be negative for non-ASCII text, and its
    // sign extension would change the upper bits of h, giving other results on platforms where
    // char is signed. The multiplication wraps around, which is well defined for unsigned numbers.
    for (unsigned char c : text) {
        h = (h ^ c) * 1099511628211ULL;
    }
    return splitMix(h);
}

// A use without a stop time is still going on. The "stopped" key is then written as null and not
// left out. Times become text here, so a seeded row does not move when the simulated clock does.
Json use(const std::string& device, const std::string& app, const std::string& path, SimTime started,
         std::optional<SimTime> stopped) {
    return {{"device", device},
            {"app", app},
            {"path", path},
            {"started", isoTime(started)},
            {"stopped", stopped ? Json(isoTime(*stopped)) : Json()}};
}

void seedUses(EngineState& state) {
    const SimTime now = state.now;
    // The start of the current UTC day, since simulated time counts from the Unix epoch. The
    // Discord row is set from it, at 30 to 10 minutes before midnight, and so falls on the
    // previous UTC day at whatever hour the engine starts.
    const SimTime midnight = now - now % kDay;
    const std::string home = state.userHome();
    // Two rows carry a full device name where others say just "microphone", so a reader of
    // "device" can't count on a fixed set of words.
    const std::string mic = "Microphone Array (Realtek(R) Audio)";
    state.privacy.uses = {
        use("camera", "Zoom", home + "\\AppData\\Roaming\\Zoom\\bin\\Zoom.exe", now - 4 * kMinute,
            std::nullopt),
        use("microphone", "Zoom", home + "\\AppData\\Roaming\\Zoom\\bin\\Zoom.exe", now - 4 * kMinute,
            now - 2 * kMinute),
        use(mic, "Microsoft Teams", "C:\\Program Files\\WindowsApps\\MSTeams\\ms-teams.exe",
            now - 50 * kMinute, now - 20 * kMinute),
        use("camera", "Windows Camera", "C:\\Windows\\SystemApps\\WindowsCamera.exe", now - 3 * kHour,
            now - 3 * kHour + 5 * kMinute),
        use("microphone", "Discord", home + "\\AppData\\Local\\Discord\\Discord.exe", midnight - 30 * kMinute,
            midnight - 10 * kMinute),
        use("camera", "Google Chrome", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
            now - 3 * kDay, now - 3 * kDay + 40 * kMinute),
        use(mic, "Voice Recorder", "C:\\Windows\\SystemApps\\SoundRecorder.exe", now - 6 * kDay,
            now - 6 * kDay + 3 * kMinute),
        use("camera", "Skype", "C:\\Program Files\\Skype\\Skype.exe", now - 10 * kDay,
            now - 10 * kDay + 25 * kMinute),
    };
}

// Access and risk are given by the caller and not worked out from the abilities. The talvix flag
// marks the product's own extension and is false unless passed.
Json extension(const std::string& browser, const std::string& profile, const std::string& id,
               const std::string& name, bool enabled, bool fromStore, std::vector<std::string> abilities,
               const std::string& access, const std::string& risk, bool talvix = false) {
    return {{"browser", browser},     {"profile", profile}, {"id", id},
            {"name", name},           {"enabled", enabled}, {"from_store", fromStore},
            {"abilities", abilities}, {"access", access},   {"risk", risk},
            {"talvix", talvix}};
}

// The same extension name may appear in several browsers: uBlock Origin is in Chrome and Edge
// under different ids. The rows also cover an empty profile name, a disabled extension and one
// with no abilities, which becomes an empty array.
void seedExtensions(EngineState& state) {
    state.privacy.extensions = {
        extension("Chrome", "Default", "talvixwebguardaaaaaaaaaaaaaaaaaa", "Talvix Web Guard", true, false,
                  {"see and block the pages you visit"}, "full", "low", true),
        extension("Chrome", "Default", "cjpalhdlnbpafiamejdnhcphjbkeiagm", "uBlock Origin", true, true,
                  {"read and change the pages you visit"}, "full", "low"),
        extension("Chrome", "Work", "nngceckbapebfimnlniiiahkandclblb", "Bitwarden Password Manager", true,
                  true, {"fill in your passwords", "read the pages you visit"}, "limited", "low"),
        extension("Chrome", "Work", "kpdfreeconverterhelpermmmmmmmmmm", "PDF Converter Helper", true, false,
                  {"read your cookies and passwords", "read and change every page you visit"}, "full",
                  "high"),
        extension("Edge", "", "odfafepnkmbhccpbejgmiehpchacaeak", "uBlock Origin", true, true,
                  {"read and change the pages you visit"}, "full", "low"),
        extension("Edge", "Personal", "coupontrackerxxxxxxxxxxxxxxxxxxx", "Coupon Tracker", false, true,
                  {"read your browsing history"}, "limited", "medium"),
        extension("Brave", "Default", "aapbdbdomjkkjkaonfhkkikfgjllcleb", "Google Translate", true, true, {},
                  "limited", "low"),
    };
}

// Needs the exact id, but accepts the browser in any case. The profile is not compared, so the
// first row that fits wins. The result points into the state's own list and holds only until that
// list changes; null means no match.
const Json* findExtension(const EngineState& state, const std::string& browser, const std::string& id) {
    for (const Json& ext : state.privacy.extensions) {
        if (ext["id"] == id && lowered(ext["browser"].get<std::string>()) == lowered(browser)) {
            return &ext;
        }
    }
    return nullptr;
}

// --- Scam Shield -----------------------------------------------------------------------------

std::vector<std::string> words(const std::string& text) {
    // Splits at whitespace. A run of blanks gives no empty words, because a word is stored only
    // when it has characters.
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty()) {
                out.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    // The last word has no blank after it to close it, so it is stored here.
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

std::string trimPunctuation(std::string word) {
    while (!word.empty() && std::string_view(".,;:!?)(\"'").find(word.back()) != std::string_view::npos) {
        word.pop_back();
    }
    while (!word.empty() && std::string_view("(\"'").find(word.front()) != std::string_view::npos) {
        word.erase(word.begin());
    }
    return word;
}

std::string linkDomain(const std::string& word) {
    std::string rest = lowered(word);
    for (std::string_view scheme : {"https://", "http://"}) {
        if (rest.rfind(scheme, 0) == 0) {
            rest = rest.substr(scheme.size());
            break;
        }
    }
    const bool hadScheme = rest.size() != word.size();
    if (rest.rfind("www.", 0) == 0) {
        rest = rest.substr(4);
    } else if (!hadScheme) {
        return {};
    }
    // Path, query, fragment and port are cut off. Without any of these marks find_first_of gives
    // npos, and substr then keeps the whole rest.
    return rest.substr(0, rest.find_first_of("/?#:"));
}

// Expects a domain in lower case, as linkDomain() returns it. The malicious tests come first, so a
// domain that fits several lists gets the worst verdict.
std::string linkVerdict(const std::string& domain) {
    for (std::string_view bad : {".xyz", ".top", ".click", ".icu"}) {
        // The size test comes first because the subtraction would wrap around for a domain shorter
        // than the ending.
        if (domain.size() > bad.size() && domain.compare(domain.size() - bad.size(), bad.size(), bad) == 0) {
            return "malicious";
        }
    }
    for (std::string_view sign : {"kyc", "verify", "refund", "prize"}) {
        if (contains(domain, sign)) {
            return "malicious";
        }
    }
    for (std::string_view shortener : {"bit.ly", "tinyurl.com", "t.co", "is.gd", "cutt.ly"}) {
        // Shorteners are compared whole. A search inside the domain would find "t.co" in
        // "best.com" and mark an unrelated site.
        if (domain == shortener) {
            return "suspicious";
        }
    }
    return "safe";
}

// Takes 10 to 13 digits with plus and minus signs between them, so a 10-digit number counts with
// or without a two-digit country code. The number must be written without blanks, since words()
// splits there.
bool isPhone(const std::string& word) {
    int digits = 0;
    for (char c : word) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if (c != '+' && c != '-') {
            return false;
        }
    }
    return digits >= 10 && digits <= 13;
}

// A UPI id: name@bank, where the bank part has no dot (that would be an e-mail address).
bool isUpiId(const std::string& word) {
    const auto at = word.find('@');
    // The name and the bank must both be non-empty and there must be just one "@". The check for
    // an empty bank is needed here, because all_of below is true for an empty range.
    if (at == std::string::npos || at == 0 || at + 1 >= word.size() ||
        word.find('@', at + 1) != std::string::npos) {
        return false;
    }
    const std::string bank = word.substr(at + 1);
    return std::all_of(bank.begin(), bank.end(), [](unsigned char c) { return std::isalpha(c); });
}

// One warning sign. The word must be in lower case, as judge() looks for it in lowered text; the
// reason is shown to the user as it stands.
struct Sign {
    std::string_view word;
    const char* reason;
};

// The order of the rows is the order of the reasons in the answer. Words are found anywhere in the
// text, also inside longer words, so a short new entry can match more than intended.
constexpr Sign kSigns[] = {
    {"kyc", "It asks you to update your KYC, a common trick to steal bank details."},
    {"electricity", "It threatens to cut your electricity, which real suppliers do not do by SMS."},
    {"parcel", "It claims a parcel is held until you pay or confirm details."},
    {"prize", "It promises a prize you never entered for."},
    {"lottery", "It promises a lottery win you never entered for."},
    {"police", "It claims to be from the police and demands quick action."},
    {"otp", "It asks for a one-time password (OTP). No real company asks for it."},
    {"urgent", "It pushes you to act at once."},
    {"blocked", "It warns that an account will be blocked."},
    {"work from home", "It offers easy money for a job you did not apply for."},
};

Json judge(const std::string& text) {
    const std::string low = lowered(text);
    Json links = Json::array();
    Json phones = Json::array();
    Json upi = Json::array();
    Json reasons = Json::array();
    int signs = 0;
    bool badLink = false;
    for (const std::string& raw : words(text)) {
        const std::string word = trimPunctuation(raw);
        // Each word lands in at most one list, and links are tried first. The answer keeps the url
        // as written, while its domain is in lower case.
        if (const std::string domain = linkDomain(word); !domain.empty()) {
            const std::string verdict = linkVerdict(domain);
            badLink = badLink || verdict == "malicious";
            // A shortened link counts as a sign too but adds no reason, so a message with nothing
            // else in it is "suspicious" with an empty list of reasons.
            signs += verdict != "safe" ? 1 : 0;
            links.push_back({{"url", word}, {"domain", domain}, {"verdict", verdict}});
        } else if (isPhone(word)) {
            phones.push_back(word);
        } else if (isUpiId(word)) {
            upi.push_back(word);
        }
    }
    // The search runs over the whole text and not word by word, because "work from home" contains
    // blanks. It also sees the text of links, so a word in a link can count here a second time.
    for (const Sign& sign : kSigns) {
        if (contains(low, sign.word)) {
            reasons.push_back(sign.reason);
            ++signs;
        }
    }
    if (badLink) {
        reasons.push_back("A link leads to a site known for phishing.");
    }
    // A UPI id alone is no sign, since ordinary payment requests have one. It only adds to others:
    // "urgent" gives one sign and "suspicious", and with a UPI id it becomes two and "scam". This
    // must therefore come after all the other counting.
    if (!upi.empty() && signs > 0) {
        reasons.push_back("It asks you to pay to a UPI id.");
        ++signs;
    }

    // One malicious link is enough for "scam", whatever the count. Otherwise two signs make a scam
    // and one makes the message suspicious.
    std::string verdict = badLink || signs >= 2 ? "scam" : signs == 1 ? "suspicious" : "safe";
    // A text with this word gets "unknown" whatever was found in it, so tests can reach that
    // verdict. The links and reasons stay in the answer, but the advice stays empty, as neither
    // branch below applies.
    if (contains(low, "unjudged")) {
        verdict = "unknown";
    }
    Json advice = Json::array();
    if (verdict == "scam" || verdict == "suspicious") {
        advice = {"Do not click the links or call the numbers in the message.",
                  "Never share an OTP, PIN or password.",
                  "If it names your bank or a company, call them on the number from their own website."};
    } else if (verdict == "safe") {
        advice = {"Still be careful with links and payment requests from people you do not know."};
    }
    return {{"verdict", verdict}, {"reasons", reasons}, {"advice", advice},
            {"links", links},     {"phones", phones},   {"upi_ids", upi}};
}

// --- Data-leak check -------------------------------------------------------------------------

struct Breach {
    const char* name;
    int year;
    const char* domain;
    // leakReport() looks for the exact entry "Passwords" here to count password leaks; another
    // spelling would not be counted.
    std::vector<std::string> data;
};

// Built on the first call and then shared. The position of a row matters: leakReport() picks rows
// by index, up to 5 for the fixed address, and its choice for other addresses depends on the
// number of rows, so adding, removing or moving one changes existing reports.
const std::vector<Breach>& breachPool() {
    static const std::vector<Breach> pool = {
        {"LinkedIn", 2021, "linkedin.com", {"Email addresses", "Names", "Phone numbers"}},
        {"Canva", 2019, "canva.com", {"Email addresses", "Passwords", "Usernames"}},
        {"Domino's India", 2021, "dominos.co.in", {"Email addresses", "Phone numbers", "Credit cards"}},
        {"Dubsmash", 2018, "dubsmash.com", {"Email addresses", "Passwords"}},
        {"MyFitnessPal", 2018, "myfitnesspal.com", {"Email addresses", "Passwords", "IP addresses"}},
        {"Zomato", 2017, "zomato.com", {"Email addresses", "Passwords", "Security questions and answers"}},
        {"Unacademy", 2020, "unacademy.com", {"Email addresses", "Names"}},
    };
    return pool;
}

bool isAddress(const std::string& text) {
    const auto at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) {
        return false;
    }
    const std::string domain = text.substr(at + 1);
    const auto dot = domain.find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < domain.size() &&
           std::none_of(text.begin(), text.end(),
                        [](unsigned char c) { return std::isspace(c) || c < 0x21; });
}

// Two addresses with a fixed outcome, one with breaches and one without. Both must stay in lower
// case, because leakReport() compares them with a lowered key.
const std::string kLeakyAddress = "sam.patel@example.com";
const std::string kCleanAddress = "sam.work@example.org";

// The report of an address: the same breaches every time it is checked.
Json leakReport(const std::string& email, std::optional<SimTime> checkedAt) {
    // The breaches depend on the lowered address, so its spelling doesn't change them, while the
    // report shows the address as it was given.
    const std::string key = lowered(email);
    const auto& pool = breachPool();
    std::vector<size_t> chosen;
    if (key == kLeakyAddress) {
        // LinkedIn, Canva, Dubsmash and Zomato. The last three list passwords, so passwords_leaked
        // is 3.
        chosen = {0, 1, 3, 5};
    } else if (key != kCleanAddress) {
        const std::uint64_t h = textHash(key);
        // From 0 to 5 breaches, so some addresses come out with none.
        const size_t count = h % 6;
        // Steps of 3 through seven rows meet no row twice. If h / 7 leaves 2 and count is 3, the
        // picks are 2, 5 and 1, reported as 1, 2, 5. With a number of rows divisible by 3 the
        // steps would repeat; the duplicates are then dropped and the limit on i ends the loop.
        for (size_t i = 0; i < pool.size() && chosen.size() < count; ++i) {
            chosen.push_back((h / 7 + i * 3) % pool.size());
            // unique() only drops equal neighbours, so the list has to be sorted first. Sorting
            // also puts the breaches in pool order.
            std::sort(chosen.begin(), chosen.end());
            chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        }
    }
    Json breaches = Json::array();
    int passwords = 0;
    for (size_t i : chosen) {
        const Breach& b = pool[i];
        breaches.push_back({{"name", b.name}, {"year", b.year}, {"domain", b.domain}, {"data", b.data}});
        passwords += std::count(b.data.begin(), b.data.end(), "Passwords") > 0 ? 1 : 0;
    }
    Json report = {{"email", email}, {"breaches", breaches}, {"passwords_leaked", passwords}};
    // An address never checked has no "checked_at" key at all, unlike the null that other answers
    // use for a missing time.
    if (checkedAt) {
        report["checked_at"] = isoTime(*checkedAt);
    }
    return report;
}

void seedLeaks(EngineState& state) {
    state.privacy.leaks = {leakReport(kLeakyAddress, state.now - 30 * kHour), leakReport(kCleanAddress, {})};
}

// Finds the report of an address in any case, or end() when it is not watched. The iterator is
// good only until the list changes.
std::vector<Json>::iterator watched(EngineState& state, const std::string& email) {
    return std::find_if(state.privacy.leaks.begin(), state.privacy.leaks.end(), [&](const Json& r) {
        return lowered(r["email"].get<std::string>()) == lowered(email);
    });
}

// --- Shredder --------------------------------------------------------------------------------

const std::string kDataFolder = "C:\\ProgramData\\Talvix";

bool startsWithFolder(const std::string& path, const std::string& folder) {
    const std::string p = lowered(path);
    const std::string f = lowered(folder);
    // The character after the folder must be a separator, or the path must end there:
    // "C:\Windows\x" is inside "C:\Windows", but "C:\WindowsOld" is not. The index is valid
    // because a longer path has passed the size test by then.
    return p.rfind(f, 0) == 0 && (p.size() == f.size() || p[f.size()] == '\\' || p[f.size()] == '/');
}

bool isProtected(const EngineState& state, const std::string& path) {
    // The (x86) folder needs its own entry, since startsWithFolder() does not take it as part of
    // "C:\Program Files". The entries are wrapped as std::string because a braced list in a loop
    // needs items of one type.
    for (const std::string& folder : {std::string("C:\\Windows"), std::string("C:\\Program Files"),
                                      std::string("C:\\Program Files (x86)"), kDataFolder,
                                      state.userHome() + "\\AppData\\Local\\Talvix"}) {
        if (startsWithFolder(path, folder)) {
            return true;
        }
    }
    // A bare drive or the whole user folder would take Windows with it.
    const std::string p = lowered(path);
    // Three characters or fewer covers "C:", "C:\" and an empty path. The user folder is compared
    // whole, so what lies inside it can still be shredded.
    return p.size() <= 3 || p == lowered(state.userHome());
}

// A path whose last part has no extension counts as a folder.
std::int64_t filesIn(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.find('.') != std::string::npos) {
        return 1;
    }
    // A folder holds 3 to 40 files, as the remainder runs from 0 to 37. The hash is taken of the
    // lowered path, so its case does not change the count.
    return 3 + static_cast<std::int64_t>(textHash(lowered(path)) % 38);
}

// What a path the finder never listed takes: a few megabytes per file, the same every time.
std::int64_t bytesOf(const std::string& path) {
    // Each file takes from 100,000 to 40,099,999 bytes, and a folder multiplies that by its file
    // count.
    return filesIn(path) * (100'000 + static_cast<std::int64_t>(textHash(path) % 40'000'000));
}

// Sorts each path into one of three outcomes, with protection tested first. "shredded" counts
// files, so one folder can add up to 40, while "failed" and "refused" list paths. A path with
// "inuse" in it always fails unless it is protected, which lets tests reach that answer.
Json shredAnswer(EngineState& state, const std::vector<std::string>& paths) {
    std::int64_t shredded = 0;
    std::int64_t bytes = 0;
    Json failed = Json::array();
    Json refused = Json::array();
    std::vector<std::string> gone;
    for (const std::string& path : paths) {
        if (isProtected(state, path)) {
            refused.push_back(path);
        } else if (contains(lowered(path), "inuse") || finderFileInUse(state, path)) {
            failed.push_back(path);
        } else {
            shredded += filesIn(path);
            // The size the finder reported wins, so the total agrees with what its results showed;
            // bytesOf() fills in for other paths.
            bytes += finderFileBytes(state, path).value_or(bytesOf(path));
            gone.push_back(path);
        }
    }
    // The finder's results are dropped only after the loop, so every size is looked up in an
    // unchanged list. A path named twice is counted twice.
    finderFilesGone(state, gone);
    Json answer = {{"shredded", shredded}, {"failed", failed}, {"refused", refused}};
    // With this flag set the key is missing altogether, and not zero.
    if (!state.finder.shredWithoutBytes) {
        answer["bytes"] = bytes;
    }
    return answer;
}

// An answer that comes 1-3 s (simulated) after the request, without holding the state lock.
template <typename Answer> Waiting after(EngineState& state, Answer answer) {
    // The end is fixed when the request arrives, on the simulated clock, so a stopped clock holds
    // the answer back until it is moved. The delay comes from the shared generator: each waiting
    // request shifts the numbers drawn after it, and a repeatable run needs the same order of
    // requests.
    const SimTime endsAt = state.now + state.rng.between(1000, 3000);
    // The answer is worked out when the wait ends, from the state as it is then. Whatever it needs
    // from the request must be copied into it, because the handler has returned by that time.
    return Waiting{[endsAt](const EngineState& s) { return s.now >= endsAt; },
                   [answer = std::move(answer)](EngineState& s) { return answer(s); }};
}

// --- Trust -----------------------------------------------------------------------------------

Json trustJson() {
    // The nesting of the braces decides the JSON: a list made only of pairs that start with a text
    // becomes an object, any other list an array. A new row must keep the shape of its neighbours.
    // The folder is the same constant that isProtected() refuses to shred.
    return {
        {"folder", kDataFolder},
        {"never_sent",
         {"Your files, documents and photos never leave this PC.",
          "The messages you check with Scam Shield are judged on this PC.",
          "Your browsing history and passwords are never read or sent.",
          "Nothing is sold or shared with advertisers."}},
        {"connections",
         {{{"who", "Talvix updates"},
           {"why", "virus database and app updates"},
           {"address", "updates.talvix.example"},
           {"sends", "the app version and the database version"},
           {"when", "every 4 hours"}},
          {{"who", "XposedOrNot"},
           {"why", "data-leak check"},
           {"address", "api.xposedornot.com"},
           {"sends", "only the e-mail address you ask to check"},
           {"when", "when you check an address, and weekly for watched ones"}},
          {{"who", "Protective DNS"},
           {"why", "blocking harmful sites"},
           {"address", 167772161},
           {"sends", "the names of the sites you open"},
           {"when", "while protective DNS is on"}},
          {{"who", "Talvix account"},
           {"why", "sign-in and licence"},
           {"address", "account.talvix.example"},
           {"sends", "your account e-mail and this PC's name"},
           {"when", "when you sign in, and once a day"}}}},
        {"stored",
         {{{"what", "Virus database and rules"}, {"bytes", 3221225472LL}},
          {{"what", "Quarantine"}, {"bytes", 48234496}},
          {{"what", "Settings and logs"}, {"bytes", 524288}}}},
    };
}

} // namespace

void addPrivacyRoutes(Routes& routes) {
    // Each seeding replaces its whole list and draws nothing from the shared generator, so the
    // order of the three does not matter and the random numbers of other features stay the same.
    routes.onStart([](EngineState& state) {
        seedUses(state);
        seedExtensions(state);
        seedLeaks(state);
    });

    routes.get("/guard/privacy", [](EngineState& state, const Call&) {
        return Reply{200, {{"uses", state.privacy.uses}}};
    });

    routes.get("/guard/extensions", [](EngineState& state, const Call&) {
        // This answer is a bare array, while the uses above are wrapped in an object.
        return Reply{200, Json(state.privacy.extensions)};
    });
    // The simulated computer has no browser: the answer says what would have opened.
    routes.post("/guard/extensions/open", [](EngineState& state, const Call& call) {
        const Json& body = objectBody(call);
        const std::string browser = textMember(body, "browser");
        const std::string id = textMember(body, "id");
        const Json* ext = findExtension(state, browser, id);
        if (!ext) {
            throw Refusal(404, "No such extension is installed in " + browser + ".");
        }
        // The browser is returned as the list spells it, so a request for "chrome" is answered
        // with "Chrome".
        return Reply{200, {{"opened", true}, {"browser", (*ext)["browser"]}, {"id", id}}};
    });

    routes.post("/guard/scam", [](EngineState&, const Call& call) {
        return Reply{200, judge(textMember(objectBody(call), "text"))};
    });

    routes.get("/privacy/leaks", [](EngineState& state, const Call&) {
        return Reply{200, Json(state.privacy.leaks)};
    });
    routes.postWaiting("/privacy/leaks", [](EngineState& state, const Call& call) {
        std::string email = textMember(objectBody(call), "email");
        // Checked before the wait begins, so a malformed address is refused at once and is never
        // put on the list.
        if (!isAddress(email)) {
            throw Refusal(422, "\"email\" must be an e-mail address.");
        }
        return after(state, [email](EngineState& s) {
            Json report = leakReport(email, s.now);
            // A repeated check replaces the old report, in whatever case the address was typed,
            // and moves it to the front. The lookup happens after the wait, so two checks of one
            // address running together still leave a single row. The erase makes the iterator
            // invalid, which is why the insert asks for begin() again.
            if (auto old = watched(s, email); old != s.privacy.leaks.end()) {
                s.privacy.leaks.erase(old);
            }
            s.privacy.leaks.insert(s.privacy.leaks.begin(), report);
            return Reply{200, report};
        });
    });
    routes.post("/privacy/leaks/forget", [](EngineState& state, const Call& call) {
        // The address is found in any case, and the answer repeats it as the caller wrote it.
        const std::string email = textMember(objectBody(call), "email");
        const auto it = watched(state, email);
        if (it == state.privacy.leaks.end()) {
            throw Refusal(404, "That address is not being watched.");
        }
        state.privacy.leaks.erase(it);
        return Reply{200, {{"forgotten", email}}};
    });

    routes.postWaiting("/shred", [](EngineState& state, const Call& call) {
        const std::vector<std::string> paths = textList(objectBody(call), "paths");
        // An empty list is refused at once. Protected paths are no error: they come back in
        // "refused" with status 200, next to what was shredded.
        if (paths.empty()) {
            throw Refusal(422, "\"paths\" must name at least one file or folder.");
        }
        return after(state, [paths](EngineState& s) { return Reply{200, shredAnswer(s, paths)}; });
    });

    routes.get("/trust", [](EngineState&, const Call&) { return Reply{200, trustJson()}; });
}

} // namespace talvix::demo
