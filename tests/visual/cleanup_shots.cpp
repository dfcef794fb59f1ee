// The cleanup page against the demo engine, drawn into a PNG at a given width, in one state of
// the junk cleaner, so every state can be looked at.
//   cleanup_shots OUT.png WIDTH [--light] [--deep] [--state idle|scanning|results|refreshing]
//                 [--open KEY] [--scenario NAME]
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/junk_card.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/kit_assets.h"
#include "kit/rocket_progress.h"
#include "kit/segmented_switch.h"
#include "support/demo_engine_process.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

using namespace talvix;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ensureKitAssets();
    const QStringList args = app.arguments();
    const auto option = [&](const char* name) {
        // An option given as the last argument reads as an empty string, because value() past the
        // end returns one, so the callers treat it as not given.
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i < 0 ? QString() : args.value(i + 1);
    };
    AppTheme::instance().setDark(!args.contains(QStringLiteral("--light")), false);
    AppTheme::instance().install(&app);
    test::DemoEngineProcess engine(0, 4);
    if (!engine.started())
        return 1;
    if (!option("--scenario").isEmpty())
        engine.post("/demo/scenario/" + option("--scenario").toUtf8());
    EngineClient::TestOptions options;
    options.port = engine.port();
    auto client = EngineClient::forTests(options);
    StatusController status(*client);
    QWidget window;
    // The window alone fills the page's background (the palette's window colour).
    window.setAutoFillBackground(true);
    // OUT and WIDTH are read by position, so they have to come before the options. A width that is
    // not a number becomes 0.
    const int width = args.value(2).toInt();
    window.resize(width, 800);
    auto* page = new CleanupPage(status, std::nullopt, &window);
    page->resize(width, 800);
    window.show();
    QTest::qWait(300);
    cleanup::JunkCard* card = page->junk();
    if (args.contains(QStringLiteral("--deep")))
        card->modePicker()->segment(QStringLiteral("Deep"))->tap();
    const QString state = option("--state");
    // Idle and no state at all skip the whole block, so --open has no effect without a scan.
    if (state != QLatin1String("idle") && !state.isEmpty()) {
        card->firstScanButton()->click();
        QTest::qWait(400);
        // The demo clock moves only after the click has started the scan: by 2 to leave it under
        // way, by 41 for the states that need its categories, which are then awaited for up to
        // five seconds.
        engine.advance(state == QLatin1String("scanning") ? 2 : 41);
        QTest::qWait(state == QLatin1String("scanning") ? 1200 : 800);
        (void)QTest::qWaitFor(
            [&] { return state == QLatin1String("scanning") || card->categories().has_value(); }, 5000);
        if (!option("--open").isEmpty())
            card->pick(option("--open"));
        if (state == QLatin1String("refreshing")) {
            // Set before the click, so the dialog gets a wait that finishes at once.
            RocketProgressDialog::setWaitForTests([](int) -> QCoro::Task<> { co_return; });
            card->cleanButton()->click();
            QTest::qWait(400);
            engine.advance(10);
            QTest::qWait(600);
            if (auto* dialog = window.findChild<RocketProgressDialog*>())
                dialog->button()->click();
            QTest::qWait(600);
        }
    }
    QTest::qWait(1200);
    // The content is drawn instead of the window, so the picture holds the whole page and not just
    // the part in view. heightForWidth gives -1 where the height does not depend on the width; the
    // size hint then decides.
    QWidget* content = page->scrollArea()->widget();
    content->resize(width, content->heightForWidth(width) > 0 ? content->heightForWidth(width)
                                                              : content->sizeHint().height());
    QTest::qWait(1000);
    QPixmap shot(content->size());
    // DrawChildren leaves out the content's own background, and a new pixmap starts with undefined
    // pixels, so it is filled first.
    shot.fill(AppTheme::instance().shield().background);
    content->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    return shot.save(args.value(1)) ? 0 : 1;
}
