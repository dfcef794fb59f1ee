// The start-up sequence: defaults without "ui.json", a failing window set-up that is only
// logged, the licence notice, and the window showing the shell in every case.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/engine_client.h"
#include "core/licence_notices.h"
#include "core/theme/theme_controller.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using namespace talvix;
using namespace talvix::test;

namespace {

// A missing log and an empty one both give an empty string, so isEmpty() on the result means that
// nothing was logged, not that the file exists.
QString startUpErrorLog(const TestHome& home) {
    QFile file(home.file("app-errors.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeEngineServer> m_engine;

    // Call this only after init(), since it reads the port of the listening fake engine.
    StartUpOptions options(std::function<QCoro::Task<>(QWidget*)> setUp) {
        StartUpOptions o;
        o.setUpWindow = std::move(setUp);
        // No engine is started by these tests: the fake one answers every request.
        const quint16 port = m_engine->port();
        // The port is captured by value, so the factory keeps no pointer to this fixture or its
        // engine.
        o.makeClient = [port] {
            EngineClient::TestOptions t;
            t.port = port;
            return EngineClient::forTests(t);
        };
        return o;
    }

private slots:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_engine = std::make_unique<FakeEngineServer>();
        QVERIFY(m_engine->listen());
        // The notices are read through a free function rather than from the app, so they are
        // cleared before each test; entries from an earlier start-up would upset the checks by
        // index.
        clearLicenceNoticesForTests();
    }
    // Runs after a failed test too, and takes things down in the reverse order of init().
    void cleanup() {
        m_engine.reset();
        m_home.reset();
    }

    void missingThemeFileGivesDarkWithTheMascot() {
        QWidget window;
        TalvixAntivirusApp* app = awaitTask(startTalvix(&window, options([](QWidget* w) -> QCoro::Task<> {
            w->show();
            co_return;
        })));
        QVERIFY(app);
        QCOMPARE(app->theme().mode(), ThemeMode::Dark);
        QVERIFY(app->theme().mascot());
        QVERIFY(app->shell());
        QVERIFY(app->shell()->isVisible());
        QCOMPARE(window.windowTitle(), QString("Talvix Antivirus"));
        QVERIFY(startUpErrorLog(*m_home).isEmpty());
    }

    void failingWindowSetUpIsLoggedAndTheShellShows() {
        QWidget window;
        // The co_return is never reached, but it makes the lambda a coroutine: the exception is
        // then kept in the task and comes out where the task is awaited. Without it the call
        // itself would throw.
        TalvixAntivirusApp* app = awaitTask(startTalvix(&window, options([](QWidget*) -> QCoro::Task<> {
            throw std::runtime_error("no window manager");
            co_return;
        })));
        QVERIFY(app && app->shell());
        // This set-up never calls show(), so the window can only be visible because the start-up
        // went on and showed it.
        QVERIFY(window.isVisible());
        QVERIFY(app->shell()->isVisible());
        const QString log = startUpErrorLog(*m_home);
        QCOMPARE(log.count(" window: "), 1);
        QVERIFY(log.contains("no window manager"));
    }

    void licenceNoticeListsTheStalkerwareIndicators() {
        QWidget window;
        awaitTask(startTalvix(&window, options([](QWidget*) -> QCoro::Task<> { co_return; })));
        const QList<LicenceNotice> notices = licenceNotices();
        // A failed QVERIFY leaves the test, so this also guards the indexes 0 to 3 used below.
        QVERIFY(notices.size() > 4); // the linked libraries follow the fonts and icons
        QCOMPARE(notices[0].package, QString("Stalkerware Indicators (Echap)"));
        QCOMPARE(notices[0].paragraphs.size(), 1);
        const QString text = notices[0].paragraphs[0];
        // The start, middle and end are checked apart, which leaves the text inside the two pairs
        // of brackets open.
        QVERIFY(text.startsWith("Talvix's list of known stalkerware apps comes from the Stalkerware "
                                "Indicators project by Echap ("));
        QVERIFY(
            text.contains("), licensed under the Creative Commons Attribution 4.0 International licence ("));
        QVERIFY(text.endsWith("Only package and app names are used."));
        // The bundled fonts and icons follow, each with its licence's text from the assets.
        QVERIFY(notices[1].package.startsWith("Sora"));
        QVERIFY(notices[1].paragraphs.join(' ').contains("SIL Open Font License, Version 1.1"));
        QVERIFY(notices[2].package.startsWith("Roboto"));
        QVERIFY(notices[3].package.startsWith("Material Icons"));
        // The phrase is matched with single spaces, so it relies on line breaks within a paragraph
        // having become spaces.
        for (int i = 2; i < 4; ++i)
            QVERIFY(notices[i].paragraphs.join(' ').contains("Apache License Version 2.0, January 2004"));
    }

    // Paragraphs are parted by blank lines and by rules of dashes, which are dropped; line breaks
    // and indents inside one are dropped too.
    void licenceTextsBecomeParagraphs() {
        QTemporaryDir dir;
        QFile file(dir.filePath("LICENSE"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first two lines join into "Apache License Version 2.0", and the three line ends
        // after them make one break, not an empty paragraph. The rule "  ------ " counts despite
        // its indent and trailing space, while the single dash in "LICENSE - 2007" stays as text.
        file.write("\n   Apache License\n   Version 2.0\n\n\n1. Definitions.\r\n  more text\n"
                   "-----------\nSIL OPEN FONT LICENSE - 2007\n  ------ \nPREAMBLE - the aims\n");
        file.close();
        QCOMPARE(licenceParagraphs(file.fileName()),
                 (QStringList{"Apache License Version 2.0", "1. Definitions. more text",
                              "SIL OPEN FONT LICENSE - 2007", "PREAMBLE - the aims"}));
        // A file that cannot be opened gives an empty list, not an error.
        QCOMPARE(licenceParagraphs(dir.filePath("missing")), QStringList());
    }
};

TALVIX_TEST_MAIN(StartUpTest)
#include "start_up_test.moc"
