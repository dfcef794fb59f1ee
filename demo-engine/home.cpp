// The smart-home page's engine answers: GET /home/networks, GET /home/devices (?network= for a
// network other than the one in use), POST /home/scan (its answer waits for the scan's end),
// POST /home/networks/approve and /home/networks/forget, and GET /home/wifi. The "home" counts of
// /status follow the network in use. All of it is simulated: nothing is scanned, no Wi-Fi is
// looked at and no network setting is touched.

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

namespace {

// The first two bound a scan asked for through POST /home/scan; the third is how long the scan of
// the "engine-scanning" scenario runs.
constexpr SimTime kScanShortest = 3 * kSecond;
constexpr SimTime kScanLongest = 5 * kSecond;
constexpr SimTime kOwnScanTakes = 20 * kSecond;

// These ids are what networks are looked up by, and they go to clients as they stand. They can't
// be rebuilt from kind and name: the café's id lacks the last word of its displayed name.
const char* const kHomeId = "wifi Miller Home";
const char* const kCafeId = "wifi Bean There";
const char* const kWiredId = "wired Home office";

Json issue(const std::string& service, int port, const std::string& why, std::vector<std::string> fix,
           std::optional<std::string> adminUrl = std::nullopt) {
    Json out = {{"service", service}, {"port", port}, {"why", why}, {"fix", fix}};
    // Without an address the key is left out, not set to null, so a client tests for its presence.
    if (adminUrl) {
        out["admin_url"] = *adminUrl;
    }
    return out;
}

// A device without problems has an empty "issues" array. riskyCount relies on that to tell it from
// one that needs attention.
Json device(const std::string& name, const std::string& ip, const std::string& kind, bool isNew, Json issues,
            bool router = false) {
    return {{"name", name}, {"ip", ip},         {"kind", kind},
            {"new", isNew}, {"router", router}, {"issues", std::move(issues)}};
}

// What a scan of the home Wi-Fi finds.
Json homeDevices() {
    Json list = Json::array();
    list.push_back(
        device("FRITZ!Box 7590", "192.168.1.1", "router", false,
               {issue("Telnet", 23, "anyone on your network can try to log in to your router",
                      {"Open your router's settings.", "Find Telnet under System or Advanced.",
                       "Switch it off and save."},
                      "http://192.168.1.1/"),
                issue("UPnP", 1900, "apps on your network can open ports to the internet without asking",
                      {"Open your router's settings.", "Find UPnP under Network or Internet.",
                       "Switch it off, unless a game console needs it."},
                      "http://192.168.1.1/")},
               true));
    list.push_back(device("Living room TV", "192.168.1.23", "tv", true, Json::array()));
    list.push_back(device(
        "Front door camera", "192.168.1.40", "camera", false,
        {issue("RTSP", 554, "its video can be watched by anyone on your network",
               {"Open the camera's app.", "Turn on a password for the video stream."},
               "https://192.168.1.40/"),
         issue("RTSP with the factory password", 554, "the camera still uses the password it came with",
               {"Open the camera's app.", "Choose a new, long password.", "Restart the camera."})}));
    list.push_back(device("Sam's phone", "192.168.1.31", "phone", false, Json::array()));
    list.push_back(
        device("Office printer", "192.168.1.50", "printer", false,
               {issue("Printer web page without a password", 80,
                      "anyone on your network can change the printer's settings",
                      {"Open the printer's settings from its maker's app.", "Set an administrator password."},
                      "https://setup.printer-maker.example/claim?device=OP-50")}));
    list.push_back(device("Hue Bridge", "192.168.1.60", "smart device", false, Json::array()));
    list.push_back(device("Sam's laptop", "192.168.1.12", "computer", false, Json::array()));
    list.push_back(device("Unknown device", "192.168.1.77", "other", false, Json::array()));
    return list;
}

// What was seen on the office cable network, a while ago.
Json wiredDevices() {
    Json list = Json::array();
    list.push_back(device("Office switch", "10.0.0.1", "router", false, Json::array(), true));
    list.push_back(
        device("NAS", "10.0.0.5", "computer", false,
               {issue("SMB version 1", 445, "an old file-sharing protocol that worms spread through",
                      {"Open the NAS's settings.", "Turn off SMB1 under File services."},
                      "http://10.0.0.5:5000/")}));
    list.push_back(device("Label printer", "10.0.0.9", "printer", false, Json::array()));
    return list;
}

// Sets up three networks with the home Wi-Fi in use. The cable network already has a result, dated
// three days and two hours back, so there is a stored scan to show for a network that isn't
// connected.
void seedHome(EngineState& state) {
    auto& h = state.home;
    HomeNetwork home{kHomeId, "Miller Home", "wifi", "Intel(R) Wi-Fi 6E AX211",
                     62,      false,         true,   std::nullopt};
    HomeNetwork cafe{kCafeId, "Bean There Café", "wifi", "Intel(R) Wi-Fi 6E AX211", 35, false,
                     true,    std::nullopt};
    HomeNetwork wired{kWiredId, "Home office", "wired", "Realtek PCIe GbE", 80, true, false, std::nullopt};
    wired.result = Json{{"devices", wiredDevices()},
                        {"scanned_at", isoTime(state.now - 3 * kDay - 2 * kHour)},
                        {"approved", true}};
    h.networks = {home, cafe, wired};
    h.current = kHomeId;
}

// Gives a pointer into the network list, or nullptr when no network has the id. The pointer holds
// only as long as the list isn't resized or replaced.
HomeNetwork* findNetwork(EngineState& state, const std::string& id) {
    for (HomeNetwork& n : state.home.networks) {
        if (n.id == id) {
            return &n;
        }
    }
    return nullptr;
}

// For ids that come from a client: an unknown one ends the request with 404, so callers needn't
// test for null.
HomeNetwork& knownNetwork(EngineState& state, const std::string& id) {
    if (HomeNetwork* n = findNetwork(state, id)) {
        return *n;
    }
    throw Refusal(404, "This PC doesn't know a network with the id \"" + id + "\".");
}

// Counts devices, not issues. In the home list the router and the camera have two issues each and
// the printer has one, which makes 3 risky devices out of 8.
std::int64_t riskyCount(const Json& devices) {
    return std::count_if(devices.begin(), devices.end(),
                         [](const Json& d) { return d.contains("issues") && !d["issues"].empty(); });
}

// Ends the running scan once its time is up: the network it covered gets what it found.
void advanceHome(EngineState& state) {
    auto& h = state.home;
    // The scan has no timer of its own. It ends at the first call where the clock has reached the
    // end time, however far past it the clock has jumped.
    if (h.scan.running && state.now >= h.scan.endsAt) {
        h.scan.running = false;
        // The result goes to the network the scan started on, even if another one is in use by
        // now. If that network was forgotten during the scan, the findings are dropped, so a
        // network no longer marked as home gets no result.
        if (HomeNetwork* n = findNetwork(state, h.scanning); n && n->home) {
            // Dated with the planned end, not the current time, so a large step of the clock
            // doesn't make the scan look later than it was.
            n->result = Json{{"devices", n->id == kWiredId ? wiredDevices() : homeDevices()},
                             {"scanned_at", isoTime(h.scan.endsAt)},
                             {"approved", true}};
        }
        h.scanning.clear();
    }
    auto& p = state.protection;
    // The counts are reset and rebuilt on each call, so nothing from an earlier network or a
    // forgotten result lingers. A network not marked as home sets just the name to ask about, and
    // a home network without a result leaves both counts at 0. After a scan of the home Wi-Fi they
    // are 8 devices and 3 with issues.
    p.homeDevices = 0;
    p.homeIssues = 0;
    p.homeAsk.reset();
    if (const HomeNetwork* n = findNetwork(state, h.current)) {
        if (!n->home) {
            p.homeAsk = n->name;
        } else if (n->result) {
            p.homeDevices = static_cast<std::int64_t>((*n->result)["devices"].size());
            p.homeIssues = riskyCount((*n->result)["devices"]);
        }
    }
}

Json networksJson(const EngineState& state) {
    const auto& h = state.home;
    Json list = Json::array();
    for (const HomeNetwork& n : h.networks) {
        Json item = {{"id", n.id},          {"name", n.name},        {"kind", n.kind},
                     {"home", n.home},      {"in_range", n.inRange}, {"connected", n.id == h.current},
                     {"adapter", n.adapter}};
        // A network without a signal value has no "signal" key at all.
        if (n.signal) {
            item["signal"] = *n.signal;
        }
        list.push_back(item);
    }
    // Stays null unless the network in use is Wi-Fi, so on a cable "wifi_name" is null. The
    // pointer refers to the name inside the state, which doesn't change during this function.
    const std::string* ssid = nullptr;
    for (const HomeNetwork& n : h.networks) {
        if (n.id == h.current && n.kind == "wifi") {
            ssid = &n.name;
        }
    }
    // Without Location the system hides the Wi-Fi name: the engine says so with an object.
    Json wifiName = Json();
    // The permission is tested first, so the hidden object is sent even when a cable is in use. A
    // client has to handle three forms: an object, a text and null.
    if (permissionStatus(state, "location") != "allowed") {
        wifiName = {{"hidden", true}, {"needs", "location"}};
    } else if (ssid) {
        wifiName = *ssid;
    }
    return {{"current", h.current.empty() ? Json() : Json(h.current)},
            {"networks", list},
            {"wifi_name", wifiName}};
}

// "stored" marks a result that belongs to a network other than the one in use, so it may be out of
// date. The "result" key is missing until a scan has finished. While a new scan runs, an earlier
// result is still sent along with "scanning".
Json devicesJson(const EngineState& state, const HomeNetwork& n) {
    const auto& h = state.home;
    Json out = {{"network", n.id},
                {"scanning", h.scan.running && h.scanning == n.id},
                {"stored", n.result.has_value() && n.id != h.current},
                {"approved", n.home}};
    if (n.result) {
        out["result"] = *n.result;
    }
    return out;
}

// Starts a scan of the network in use, or joins the one that runs.
std::uint64_t startScan(EngineState& state, SimTime takes) {
    auto& h = state.home;
    // Joining leaves the running scan's end time alone and ignores "takes". With 1 second left, a
    // second caller gets its answer after that second.
    if (!h.scan.running) {
        // Each scan gets a fresh id, by which a waiting request can tell its own scan from a later
        // one.
        h.scan = {h.nextScan++, true, false, state.now + takes};
        // Remembered separately because the network in use can change before the scan ends, and
        // advanceHome needs the one it began on.
        h.scanning = h.current;
    }
    return h.scan.id;
}

// A null name or address leaves its key out, as for the network on channel 157 that has no "ssid"
// and "Bean There Guest" that has no "bssid". The two flags are sent each time, false by default.
Json spot(const char* ssid, const char* bssid, const char* band, int channel, int width, int dbm,
          bool mine = false, bool yours = false) {
    Json out = Json::object();
    if (ssid) {
        out["ssid"] = ssid;
    }
    if (bssid) {
        out["bssid"] = bssid;
    }
    out["band"] = band;
    out["channel"] = channel;
    out["width_mhz"] = width;
    out["dbm"] = dbm;
    out["mine"] = mine;
    out["yours"] = yours;
    return out;
}

// A fixed picture with no randomness, so repeated requests agree. The one entry marked "mine" has
// to match the connection that homeWifiJson reports: channel 6 in the 2.4 GHz band at -70 dBm. The
// entries marked "yours" are the 5 GHz and 6 GHz networks of the same home.
Json spectrum() {
    const char* g24 = "2.4 GHz";
    const char* g5 = "5 GHz";
    const char* g6 = "6 GHz";
    return Json::array({
        spot("Miller Home", "3c:a6:2f:10:aa:01", g24, 6, 20, -70, true),
        spot("TP-Link_88C0", "50:c7:bf:12:88:c0", g24, 6, 20, -66),
        spot("", "a4:2b:b0:7e:01:9c", g24, 6, 20, -77),
        spot("Vodafone-2F1A", "d4:21:22:2f:1a:00", g24, 1, 20, -58),
        spot("DIRECT-42-HP Envy", "fa:da:0c:42:11:02", g24, 1, 20, -81),
        spot("HUAWEI-B311", "00:e0:fc:b3:11:aa", g24, 4, 20, -69),
        spot("Eir-99F0", "e8:f1:b0:99:f0:10", g24, 3, 20, -73),
        spot("SKY1234", "7c:4c:a5:12:34:56", g24, 9, 20, -79),
        spot("Bean There Café", "9c:3d:cf:be:a7:01", g24, 11, 20, -84),
        spot("Bean There Guest", nullptr, g24, 11, 20, -88),
        spot("Miller Home 5G", "3c:a6:2f:10:aa:02", g5, 36, 80, -61, false, true),
        spot("NETGEAR77-5G", "a0:40:a0:77:00:05", g5, 44, 40, -72),
        spot("Vodafone-2F1A-5G", "d4:21:22:2f:1a:05", g5, 52, 80, -80),
        spot("SKY1234-5G", "7c:4c:a5:12:34:57", g5, 60, 20, -78),
        spot("Upstairs", "b0:be:76:01:02:03", g5, 100, 160, -83),
        spot("Eir-99F0-5G", "e8:f1:b0:99:f0:15", g5, 104, 20, -90),
        spot("DIRECT-LAB", "f2:11:00:00:01:16", g5, 116, 20, -84),
        spot("Bean There 5", "9c:3d:cf:be:a7:05", g5, 149, 80, -76),
        spot(nullptr, "62:45:b1:00:00:9d", g5, 157, 40, -86),
        spot("Miller Home 6E", "3c:a6:2f:10:aa:06", g6, 5, 160, -64, false, true),
        spot("Vodafone-6E", "d4:21:22:2f:1a:06", g6, 37, 80, -82),
        spot("NETGEAR77-6E", "a0:40:a0:77:00:06", g6, 69, 80, -87),
        spot("Lab 6E", "f2:11:00:00:06:85", g6, 133, 160, -89),
        spot("Penthouse-6G", "b0:be:76:06:c5:00", g6, 197, 160, -85),
    });
}

Json homeWifiJson(const EngineState& state) {
    const auto& h = state.home;
    // The permission matters here only after the "mac-location" scenario; otherwise a denied
    // Location doesn't set the flag.
    const bool needsLocation = h.macLocation && permissionStatus(state, "location") != "allowed";
    // On a cable the connection details are left out and the spectrum is empty, so a client must
    // read "connected" before it looks for "ssid" or "channel".
    if (h.wifiCable) {
        return {{"supported", true},
                {"connected", false},
                {"needs_location", false},
                {"safe", true},
                {"spectrum", Json::array()}};
    }
    return {
        {"supported", true},
        {"connected", true},
        {"needs_location", needsLocation},
        {"safe", true},
        {"ssid", "Miller Home"},
        {"channel", 6},
        {"band", "2.4 GHz"},
        {"dbm", -70},
        {"quality", "good"},
        {"recommended_channel", 11},
        {"checks",
         Json::array({{{"title", "Your Wi-Fi uses WPA3 encryption"}, {"ok", true}},
                      {{"title", "Your router answers quickly"}, {"ok", true}},
                      {{"title", "Channel 6 is crowded"},
                       {"ok", false},
                       {"detail", "Four other networks near you use channel 6. Channel 11 is quieter."}}})},
        {"adapter", "Intel(R) Wi-Fi 6E AX211 160MHz"},
        {"radio", "802.11ax (Wi-Fi 6)"},
        {"rate_mbps", 573.5},
        {"tx_mbps", 0.4},
        {"spectrum", spectrum()},
    };
}

} // namespace

