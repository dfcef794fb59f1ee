// The threats page keeps its full width for the sections below the list when "Check again"
// clears the last threat, as fixing and trusting do.

#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/threats/threat_list.h"
#include "features/threats/threat_sections.h"
#include "features/threats/threats_header.h"
#include "features/threats/threats_page.h"
#include "kit/card_button.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::test;

// Shows a threats page backed by a fake engine server and compares widths before and after its
// only threat is cleared. The handler answers each request with canned JSON, and a flag shared
// with the test empties the threat list from the moment a recheck is requested. The reference
// width has to be taken once the page has settled with the threat still listed; the list's
// viewport, the sections and the header are all held to it afterwards.
class ThreatsWidthTest : public QObject {
    Q_OBJECT

    TestHome m_home;

private slots:
    void sectionsKeepTheirWidthWhenTheLastThreatGoes() {
        QFile token(m_home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("t");
        token.close();
        // Shared by reference with the handler: the recheck request sets it, later reads of
        // /threats then answer with an empty list, and the test waits on it to know the click
        // reached the server.
        bool cleared = false;
        const QJsonObject threat{{"id", "t1"},
                                 {"path", "C:\\Users\\Sam\\Downloads\\setup-bundle.exe"},
                                 {"name", "PUA.Win32.Bundler.OfferCore"},
                                 {"verdict", "suspicious"},
                                 {"sentence", "This installer also puts programs on your computer."},
                                 {"state", "open"},
                                 {"sha256", QString(64, 'a')},
                                 {"found_at", "2025-03-04T14:05:00Z"}};
        const QJsonArray trusted{QJsonObject{{"sha256", QString(64, 'b')},
                                             {"name", "Tool.Example"},
                                             {"paths", QJsonArray{"C:\\Tools\\tool.exe"}}}};
        FakeEngineServer fake;
        QVERIFY(fake.listen());
        fake.setHandler([&](const RecordedRequest& r) {
            if (r.target == "/threats")
                return FakeAnswer::json(cleared ? QJsonArray{} : QJsonArray{threat});
            if (r.target == "/threats/recheck") {
                cleared = true;
                return FakeAnswer::json(QJsonObject{{"resolved", 1}, {"still_threats", 0}});
            }
            if (r.target == "/trusted")
                return FakeAnswer::json(trusted);
            if (r.target == "/threats/history")
                return FakeAnswer::json(QJsonArray{});
            return FakeAnswer::json(QJsonObject{});
        });
        EngineClient::TestOptions options;
        options.port = fake.port();
        options.listenerTrusted = [](quint16) { return true; };
        auto client = EngineClient::forTests(options);
        StatusController status(*client);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout hands the page to the window. The window is declared after the client and the
        // status, so it is destroyed before them and takes the page with it.
        auto* page = new ThreatsPage(status);
        layout->addWidget(page);
        window.resize(1240, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits for the first requests to end, because a click on a button that is not shown yet
        // would start no recheck.
        QTRY_VERIFY(page->running() == 0 && page->header()->checkAgainButton()->isVisible());
        QTRY_VERIFY(page->sections()->isVisible());
        const int full = page->list()->viewport()->width();
        QTRY_COMPARE(page->sections()->width(), full);
        QTest::mouseClick(page->header()->checkAgainButton(), Qt::LeftButton);
        QTRY_VERIFY(cleared);
        QTRY_VERIFY(page->running() == 0);
        // Gives layout changes still queued after the last request time to happen; without the
        // wait the comparisons could read the old geometry and pass for nothing.
        QTest::qWait(100);
        QCOMPARE(page->list()->viewport()->width(), full);
        QCOMPARE(page->sections()->width(), full);
        QCOMPARE(page->header()->width(), full);
    }
};

TALVIX_TEST_MAIN(ThreatsWidthTest)

#include "threats_width_test.moc"
