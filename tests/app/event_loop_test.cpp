// Qt's own event loop is chosen only where nothing in the process needs GLib's turning: a GTK
// platform theme's native dialogs do, and would stop answering on the other loop.

#include "app/event_loop.h"
#include "support/test_main.h"

#include <QHash>
#include <QTest>

using namespace talvix;

using Environment = QHash<QByteArray, QByteArray>;
// QtTest stores column values in QVariant, which needs the type known to the meta-type system. The
// alias is needed because the macro would take the comma in QHash<QByteArray, QByteArray> as a
// second argument.
Q_DECLARE_METATYPE(Environment)

class EventLoopTest : public QObject {
    Q_OBJECT
private slots:
    // Together the rows fix an order: the command line's theme comes before the environment's, and
    // that comes before the desktop. A QT_NO_GLIB already set wins over a GNOME desktop.
    void glibIsKeptForGtkThemesAlone_data() {
        QTest::addColumn<Environment>("env");
        QTest::addColumn<QByteArray>("themeArgument");
        QTest::addColumn<bool>("kept");
        QTest::newRow("no desktop (a virtual display)") << Environment{} << QByteArray() << false;
        QTest::newRow("GNOME") << Environment{{"XDG_CURRENT_DESKTOP", "GNOME"}} << QByteArray() << true;
        // The variable is a colon-separated list, so GNOME has to be found past the first entry.
        QTest::newRow("Ubuntu's GNOME, listed second")
            << Environment{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}} << QByteArray() << true;
        QTest::newRow("Cinnamon") << Environment{{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}} << QByteArray()
                                  << true;
        QTest::newRow("XFCE") << Environment{{"XDG_CURRENT_DESKTOP", "XFCE"}} << QByteArray() << true;
        QTest::newRow("KDE") << Environment{{"XDG_CURRENT_DESKTOP", "KDE"}} << QByteArray() << false;
        QTest::newRow("older GNOME session")
            << Environment{{"GNOME_DESKTOP_SESSION_ID", "this-is-deprecated"}} << QByteArray() << true;
        QTest::newRow("older KDE session")
            << Environment{{"KDE_FULL_SESSION", "true"}} << QByteArray() << false;
        QTest::newRow("session named gnome")
            << Environment{{"DESKTOP_SESSION", "gnome"}} << QByteArray() << true;
        // A path in DESKTOP_SESSION keeps GLib here, even one that ends in plasma.
        QTest::newRow("session file")
            << Environment{{"DESKTOP_SESSION", "/usr/share/xsessions/plasma"}} << QByteArray() << true;
        QTest::newRow("GTK theme on KDE")
            << Environment{{"XDG_CURRENT_DESKTOP", "KDE"}, {"QT_QPA_PLATFORMTHEME", "gtk3"}} << QByteArray()
            << true;
        // The named theme decides both ways: gtk3 keeps GLib on KDE, and qt6ct drops it on GNOME.
        QTest::newRow("other theme on GNOME")
            << Environment{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"QT_QPA_PLATFORMTHEME", "qt6ct"}}
            << QByteArray() << false;
        QTest::newRow("GTK theme on the command line") << Environment{} << QByteArray("gtk3") << true;
        QTest::newRow("command line before the environment")
            << Environment{{"QT_QPA_PLATFORMTHEME", "gtk3"}} << QByteArray("xdgdesktopportal") << false;
        QTest::newRow("the user's own choice")
            << Environment{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"QT_NO_GLIB", "1"}} << QByteArray() << false;
    }
    void glibIsKeptForGtkThemesAlone() {
        QFETCH(Environment, env);
        QFETCH(QByteArray, themeArgument);
        QFETCH(bool, kept);
        // The lookup reads the row's table, so the machine's own desktop cannot change the result.
        // A name not in the table gives an empty value.
        QCOMPARE(glibLoopKept([&](const char* name) { return env.value(name); }, themeArgument), kept);
    }

    // Programs the app starts (the engine, a browser) do not inherit the choice.
    void theChoiceStaysWithTheApp() {
        // Clears each variable the rows above use, which leaves the "no desktop" case: GLib is not
        // kept, and the choice has to be written to the environment.
        qunsetenv("QT_NO_GLIB");
        qunsetenv("QT_QPA_PLATFORMTHEME");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("GNOME_DESKTOP_SESSION_ID");
        qunsetenv("KDE_FULL_SESSION");
        qunsetenv("DESKTOP_SESSION");
        // An array and not a literal, because argv holds pointers to writable characters; the list
        // ends in null as main's does.
        char program[] = "talvix";
        char* argv[] = {program, nullptr};
        chooseEventLoop(1, argv);
#if defined(Q_OS_LINUX)
        QCOMPARE(qgetenv("QT_NO_GLIB"), QByteArray("1"));
#endif
        // Checked on every platform: where nothing was set, the variable must still be absent
        // afterwards.
        forgetEventLoopChoice();
        QVERIFY(!qEnvironmentVariableIsSet("QT_NO_GLIB"));
    }
};

TALVIX_TEST_GUILESS_MAIN(EventLoopTest)
#include "event_loop_test.moc"