// Returns false for a name it doesn't handle and leaves the state alone. Scenarios that change the
// network or its scan finish with advanceHome, so the counts of /status are right at once and not
// just after the next clock step.
bool raiseHomeScenario(EngineState& state, const std::string& name) {
    auto& h = state.home;
    if (name == "engine-scanning") {
        if (HomeNetwork* n = findNetwork(state, h.current)) {
            n->home = true;
            n->result.reset();
            // Drops a scan that may be running. Otherwise startScan would join it and keep its
            // earlier end instead of the 20 seconds wanted here.
            h.scan.running = false;
            startScan(state, kOwnScanTakes);
            advanceHome(state);
        }
        return true;
    }
    if (name == "mac-location") {
        h.macLocation = true;
        // Together with the flag above, this makes /home/wifi ask for Location and /home/networks
        // hide the Wi-Fi name.
        setPermissionStatus(state, "location", "denied");
        return true;
    }
    if (name == "wifi-cable") {
        h.wifiCable = true;
        if (HomeNetwork* wired = findNetwork(state, kWiredId)) {
            wired->inRange = true;
        }
        if (HomeNetwork* home = findNetwork(state, kHomeId)) {
            home->inRange = false;
        }
        // Moves the connection to the cable network, whose stored result then feeds the counts: 3
        // devices, 1 of them with an issue.
        h.current = kWiredId;
        advanceHome(state);
        return true;
    }
    return false;
}

