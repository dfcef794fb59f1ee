// POST /demo/scenario/{name}: raises what the dashboard's cards show, so every card can be seen.
// Only the simulated state changes; no real process, file or setting is touched.
//
//   ransomware        a decoy file changed while a program wrote many files; 5 files to restore
//   ransomware-quiet  a decoy file changed with no program writing (most likely harmless)
//   remote-session    someone is connected through the remote-access tool
//   guard-decisions   programs paused or reported by the behaviour guards wait for the user
//   startup-malware   a malicious entry set itself up to start with Windows
//   everything        all of the above
//
// And the PC-care pages' (not part of "everything"):
//   pc-first-start       no start-up time measured yet
//   quiet-now            quiet mode on, and quiet because a full-screen game runs
//   memory-full          memory in use stays above 85 %
//   update-fails         every app update started from now on fails
//   updates-unsupported  app updates cannot be looked up on this computer
//   power-unsupported    no power plans to switch
//   mac-power            the engine speaks of macOS power modes
//   junk-many-parts      the junk scans list 2,000 app-cache parts
//   unplug-e             the USB stick E: is pulled out
//   no-drives            no drive is listed
//   deep-many            a deep search finds 50,000 files
//   restore-partial      saving recovered files fails for some and fills the destination
//   repair-fails         the next drive check can't repair the drive
//   usb-hidden-only      E: has hidden files but no virus
//   usb-clean            E: has no sign of a USB virus
//   finder-fails         the finder's searches stop with "failed"
//   finder-many          the duplicate search finds 5,000 sets
//   shred-without-bytes  shred answers leave out "bytes"
//   programs-many        400 installed programs
//
// And the settings page's:
//   many-exclusions      200 exclusion rules: long paths, network shares, wildcards, an unknown scope
//
// And the smart-home page's:
//   engine-scanning      the network in use is marked as the user's and the engine scans it by
//                        itself for 20 s, without an earlier result
//   mac-location         the engine runs on macOS and needs Location for the Wi-Fi names
//   wifi-cable           the PC is on its home network's cable, not on Wi-Fi
//
// And the internet security page's network reads:
//   open-wifi            the Wi-Fi in use is open, so not safe
//   no-wifi              the PC is on no Wi-Fi
//   botnet               an app online talks to two known botnet servers

#include "routes.h"

#include <algorithm>

namespace talvix::demo {

void recountGuardWaiting(EngineState& state);
void raiseStartupMalware(EngineState& state);
void raiseManyExclusions(EngineState& state);

namespace {

void raiseRansomware(EngineState& state, bool quiet) {
    auto& p = state.protection;
    const std::string home = state.userHome();
    const std::string id = "sa-" + std::to_string(p.shieldAlerts.size() + 1);
    Json alert = {{"id", id},
                  {"at", isoTime(state.now)},
                  {"path", home + "\\Documents\\~$talvix-decoy.docx"},
                  {"reason", "protected decoy file modified"},
                  {"suspects", Json::array()},
                  {"stopped", nullptr}};
    if (!quiet) {
        alert["suspects"] =
            Json::array({{{"name", "invoice_viewer.exe"},
                          {"pid", 6412},
                          {"exe", home + "\\Downloads\\invoice_viewer.exe"},
                          {"bytes_per_sec", 3670016}},
                         {{"name", "OneDrive.exe"},
                          {"pid", 2210},
                          {"exe", home + "\\AppData\\Local\\Microsoft\\OneDrive\\OneDrive.exe"},
                          {"bytes_per_sec", 262144}}});
        p.restorable += 5;
        p.rollbackRunning = true;
        p.rollbackFiles = std::max<std::int64_t>(p.rollbackFiles, 1284);
        p.rollbackBytes = std::max<std::int64_t>(p.rollbackBytes, 734'003'200);
    }
    p.shieldAlerts.push_back(std::move(alert));
    p.lastAttack = state.now;
}

void raiseRemoteSession(EngineState& state) {
    auto& tools = state.protection.remoteTools;
    if (tools.empty()) {
        tools.push_back({4420, "AnyDesk", "AnyDesk.exe", {}});
    }
    tools.front().peers = {"185.220.101.47"};
}

void raiseGuardDecisions(EngineState& state) {
    const std::string home = state.userHome();
    auto& g = state.guards;
    const std::string n = std::to_string(g.catches.size() + g.alerts.size() + 1);
    g.catches.push_back({{"id", "cg-w" + n},
                         {"kind", "read"},
                         {"product", "Chrome"},
                         {"process", "CheatEngineLoader.exe"},
                         {"exe", home + "\\Downloads\\CheatEngineLoader.exe"},
                         {"action", "paused"},
                         {"at", isoTime(state.now)}});
    g.alerts.push_back({{"id", "ab-w" + n},
                        {"title", "A web page asked you to paste a command"},
                        {"process", "powershell.exe"},
                        {"why", "a command copied from a browser downloads and starts a program"},
                        {"action", "paused"},
                        {"at", isoTime(state.now - kMinute)}});
    g.alerts.push_back({{"id", "ab-r" + n},
                        {"title", "A program tried to delete your backups"},
                        {"process", "vssadmin.exe"},
                        {"why", "shadow copies deleted from a script"},
                        {"action", "reported"},
                        {"at", isoTime(state.now - 2 * kMinute)}});
    recountGuardWaiting(state);
}

} // namespace

void addScenarioRoutes(Routes& routes) {
    routes.post("/demo/scenario/{name}", [](EngineState& state, const Call& call) {
        const std::string& name = call.arg("name");
        const bool all = name == "everything";
        bool known = all;
        if (all || name == "ransomware") {
            raiseRansomware(state, false);
            known = true;
        }
        if (name == "ransomware-quiet") {
            raiseRansomware(state, true);
            known = true;
        }
        if (all || name == "remote-session") {
            raiseRemoteSession(state);
            known = true;
        }
        if (all || name == "guard-decisions") {
            raiseGuardDecisions(state);
            known = true;
        }
        if (all || name == "startup-malware") {
            raiseStartupMalware(state);
            known = true;
        }
        if (name == "many-exclusions") {
            raiseManyExclusions(state);
            known = true;
        }
        if (!all && (raiseSpeedScenario(state, name) || raisePowerScenario(state, name) ||
                     raiseUpdateScenario(state, name) || raiseJunkScenario(state, name) ||
                     raiseRecoveryScenario(state, name) || raiseHomeScenario(state, name) ||
                     raiseWebScenario(state, name) || raiseNetworkScenario(state, name) ||
                     raiseFinderScenario(state, name) || raiseProgramScenario(state, name) ||
                     raiseFirewallScenario(state, name))) {
            known = true;
        }
        if (!known) {
            throw Refusal(404, "There is no such scenario.");
        }
        return Reply{200, {{"scenario", name}}};
    });
}

} // namespace talvix::demo
