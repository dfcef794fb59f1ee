// The stand-in account service: its answers for each operation, its refusals, the Host check,
// password reset and code expiry, and that its output names no secret.

#include "support/account_demo_process.h"
#include "support/test_main.h"

#include <QTest>

using namespace talvix::test;

namespace {

// The account that exists from the start. The tests log in with it and later search the printed
// output for its address and password.
const QJsonObject kDemo{{"email", "demo@talvix.test"}, {"password", "demo-password"}};

// Reads error.code from a reply. A missing level yields an empty object or string in Qt's JSON
// classes, so a reply without an error gives "" and the comparison fails with a readable message.
QString codeOf(const HttpReply& reply) {
    return reply.object().value("error").toObject().value("code").toString();
}

} // namespace

// Each test starts its own AccountDemoProcess, because the tests change passwords, move the clock
// and set faults. The reset test, for example, replaces the demo password that the other tests
// still log in with.
class AccountDemoTest : public QObject {
    Q_OBJECT

private slots:
    // Follows two sessions to their end: the first is closed by its own signout, the second from
    // outside. In both cases the proof is that sync, which worked with the token before signout,
    // answers 401.
    void signInSyncAndSignOut() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        const HttpReply login = demo.post("login", kDemo);
        QCOMPARE(login.status, 200);
        const QByteArray token = login.object().value("token").toString().toUtf8();
        QVERIFY(!token.isEmpty());
        QCOMPARE(login.object().value("user").toObject().value("email"), QJsonValue("demo@talvix.test"));
        // Without this header a browser does not let a page from another origin read the answer,
        // and this answer carries the token.
        QVERIFY(login.header("access-control-allow-origin").isEmpty());

        const QJsonObject device{{"device_id", "id-1"}, {"device_name", "pc"}, {"platform", "windows"}};
        const HttpReply sync = demo.post("sync", device, token);
        QCOMPARE(sync.status, 200);
        QCOMPARE(sync.object().value("user").toObject().value("name"), QJsonValue("Demo User"));
        // The device data is the same as in the accepted call, so the missing token alone causes
        // the refusal.
        QCOMPARE(demo.post("sync", device).status, 401);
        QCOMPARE(codeOf(demo.post("sync", device, "not-a-session")), QString("invalid_session"));

        const HttpReply signout = demo.post("signout", {}, token);
        QCOMPARE(signout.status, 204);
        QVERIFY(signout.body.isEmpty());
        QCOMPARE(demo.post("sync", device, token).status, 401);

        // Ending sessions from outside, as a password change elsewhere would.
        const QByteArray again = demo.post("login", kDemo).object().value("token").toString().toUtf8();
        // Control paths under /demo/ go through send with a full path, while post takes the name
        // of an account operation.
        QCOMPARE(demo.send("POST", "/demo/sessions/end", "{\"email\":\"demo@talvix.test\"}").status, 200);
        QCOMPARE(demo.post("sync", device, again).status, 401);

