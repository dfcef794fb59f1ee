#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace talvix::test {

// A fresh TALVIX_HOME for the lifetime of the object.
class TestHome {
public:
    TestHome() { qputenv("TALVIX_HOME", m_dir.path().toUtf8()); }
    ~TestHome() { qunsetenv("TALVIX_HOME"); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace talvix::test
