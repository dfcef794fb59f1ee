// The app against the demo engine, end to end: the start-up sequence finds talvixw beside the
// program, starts it, reads its status and the header shows the protected state; and the real
// program keeps to one instance.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/engine_client.h"
#include "core/engine/protection_state.h"
#include "core/engine/status_controller.h"
#include "kit/command_header.h"
#include "support/app_under_test.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>

using namespace talvix;
using namespace talvix::test;

class AppStartTest : public QObject {
    Q_OBJECT

private slots:
    void startsTheEngineAndShowsProtection() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        QWidget window;
        TalvixAntivirusApp* app = startAppUnderTest(&window);
        QVERIFY(app && app->shell());
        QVERIFY(window.isVisible());
        AppShell* shell = app->shell();
        QTRY_VERIFY_WITH_TIMEOUT(shell->status().status().has_value(), 20000);
        QVERIFY(enginePid(home) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(shell->header()->state().value(), ProtectionState::protected_, 5000);
        QCOMPARE(shell->header()->title(), QString("Protection"));
        QCOMPARE(shell->header()->engineVersion(), std::optional(shell->status().status()->version));
        delete app;
        endEngine(home);
    }

    // The program itself: it starts the engine, and a second start hands over and ends.
    void theProgramKeepsToOneInstance() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(TALVIX_TEST_APP), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(enginePid(home) > 0, 20000);

        QProcess second;
        second.start(QStringLiteral(TALVIX_TEST_APP), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(5000));
        endEngine(home);
    }
};

TALVIX_TEST_MAIN(AppStartTest)
#include "app_start_test.moc"
