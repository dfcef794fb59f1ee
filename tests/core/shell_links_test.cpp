/*
 * Runs link opening, folder opening and file revealing against small fake tools, then checks which
 * arguments reached them. Before a test, init points PATH at a new tool folder and FAKE_LOG at a
 * new log folder; the test installs the fakes it needs, awaits the call under test and reads the
 * fake's ".args" file back. If that file is missing, the tool never ran. PATH, FAKE_LOG and
 * FAKE_EXIT belong to the whole process and are inherited by the tools, so cleanup puts PATH back
 * and removes the other two.
 */
#include "core/platform/shell_links.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace talvix;

namespace {

// A stand-in for a desktop tool: writes its arguments, one a line, and exits with
// $FAKE_EXIT (0 by default).
void installFake(const QString& dir, const QString& name) {
    // A failed check in here marks the test as failed but returns from this helper alone; the
    // calling test goes on.
    QFile script(dir + "/" + name);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The interpreter has an absolute path, because PATH holds nothing but fakes. printf repeats
    // its format for each argument, so "a" and "b" are logged as "a\nb\n". The redirect empties
    // the file first, so a log shows the last run.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$FAKE_LOG/" + name.toUtf8() +
                 ".args\"\nexit ${FAKE_EXIT:-0}\n");
    script.close();
    // Without the execute bit the script could not be started as a program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class ShellLinksTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_savedPath = qgetenv("PATH");
        // New folders for each test and data row: a log left by an earlier row would break the
        // checks that nothing ran.
        m_tools.reset(new QTemporaryDir);
        m_log.reset(new QTemporaryDir);
        // Only our stand-ins can be found, so no real browser or file manager ever opens.
        qputenv("PATH", m_tools->path().toUtf8());
        qputenv("FAKE_LOG", m_log->path().toUtf8());
        qunsetenv("FAKE_EXIT");
    }
    void cleanup() {
        qputenv("PATH", m_savedPath);
        qunsetenv("FAKE_LOG");
        qunsetenv("FAKE_EXIT");
    }

    void openUrl_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // empty: nothing may run
        QTest::newRow("https") << "https://example.com/a?b=c"
                               << "https://example.com/a?b=c";
        // The blanks around the link are cut off before it is checked and opened.
        QTest::newRow("http, trimmed") << "  http://example.com  "
                                       << "http://example.com";
        // The scheme comes out in lower case.
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/"
                                           << "https://example.com/";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("ftp") << "ftp://example.com/x"
                             << "";
        QTest::newRow("settings only on windows") << "ms-settings:privacy-webcam"
                                                  << "";
        QTest::newRow("no scheme") << "example.com"
                                   << "";
        // Handed on as it is, this would be read by the tool as an option instead of a link.
        QTest::newRow("option-like") << "--help"
                                     << "";
        // The scheme alone is not enough: a web link must name a host.
        QTest::newRow("no host") << "https://"
                                 << "";
        QTest::newRow("blank inside") << "https://exa mple.com"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void openUrl() {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        installFake(m_tools->path(), "xdg-open");
        // The log is read right after this, so the check relies on the task ending after the tool
        // has written it.
        QCoro::waitFor(talvix::openUrl(link));
        if (opened.isEmpty()) {
            // The file itself is checked, since argsOf gives an empty list for a missing log too.
            QVERIFY(!QFile::exists(logOf("xdg-open")));
        } else {
            QCOMPARE(argsOf("xdg-open"), QStringList{opened});
        }
    }

    // The recorder takes the link as it would open and nothing runs; refused links never reach it.
    void aRecorderTakesLinksInsteadOfTheBrowser() {
        // Installed although it must not run: a link that slipped past the recorder would leave a
        // log.
        installFake(m_tools->path(), "xdg-open");
        QStringList recorded;
        // The recorder holds a reference to a local list, so it has to be taken out again before
        // this test returns.
        recordLinksForTests([&recorded](const QString& url) { recorded << url; });
        QCoro::waitFor(talvix::openUrl("  https://example.com/account/  "));
        QCoro::waitFor(talvix::openUrl("file:///etc/passwd"));
        recordLinksForTests({});
        QCOMPARE(recorded, QStringList{"https://example.com/account/"});
        QVERIFY(!QFile::exists(logOf("xdg-open")));
        // Without a recorder the link opens again.
        QCoro::waitFor(talvix::openUrl("https://example.com/"));
        QCOMPARE(argsOf("xdg-open"), QStringList{"https://example.com/"});
    }

    void missingToolIsIgnored() {
        // No fake is installed, so neither tool can be found. The test passes when both tasks
        // simply end.
        QCoro::waitFor(talvix::openUrl("https://example.com"));
        QCoro::waitFor(talvix::revealFile(m_log->path()));
    }

    void openFolderNeedsAnExistingDirectory() {
        installFake(m_tools->path(), "xdg-open");
        QTemporaryDir place;
        QFile file(place.filePath("a.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCoro::waitFor(talvix::openFolder(place.filePath("missing")));
        QCoro::waitFor(talvix::openFolder(file.fileName()));
        // QDir takes an empty path for the current folder, which must not be opened here.
        QCoro::waitFor(talvix::openFolder(""));
        QVERIFY(!QFile::exists(logOf("xdg-open")));

        // A leading dash and a blank in one name: as a file URL it cannot pass for an option, and
        // the blank becomes %20.
        QVERIFY(QDir(place.path()).mkdir("-x y"));
        QCoro::waitFor(talvix::openFolder(place.filePath("-x y")));
        QCOMPARE(argsOf("xdg-open"), QStringList{"file://" + place.path() + "/-x%20y"});
    }

    void revealAsksTheFileManager() {
        installFake(m_tools->path(), "dbus-send");
        installFake(m_tools->path(), "xdg-open");
        QTemporaryDir place;
        // The file is never created; the file manager is asked about it all the same.
        const QString path = place.filePath("a,b c.txt");
        QCoro::waitFor(talvix::revealFile(path));
        const QStringList args = argsOf("dbus-send");
        QVERIFY(args.contains("--dest=org.freedesktop.FileManager1"));
        QVERIFY(args.contains("org.freedesktop.FileManager1.ShowItems"));
        // One item: the comma must not split it.
        QVERIFY(args.contains("array:string:file://" + place.path() + "/a%2Cb%20c.txt"));
        QVERIFY(!QFile::exists(logOf("xdg-open")));
    }

    void revealFallsBackToTheFolder() {
        installFake(m_tools->path(), "dbus-send");
        installFake(m_tools->path(), "xdg-open");
        // Both fakes exit with 1 now, but xdg-open writes its log before it exits, so the fallback
        // can still be seen.
        qputenv("FAKE_EXIT", "1"); // no file manager answers
        QTemporaryDir place;
        QCoro::waitFor(talvix::revealFile(place.filePath("a.txt")));
        QCOMPARE(argsOf("xdg-open"), QStringList{"file://" + place.path()});
    }

    void revealFallsBackWhenTheFileManagerCannotStart() {
        installFake(m_tools->path(), "xdg-open");
        // This tool is found in PATH and is executable, yet its interpreter does not exist, so the
        // start itself fails instead of ending with an exit code.
        QFile broken(m_tools->path() + "/dbus-send");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("#!/nonexistent/interpreter\n");
        broken.close();
        broken.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QTemporaryDir place;
        QCoro::waitFor(talvix::revealFile(place.filePath("a.txt")));
        QCOMPARE(argsOf("xdg-open"), QStringList{"file://" + place.path()});
    }

private:
    QString logOf(const QString& tool) const { return m_log->filePath(tool + ".args"); }
    QStringList argsOf(const QString& tool) const {
        QFile file(logOf(tool));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // The final line break leaves an empty last part: "a\nb\n" splits into "a", "b" and "".
        // Only that one is dropped, so an empty argument logged as "\n" still counts as one.
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        return lines;
    }

    QByteArray m_savedPath;
    std::unique_ptr<QTemporaryDir> m_tools;
    std::unique_ptr<QTemporaryDir> m_log;
};

TALVIX_TEST_GUILESS_MAIN(ShellLinksTest)
#include "shell_links_test.moc"
