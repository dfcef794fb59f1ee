// The links engine answers hand to openUrl: a permission's "settings_url", a device's settings
// page and a vendor's removal tool. The first byte picks the source, the rest is the answer (or
// the link). What reaches openUrl must be what its check lets through, whole.
#include "core/engine/engine_client.h"
#include "core/platform/shell_links.h"
#include "engine_json.h"
#include "features/cleanup/program_answers.h"
#include "features/smarthome/smarthome_texts.h"
#include "kit/permission_item.h"

#include <QCoreApplication>
#include <QUrl>
#include <qcoro/qcorotask.h>

using namespace talvix;

namespace {

QStringList g_opened;

// Hands the link to openUrl, which records it instead of starting a program; the recorded link is
// a web link with a host, and checked again it stays the same.
void open(const QString& link) {
    g_opened.clear();
    const bool accepted = urlAccepted(link);
    const bool started = QCoro::waitFor(openUrl(link));
    FUZZ_CHECK(started == accepted);
    FUZZ_CHECK(g_opened.size() == (accepted ? 1 : 0));
    if (!accepted)
        return;
    const QString sent = g_opened.first();
    const QUrl url(sent, QUrl::StrictMode);
    FUZZ_CHECK(url.isValid() && !url.host().isEmpty());
    FUZZ_CHECK(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    for (QChar c : sent)
        FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7f);
    FUZZ_CHECK(urlAccepted(sent));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Before any link: openUrl records instead of starting a program. (The replay brings its own
    // application object, the fuzzer none.)
    static const bool recording = [] {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "fuzz_links";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        recordLinksForTests([](const QString& link) { g_opened << link; });
        return true;
    }();
    FUZZ_CHECK(recording);
    FuzzInput input(data, size);
    const int source = input.byte() % 4;
    if (source == 3) {
        open(input.text());
        return 0;
    }
    const QByteArray body = input.rest();
    readAnswer([&] {
        const QJsonValue value = engineJson(body);
        switch (source) {
        case 0:
            // The permission list: each item's button opens its link only when it would open.
            for (const QJsonObject& item : mapsIn(answerArray(value))) {
                const std::optional<QString> link = settingsLink(item);
                FUZZ_CHECK(link.has_value() ==
                           urlAccepted(permissionText(item, QStringLiteral("settings_url"))));
                if (link)
                    open(*link);
            }
            break;
        case 1:
            // A device's settings page, behind the smart-home guard.
            if (value.isString() && smarthome::adminLinkAllowed(value.toString()))
                open(value.toString());
            break;
        default: {
            // The uninstaller's vendor tool: offered only as a secure web page.
            for (const cleanup::Program& program : cleanup::programsFrom(answerObject(value)).programs) {
                if (!program.protectedRemoval || !program.protectedRemoval->offered())
                    continue;
                FUZZ_CHECK(QUrl(program.protectedRemoval->url).scheme() == QLatin1String("https"));
                open(program.protectedRemoval->url);
            }
            break;
        }
        }
    });
    return 0;
}
