// The permissions panel against the demo engine: both forms, the turn-on flow with its re-checks,
// the change callback, failed and overlapping loads.

#include "core/engine/engine_client.h"
#include "core/engine/engine_reach.h"
#include "kit/app_theme.h"
#include "kit/permissions_panel.h"
#include "kit_test_support.h"
#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace talvix;
using namespace talvix::test;

class PermissionsPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoEngineProcess> m_engine;
    std::unique_ptr<EngineClient> m_client;
    std::unique_ptr<QWidget> m_window;
    int m_changes = 0;

    PermissionsPanel* panel(std::optional<QSet<QString>> only, bool slim) {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        auto* p = new PermissionsPanel(m_client.get(), std::move(only), slim, [this] { ++m_changes; });
        layout->addWidget(p);
        layout->addStretch(1);
        m_window->resize(640, 480);
        m_window->show();
        return p;
    }
    static bool waitLoaded(PermissionsPanel* p, int count = 1) {
        QSignalSpy spy(p, &PermissionsPanel::loaded);
        while (spy.count() < count)
            if (!spy.wait(5000))
                return false;
        return true;
    }
    static void resume(PermissionsPanel* p) {
        QMetaObject::invokeMethod(p, "applicationStateChanged",
                                  Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    }
    bool setStatus(const QByteArray& key, const QString& status) {
        return m_engine->post("/demo/permissions/" + key, {{"status", status}}).status == 200;
    }
    static QStringList keys(const QList<QJsonObject>& items) {
        QStringList out;
        for (const QJsonObject& item : items)
            out << item.value("key").toString();
        return out;
    }
    static QPushButton* button(PermissionsPanel* p, const QString& text) {
        for (QPushButton* b : p->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }

private slots:
    void init() {
        m_engine = std::make_unique<DemoEngineProcess>(0, 3);
        QVERIFY2(m_engine->started(), qPrintable(m_engine->error()));
        EngineClient::TestOptions options;
        options.port = m_engine->port();
        m_client = EngineClient::forTests(options);
        m_changes = 0;
    }
    void cleanup() {
        m_window.reset();
        m_client.reset();
        m_engine.reset();
    }

    void shortReason_data() {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first piece") << "Scans read every folder, even hidden ones."
                                     << "Scans read every folder";
        QTest::newRow("trimmed") << "  Needed here ; really"
                                 << "Needed here";
        // However long, the piece stays whole: the row's width alone shortens it.
        QTest::newRow("120 without marks") << QString(120, u'a') << QString(120, u'a');
        QTest::newRow("colon") << "Wi-Fi: names of networks"
                               << "Wi-Fi";
    }
    void shortReason() {
        QFETCH(QString, why);
        QFETCH(QString, shown);
        QCOMPARE(PermissionsPanel::shortReason(why), shown);
    }

    void fullFormListsEveryPermission() {
        PermissionsPanel* p = panel(std::nullopt, false);
        QVERIFY(!p->items());
        QCOMPARE(p->sizeHint().height(), 0); // nothing before the first answer
        QVERIFY(waitLoaded(p));
        QCOMPARE(keys(*p->items()),
                 QStringList({"notifications", "full_disk", "location", "camera", "microphone"}));
        QCOMPARE(p->shownItems().size(), 5); // allowed ones too
        QVERIFY(p->sizeHint().height() > 5 * 30);
        QVERIFY(button(p, "Turn on")); // the microphone can be asked for
        QCOMPARE(m_changes, 0);        // the first load never reports a change
    }

    void slimFormShowsOnlyWhatIsOff() {
        PermissionsPanel* p = panel(QSet<QString>{"notifications", "full_disk"}, true);
        QVERIFY(waitLoaded(p));
        QCOMPARE(keys(*p->items()), QStringList({"notifications", "full_disk"}));
        QCOMPARE(keys(p->shownItems()), QStringList({"full_disk"}));

        resume(p); // same keys and statuses: no change
        QVERIFY(waitLoaded(p));
        QCOMPARE(m_changes, 0);

        QVERIFY(setStatus("notifications", "off"));
        resume(p);
        QVERIFY(waitLoaded(p));
        QCOMPARE(m_changes, 1);
        QCOMPARE(keys(p->shownItems()), QStringList({"notifications", "full_disk"}));

        // All allowed: no box, no space.
        QVERIFY(setStatus("notifications", "allowed"));
        QVERIFY(setStatus("full_disk", "allowed"));
        resume(p);
        QVERIFY(waitLoaded(p));
        QCOMPARE(m_changes, 2);
        QVERIFY(p->shownItems().isEmpty());
        QTest::qWait(10); // the old box goes with the event loop
        QVERIFY(!p->findChild<QWidget*>("talvixPermissionsBox"));
        QCOMPARE(p->sizeHint().height(), 0);

        // One turned off again: the box comes back with its entrance.
        QVERIFY(setStatus("full_disk", "denied"));
        resume(p);
        QVERIFY(waitLoaded(p));
        QCOMPARE(m_changes, 3);
        QWidget* box = p->findChild<QWidget*>("talvixPermissionsBox");
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(box->property("entering").toBool());
    }

    // A wide row shows the whole reason; only a narrow one elides it.
    void slimReasonIsCutOnlyByTheWidth() {
        QVERIFY(setStatus("location", "denied"));
        PermissionsPanel* p = panel(QSet<QString>{"location"}, true);
        QVERIFY(waitLoaded(p));
        const QString whole = QStringLiteral(
            "Location is off  ·  Windows shares the names of nearby Wi-Fi networks only with apps that may "
            "use location");
        m_window->resize(1600 - 300, 480); // the page's width at a 1600 px window
        QTRY_COMPARE(p->slimLineTexts(), QStringList{whole});
        m_window->resize(420, 480);
        QTRY_VERIFY(p->slimLineTexts().value(0).endsWith(u'…'));
        QVERIFY(p->slimLineTexts().value(0).startsWith("Location is off  ·  Windows"));
    }

    // Another theme recolours the rows where they are: no widget is made or deleted (which re-laid
    // out the whole page on the last frame of a theme change), and every text takes its new colour.
    void aThemeChangeRecoloursTheRowsInPlace_data() {
        QTest::addColumn<bool>("slim");
        QTest::newRow("full") << false;
        QTest::newRow("slim") << true;
    }
    void aThemeChangeRecoloursTheRowsInPlace() {
        QFETCH(bool, slim);
        QVERIFY(setStatus("notifications", "denied"));
        PermissionsPanel* p = panel(std::nullopt, slim);
        QVERIFY(waitLoaded(p));
        QTRY_VERIFY(button(p, "Turn on"));
        const QList<QWidget*> before = p->findChildren<QWidget*>();
        QPushButton* turnOn = button(p, "Turn on");
        const QImage faceBefore = turnOn->grab().toImage();
        const bool wasDark = AppTheme::instance().isDark();
        AppTheme::instance().setDark(!wasDark, false);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWidget*> after = p->findChildren<QWidget*>();
        const ShieldColors& c = shield();
        const QList<QColor> themeColours{AppTheme::instance().foreground(), c.muted, c.safe, c.warning};
        QStringList wrong;
        for (QLabel* label : p->findChildren<QLabel*>())
            if (!themeColours.contains(label->palette().color(QPalette::WindowText)))
                wrong << label->text();
        const QImage faceAfter = turnOn->grab().toImage(); // its tint and text in the new brand colour
        AppTheme::instance().setDark(wasDark, false);
        QCOMPARE(after, before);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
        QVERIFY(faceAfter != faceBefore);
    }

    void turnOnRechecksEveryTwoSecondsForAMinute() {
        PermissionsPanel* p = panel(QSet<QString>{"microphone"}, true);
        QVERIFY(waitLoaded(p));
        QTRY_VERIFY(button(p, "Turn on")); // once the box has entered
        QPushButton* turnOn = button(p, "Turn on");
        turnOn->click();
        QTRY_VERIFY(p->rechecking());
        const int loads = p->loadsStarted();

        // The simulated user says yes a few seconds later: one reload reports it.
        QVERIFY(m_engine->advance(5));
        for (int tick = 1; tick <= 10; ++tick) {
            p->recheckTickForTests();
            QVERIFY(waitLoaded(p));
        }
        QCOMPARE(m_changes, 1);
        QVERIFY(p->shownItems().isEmpty());

        // A second press would restart the count; here the ticks go on to the end: 31 loads in
        // all, the last on the tick that stops the timer.
        for (int tick = 11; tick <= 31; ++tick) {
            QVERIFY(p->rechecking());
            p->recheckTickForTests();
            QVERIFY(waitLoaded(p));
        }
        QVERIFY(!p->rechecking());
        QCOMPARE(p->loadsStarted() - loads, 31);
        QCOMPARE(p->recheckCount(), 31);
        QCOMPARE(m_changes, 1);
    }

    // The re-checks after "Turn on" wait while the window is minimised (one look on its return)
    // and while the engine is known to be down (a load that failed meanwhile is made when it
    // answers); the count of re-checks goes on where it stood.
    void rechecksWaitWhileAway_data() {
        QTest::addColumn<QString>("away");
        QTest::newRow("window minimised") << "minimised";
        QTest::newRow("engine down") << "engine down";
    }
    void rechecksWaitWhileAway() {
        QFETCH(QString, away);
        test::ScriptedGate gate; // before the panel: its polls follow the gate of their making
        gate.open();
        PermissionsPanel* p = panel(QSet<QString>{"microphone"}, true);
        QVERIFY(waitLoaded(p));
        QTRY_VERIFY(button(p, "Turn on"));
        button(p, "Turn on")->click();
        QTRY_VERIFY(p->rechecking());
        QVERIFY(p->recheckTicking());
        p->recheckTickForTests();
        QVERIFY(waitLoaded(p));
        const int count = p->recheckCount();

        EngineReach& reach = EngineReach::of(*m_client);
        if (away == "minimised")
            gate.gate.minimise();
        else
            reach.setDown(true);
        QVERIFY(p->rechecking());
        QVERIFY(!p->recheckTicking());
        const int loads = p->loadsStarted();
        QTest::qWait(3000); // longer than a re-check's period
        QCOMPARE(p->loadsStarted(), loads);
        QCOMPARE(p->recheckCount(), count);

        QSignalSpy loaded(p, &PermissionsPanel::loaded);
        if (away == "minimised") {
            gate.gate.restore();
            QCOMPARE(p->loadsStarted(), loads + 1); // at once, not a period later
            QVERIFY(loaded.wait(5000));
        } else {
            reach.setDown(false);
        }
        QVERIFY(p->recheckTicking());
        QTRY_VERIFY_WITH_TIMEOUT(p->recheckCount() > count, 15000);
    }

    void secondPressRestartsTheCount() {
        QVERIFY(setStatus("notifications", "denied"));
        PermissionsPanel* p = panel(QSet<QString>{"notifications"}, false);
        QVERIFY(waitLoaded(p));
        QTRY_VERIFY(button(p, "Turn on")); // once the box has entered
        QPushButton* turnOn = button(p, "Turn on");
        turnOn->click();
        QTRY_VERIFY(p->rechecking());
        for (int tick = 0; tick < 20; ++tick)
            p->recheckTickForTests();
        QCOMPARE(p->recheckCount(), 20);
        button(p, "Turn on")->click();
        QTRY_COMPARE(p->recheckCount(), 0);
        QVERIFY(p->rechecking());
    }

    void failedLoadsShowNothingNew() {
        QVERIFY(m_engine->fault({{"path", "/permissions"}, {"mode", "error"}, {"count", 1}}));
        PermissionsPanel* p = panel(std::nullopt, false);
        QSignalSpy spy(p, &PermissionsPanel::loaded);
        QTest::qWait(300);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!p->items());
        QCOMPARE(p->sizeHint().height(), 0);
        resume(p);
        QVERIFY(waitLoaded(p));
        QCOMPARE(p->items()->size(), 5);
        // A later failure keeps the list.
        QVERIFY(m_engine->fault({{"path", "/permissions"}, {"mode", "error"}, {"count", 1}}));
        resume(p);
        QTest::qWait(300);
        QCOMPARE(p->items()->size(), 5);
    }

    void anOlderAnswerArrivingLateIsDropped() {
        PermissionsPanel* p = panel(QSet<QString>{"full_disk"}, false);
        QVERIFY(waitLoaded(p));
        QVERIFY(
            m_engine->fault({{"path", "/permissions"}, {"mode", "slow"}, {"delay_ms", 600}, {"count", 1}}));
        resume(p); // the slow one
        QTest::qWait(50);
        resume(p); // the newest
        QVERIFY(waitLoaded(p));
        QCOMPARE(PermissionsPanel::text(p->items()->front(), "status"), QStringLiteral("denied"));
        QVERIFY(setStatus("full_disk", "allowed")); // the slow answer will carry this
        QSignalSpy spy(p, &PermissionsPanel::loaded);
        QTest::qWait(900);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(PermissionsPanel::text(p->items()->front(), "status"), QStringLiteral("denied"));
        QCOMPARE(m_changes, 0);
    }

    void openSettingsOnlyForLinksThatOpen_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://support.example.com/permissions" << true;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
#ifdef Q_OS_WIN
        QTest::newRow("settings") << "ms-settings:privacy-location" << true;
#else
        QTest::newRow("settings") << "ms-settings:privacy-location" << false;
#endif
    }
    void openSettingsOnlyForLinksThatOpen() {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QCOMPARE(PermissionsPanel::canOpen(link), opens);
    }

    void aPanelGoneBeforeTheAskReturnsStartsNoTimer() {
        PermissionsPanel* p = panel(QSet<QString>{"microphone"}, true);
        QVERIFY(waitLoaded(p));
        QVERIFY(m_engine->fault(
            {{"path", "/permissions/microphone/ask"}, {"mode", "slow"}, {"delay_ms", 300}, {"count", 1}}));
        QTRY_VERIFY(button(p, "Turn on"));
        button(p, "Turn on")->click();
        QPointer<PermissionsPanel> watch(p);
        m_window.reset(); // the panel goes while the ask is on its way
        QVERIFY(!watch);
        QTest::qWait(600); // the answer arrives to nobody
    }
};

TALVIX_TEST_MAIN(PermissionsPanelTest)
#include "permissions_panel_test.moc"
