// The licence notices cover what the app is made of: every library the built executable links,
// and every font and icon set of the assets. A library or font added without a notice fails here.

#include "app/talvix_app.h"
#include "core/licence_notices.h"
#include "support/test_main.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <elf.h>

using namespace talvix;

namespace {

// The shared libraries an ELF executable names as needed (its DT_NEEDED entries).
QStringList neededLibraries(const QString& path, QString* problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read ") + path;
        return {};
    }
    const QByteArray image = file.readAll();
    const auto at = [&image](quint64 offset, quint64 size) {
        return offset + size <= quint64(image.size()) ? image.constData() + offset : nullptr;
    };
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(at(0, sizeof(Elf64_Ehdr)));
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64) {
        *problem = path + QStringLiteral(" is not a 64-bit ELF file");
        return {};
    }
    QStringList needed;
    for (int i = 0; i < header->e_shnum; ++i) {
        const auto* section = reinterpret_cast<const Elf64_Shdr*>(
            at(header->e_shoff + quint64(i) * header->e_shentsize, sizeof(Elf64_Shdr)));
        if (!section || section->sh_type != SHT_DYNAMIC)
            continue;
        const auto* strings = reinterpret_cast<const Elf64_Shdr*>(
            at(header->e_shoff + quint64(section->sh_link) * header->e_shentsize, sizeof(Elf64_Shdr)));
        if (!strings)
            break;
        for (quint64 offset = 0; offset + sizeof(Elf64_Dyn) <= section->sh_size;
             offset += sizeof(Elf64_Dyn)) {
            const auto* entry =
                reinterpret_cast<const Elf64_Dyn*>(at(section->sh_offset + offset, sizeof(Elf64_Dyn)));
            if (!entry || entry->d_tag == DT_NULL)
                break;
            if (entry->d_tag != DT_NEEDED)
                continue;
            const char* name = at(strings->sh_offset + entry->d_un.d_val, 1);
            if (name)
                needed << QString::fromLatin1(name);
        }
    }
    if (needed.isEmpty())
        *problem = path + QStringLiteral(" names no shared library");
    return needed;
}

// The C and C++ runtimes come with the system and the compiler, not with the app.
bool systemRuntime(const QString& library) {
    static const QRegularExpression runtime(
        QStringLiteral(R"(^(libc|libm|libdl|libpthread|librt|libstdc\+\+|libgcc_s|ld-linux[-\w]*)\.so)"));
    return runtime.match(library).hasMatch();
}

// The notice whose package name holds `word`, if any.
const LicenceNotice* noticeNaming(const QList<LicenceNotice>& notices, const QString& word) {
    for (const LicenceNotice& n : notices)
        if (n.package.contains(word))
            return &n;
    return nullptr;
}

} // namespace

