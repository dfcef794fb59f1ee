// The settings page's Exclusions section against the demo engine, scrolled into view in a window
// of the given size and saved as a PNG; optionally with one of its questions open.
//   settings_shots OUT.png WIDTHxHEIGHT [--light] [--scenario NAME] [--at NAME] [--row N]
//                  [--dialog text|scope]
#include "core/engine/engine_client.h"
#include "core/theme/theme_controller.h"
#include "features/settings/exclusion_rules.h"
#include "features/settings/settings_page.h"
#include "features/settings/settings_views.h"
#include "kit/app_theme.h"
#include "kit/kit_assets.h"
#include "support/demo_engine_process.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;

// Opens the settings page on a demo engine of its own, waits until it has loaded, scrolls the
// wanted part to the top and saves the window's picture. Scrolling comes after loading because it
// reads the final positions of the widgets, and a question is opened last, over the scrolled page.
// An engine that fails to start, a page not loaded in time, an unknown widget name or a failed
// save ends with 1.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ensureKitAssets();
    const QStringList args = app.arguments();
    AppTheme::instance().setDark(!args.contains(QStringLiteral("--light")), false);
    AppTheme::instance().install(&app);
    test::DemoEngineProcess engine(1, 4);
    if (!engine.started())
        return 1;
    // The word after the first occurrence of the name; empty when the option is absent or comes
    // last.
    const auto option = [&](const char* name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 ? args.value(at + 1) : QString();
    };
    if (!option("--scenario").isEmpty())
        engine.post("/demo/scenario/" + option("--scenario").toUtf8());
    EngineClient::TestOptions options;
    options.port = engine.port();
    auto client = EngineClient::forTests(options);
    ThemeController* theme = ThemeController::loadNow(&app);
    // Declared after the client, so it is destroyed first, and with it the page that refers to the
    // client.
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, AppTheme::instance().shield().background);
    window.setPalette(palette);
    // "1100x800" gives 1100 and 800; a missing part becomes 0.
    const QStringList size = args.value(2).split(QLatin1Char('x'));
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    new QVBoxLayout(&window);
    auto* page = new SettingsPage(*client, *theme, &window);
    window.layout()->addWidget(page);
    window.show();
    if (!QTest::qWaitFor([page] { return page->loaded(); }, 10000))
        return 1;
    QTest::qWait(800);
    // --at NAME: the widget of that name (a row's key) at the top instead of the Exclusions.
    const QString at = option("--at").isEmpty() ? QStringLiteral("exclusions") : option("--at");
    auto* top = page->findChild<QWidget*>(at);
    if (!top)
        return 1;
    // Measured in the scrolled content, so the current scroll position plays no part. A widget at
    // 640 scrolls to 632, leaving 8 px above it; the bar clamps values outside its range.
    page->scrollArea()->verticalScrollBar()->setValue(top->mapTo(page->scrollArea()->widget(), QPoint()).y() -
                                                      8);
    // Replaces the position set above: a list at 900 with the row at 120 scrolls to 1012.
    if (!option("--row").isEmpty()) {
        const QRect row = page->exclusionList()->rowRect(option("--row").toInt());
        page->scrollArea()->verticalScrollBar()->setValue(
            page->exclusionList()->mapTo(page->scrollArea()->widget(), row.topLeft()).y() - 8);
    }
    QTest::qWait(300);
    // Holds the pending question until the picture is taken. It is not awaited, as nobody is there
    // to answer.
    std::optional<QCoro::Task<std::optional<QString>>> asked;
    if (option("--dialog") == QLatin1String("text")) {
        const ExclusionQuestion q = ExclusionTexts::question(ExclusionKind::threat);
        asked.emplace(askText(&window, q.title, q.help, q.hint));
    } else if (option("--dialog") == QLatin1String("scope")) {
        asked.emplace(askChoice(&window, QStringLiteral("Where should this apply?"),
                                ExclusionTexts::scopes(ExclusionKind::process)));
    }
    QTest::qWait(600);
    return window.grab().save(args.value(1)) ? 0 : 1;
}
