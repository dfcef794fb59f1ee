#pragma once

// The one simulated computer behind every answer. All of it is guarded by the server's state
// mutex and brought up to date lazily (Routes::advance) at the start of each request, so nothing
// ticks while no one asks. Each family of endpoints keeps its data in its own struct here.

#include "fault_switch.h"
#include "sim_clock.h"
#include "wakeup.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace talvix::demo {

// Ordered, so documents keep the order in which they were written and print the same every time.
using Json = nlohmann::ordered_json;

// Small, fast and repeatable: the same seed gives the same numbers on every platform.
std::uint64_t splitMix(std::uint64_t x);

class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() { return splitMix(m_state++); }
    // Whole number in [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high);
    // Real number in [0, 1).
    double unit();
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t m_state;
};

// A file the engine found. Scan records show these; once a scan ends they are filed in the
// threat store, where later actions (quarantine, allow, ...) change them.
struct Threat {
    std::string id; // empty until filed
    std::string path;
    std::string verdict; // "malicious" or "suspicious"
    std::string name;
    std::string sentence;
    std::optional<std::string> quarantineId;
    std::string state = "open"; // "open" until dealt with
    SimTime foundAt = 0;
    std::string sha256;           // made from the path when filed
    std::string source = "quick"; // "realtime" or the kind of scan that found it
    std::optional<SimTime> handledAt;
    bool inHistory = true; // cleared from the dealt-with list
};

struct Detection {
    double atFraction = 0; // how far into the scan it shows up
    Threat threat;
};

struct Scan {
    std::uint64_t seq = 0; // creation order, breaks ties between equal start times
    std::string id;
    std::string kind;
    std::string trigger; // "user" or "schedule"
    std::vector<std::string> paths;
    std::uint64_t seed = 0;
    SimTime startedAt = 0;
    SimTime duration = 0;   // how long it takes to finish
    SimTime estimating = 0; // opening stretch without percent or time left
    std::int64_t totalFiles = 0;
    int usualSeconds = 0;
    std::vector<Detection> detections;

    std::string status = "running";
    std::optional<SimTime> finishedAt;
    double endFraction = 1;       // where a stopped scan stood
    std::uint64_t polls = 0;      // each read moves "current_file" on, even when the clock stands still
    mutable std::string lastFile; // the "current_file" shown last, never shown twice in a row
};

struct ScanData {
    std::vector<Scan> scans; // creation order
    std::uint64_t nextSeq = 1;
    SimTime nextScheduled = 0; // the daily smart scan
};

struct TrustedFile {
    std::string sha256;
    std::vector<std::string> paths;
    SimTime addedAt = 0;
};

struct ThreatData {
    std::vector<Threat> threats; // every threat filed, dealt with or not
    std::vector<TrustedFile> trusted;
    std::vector<Json> exclusions; // {"type", "value", "scope"}
    std::uint64_t nextQuarantineId = 1;
    std::uint64_t nextId = 1;
    // Files that are no longer on the simulated disk (quarantined, deleted): scans skip them.
    std::set<std::string> removedFiles;
    int openCount() const;
    const Threat* find(const std::string& id) const;
};

struct QuarantineItem {
    std::string id;
    std::string originalPath;
    std::string threatName;
    std::int64_t size = 0;
    SimTime quarantinedAt = 0;
};

struct RemoteTool {
    int pid = 0;
    std::string name;
    std::string process;
    std::vector<std::string> peers;
};

struct ProtectionData {
    std::string version = "4.2.1";
    std::int64_t signatures = 0;
    bool yaraEnabled = true;
    std::int64_t yaraRules = 0;
    std::string yaraForgeVersion;
    SimTime lastUpdate = 0;
    SimTime nextUpdate = 0;

    bool realtimeRunning = true;
    std::vector<std::string> realtimePaths;
    bool usbAutoscan = true;
    bool shieldRunning = true;
    std::vector<std::string> shieldFolders;
    std::vector<Json> shieldAlerts;

    bool paused = false;
    std::optional<SimTime> pausedUntil;

    std::int64_t rollbackFiles = 0;
    std::int64_t rollbackBytes = 0;
    bool rollbackRunning = false;
    std::optional<SimTime> lastAttack;
    std::int64_t restorable = 0; // files changed since the latest shield alert

    std::int64_t homeDevices = 0;
    std::int64_t homeIssues = 0;
    std::optional<std::string> homeAsk;

    std::vector<RemoteTool> remoteTools;

    bool dndOn = false;
    bool dndAlways = false;
    std::optional<SimTime> dndUntil;

    // Start with Windows: a simulated flag; no Run key or autostart entry is ever written.
    bool autostart = true;

    int credentialWaiting = 0;
    int attackWaiting = 0;
};

