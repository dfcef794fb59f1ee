// The internet security page's network reads: GET /network/wifi (the Wi-Fi in use, judged) and
// GET /network/connections (the apps online and their remote addresses). Scenarios "open-wifi",
// "no-wifi" and "botnet" change what they answer. All simulated: no Wi-Fi is looked at and no
// connection is listed from the system.

#include "routes.h"

#include <string>
#include <vector>

namespace talvix::demo {

namespace {

// Every answer carries the same seven keys, so the reader never has to test for a missing one.
// What does not apply differs by case: with no Wi-Fi the ssid is an empty string and problem,
// authentication and cipher are null, while an open network has a real problem text and an empty
// cipher.
Json networkWifiJson(const EngineState& state) {
    switch (state.netWatch.wifi) {
    case NetWatchData::Wifi::open:
        return {{"supported", true},
                {"connected", true},
                {"safe", false},
                {"ssid", "Airport_Free_WiFi"},
                {"problem", "is open: anyone nearby can see what you send"},
                {"authentication", "Open"},
                {"cipher", ""}};
    case NetWatchData::Wifi::none:
        return {{"supported", true},  {"connected", false},        {"safe", false},    {"ssid", ""},
                {"problem", nullptr}, {"authentication", nullptr}, {"cipher", nullptr}};
    // The secure case leaves the switch for the return below it, which also gives the function a
    // value on every path. With no default label, a compiler that checks switches can point out a
    // newly added Wifi value that has no case here.
    case NetWatchData::Wifi::secure:
        break;
    }
    return {{"supported", true}, {"connected", true},  {"safe", true},
            {"ssid", "Home-5G"}, {"problem", nullptr}, {"authentication", "WPA2-Personal"},
            {"cipher", "CCMP"}};
}

// Builds one row of the list. The connections count is passed in and not taken from remotes:
// Chrome reports 23 connections but names six addresses. Leaving out malicious still writes the
// key, as an empty array.
Json app(int pid, const std::string& name, const std::string& exe, std::int64_t connections,
         std::vector<std::string> remotes, std::vector<std::string> malicious = {}) {
    return {{"pid", pid},         {"name", name},          {"exe", exe}, {"connections", connections},
            {"remotes", remotes}, {"malicious", malicious}};
}

// Builds the whole list anew on each call. Its rows are fixed except for the paths under the
// user's home folder, so two reads differ only when the state does.
Json connectionsJson(const EngineState& state) {
    const std::string home = state.userHome();
    const std::string pf = "C:\\Program Files";
    Json apps = Json::array({
        app(4120, "Google Chrome", pf + "\\Google\\Chrome\\Application\\chrome.exe", 23,
            {"142.250.183.14:443", "151.101.1.69:443", "104.16.132.229:443", "172.217.16.206:443",
             "13.33.21.74:443", "34.120.208.123:443"}),
        app(6604, "Zoom", home + "\\AppData\\Roaming\\Zoom\\bin\\Zoom.exe", 3,
            {"170.114.52.2:443", "170.114.10.87:8801"}),
        app(2280, "OneDrive", home + "\\AppData\\Local\\Microsoft\\OneDrive\\OneDrive.exe", 4,
            {"13.107.42.12:443", "20.190.160.3:443"}),
        app(912, "svchost.exe", "C:\\Windows\\System32\\svchost.exe", 6,
            {"20.54.37.64:443", "52.113.194.132:443", "23.215.0.136:80"}),
        app(7012, "Spotify", home + "\\AppData\\Roaming\\Spotify\\Spotify.exe", 5,
            {"35.186.224.25:443", "104.154.127.126:4070", "34.158.0.131:443", "151.101.2.248:443"}),
        app(5530, "Microsoft Teams", home + "\\AppData\\Local\\Microsoft\\Teams\\ms-teams.exe", 7,
            {"52.112.95.6:443", "52.114.128.70:443", "13.107.64.2:3478", "52.123.129.14:443",
             "20.42.65.92:443"}),
        app(3388, "Steam", pf + " (x86)\\Steam\\steam.exe", 4,
            {"162.254.196.83:27019", "23.62.226.14:443", "155.133.248.39:27017"}),
        app(8840, "Dropbox", pf + "\\Dropbox\\Client\\Dropbox.exe", 2, {"162.125.19.131:443"}),
        app(1444, "Microsoft Edge", pf + " (x86)\\Microsoft\\Edge\\Application\\msedge.exe", 9,
            {"204.79.197.200:443", "13.107.21.200:443", "20.189.173.14:443", "152.199.19.161:443"}),
        app(9920, "Slack", home + "\\AppData\\Local\\slack\\slack.exe", 3,
            {"3.64.163.50:443", "52.29.238.212:443"}),
        app(2604, "Outlook", pf + "\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE", 4,
            {"52.97.146.162:443", "40.99.10.34:443", "52.98.171.226:443"}),
        app(4488, "Windows Update", "C:\\Windows\\System32\\svchost.exe", 1, {"13.107.4.50:80"}),
        app(6120, "Discord", home + "\\AppData\\Local\\Discord\\app-1.0.9163\\Discord.exe", 8,
            {"162.159.135.232:443", "162.159.128.233:443", "66.22.196.31:50003", "162.159.137.232:443",
             "35.214.230.10:443", "162.159.130.234:443"}),
        app(7788, "Talvix Antivirus", pf + "\\Talvix\\talvixw.exe", 1, {"104.21.48.183:443"}),
    });
    // The row goes into the local list and not into the state, so repeated reads never add it
    // twice: 14 rows become 15. Its two malicious entries also stand in remotes, while the third
    // remote, on port 53, is left unmarked.
    if (state.netWatch.botnet) {
        // Third in the list, so it is among the rows the card shows.
        apps.insert(apps.begin() + 2,
                    app(6412, "invoice_viewer.exe", home + "\\Downloads\\invoice_viewer.exe", 3,
                        {"185.220.101.47:8080", "45.155.205.233:443", "8.8.8.8:53"},
                        {"185.220.101.47:8080", "45.155.205.233:443"}));
    }
    return apps;
}

} // namespace

// Returns true only for a name it handles, matched exactly and in lower case. The two Wi-Fi names
// write the same field, so the last one raised wins; botnet is a separate flag and can be on
// together with either of them.
bool raiseNetworkScenario(EngineState& state, const std::string& name) {
    if (name == "open-wifi") {
        state.netWatch.wifi = NetWatchData::Wifi::open;
        return true;
    }
    if (name == "no-wifi") {
        state.netWatch.wifi = NetWatchData::Wifi::none;
        return true;
    }
    if (name == "botnet") {
        state.netWatch.botnet = true;
        return true;
    }
    // An unknown name leaves the state untouched, and false tells the caller that nothing was
    // raised here.
    return false;
}

// Both handlers work out their answer from the state at the time of the request, so a scenario
// raised between two reads shows in the second without any further step.
void addNetworkWatchRoutes(Routes& routes) {
    routes.get("/network/wifi", [](EngineState& state, const Call&) {
        return Reply{200, networkWifiJson(state)};
    });
    routes.get("/network/connections", [](EngineState& state, const Call&) {
        return Reply{200, connectionsJson(state)};
    });
}

} // namespace talvix::demo