        // Output comes from another process and may lag behind the reply, so this polls for the
        // line. It has to come before the negative checks below, which would pass trivially on
        // output that has not arrived yet.
        QTRY_VERIFY(demo.output().contains("sync 401"));
        const QString printed = demo.output().join('\n');
        QVERIFY(printed.contains("login 200"));
        QVERIFY(!printed.contains("demo-password"));
        QVERIFY(!printed.contains("demo@talvix.test"));
        QVERIFY(!printed.contains(QString::fromUtf8(token)));
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong password")
            << QByteArray("login") << QJsonObject{{"email", "demo@talvix.test"}, {"password", "nope"}} << 401
            << "invalid_credentials";
        // Same status and code as a wrong password, so the answer doesn't tell whether the address
        // has an account.
        QTest::newRow("unknown account")
            << QByteArray("login") << QJsonObject{{"email", "who@talvix.test"}, {"password", "demo-password"}}
            << 401 << "invalid_credentials";
        // 403 and not 401: the account is known, but its address has not been confirmed.
        QTest::newRow("not verified")
            << QByteArray("login") << QJsonObject{{"email", "new@talvix.test"}, {"password", "new-password"}}
            << 403 << "email_not_verified";
        QTest::newRow("invalid e-mail")
            << QByteArray("login") << QJsonObject{{"email", "demo"}, {"password", "x"}} << 400
            << "invalid_email";
        // The password is long enough, so the address is the only reason left to refuse.
        QTest::newRow("taken") << QByteArray("register")
                               << QJsonObject{{"email", "demo@talvix.test"}, {"password", "long enough!"}}
                               << 409 << "email_taken";
        // Nine characters are refused here, while the ten of "ten chars!" are accepted in
        // registerConfirmAndDelete.
        QTest::newRow("weak password")
            << QByteArray("register") << QJsonObject{{"email", "x@talvix.test"}, {"password", "123456789"}}
            << 400 << "weak_password";
        QTest::newRow("wrong code") << QByteArray("verify")
                                    << QJsonObject{{"email", "new@talvix.test"}, {"code", "abc"}} << 400
                                    << "code_invalid";
        // The session is checked before the password: without a token the code is invalid_session,
        // not invalid_credentials.
        QTest::newRow("delete without session")
            << QByteArray("delete") << QJsonObject{{"password", "x"}} << 401 << "invalid_session";
    }

    // Starts a new process for each row, so no row depends on what an earlier one did. No token is
    // passed, which is what the delete row relies on.
    void refusals() {
        QFETCH(QByteArray, operation);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        const HttpReply reply = demo.post(operation, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(codeOf(reply), code);
        // The wording is left open; the message only has to be there.
        QVERIFY(!reply.object().value("error").toObject().value("message").toString().isEmpty());
    }

    // Takes one account through its whole life. The order matters: the code comes from the mailbox
    // after registration, verify turns it into a session, and delete needs that session.
    void registerConfirmAndDelete() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        const QJsonObject account{{"email", "zoe@talvix.test"}, {"password", "ten chars!"}, {"name", "Zoë"}};
        // Integer division accepts any 2xx status: 200 / 100 and 204 / 100 both give 2.
        QVERIFY(demo.post("register", account).status / 100 == 2);
        QCOMPARE(demo.post("login", account).status, 403);
        const QString code = demo.mailbox("zoe@talvix.test");
        QCOMPARE(code.size(), 6);
        QTRY_VERIFY(demo.output().contains("mail: code " + code));
        // A new code replaces the old one.
        QCOMPARE(demo.post("resend", {{"email", "zoe@talvix.test"}}).status, 204);
        const QString newer = demo.mailbox("zoe@talvix.test");
        // The new code can by chance equal the old one. Sending it here would then confirm the
        // account and spoil the verify below, so the check is skipped in that case.
        if (newer != code)
            QCOMPARE(codeOf(demo.post("verify", {{"email", "zoe@talvix.test"}, {"code", code}})),
                     QString("code_invalid"));
        // The refused old code must not have used up the newer one. A successful verify also
        // returns a token, so no separate login is needed.
        const HttpReply verified = demo.post("verify", {{"email", "zoe@talvix.test"}, {"code", newer}});
        QCOMPARE(verified.status, 200);
        QCOMPARE(verified.object().value("user").toObject().value("name"), QJsonValue("Zoë"));
        const QByteArray token = verified.object().value("token").toString().toUtf8();

        // A valid session is not enough to delete; the password is asked for again. The wrong one
        // leaves both account and session in place, as the next call with the same token shows.
        QCOMPARE(codeOf(demo.post("delete", {{"password", "wrong one!"}}, token)),
                 QString("invalid_credentials"));
        QCOMPARE(demo.post("delete", {{"password", "ten chars!"}}, token).status, 200);
        // A deleted account is answered like an unknown one, with 401, and its token stops working
        // too.
        QCOMPARE(demo.post("login", account).status, 401);
        QCOMPARE(demo.post("sync", {}, token).status, 401);
    }

    // Takes a token before the reset so that it can show afterwards that the old session is gone
    // along with the old password.
    void resetEndsSessionsAndCodesExpire() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        const QByteArray token = demo.post("login", kDemo).object().value("token").toString().toUtf8();
        // Unknown addresses get the same answer.
        const HttpReply unknown = demo.post("forgot", {{"email", "nobody@talvix.test"}});
        QCOMPARE(unknown.status, 204);
        QVERIFY(unknown.body.isEmpty());
        QCOMPARE(demo.post("forgot", {{"email", "demo@talvix.test"}}).status, 204);
        const QString code = demo.mailbox("demo@talvix.test");
        // A refused password must not use up the code, since the same code has to succeed in the
        // next call.
        QCOMPARE(codeOf(demo.post("reset",
                                  {{"email", "demo@talvix.test"}, {"code", code}, {"password", "short"}})),
                 QString("weak_password"));
        QCOMPARE(demo.post("reset",
                           {{"email", "demo@talvix.test"}, {"code", code}, {"password", "a new password"}})
                     .status,
                 200);
        QCOMPARE(demo.post("sync", {}, token).status, 401);
        QCOMPARE(demo.post("login", kDemo).status, 401);
        QCOMPARE(demo.post("login", {{"email", "demo@talvix.test"}, {"password", "a new password"}}).status,
                 200);

        // Codes last 15 minutes.
        QCOMPARE(demo.post("forgot", {{"email", "demo@talvix.test"}}).status, 204);
        const QString later = demo.mailbox("demo@talvix.test");
        // 15 minutes are 900 seconds, so 901 is just past the limit. Moving the service's clock
        // spares the test the wait. The password sent next is long enough, so expiry is the only
        // reason to refuse.
        QCOMPARE(demo.send("POST", "/demo/clock", "{\"advance_seconds\": 901}").status, 200);
        QCOMPARE(
            codeOf(demo.post(
                "reset", {{"email", "demo@talvix.test"}, {"code", later}, {"password", "another password"}})),
            QString("code_expired"));
    }

    void onlyItsOwnAddressAndSmallBodies() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        // A correct login, so that the Host header alone decides between 421 and 200 in the calls
        // below.
        const QByteArray body = QJsonDocument(kDemo).toJson();
        QCOMPARE(demo.send("POST", "/api/account/login", body, {{"Host", "evil.example"}}).status, 421);
        // The address is right but the port is missing, and that is enough to be refused.
        QCOMPARE(demo.send("POST", "/api/account/login", body, {{"Host", "127.0.0.1"}}).status, 421);
        QCOMPARE(demo.send("POST", "/api/account/login", body, {{"Host", ""}}).status, 421);
        QCOMPARE(demo.send("POST", "/api/account/login", body,
                           {{"Host", "localhost:" + QByteArray::number(demo.port())}})
                     .status,
                 200);
        // 70 * 1024 is 71680 bytes, and they aren't JSON either. The answer 413 instead of 400
        // shows that size is judged before content.
        QCOMPARE(demo.send("POST", "/api/account/login", QByteArray(70 * 1024, 'x')).status, 413);
        QCOMPARE(demo.send("POST", "/api/account/login", "not json").status, 400);
        // A preflight answer without this header makes the browser hold back the real cross-origin
        // request.
        QCOMPARE(demo.send("OPTIONS", "/api/account/login").header("access-control-allow-origin"),
                 QByteArray());

        const HttpReply page = demo.send("GET", "/account/devices/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("content-type").startsWith("text/html"));
        QCOMPARE(demo.send("GET", "/account/").status, 200);
    }

    void faultsSpoilAnswers() {
        AccountDemoProcess demo;
        QVERIFY2(demo.started(), qPrintable(demo.error()));
        // With a count of 1 the fault applies to one login only: the first gets 503, the second is
        // normal again.
        QCOMPARE(
            demo.send(
                    "POST", "/demo/fault",
                    "{\"path\": \"/api/account/login\", \"mode\": \"error\", \"status\": 503, \"count\": 1}")
                .status,
            200);
        QCOMPARE(demo.post("login", kDemo).status, 503);
        QCOMPARE(demo.post("login", kDemo).status, 200);
        QCOMPARE(
            demo.send("POST", "/demo/fault", "{\"path\": \"/api/account/*\", \"mode\": \"empty\"}").status,
            200);
        // No token is sent, so the usual answer would be 401. The fault replaces it with a 200
        // that has no body.
        const HttpReply empty = demo.post("sync", {});
        QCOMPARE(empty.status, 200);
        QVERIFY(empty.body.isEmpty());
        // Only the wildcard fault is left to clear; the one with a count was used up by the first
        // login and is not counted.
        QCOMPARE(demo.send("POST", "/demo/fault/clear").object().value("cleared"), QJsonValue(1));
        QCOMPARE(demo.send("POST", "/demo/fault", "{\"path\": \"/api/account/login\", \"mode\": \"close\"}")
                     .status,
                 200);
        // Status 0 means that the connection ended without any HTTP answer.
        QCOMPARE(demo.post("login", kDemo).status, 0);
    }
};

TALVIX_TEST_GUILESS_MAIN(AccountDemoTest)
#include "account_demo_test.moc"