struct WebData {
    bool enabled = true;
    std::int64_t domains = 0;
    std::int64_t urls = 0;
    std::int64_t badIps = 0;
    std::int64_t blockedToday = 0;
    SimTime lastUpdate = 0;
    std::optional<SimTime> extensionSeen;
    // Blocked-site events, newest first, and the sites the user trusted since.
    std::vector<Json> events;
    std::set<std::string> allowed;
    // When a set-up by hand was started; the extension reports 10 s later.
    std::optional<SimTime> setupStarted;
};

// What the network reads of the internet security page answer.
struct NetWatchData {
    enum class Wifi { secure, open, none };
    Wifi wifi = Wifi::secure;
    // An app online talks to two known botnet servers.
    bool botnet = false;
};

// What the behaviour guards caught: credential-guard catches and attack-blocker alerts.
struct GuardData {
    std::vector<Json> catches;
    std::vector<Json> alerts;
};

// New or changed start-up entries with the engine's verdict, newest first.
struct StartupData {
    std::vector<Json> recent;
    std::uint64_t nextId = 1;
};

// The security advisor's checks of the (simulated) Windows settings, in the engine's order.
struct AdvisorData {
    std::vector<Json> checks;
};

// External drives ejected by the user, by their "drive" text, with the time of the eject.
struct DeviceData {
    std::map<std::string, SimTime> ejectedAt;
};

// A long PC-care job whose answer waits for its end (optimise, boost, update check).
struct WaitedJob {
    std::uint64_t id = 0; // 0: none yet; each start takes the next
    bool running = false;
    bool cancelled = false;
    SimTime endsAt = 0;
};

// The performance page's computer: health, start-up apps, memory and load, the heavy apps, quiet.
struct SpeedData {
    double score = 72.6;
    std::int64_t junkBytes = 0;
    std::int64_t junkFiles = 0;
    std::optional<double> bootLast;
    std::vector<double> bootHistory; // newest first
    bool restartPending = true;
    WaitedJob optimize;
    WaitedJob boost;
    std::uint64_t nextJob = 1;
    std::vector<Json> startup; // the start-up apps, in the engine's order
    std::vector<Json> heavy;   // {"name", "count", "memory", "closable"?}
    std::int64_t footprint = 0;
    double memoryBase = 74;  // the drift centre of the memory in use, in percent
    double memoryRelief = 0; // percent taken off by a boost, fading over a few minutes
    SimTime reliefAt = 0;
    std::optional<std::string> quietReason;
};

// The junk cleaner's computer: every category the scans can find with its parts, what cleans
// have removed since, the scan whose answer waits and the clean whose answer waits.
struct JunkData {
    std::vector<Json> catalogue;        // every category, quick ones first, with "deep" on the others
    std::set<std::string> removedParts; // "key\n" + part id
    std::set<std::string> emptied;      // categories cleaned whole: their unlisted parts are gone
    bool scanRunning = false;
    bool scanDeep = false;
    SimTime scanStart = 0;
    SimTime scanEnds = 0;
    std::uint64_t scanId = 0;
    std::vector<Json> scanCats; // what the running scan will answer
    std::vector<Json> listed;   // what the last finished scan answered
    WaitedJob clean;
    Json cleanBody;
    std::uint64_t nextJob = 1;
    std::uint64_t pathReads = 0;
};

// Drives, volumes without a letter, what Windows is doing to them, and the power plans.
struct DriveData {
    std::vector<Json> drives;
    std::vector<Json> unmounted;
    std::map<std::string, SimTime> repairsEnd;       // drive -> when it is healthy again
    std::vector<std::pair<SimTime, Json>> mounts;    // volume, listed from then on
    std::vector<std::pair<SimTime, Json>> appearing; // volumes a rescan brings back
    std::vector<Json> plans;
    bool supported = true;
    bool laptop = true;
    bool mac = false;
    int nextVolume = 1;
};

// Outdated apps and the update jobs, by app id.
struct UpdateData {
    bool supported = true;
    std::vector<Json> apps;
    std::map<std::string, Json> jobs;      // id -> job status
    std::map<std::string, SimTime> jobEnd; // running jobs
    std::vector<std::string> jobOrder;     // ids in the order their jobs started
    bool failNext = false;
};

// The privacy page's computer: camera and microphone uses, browser extensions, the watched
// addresses of the data-leak check, and the leak and shred jobs whose answers wait.
struct PrivacyData {
    std::vector<Json> uses;       // newest first, with absolute "started"/"stopped" times
    std::vector<Json> extensions; // the engine's order
    std::vector<Json> leaks;      // one report per watched address, newest check first
    std::uint64_t nextJob = 1;
};

// One long recovery job: its engine status and the times that move it on.
struct RecoveryJob {
    Json status = {{"state", "idle"}};
    SimTime startedAt = 0;
    SimTime endsAt = 0;
    std::int64_t total = 0; // what it finds or saves by its end
    bool running() const { return status.value("state", "") == "running"; }
};

