/*
 * Makes records under a throwaway home folder and reads app-errors.log back to see what was
 * written. The time comes from a global that the tests move by hand, so the one-minute repeat
 * filter and the time stamps are checked without waiting. Uncaught exceptions need a process that
 * dies, so the program starts itself again with a flag in the environment, and main then throws
 * instead of running the tests.
 */
#include "core/crash_log.h"
#include "core/engine/engine_exception.h"
#include "core/now.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <stdexcept>
#include <sys/resource.h>

using namespace talvix;

namespace {

// Its presence alone turns a start of this program into the child; main does not look at the
// value.
const char* const kChildFlag = "CRASH_LOG_TEST_CHILD";

// The clock the log sees: init installs a function that returns this, so assigning to it moves the
// time.
QDateTime g_now;

QByteArray crashLogReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The heading lines of the records in the log ("<time> <place>: <error>").
QStringList headings(const QString& path) {
    static const QRegularExpression heading(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} (.*)$)"));
    QStringList found;
    for (const QString& line : QString::fromUtf8(crashLogReadAll(path)).split(u'\n')) {
        // The capture leaves out the time: "2025-02-03T10:20:30.123 drawing: boom" gives "drawing:
        // boom". Stack lines and empty lines don't match and are passed over.
        if (const auto match = heading.match(line); match.hasMatch()) {
            found << match.captured(1);
        }
    }
    return found;
}

} // namespace

class CrashLogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The clock goes back to the same moment each time,
    // so without the reset a text from an earlier test would count as a repeat.
    void init() {
        CrashLog::resetForTests();
        g_now = QDateTime(QDate(2025, 2, 3), QTime(10, 20, 30, 123));
        setNowForTests([] { return g_now; });
    }
    void cleanup() { setNowForTests({}); }

    // The minute runs from the record that was written, not from the last one dropped: the try at
    // 500 ms does not push the limit back, and 500 + 59,499 + 1 = 60,000 ms lets the text through.
    void repeatsWithinAMinuteAreWrittenOnce() {
        test::TestHome home;
        const QString log = home.file("app-errors.log");
        CrashLog::record("drawing", "boom");
        g_now = g_now.addMSecs(500);
        CrashLog::record("drawing", "boom");
        QCOMPARE(headings(log), QStringList{"drawing: boom"});

        g_now = g_now.addMSecs(59'499); // 59.999 s after the first record
        CrashLog::record("drawing", "boom");
        QCOMPARE(headings(log).size(), 1);

        g_now = g_now.addMSecs(1); // 60 s after the first record
        CrashLog::record("drawing", "boom");
        QCOMPARE(headings(log), (QStringList{"drawing: boom", "drawing: boom"}));
    }

    void everyTextOfTheLastMinuteIsRemembered() {
        test::TestHome home;
        CrashLog::record("drawing", "A");
        g_now = g_now.addMSecs(300);
        CrashLog::record("drawing", "B");
        g_now = g_now.addMSecs(300);
        // This A comes 600 ms after the first with B in between, so a filter that knew just the
        // last text would write it again.
        CrashLog::record("drawing", "A");
        CrashLog::record("background", "A"); // the place is part of the text
        QCOMPARE(headings(home.file("app-errors.log")),
                 (QStringList{"drawing: A", "drawing: B", "background: A"}));
    }

    void recordFormat() {
        test::TestHome home;
        CrashLog::record("window", "could not show", "#0 main\n#1 start\n");
        CrashLog::record("engine", "Stopped answering for 90 s: ended and started again");
        // Details follow the heading on lines of their own. Details that end in a line break get
        // no second one, and a record without details is followed by an empty line.
        QCOMPARE(
            crashLogReadAll(home.file("app-errors.log")),
            QByteArray("2025-02-03T10:20:30.123 window: could not show\n#0 main\n#1 start\n"
                       "2025-02-03T10:20:30.123 engine: Stopped answering for 90 s: ended and started again\n"
                       "\n"));
    }

    void timeIsWrittenAsLocalTime() {
        test::TestHome home;
        // The 5 ms must come out as three digits, "005", or the heading would lose its fixed
        // width.
        const QDateTime utc(QDate(2025, 2, 3), QTime(9, 0, 0, 5), Qt::UTC);
        g_now = utc;
        CrashLog::record("drawing", "x");
        const QString expected = utc.toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz") + " drawing: x\n";
        QVERIFY(crashLogReadAll(home.file("app-errors.log")).startsWith(expected.toUtf8()));
    }

    void rotation_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotated");
        // The size is looked at before the record is added: a log of exactly 512 × 1024 = 524288
        // bytes still takes the record and ends above the limit, while one byte more moves it
        // aside first.
        QTest::newRow("at the limit") << qint64(524288) << false;
        QTest::newRow("one byte over") << qint64(524289) << true;
    }
    void rotation() {
        QFETCH(qint64, size);
        QFETCH(bool, rotated);
        test::TestHome home;
        const QString log = home.file("app-errors.log");
        const QString old = log + ".old";
        const QByteArray big =
            QByteArray(size - 1, 'x') + '\n'; // ends in a line break: records stay readable
        QFile out(log);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(big);
        out.close();
        QFile stale(old);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();

        CrashLog::record("drawing", "after");

        if (rotated) {
            QCOMPARE(crashLogReadAll(old), big); // the existing .old was replaced
            QCOMPARE(headings(log), QStringList{"drawing: after"});
            QVERIFY(!crashLogReadAll(log).contains('x'));
        } else {
            QCOMPARE(crashLogReadAll(old), QByteArray("stale"));
            QVERIFY(crashLogReadAll(log).startsWith(big));
            QCOMPARE(headings(log), QStringList{"drawing: after"});
        }
    }

    void folderThatCannotBeCreatedDropsTheRecord() {
        test::TestHome home;
        // A plain file stands where a parent folder would be needed, so the data folder can't be
        // made whoever runs the test.
        QFile blocker(home.file("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("TALVIX_HOME", home.file("blocker/data").toUtf8());
        CrashLog::record("drawing", "lost"); // must not throw
        QVERIFY(!QDir(home.file("blocker/data")).exists());

        // The filter remembered the text before the file steps failed.
        qputenv("TALVIX_HOME", home.file("data").toUtf8());
        CrashLog::record("drawing", "lost");
        CrashLog::record("drawing", "kept");
        QCOMPARE(headings(home.file("data/app-errors.log")), QStringList{"drawing: kept"});
        // Created owner-only.
        QCOMPARE(QFileInfo(home.file("data")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    }

    void recordCurrentDescribesTheException_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("engine") << 0 << "background: The engine is not running.";
        QTest::newRow("std") << 1 << "background: bad index";
        QTest::newRow("unknown") << 2 << "background: an exception of unknown type";
    }
    void recordCurrentDescribesTheException() {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        test::TestHome home;
        // The record is made inside the catch block, since the exception being handled can be
        // looked at only there. The thrown int has no text of its own and gets a fixed sentence.
        try {
            switch (kind) {
            case 0:
                throw EngineException("The engine is not running.", std::nullopt, true);
            case 1:
                throw std::out_of_range("bad index");
            default:
                throw 42;
            }
        } catch (...) {
            CrashLog::recordCurrent("background");
        }
        QCOMPARE(headings(home.file("app-errors.log")), QStringList{expected});
    }

    void messageHandlerRecordsOnlyCriticalMessages() {
        test::TestHome home;
        CrashLog::install();
        qWarning("a warning is not recorded");
        qCritical("layout failed");
        QCOMPARE(headings(home.file("app-errors.log")), QStringList{"drawing: layout failed"});
    }

    void uncaughtExceptionIsRecordedBeforeAborting() {
        test::TestHome home;
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildFlag, "1");
        env.insert("TALVIX_HOME", home.path());
        child.setProcessEnvironment(env);
        // Starts this same program; the flag set above sends it into the child branch of main.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30'000));
        // The handler must record and still let the process die by a signal; a normal exit would
        // mean the exception was swallowed.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(headings(home.file("app-errors.log")), QStringList{"background: nobody caught this"});
    }
};

// Written out instead of using the test macro, because the child branch has to run before any
// application or test object exists.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildFlag)) {
        // The child is meant to abort, so a core size of zero keeps it from leaving a dump behind
        // on each run.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        CrashLog::install();
        throw std::runtime_error("nobody caught this");
    }
    QCoreApplication app(argc, argv);
    CrashLogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "crash_log_test.moc"