class LicencesTest : public QObject {
    Q_OBJECT

private slots:
    // Each library the executable links has its notice; a Qt module is named in Qt's.
    void everyLinkedLibraryHasANotice() {
        QString problem;
        const QStringList libraries = neededLibraries(QStringLiteral(TALVIX_TEST_APP), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QList<LicenceNotice> notices = bundledAssetNotices();
        static const QRegularExpression qtModule(QStringLiteral(R"(^libQt6(\w+)\.so)"));
        // The notice that covers each family of libraries; one not listed here needs a notice
        // in bundledAssetNotices and a line here.
        const QList<std::pair<QString, QString>> families = {
            {QStringLiteral("libQt6"), QStringLiteral("Qt ")},
            {QStringLiteral("libQCoro6"), QStringLiteral("QCoro")},
            {QStringLiteral("libsodium."), QStringLiteral("libsodium")},
        };
        QStringList missing;
        for (const QString& library : libraries) {
            if (systemRuntime(library))
                continue;
            QString word;
            for (const auto& [prefix, name] : families)
                if (library.startsWith(prefix))
                    word = name;
            const LicenceNotice* notice = word.isEmpty() ? nullptr : noticeNaming(notices, word);
            if (!notice) {
                missing << library + QStringLiteral(": no notice");
                continue;
            }
            if (const QRegularExpressionMatch m = qtModule.match(library); m.hasMatch()) {
                if (!notice->package.contains(QStringLiteral("Qt ") + m.captured(1)))
                    missing << library + QStringLiteral(": Qt's notice does not name Qt ") + m.captured(1);
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        // The check sees what it looks for: Qt, QCoro and libsodium are linked.
        for (const char* expected : {"libQt6Widgets.so", "libQCoro6Core.so", "libsodium.so"})
            QVERIFY2(
                std::any_of(libraries.cbegin(), libraries.cend(),
                            [expected](const QString& l) { return l.startsWith(QLatin1String(expected)); }),
                expected);
    }

    // Qt's notice says it is used under the LGPL v3 and where this Qt version's source is; the
    // LGPL and the GPL it supplements are there in full.
    void qtsNoticeNamesItsLicenceAndTheSource() {
        const QList<LicenceNotice> notices = bundledAssetNotices();
        const LicenceNotice* qt = noticeNaming(notices, QStringLiteral("Qt "));
        QVERIFY(qt);
        const QString text = qt->paragraphs.join(u' ');
        QVERIFY2(text.contains(QStringLiteral("GNU Lesser General Public License version 3")),
                 qPrintable(text));
        const QString version = QString::fromLatin1(qVersion());
        const QString source = QStringLiteral("https://download.qt.io/archive/qt/%1/%2/")
                                   .arg(version.section(u'.', 0, 1), version);
        QVERIFY2(text.contains(source), qPrintable(text));
        // The texts by their titles (Qt's own notice names the LGPL too).
        const auto titled = [&notices](const QString& start) -> const LicenceNotice* {
            for (const LicenceNotice& n : notices)
                if (n.package.startsWith(start))
                    return &n;
            return nullptr;
        };
        const LicenceNotice* lgpl = titled(QStringLiteral("GNU Lesser General Public License"));
        const LicenceNotice* gpl = titled(QStringLiteral("GNU General Public License"));
        QVERIFY(lgpl && gpl);
        QVERIFY2(lgpl->paragraphs.value(0).startsWith(
                     QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE Version 3")),
                 qPrintable(lgpl->package + ": " + lgpl->paragraphs.value(0).left(120)));
        QVERIFY(gpl->paragraphs.value(0).startsWith(QStringLiteral("GNU GENERAL PUBLIC LICENSE Version 3")));
        // Their last sections, so a cut file shows.
        QVERIFY(
            lgpl->paragraphs.join(u' ').contains(QStringLiteral("6. Revised Versions of the GNU Lesser")));
        QVERIFY(
            gpl->paragraphs.join(u' ').contains(QStringLiteral("17. Interpretation of Sections 15 and 16.")));
    }

    // Every notice has its text: a licence file missing from the resources leaves none.
    void everyNoticeHasItsText() {
        // Kept in a local: the notices found below point into it.
        const QList<LicenceNotice> notices = bundledAssetNotices();
        for (const LicenceNotice& n : notices) {
            QVERIFY2(!n.paragraphs.isEmpty(), qPrintable(n.package));
            for (const QString& paragraph : n.paragraphs)
                QVERIFY2(!paragraph.trimmed().isEmpty(), qPrintable(n.package));
        }
        const LicenceNotice* qcoro = noticeNaming(notices, QStringLiteral("QCoro"));
        QVERIFY(qcoro && qcoro->paragraphs.join(u' ').contains(
                             QStringLiteral("Copyright (c) 2021-2022 Daniel Vrátil")));
        const LicenceNotice* sodium = noticeNaming(notices, QStringLiteral("libsodium"));
        QVERIFY(sodium && sodium->paragraphs.join(u' ').contains(
                              QStringLiteral("Copyright (c) 2013-2017 Frank Denis")));
    }

    // Each font and icon set the assets bundle is covered by a notice naming its family.
    void everyFontAndIconSetHasANotice() {
        QFile qrc(QStringLiteral(TALVIX_TEST_ASSETS "/assets.qrc"));
        QVERIFY(qrc.open(QIODevice::ReadOnly));
        static const QRegularExpression fontFile(
            QStringLiteral(R"(<file[^>]*>([^<]+\.(?:ttf|otf|woff2?))</file>)"));
        const QList<LicenceNotice> notices = bundledAssetNotices();
        // A notice covers a family whose first word its name starts with ("Sora typeface" covers
        // "Sora SemiBold", "Material Icons" covers "Material Icons Outlined").
        const auto covered = [&notices](const QString& family) {
            const QString word = family.section(u' ', 0, 0) + u' ';
            for (const LicenceNotice& n : notices)
                if (n.package.startsWith(word))
                    return true;
            return false;
        };
        QStringList fonts;
        QStringList missing;
        for (const QRegularExpressionMatch& m : fontFile.globalMatch(QString::fromUtf8(qrc.readAll()))) {
            const QString file = m.captured(1);
            fonts << file;
            const int id = QFontDatabase::addApplicationFont(QStringLiteral(TALVIX_TEST_ASSETS "/") + file);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (families.isEmpty())
                missing << file + QStringLiteral(": no font family");
            for (const QString& family : families)
                if (!covered(family))
                    missing << file + QStringLiteral(" (") + family + QStringLiteral("): no notice");
        }
        QVERIFY2(fonts.size() >= 8, qPrintable(fonts.join(u' '))); // three Sora, three Roboto, two icon sets
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }
};

TALVIX_TEST_MAIN(LicencesTest)
#include "licences_test.moc"