// The recovery page's computer: drives, the five jobs, what the searches found, the drives with
// snapshots and the USB sticks' infections. No real file or drive is read or written.
struct RecoveryData {
    std::vector<Json> drives;
    RecoveryJob scan;
    RecoveryJob restore;
    RecoveryJob versions;
    RecoveryJob versionsRestore;
    RecoveryJob repair;
    bool deep = false;
    std::string scanDrive; // letter of the last search
    std::string scanFs;    // its file system ("" when unreadable)
    std::string versionsFolder;
    int snapshots = 0; // compared by the last versions search
    std::set<std::string> snapshotsOn{"C"};
    std::set<std::string> cleaned;       // drives whose USB virus was removed
    std::string usbFinding = "infected"; // "infected", "hidden-only" or "clean" for E:
    bool deepMany = false;
    bool restorePartial = false;
    bool repairFails = false;
    std::vector<std::int64_t> restoreIds;
};

// The smart-home page's computer: the networks this PC knows, the devices each one's last scan
// found, and the one device scan (it covers the network in use).
struct HomeNetwork {
    std::string id;
    std::string name;
    std::string kind; // "wifi" or "wired"
    std::string adapter;
    std::optional<int> signal;
    bool home = false; // the user said it is theirs
    bool inRange = false;
    std::optional<Json> result; // {"devices", "scanned_at", "approved"} of its last scan
};

struct HomeData {
    std::vector<HomeNetwork> networks;
    std::string current; // the id of the network in use; empty: none
    WaitedJob scan;
    std::string scanning; // the network the running scan covers
    std::uint64_t nextScan = 1;
    bool macLocation = false; // the engine speaks of macOS, where names need Location
    bool wifiCable = false;   // the PC is on its cable, not on Wi-Fi
};

// One search of the large-file and duplicate finder.
struct FinderSearch {
    std::string state = "idle"; // "idle", "running", "done" or "failed"
    SimTime startedAt = 0;
    SimTime endsAt = 0;
    std::int64_t files = 0; // looked through by its end
    Json result = Json::array();
};

// The finder's computer: the two searches, the files open in an app (they cannot move), and every
// path moved to the Recycle Bin or shredded since (later searches leave them out).
struct FinderData {
    FinderSearch large;
    FinderSearch duplicates;
    std::set<std::string> inUse;
    std::set<std::string> gone;
    bool fails = false;
    bool many = false;
    bool shredWithoutBytes = false;
};

// The uninstaller's computer: installed programs in the engine's order, the removable apps that
// came with Windows, and the uninstallers started (a program leaves the list when its own ends;
// what it left behind waits until the user deals with it).
struct ProgramData {
    std::vector<Json> programs;
    std::vector<Json> bloatware;                        // {"name", "package"}
    std::map<std::string, SimTime> ends;                // id -> when its uninstaller is done
    std::map<std::string, std::vector<Json>> leftovers; // id -> {"path", "bytes"}
};

// The simulated firewall: Windows Firewall's profiles, the Talvix Firewall group with its rules,
// and the macOS form that the "mac-firewall" scenario turns on.
struct FirewallData {
    bool supported = true;
    std::vector<std::pair<std::string, bool>> profiles{
        {"domain", true}, {"private", true}, {"public", false}};
    bool created = false;
    bool active = false;
    std::vector<Json> rules;
    bool mac = false;
    bool macEnabled = true;
    bool stealth = false;
    bool blockAll = false;
    std::vector<Json> apps;
};

// Protective DNS; `declines` stands for a user who says no to Windows' question.
struct DnsData {
    bool supported = true;
    bool on = false;
    bool declines = false;
};

class EngineState {
public:
    EngineState(double speed, std::uint64_t seed);

    SimClock clock;
    const std::uint64_t seed;
    Rng rng;
    SimTime now = 0; // the instant of the request being answered

    // Windows-looking facts of the simulated computer.
    std::string userName = "Sam";
    std::string userHome() const { return "C:\\Users\\" + userName; }

    ProtectionData protection;
    WebData web;
    NetWatchData netWatch;
    ScanData scans;
    ThreatData threats;
    std::vector<QuarantineItem> quarantine;
    DeviceData devices;
    GuardData guards;
    StartupData startup;
    AdvisorData advisor;
    // The engine's settings document (GET and PUT /settings); the keys that are also protection
    // switches are kept in `protection` and `web` and written into it when read.
    Json settings = Json::object();

    SpeedData speed;
    DriveData drives;
    UpdateData updates;
    PrivacyData privacy;
    JunkData junk;
    RecoveryData recovery;
    HomeData home;
    FinderData finder;
    ProgramData programs;
    FirewallData firewall;
    DnsData dns;

    FaultSwitch faults;
    Wakeup wakeup;
};

} // namespace talvix::demo