void addHomeRoutes(Routes& routes) {
    // Seeding has to come first, since advanceHome works out the counts from the network in use.
    // Calling it here gives /status the right values before the clock has moved.
    routes.onStart([](EngineState& state) {
        seedHome(state);
        advanceHome(state);
    });
    routes.onAdvance(advanceHome);

    routes.get("/home/networks", [](EngineState& state, const Call&) {
        return Reply{200, networksJson(state)};
    });

    routes.get("/home/devices", [](EngineState& state, const Call& call) {
        const auto it = call.query.find("network");
        const std::string id = it != call.query.end() ? it->second : state.home.current;
        // With no network in use there is nothing to look up, so this answers with an empty
        // description instead of the 404 that knownNetwork would give.
        if (id.empty()) {
            return Reply{200,
                         {{"network", Json()}, {"scanning", false}, {"stored", false}, {"approved", false}}};
        }
        return Reply{200, devicesJson(state, knownNetwork(state, id))};
    });

    // The scan covers the network in use; one the user has not marked as theirs is not scanned.
    routes.postWaiting("/home/scan", [](EngineState& state, const Call&) {
        const HomeNetwork* current = findNetwork(state, state.home.current);
        // 0 stands for "no scan" and makes the wait below end at once, so an unapproved network
        // gets its current description without delay.
        std::uint64_t id = 0;
        if (current && current->home) {
            // Draws 0 to 2 seconds on top of the shortest 3, which gives 3 to 5 in total. If a
            // scan is already running, its own end counts instead.
            id = startScan(state, kScanShortest + state.rng.between(0, kScanLongest - kScanShortest));
        }
        // The wait ends when no scan was started, when this scan has finished, or when a different
        // id shows that a later scan has replaced it. Without the id test, a request could go on
        // waiting for a scan it didn't ask for.
        return Waiting{
            [id](const EngineState& s) { return id == 0 || s.home.scan.id != id || !s.home.scan.running; },
            [](EngineState& s) {
                // Looked up again at the end, so the answer describes the network in use by then,
                // which may not be the one that was scanned.
                HomeNetwork* n = findNetwork(s, s.home.current);
                if (!n) {
                    return Reply{200, {{"network", Json()}, {"scanning", false}, {"stored", false}}};
                }
                return Reply{200, devicesJson(s, *n)};
            }};
    });

    routes.post("/home/networks/approve", [](EngineState& state, const Call& call) {
        HomeNetwork& n = knownNetwork(state, textMember(objectBody(call), "id"));
        n.home = true;
        // Approving starts no scan; this call just withdraws the question about the network from
        // /status. The reference stays valid because advanceHome changes networks in place and
        // doesn't resize the list.
        advanceHome(state);
        return Reply{200, {{"id", n.id}, {"home", true}}};
    });

    routes.post("/home/networks/forget", [](EngineState& state, const Call& call) {
        HomeNetwork& n = knownNetwork(state, textMember(objectBody(call), "id"));
        n.home = false;
        // The stored devices go too. A scan of this network that is still running isn't stopped,
        // but advanceHome discards its findings if the network is still forgotten when it ends.
        n.result.reset();
        advanceHome(state);
        return Reply{200, {{"id", n.id}, {"home", false}}};
    });

    routes.get("/home/wifi", [](EngineState& state, const Call&) { return Reply{200, homeWifiJson(state)}; });
}

} // namespace talvix::demo
