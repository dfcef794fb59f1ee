// What lies under the pages and dialogs shows through where the Parts leave them transparent:
// the patterned backdrop below every page that scrolls its cards, in both themes and after a
// switch, and the rounded card of Help and About with its own fill.

#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "core/engine/status_controller.h"
#include "features/cleanup/cleanup_page.h"
#include "features/dashboard/dashboard_page.h"
#include "features/help/help_dialogs.h"
#include "features/internet/internet_security_page.h"
#include "features/performance/performance_page.h"
#include "features/recovery/recovery_page.h"
#include "features/scan/scan_page.h"
#include "features/smarthome/smart_home_page.h"
#include "kit/app_theme.h"
#include "kit/modal_overlay.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QPainter>
#include <QTest>
#include <memory>

using namespace talvix;
using namespace talvix::test;

namespace {

const QColor kBackdrop(255, 0, 255);

// Stands in for the backdrop: a colour no page uses.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBackdrop); }
};

bool isBackdrop(const QColor& c) {
    return c.red() > 200 && c.blue() > 200 && c.green() < 80;
}

std::unique_ptr<EngineClient> clientFor(quint16 port) {
    EngineClient::TestOptions options;
    options.port = port;
    options.listenerTrusted = [](quint16) { return true; };
    return EngineClient::forTests(options);
}

// The page filling a tall backdrop: the bottom centre lies below every card.
QColor belowTheCards(QWidget& backdrop, QWidget* page, int height = 2600) {
    backdrop.resize(1300, height);
    page->setParent(&backdrop);
    page->setGeometry(backdrop.rect());
    backdrop.show();
    QTest::qWait(400); // entrance fades
    const QImage shot = backdrop.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() - 6);
}

} // namespace

class PageSurfacesTest : public QObject {
    Q_OBJECT

    TestHome m_home;

private slots:
    void init() { AppTheme::instance().setDark(true, false); }

    void dashboardShowsTheBackdrop() {
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = clientFor(engine.port());
        StatusController status(*client);
        awaitTask(status.refresh());
        Backdrop backdrop;
        auto* page = new DashboardPage(status, {}, {}, {});
        QVERIFY(isBackdrop(belowTheCards(backdrop, page)));
    }

    void scanPageShowsTheBackdrop() {
        DemoEngineProcess engine(0, 9);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = clientFor(engine.port());
        ScanController scans(*client);
        scans.setPollIntervalForTests(60000);
        Backdrop backdrop;
        auto* page = new ScanPage(scans);
        QVERIFY(isBackdrop(belowTheCards(backdrop, page)));
    }

    // Nothing of the scroll area, its viewport or the column of cards fills its background, also
    // once the theme has changed under the open page (the application's palette then reaches
    // them, and with it an opaque Base and Window).
    void pagesShowTheBackdrop_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("switched");
        for (const char* page :
             {"dashboard", "scan", "internet", "smart home", "cleanup", "performance", "recovery"}) {
            if (QByteArray(page) != "dashboard" && QByteArray(page) != "scan")
                QTest::addRow("%s, dark", page) << QString::fromLatin1(page) << false;
            QTest::addRow("%s, switched to light", page) << QString::fromLatin1(page) << true;
        }
    }
    void pagesShowTheBackdrop() {
        QFETCH(QString, page);
        QFETCH(bool, switched);
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        auto client = clientFor(engine.port());
        StatusController status(*client);
        awaitTask(status.refresh());
        ScanController scans(*client);
        scans.setPollIntervalForTests(60000);
        Backdrop backdrop;
        QWidget* view = nullptr;
        if (page == QLatin1String("dashboard"))
            view = new DashboardPage(status, {}, {}, {});
        else if (page == QLatin1String("scan"))
            view = new ScanPage(scans);
        else if (page == QLatin1String("internet"))
            view = new InternetSecurityPage(status);
        else if (page == QLatin1String("smart home"))
            view = new SmartHomePage(status);
        else if (page == QLatin1String("cleanup"))
            view = new CleanupPage(status, std::nullopt);
        else if (page == QLatin1String("performance"))
            view = new PerformancePage(status, [](QString) {});
        else
            view = new RecoveryPage(status);
        // Tall enough for the longest page at this width: the sample lies below its last card.
        QVERIFY(isBackdrop(belowTheCards(backdrop, view, 3600)));
        if (switched) {
            AppTheme::instance().setDark(false, false);
            const QImage shot = backdrop.grab().toImage();
            QVERIFY(isBackdrop(shot.pixelColor(shot.width() / 2, shot.height() - 6)));
        }
    }

    // The card is its own shape: rounded corners, white in the light theme.
    void helpAndAboutCards_data() {
        QTest::addColumn<bool>("about");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("help, dark") << false << true << QColor(0x0F, 0x1B, 0x2E);
        QTest::newRow("help, light") << false << false << QColor(Qt::white);
        QTest::newRow("about, dark") << true << true << QColor(0x0F, 0x1B, 0x2E);
        QTest::newRow("about, light") << true << false << QColor(Qt::white);
    }
    void helpAndAboutCards() {
        QFETCH(bool, about);
        QFETCH(bool, dark);
        QFETCH(QColor, fill);
        AppTheme::instance().setDark(dark, false);
        QWidget window;
        window.resize(1240, 800);
        window.show();
        auto task = about ? showAbout(&window, QStringLiteral("4.2.1")) : showHelp(&window);
        auto* overlay = window.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->content()->isVisible());
        QWidget* card = overlay->content();
        // Without the window background grab() would fill in.
        QImage shot(card->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        card->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // Outside the 24 px corner nothing is painted.
        QCOMPARE(shot.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() - 2).alpha(), 0);
        // The body's side margin is the card's own fill.
        QCOMPARE(shot.pixelColor(10, shot.height() / 2).rgb(), fill.rgb());
        overlay->close(0);
        QTRY_VERIFY(!window.findChild<ModalOverlay*>());
    }
};

TALVIX_TEST_MAIN(PageSurfacesTest)

#include "page_surfaces_test.moc"
