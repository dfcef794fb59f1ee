// A whole page against the demo engine, drawn into a PNG at a given page width, so the cards below
// the fold can be looked at (the app's window shows only what fits).
//   page_shots performance|smarthome OUT.png WIDTH [--light] [--scenario NAME]... [--band BAND] [--press
//   NAME]...
// --band picks that band in the smart-home page's Wi-Fi analyser; --press clicks the visible
// widget of that object name and gives what it starts six seconds.
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/performance/performance_page.h"
#include "features/smarthome/smart_home_page.h"
#include "features/smarthome/wifi_analyzer.h"
#include "kit/app_theme.h"
#include "kit/kit_assets.h"
#include "kit/segmented_switch.h"
#include "press_named.h"
#include "support/demo_engine_process.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

using namespace talvix;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ensureKitAssets();
    const QStringList args = app.arguments();
    const QString which = args.value(1);
    if (which != QLatin1String("performance") && which != QLatin1String("smarthome"))
        return 2;
    AppTheme::instance().setDark(!args.contains(QStringLiteral("--light")), false);
    AppTheme::instance().install(&app);
    test::DemoEngineProcess engine(1, 4);
    if (!engine.started())
        return 1;
    for (int i = 0; i < args.size(); ++i)
        if (args[i] == QLatin1String("--scenario"))
            engine.post("/demo/scenario/" + args.value(i + 1).toUtf8());
    EngineClient::TestOptions options;
    options.port = engine.port();
    auto client = EngineClient::forTests(options);
    StatusController status(*client);
    QWidget window;
    window.setAutoFillBackground(true); // the palette's window colour, the page's background
    const int width = args.value(3).toInt();
    window.resize(width, 800);
    QScrollArea* area = nullptr;
    SmartHomePage* home = nullptr;
    if (which == QLatin1String("performance")) {
        auto* page = new PerformancePage(
            status, [](QString) {}, &window);
        page->resize(width, 800);
        area = page->scrollArea();
    } else {
        home = new SmartHomePage(status, &window);
        home->resize(width, 800);
        area = home->scrollArea();
    }
    window.show();
    QTest::qWait(4500);
    const int band = args.indexOf(QStringLiteral("--band"));
    if (home && band > 0 && home->analyzer() && home->analyzer()->bandSwitch()) {
        if (SwitchSegment* segment = home->analyzer()->bandSwitch()->segment(args.value(band + 1)))
            segment->tap();
    }
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--press"))
            test::pressNamed(&window, args[i + 1], 6000);
    QWidget* content = area->widget();
    content->resize(width, content->heightForWidth(width) > 0 ? content->heightForWidth(width)
                                                              : content->sizeHint().height());
    QTest::qWait(1500);
    QPixmap shot(content->size());
    shot.fill(AppTheme::instance().shield().background);
    content->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    return shot.save(args.value(2)) ? 0 : 1;
}
