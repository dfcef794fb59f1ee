// The secure store with the real protector in a temporary folder: what it keeps, what it refuses,
// how it leaves its files, and the install id.

#include "core/install_id.h"
#include "core/platform/protector.h"
#include "core/platform/store_folder.h"
#include "core/secure_store.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvix;
using namespace talvix::test;

namespace {

// Uses lstat, so a symlink reports its own mode and not its target's. The mask keeps the
// permission bits plus setuid, setgid and sticky. A failed call gives 0, which cannot match the
// 0700 or 0600 the tests expect, so a missing file fails the comparison.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A file that cannot be opened and an empty one both come back as empty bytes, so a check that
// something is absent proves nothing unless another check shows there was content.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test of its own, except init and cleanup, which it calls
// before and after every one. Each test therefore starts with a new TestHome and may damage its
// files freely.
class SecureStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    QString folder() const { return m_home->file("Talvix Labs/Talvix Antivirus"); }
    // Each call builds a new store and protector over the same folder, so a second call stands for
    // a restart: whatever it reads must have come from disk.
    std::unique_ptr<SecureStore> makeStore() const {
        return std::make_unique<SecureStore>(folder(), userProtector(folder()));
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void theAppsStoreIsUnderTheDataHome() {
        QCOMPARE(secureStoreFolder(), m_home->xdgDataHome() + "/Talvix Labs/Talvix Antivirus");
        qunsetenv("XDG_DATA_HOME");
        const QString home = qEnvironmentVariable("HOME");
        QCOMPARE(secureStoreFolder(), home + "/.local/share/Talvix Labs/Talvix Antivirus");
        qputenv("XDG_DATA_HOME", "relative/path"); // not absolute: ignored
        QCOMPARE(secureStoreFolder(), home + "/.local/share/Talvix Labs/Talvix Antivirus");
        // The environment belongs to the whole process, so the relative path must not outlast this
        // test.
        qputenv("XDG_DATA_HOME", m_home->xdgDataHome().toUtf8());
    }

    void valuesComeBackAndStaySecret() {
        auto store = makeStore();
        // With no file yet, a read succeeds with no value, and it does not create the file.
        QCOMPARE(store->read("k").ok, true);
        QCOMPARE(store->read("k").value, std::optional<QString>());
        QVERIFY(!QFile::exists(store->filePath()));

        const QString value = QString::fromUtf8("{\"token\":\"tok-PLAIN\",\"name\":\"Zoë\"}");
        QVERIFY(store->write("talvix.account.session", value));
        QVERIFY(store->write("other", "x"));
        QCOMPARE(store->read("talvix.account.session").value, std::optional<QString>(value));
        // A second store on the same folder (the next start) reads the same.
        QCOMPARE(makeStore()->read("other").value, std::optional<QString>("x"));

        // The prefix check comes first because it fails on empty bytes, while the two "does not
        // contain" checks would pass on them. The last one shows that key names are hidden as well
        // as values.
        const QByteArray onDisk = contentsOf(store->filePath());
        QVERIFY(onDisk.startsWith("TVXS\x01"));
        QVERIFY(!onDisk.contains("tok-PLAIN"));
        QVERIFY(!onDisk.contains("talvix.account"));

        QVERIFY(store->remove("talvix.account.session"));
        QCOMPARE(store->read("talvix.account.session").value, std::optional<QString>());
        QCOMPARE(store->read("other").value, std::optional<QString>("x"));
        // Removing the last value deletes the file itself, and removing a name that was never
        // stored still counts as success.
        QVERIFY(store->remove("other"));
        QVERIFY(!QFile::exists(store->filePath()));
        QVERIFY(store->remove("never there"));
    }

    void filesAreOwnerOnly() {
        auto store = makeStore();
        QVERIFY(store->write("k", "v"));
        QCOMPARE(modeOf(folder()), mode_t(0700));
        QCOMPARE(modeOf(store->filePath()), mode_t(0600));
        QCOMPARE(modeOf(folder() + "/secure-store.key"), mode_t(0600));
        QCOMPARE(QFileInfo(folder() + "/secure-store.key").size(), 32);
        // Written through a temporary file that is renamed: nothing else is left beside them.
        QVERIFY(store->write("k", "w"));
        // The two files are the store and its key. Hidden entries are counted so that a leftover
        // temporary file with a leading dot would show up too.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void aSymlinkedKeyIsRefused() {
        QVERIFY(QDir().mkpath(folder()));
        const QString planted = m_home->file("planted.key");
        QFile key(planted);
        QVERIFY(key.open(QIODevice::WriteOnly));
        // The planted key has the full 32 bytes, so its size cannot be the reason for the refusal;
        // only the link sets it apart.
        key.write(QByteArray(32, 'p'));
        key.close();
        QVERIFY(QFile::link(planted, folder() + "/secure-store.key"));

        auto store = makeStore();
        QVERIFY(!store->write("k", "v"));
        QVERIFY(!QFile::exists(store->filePath()));
        // The refused write must not have gone through the link and changed its target.
        QCOMPARE(contentsOf(planted), QByteArray(32, 'p'));
        QCOMPARE(store->read("k").value, std::optional<QString>());
    }

    void anUnreadableFileIsKept() {
        // Permission bits do not stop root, so mode 0 would not make the file unreadable.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        auto store = makeStore();
        QVERIFY(store->write("k", "v"));
        QVERIFY(::chmod(QFile::encodeName(store->filePath()).constData(), 0) == 0);
        const SecureStore::Read read = store->read("k");
        // A file that cannot be opened reads like an absent one, ok with no value, but it stays in
        // place. Damaged content is treated differently: that read fails and the file is deleted.
        QVERIFY(read.ok);
        QCOMPARE(read.value, std::optional<QString>());
        QVERIFY(QFile::exists(store->filePath()));
        ::chmod(QFile::encodeName(store->filePath()).constData(), 0600);
        QCOMPARE(store->read("k").value, std::optional<QString>("v"));
    }

    // A damaged file fails the read once, is gone, and the next write starts a good one.
    void aWriteAfterAFailedReadStartsAfresh() {
        auto store = makeStore();
        QVERIFY(store->write("old", "1"));
        QFile file(store->filePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Flip the last byte's bits: writing a fixed byte changes nothing when it is already there.
        file.seek(file.size() - 1);
        const char last = file.read(1).at(0);
        // Reading the byte moved the position past it, so without this second seek the write would
        // append and leave the original byte intact. Inverting always changes the value: 0x41
        // becomes 0xBE.
        file.seek(file.size() - 1);
        file.write(QByteArray(1, char(~last)));
        file.close();

        // The order of these reads matters: the first reports the damage and removes the file, so
        // the next finds none and succeeds with no value.
        QCOMPARE(store->read("old").ok, false);
        QVERIFY(!QFile::exists(store->filePath()));
        QCOMPARE(store->read("old").ok, true);

        QVERIFY(store->write("new", "2"));
        QCOMPARE(store->read("new").value, std::optional<QString>("2"));
        QCOMPARE(store->read("old").value, std::optional<QString>());

        // A damaged file met by a write (no read first) is replaced the same way.
        QFile again(store->filePath());
        QVERIFY(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The header is right and only the rest is bad. The escape ends at \x01 because g is not a
        // hex digit.
        again.write("TVXS\x01garbage");
        again.close();
        QVERIFY(store->write("third", "3"));
        QCOMPARE(store->read("third").value, std::optional<QString>("3"));
        QCOMPARE(store->read("new").value, std::optional<QString>());
    }

    void aWrongSizedKeyIsReplacedOnTheNextWrite() {
        auto store = makeStore();
        QVERIFY(store->write("k", "v"));
        QFile key(folder() + "/secure-store.key");
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One byte short of the 32 a key must have. The read fails, and the next write makes a new
        // key of full size and stores under it.
        key.write(QByteArray(31, 'k'));
        key.close();
        QCOMPARE(store->read("k").ok, false);
        QVERIFY(store->write("k", "w"));
        QCOMPARE(QFileInfo(folder() + "/secure-store.key").size(), 32);
        QCOMPARE(store->read("k").value, std::optional<QString>("w"));
    }

    void theInstallIdStays() {
        const QString id = installId();
        QVERIFY(!QUuid::fromString(id).isNull());
        QCOMPARE(installId(), id);
        QCOMPARE(QString::fromLatin1(contentsOf(m_home->file("install.id"))).trimmed(), id);

        // A damaged file is written anew with a good id.
        QFile file(m_home->file("install.id"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not an id");
        file.close();
        const QString fresh = installId();
        QVERIFY(!QUuid::fromString(fresh).isNull());
        // An id merely remembered from the first call would leave "not an id" in the file and fail
        // here, so installId has to look at the file again and rewrite it.
        QCOMPARE(QString::fromLatin1(contentsOf(m_home->file("install.id"))).trimmed(), fresh);
    }
};

TALVIX_TEST_GUILESS_MAIN(SecureStoreTest)
#include "secure_store_test.moc"
