/*
 * Turns engine exclusion rules into the texts and icons of their rows, and holds the wording used
 * to ask for a new rule. A rule is read in one pass: its type picks the icon and the kind word,
 * its value gives the title, its scope ends the first line of the subtitle. The texts depend on
 * their arguments alone, while telling a folder from a file goes through a test the caller passes
 * in. The one such test here reads the disk and counts its runs in a counter shared by the whole
 * program.
 */
#include "features/settings/exclusion_rules.h"

#include <QFileInfo>
#include <QJsonValue>
#include <algorithm>

namespace talvix {

namespace {

// A plain int without locking, so the count is exact as long as folderExists runs on one thread.
int g_folderTests = 0;

// A missing member and one that isn't text both give an empty string, so fromRule needs no error
// path for an odd rule.
QString textOf(const QJsonObject& rule, const char* key) {
    const QJsonValue value = rule.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

// The engine has one "path" type for files, folders and patterns, so the branch order sorts them
// out. A rule with type "path", value "C:\Games" and scope "scan", whose folder test says yes,
// gets the title "Games" and the subtitle "Folder · In scans only", with "C:\Games" on a second
// line. A type not known here takes the path branches too, but without that second line.
ExclusionRow ExclusionRow::fromRule(const QJsonObject& rule, const FolderTest& isFolder) {
    const QString type = textOf(rule, "type");
    const QString value = textOf(rule, "value");
    ExclusionRow row;
    row.rule = rule;
    QString kind;
    if (type == u"extension") {
        row.icon = QStringLiteral("extension");
        row.title = value;
        kind = QStringLiteral("File type");
    } else if (type == u"process") {
        row.icon = QStringLiteral("apps");
        row.title = ExclusionTexts::name(value);
        kind = QStringLiteral("Program");
    } else if (type == u"threat") {
        row.icon = QStringLiteral("bug_report");
        row.title = value;
        kind = QStringLiteral("Detection");
    } else if (ExclusionTexts::mayTestFolder(value) && isFolder && isFolder(value)) {
        row.icon = QStringLiteral("folder");
        row.title = ExclusionTexts::name(value);
        kind = QStringLiteral("Folder");
    } else {
        row.icon = QStringLiteral("insert_drive_file");
        row.title = ExclusionTexts::name(value);
        kind = value.contains(QLatin1Char('*')) ? QStringLiteral("Pattern") : QStringLiteral("File");
    }
    row.subtitle = kind + QStringLiteral(" · ") + ExclusionTexts::scopeLabel(textOf(rule, "scope"));
    if (type == u"path" || type == u"process")
        row.subtitle += QLatin1Char('\n') + value;
    return row;
}

const QList<ExclusionButton>& ExclusionTexts::buttons() {
    static const QList<ExclusionButton> all{
        {ExclusionKind::file, QStringLiteral("File"), QStringLiteral("note_add")},
        {ExclusionKind::folder, QStringLiteral("Folder"), QStringLiteral("create_new_folder")},
        {ExclusionKind::extension, QStringLiteral("File type"), QStringLiteral("extension")},
        {ExclusionKind::process, QStringLiteral("Program"), QStringLiteral("apps")},
        {ExclusionKind::threat, QStringLiteral("Detection name"), QStringLiteral("bug_report")},
        {ExclusionKind::path, QStringLiteral("Path pattern"), QStringLiteral("pattern")},
    };
    return all;
}

// The switch names each kind and has no default, so a compiler that checks enum switches can point
// here when a kind is added.
ExclusionQuestion ExclusionTexts::question(ExclusionKind kind) {
    switch (kind) {
    case ExclusionKind::extension:
        return {QStringLiteral("Exclude a file type"), QStringLiteral(".iso"),
                QStringLiteral("Files ending in this are never scanned or reported.")};
    case ExclusionKind::threat:
        return {QStringLiteral("Exclude a detection"), QStringLiteral("PUP.Optional.*"),
                QStringLiteral("Talvix stops reporting anything detected by this name. Use * for any "
                               "text. The name is shown as \"Detected as\" in a threat's details.")};
    case ExclusionKind::path:
        return {QStringLiteral("Exclude a path"), QStringLiteral("/Users/me/Projects/*"),
                QStringLiteral("A file, a folder, or a pattern with * and ?.")};
    case ExclusionKind::file:
    case ExclusionKind::folder:
    case ExclusionKind::process:
        break;
    }
    return {};
}

// File, folder and path pattern become the same word, so what the user picked isn't kept in the
// rule; fromRule works it out again from the value.
QString ExclusionTexts::typeFor(ExclusionKind kind) {
    switch (kind) {
    case ExclusionKind::extension:
        return QStringLiteral("extension");
    case ExclusionKind::process:
        return QStringLiteral("process");
    case ExclusionKind::threat:
        return QStringLiteral("threat");
    case ExclusionKind::file:
    case ExclusionKind::folder:
    case ExclusionKind::path:
        break;
    }
    return QStringLiteral("path");
}

QList<ChoiceOption> ExclusionTexts::scopes(ExclusionKind kind) {
    const QString all = QStringLiteral("all");
    const QString scan = QStringLiteral("scan");
    const QString realtime = QStringLiteral("realtime");
    return {
        {all, scopeLabel(all), QStringLiteral("Recommended. Never scanned or reported.")},
        {scan, scopeLabel(scan), QStringLiteral("Real-time protection still checks it.")},
        {realtime, scopeLabel(realtime),
         kind == ExclusionKind::process
             ? QStringLiteral("Not checked when it starts, and its activity isn't watched. Scans still "
                              "check it.")
             : QStringLiteral("Not checked as it changes. Scans still check it.")},
    };
}

QString ExclusionTexts::scopeLabel(const QString& scope) {
    if (scope == u"scan")
        return QStringLiteral("In scans only");
    if (scope == u"realtime")
        return QStringLiteral("In real-time protection only");
    return QStringLiteral("In scans and real-time protection");
}

QString ExclusionTexts::addedToast(const QString& scope) {
    return QStringLiteral("Excluded. Talvix won't warn about it ") + scopeLabel(scope).toLower() +
           QLatin1Char('.');
}

// Walks back over separators at the end until a piece is found. "C:\Games\" has 9 characters: the
// first separator found is at 8, the very end, so end drops to 8; the next is at 2, and the 5
// characters from 3 on give "Games". A value made of separators alone brings end to 0 and comes
// back whole. The search start, end - 1, stays at 0 or above, as QString counts a negative one
// from the end of the text.
QString ExclusionTexts::name(const QString& value) {
    qsizetype end = value.size();
    while (end > 0) {
        const qsizetype separator = std::max(value.lastIndexOf(QLatin1Char('\\'), end - 1),
                                             value.lastIndexOf(QLatin1Char('/'), end - 1));
        if (separator < end - 1)
            return value.mid(separator + 1, end - separator - 1);
        end = separator;
    }
    return value;
}

bool ExclusionTexts::mayTestFolder(const QString& value) {
    return !value.isEmpty() && !value.startsWith(QStringLiteral("\\\\")) &&
           !value.startsWith(QStringLiteral("//")) && !value.contains(QLatin1Char('*')) &&
           !value.contains(QLatin1Char('?'));
}

bool folderExists(const QString& path) {
    ++g_folderTests;
    return QFileInfo(path).isDir();
}

int folderTestsMade() {
    return g_folderTests;
}

} // namespace talvix
