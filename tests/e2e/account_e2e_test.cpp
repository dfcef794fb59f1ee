// The real app with the stand-in account service, twice: the first run signs in through the
// service; the second restores the session from the store, syncs once with it and shows the
// e-mail address in the sidebar.

#include "app/sidebar.h"
#include "features/account/account_service.h"
#include "support/account_demo_process.h"
#include "support/app_under_test.h"

#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

TalvixAntivirusApp* startWithAccount(QWidget* window, const QString& baseUrl) {
    StartUpOptions options;
    options.makeClient = [] {
        EngineClient::TestOptions t;
        t.port = EngineClient::kPort;
        t.programDir = programDir();
        return EngineClient::forTests(t);
    };
    options.loadAccount = [baseUrl, window] {
        AccountService::TestOptions account;
        account.baseUrl = baseUrl;
        return AccountService::loadForTests(account, window);
    };
    return awaitTask(startTalvix(window, options));
}

int syncs(AccountDemoProcess& demo) {
    return int(demo.output().count(QStringLiteral("sync 200")));
}

} // namespace

class AccountE2eTest : public QObject {
    Q_OBJECT

private slots:
    void aSessionSurvivesARestart() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        {
            QWidget window;
            TalvixAntivirusApp* app = startWithAccount(&window, demo.baseUrl());
            QVERIFY(app && app->shell());
            AccountService& account = app->account();
            QVERIFY(!account.signedIn());
            const AccountAnswer answer = awaitTask(account.signIn(" demo@talvix.test ", "demo-password"));
            QVERIFY2(answer.ok(), qPrintable(answer.error.value_or(QString())));
            QCOMPARE(account.email(), std::optional<QString>("demo@talvix.test"));
            QCOMPARE(account.name(), std::optional<QString>("Demo User"));
            QTRY_COMPARE(syncs(demo), 1);
            QCOMPARE(app->shell()->sidebar()->profileCard()->name(), QString("demo@talvix.test"));
            delete app;
        }
        QVERIFY(QFile::exists(home.xdgDataHome() + "/Talvix Labs/Talvix Antivirus/secure-store.bin"));
        {
            QWidget window;
            TalvixAntivirusApp* app = startWithAccount(&window, demo.baseUrl());
            QVERIFY(app && app->shell());
            QVERIFY(app->account().signedIn());
            QCOMPARE(app->shell()->sidebar()->profileCard()->name(), QString("demo@talvix.test"));
            QTRY_COMPARE(syncs(demo), 2);
            QTest::qWait(300);
            QCOMPARE(syncs(demo), 2);
            QCOMPARE(demo.output().count(QStringLiteral("sync 401")), 0);
            delete app;
        }
        endEngine(home);
    }
};

QTEST_MAIN(AccountE2eTest)
#include "account_e2e_test.moc"
