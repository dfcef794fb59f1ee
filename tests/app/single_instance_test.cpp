// Single instance on Linux with real processes: this test program runs itself as the app's starts.
#include "app/single_instance.h"
#include "core/platform/data_dir.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace talvix;

namespace {

constexpr char kInstanceFlag[] = "--as-instance";

const char* roleName(SingleInstance::Role role) {
    switch (role) {
    case SingleInstance::Role::First:
        return "first";
    case SingleInstance::Role::HandedOver:
        return "handed-over";
    case SingleInstance::Role::Unreachable:
        return "unreachable";
    }
    return "?";
}

// One start of the app: claims, says what it became; a first instance then reports every show
// request until it is ended (or a minute has passed).
int runInstance(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SingleInstance instance;
    const SingleInstance::Role role = instance.claim();
    std::printf("%s\n", roleName(role));
    std::fflush(stdout);
    if (role != SingleInstance::Role::First) {
        return SingleInstance::exitCode(role);
    }
    QObject::connect(&instance, &SingleInstance::showRequested, [] {
        std::printf("show\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}

// A start of the app in a child process.
std::unique_ptr<QProcess> start() {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kInstanceFlag)});
    return process;
}

// The next line the process prints, or empty when none comes in time.
QByteArray nextLine(QProcess& process, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
        const int left = ms - int(timer.elapsed());
        if (left <= 0 || !process.waitForReadyRead(left)) {
            if (!process.canReadLine()) {
                return {};
            }
        }
    }
    return process.readLine().trimmed();
}

struct Finished {
    QByteArray line;
    int exitCode = -1;
};

// A later start, run to its end.
Finished startAndFinish() {
    auto process = start();
    Finished result;
    if (!process->waitForFinished(20000)) {
        process->kill();
        process->waitForFinished();
        return result;
    }
    result.line = process->readAllStandardOutput().trimmed();
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    return result;
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished();
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void laterStartsHandOverToTheFirst() {
        test::TestHome home;
        auto first = start();
        QCOMPARE(nextLine(*first), QByteArray("first"));

        for (int i = 0; i < 2; ++i) {
            const Finished second = startAndFinish();
            QCOMPARE(second.line, QByteArray("handed-over"));
            QCOMPARE(second.exitCode, 0);
            QCOMPARE(nextLine(*first), QByteArray("show"));
        }
        stop(*first);
    }

    void aKilledFirstInstanceIsTakenOver() {
        test::TestHome home;
        auto first = start();
        QCOMPARE(nextLine(*first), QByteArray("first"));
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        // Nothing was cleaned up: the lock file and the socket file are both left behind.
        QVERIFY(QFile::exists(dataPath(QStringLiteral("app.lock"))));
        QVERIFY(QFile::exists(SingleInstance::serverPath()));

        auto next = start();
        QCOMPARE(nextLine(*next), QByteArray("first"));
        const Finished later = startAndFinish();
        QCOMPARE(later.line, QByteArray("handed-over"));
        QCOMPARE(later.exitCode, 0);
        QCOMPARE(nextLine(*next), QByteArray("show"));
        stop(*next);
    }

    void aLockWhoseHolderDoesNotAnswerExitsOne() {
        test::TestHome home;
        QVERIFY(ensureDataDir());
        // A live holder (this process) that never listens.
        QLockFile lock(dataPath(QStringLiteral("app.lock")));
        QVERIFY(lock.tryLock(0));
        const Finished later = startAndFinish();
        QCOMPARE(later.line, QByteArray("unreachable"));
        QCOMPARE(later.exitCode, 1);
    }

    void anEndedFirstInstanceLeavesTheWayFree() {
        test::TestHome home;
        {
            SingleInstance instance;
            QCOMPARE(instance.claim(), SingleInstance::Role::First);
            QVERIFY(QFile::exists(dataPath(QStringLiteral("app.lock"))));
        }
        QVERIFY(!QFile::exists(dataPath(QStringLiteral("app.lock"))));
        auto next = start();
        QCOMPARE(nextLine(*next), QByteArray("first"));
        stop(*next);
    }
};

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], kInstanceFlag) == 0) {
        return runInstance(argc, argv);
    }
    QCoreApplication app(argc, argv);
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "single_instance_test.moc"
