// The internet security page's readers and texts on any answer: the first byte picks the answer
// (blocked sites, web protection, a link verdict, the extension set-up, DNS and firewall, the
// Wi-Fi check, the apps online) or the add-rule dialog's typed fields; the rest is the input.
#include "core/engine/models.h"
#include "engine_json.h"
#include "features/internet/firewall_texts.h"
#include "features/internet/internet_texts.h"
#include "features/internet/network_texts.h"

#include <QJsonArray>

using namespace talvix;
using namespace talvix::internet;

namespace {

// Runs the internet page's parsers and text builders on fuzz bytes and aborts when a result breaks
// a rule. The first byte modulo 9 picks the case and the second supplies switches and small
// numbers. Cases 7 and 8 read the rest as text and run directly, so an exception there reaches the
// fuzzer. The others decode it as a JSON answer inside readAnswer, which tolerates the engine's
// couldn't-understand error and a ModelError. Calls cast to void are there to show that they
// neither crash nor throw.
void showRule(const QJsonObject& rule) {
    (void)ruleSummary(rule);
    (void)ruleSubtitle(rule);
}

// The typed fields of a new rule, split at NUL bytes.
void checkNewRule(const QString& typed, uint8_t choice) {
    // Empty parts are kept, so fields hold their positions: "a", NUL, NUL, "b" gives "a", "" and
    // "b".
    const QStringList parts = typed.split(QChar(0));
    // A missing field reads as empty, so short input still fills all six.
    const auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    const NewRule rule = cleanedRule({part(0), part(1), part(2), part(3), part(4), part(5)});
    FUZZ_CHECK(rule.name == rule.name.trimmed());
    // Bit 1 puts the rule's own name among the taken ones, bit 2 the seventh typed field; a choice
    // of 3 does both.
    QList<QString> taken;
    if (choice & 1)
        taken << rule.name;
    if (choice & 2)
        taken << part(6);
    const std::optional<QString> problem = ruleProblem(rule, taken);
    // No value means the rule is fine; a problem that is reported must have words to show.
    FUZZ_CHECK(!problem || !problem->isEmpty());
    // With its own name already taken, a named rule has to be refused. An empty name is left out
    // of this check.
    if (choice & 1 && !rule.name.isEmpty())
        FUZZ_CHECK(problem.has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const int reader = input.byte() % 9;
    const uint8_t choice = input.byte();
    if (reader == 8) {
        checkNewRule(input.text(), choice);
        return 0;
    }
    // The shift for leakLine stops at 55, so even 255 shifted that far stays below 2^63.
    if (reader == 7) {
        // Texts the cards build from single engine values.
        const QString text = input.text();
        const VerdictLook look = verdictLook(text);
        FUZZ_CHECK(look.color != nullptr && !look.label.isEmpty());
        const QString host = shownHost(text);
        // A host is shown either in pure ASCII or exactly as it was given; a changed text that
        // still holds other characters fails.
        for (QChar c : host)
            FUZZ_CHECK(c.unicode() < 128 || host == text);
        (void)siteName(text);
        (void)browserLogo(text);
        (void)chipTooltip(text);
        (void)storeToast(text);
        (void)stepsTitle(text);
        (void)steps(text);
        (void)stepsNote(text);
        (void)leakLine(qint64(choice) << (choice % 56));
        (void)fmt(qint64(choice) << (choice % 64));
        return 0;
    }
    const QByteArray body = input.rest();
    readAnswer([&] {
        const QJsonValue value = engineJson(body);
        switch (reader) {
        case 0: {
            const QList<BlockedEvent> events = blockedEventsFromJson(answerObjects(value));
            const QList<BlockedGroup> groups = groupEvents(events);
            int count = 0;
            for (const BlockedGroup& group : groups) {
                FUZZ_CHECK(group.count >= 1);
                count += group.count;
            }
            // Grouping must neither lose nor double an event: five events may become groups of 3
            // and 2, and an empty list sums to 0.
            FUZZ_CHECK(count == events.size());
            break;
        }
        case 1: {
            const WebStatus web = answerModel<WebStatus>(value);
            (void)webSafe(web, choice & 1);
            (void)webLine(web);
            (void)headerLine(web);
            break;
        }
        case 2: {
            // Three bits switch the store links separately; a choice of 5 gives the first and
            // third and leaves the second empty.
            const ExtensionSetupAnswer setup = ExtensionSetupAnswer::fromJson(
                answerObject(value),
                StoreLinks{choice & 1 ? QStringLiteral("https://chrome.example/x") : QString(),
                           choice & 2 ? QStringLiteral("https://edge.example/x") : QString(),
                           choice & 4 ? QStringLiteral("https://firefox.example/x") : QString()});
            (void)setupLine(setup.available);
            for (const SetupBrowser& browser : setup.browsers) {
                (void)browserLogo(browser.name);
                (void)chipTooltip(browser.name);
                (void)steps(browser.name);
            }
            break;
        }
        case 3: {
            // DNS: the state read, then a switch's answer.
            const QJsonObject state = answerObject(value);
            FUZZ_CHECK(dnsColor(state) != nullptr);
            FUZZ_CHECK(!dnsOutcome(choice & 1, state).text.isEmpty());
            break;
        }
        case 4: {
            const QJsonObject state = answerObject(value);
            FUZZ_CHECK(firewallColor(state) != nullptr);
            (void)profileChips(state);
            // Takes the object's values under any key. A value that is no array yields no rules,
            // and an element that is no object becomes an empty rule.
            for (const QJsonValue& group : state) {
                for (const QJsonValue& rule : group.toArray())
                    showRule(rule.toObject());
            }
            // The whole answer also serves as one rule, so top-level fields reach the rule texts.
            showRule(state);
            break;
        }
        case 5: {
            const WifiState wifi = WifiState::fromJson(answerObject(value));
            const WifiLook look = wifiLook(wifi);
            FUZZ_CHECK(look.color != nullptr);
            break;
        }
        default: {
            const QList<NetworkApp> apps = answerModels<NetworkApp>(answerArray(value));
            const int bad = badApps(apps);
            // The count indexes nothing but must fit the list: for an empty list it has to be 0.
            FUZZ_CHECK(bad >= 0 && bad <= apps.size());
            FUZZ_CHECK(monitorColor(bad) != nullptr);
            (void)appsOnline(apps.size());
            (void)monitorLine(bad, choice & 1);
            for (const NetworkApp& app : apps) {
                (void)talksToBotnet(app);
                (void)appSubtitle(app);
            }
            break;
        }
        }
    });
    return 0;
}
