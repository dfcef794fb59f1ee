#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

namespace talvix::test {

// A fresh TALVIX_HOME for the lifetime of the object, and an XDG_DATA_HOME inside it, so no test
// reaches the user's real secure store.
class TestHome {
public:
    TestHome() : m_hadXdg(qEnvironmentVariableIsSet("XDG_DATA_HOME")), m_oldXdg(qgetenv("XDG_DATA_HOME")) {
        qputenv("TALVIX_HOME", m_dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", xdgDataHome().toUtf8());
    }
    ~TestHome() {
        qunsetenv("TALVIX_HOME");
        if (m_hadXdg)
            qputenv("XDG_DATA_HOME", m_oldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString xdgDataHome() const { return m_dir.filePath(QStringLiteral("xdg-data")); }

private:
    QTemporaryDir m_dir;
    bool m_hadXdg;
    QByteArray m_oldXdg;
};

} // namespace talvix::test
