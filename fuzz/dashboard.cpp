// The dashboard cards' readers and texts on any answer: the first byte picks the answer (the
// advisor with a fix answer, the guards with the settings, the status with its shield alerts, the
// start-up items, the weekly report), the next one a choice, the rest is the answer.
#include "core/engine/models.h"
#include "engine_json.h"
#include "features/dashboard/dashboard_answers.h"

#include <cstring>

using namespace talvix;
using namespace talvix::dashboard;

namespace {

void showAdvisor(const AdvisorAnswer& answer, bool restart) {
    FUZZ_CHECK(answer.issues() >= 0 && answer.issues() <= answer.checks.size());
    FUZZ_CHECK(!answer.summary().isEmpty());
    for (const AdvisorCheck& check : answer.checks)
        FUZZ_CHECK(!fixMessage(check, restart).isEmpty());
}

void showGuards(const GuardsAnswer& answer) {
    FUZZ_CHECK(answer.recent.size() <= GuardsAnswer::kRecentMax);
    for (qsizetype i = 0; i < answer.recent.size(); ++i) {
        const GuardEntry& entry = answer.recent.at(i);
        // The entries must run newest first; equal times may follow each other.
        FUZZ_CHECK(i == 0 || answer.recent.at(i - 1).at >= entry.at);
        FUZZ_CHECK(!guardEntryLine(entry).isEmpty());
        // The key has to end in a slash and the entry's own id, whatever comes before it.
        FUZZ_CHECK(entry.key().endsWith(QStringLiteral("/") + entry.id));
        (void)guardEntryWaits(entry);
    }
}

void showAlerts(const QList<ShieldAlert>& alerts) {
    for (const ShieldAlert& alert : alerts) {
        FUZZ_CHECK(!alertFolder(alert).isEmpty());
        // The heading must name the very folder alertFolder gives, including whatever it falls
        // back on when the alert names none.
        FUZZ_CHECK(alertHeading(alert).contains(alertFolder(alert)));
        FUZZ_CHECK(!alertExplanation(alert).isEmpty());
        FUZZ_CHECK(!alertProgramLine(alert).isEmpty());
        (void)alertStamp(alert.at);
        for (const AlertSuspect& suspect : alert.suspects)
            FUZZ_CHECK(!writeRate(suspect.bytesPerSec).isEmpty());
    }
}

void showStartup(const StartupAnswer& answer) {
    // Reports and recent must stay the same length.
    FUZZ_CHECK(answer.reports.size() == answer.recent.size());
    for (const StartupReport& report : answer.reports) {
        (void)report.tag();
        // A program is either absent or has a name; an empty name must not get through.
        FUZZ_CHECK(!report.program || !report.program->isEmpty());
    }
    (void)answer.anyMalicious();
}

void showWeekly(const WeeklyReport& report) {
    for (double count : {report.threatsStopped, report.sitesBlocked, report.scans, report.filesChecked})
        FUZZ_CHECK(!weeklyCountText(count).isEmpty());
    // A to-do may have no page, but a page it does have must be an index from 0 to 6.
    for (const WeeklyTodo& todo : report.todo)
        FUZZ_CHECK(!todo.page || (*todo.page >= 0 && *todo.page <= 6));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Readers 0 to 3 have their own case, 4 falls to the default, and 5 is handled before the
    // switch.
    const int reader = input.byte() % 6;
    const uint8_t choice = input.byte();
    if (reader == 5) {
        // The texts that take engine text without an answer around it.
        const int64_t bits = input.number();
        double count;
        // Copying the bits reaches doubles that a numeric conversion would not, such as NaN, the
        // infinities and tiny denormals: 0x7ff0000000000000 becomes infinity. Both texts must
        // still say something.
        std::memcpy(&count, &bits, sizeof count);
        FUZZ_CHECK(!weeklyCountText(count).isEmpty());
        FUZZ_CHECK(!writeRate(count).isEmpty());
        const QString text = input.text();
        (void)alertStamp(text);
        (void)weeklyPageIndex(text);
        return 0;
    }
    const QByteArray body = input.rest();
    readAnswer([&] {
        const QJsonValue value = engineJson(body);
        switch (reader) {
        case 0:
            // The object is read twice, as the advisor's answer and then as a fix answer, so one
            // input covers both readers.
            showAdvisor(AdvisorAnswer::fromJson(answerObject(value)), choice & 1);
            (void)fixNeedsRestart(answerObject(value));
            break;
        case 1:
            (void)GuardSettings::fromJson(answerObject(value));
            showGuards(GuardsAnswer::fromJson(answerObject(value)));
            break;
        case 2:
            // The alerts pass through the whole status first, so a status that cannot be read
            // stops before any alert is worded.
            showAlerts(shieldAlertsFrom(EngineStatus::fromJson(answerObject(value)).shieldAlerts));
            break;
        case 3:
            showStartup(StartupAnswer::fromJson(answerObject(value)));
            break;
        default:
            showWeekly(WeeklyReport::fromJson(answerObject(value)));
            break;
        }
    });
    return 0;
}
