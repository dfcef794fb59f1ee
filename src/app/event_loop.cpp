#include "app/event_loop.h"

#include <QList>
#include <QtGlobal>
#include <cstring>

namespace talvix {
namespace {

bool loopChosen = false;

// The desktops for which Qt picks its GTK theme by itself, as it names them.
bool gtkDesktop(const QByteArray& names) {
    static const QList<QByteArray> gtk = {"GNOME", "X-CINNAMON", "UNITY", "MATE", "XFCE", "LXDE"};
    for (const QByteArray& name : names.toUpper().split(':')) {
        if (gtk.contains(name.trimmed()))
            return true;
    }
    return false;
}

} // namespace

bool glibLoopKept(const std::function<QByteArray(const char*)>& env, const QByteArray& themeArgument) {
    // The user's own choice stands either way.
    if (!env("QT_NO_GLIB").isEmpty())
        return false;
    const QByteArray theme = !themeArgument.isEmpty() ? themeArgument : env("QT_QPA_PLATFORMTHEME");
    if (!theme.isEmpty())
        return theme.toLower().contains("gtk");
    // No theme named: Qt goes by the desktop, as found below.
    const QByteArray desktop = env("XDG_CURRENT_DESKTOP");
    if (!desktop.isEmpty())
        return gtkDesktop(desktop);
    if (!env("KDE_FULL_SESSION").isEmpty())
        return false;
    if (!env("GNOME_DESKTOP_SESSION_ID").isEmpty())
        return true;
    // A session file's path names its desktop inside the file: taken as a GTK one to be safe.
    const QByteArray session = env("DESKTOP_SESSION");
    return session.contains('/') || session == "gnome" || session == "xfce";
}

void chooseEventLoop(int argc, char** argv) {
#if defined(Q_OS_LINUX)
    QByteArray themeArgument;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platformtheme") == 0 || std::strcmp(argv[i], "--platformtheme") == 0)
            themeArgument = argv[i + 1];
    }
    if (!glibLoopKept([](const char* name) { return qgetenv(name); }, themeArgument))
        loopChosen = qputenv("QT_NO_GLIB", "1");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
}

void forgetEventLoopChoice() {
    if (loopChosen)
        qunsetenv("QT_NO_GLIB");
    loopChosen = false;
}

} // namespace talvix
