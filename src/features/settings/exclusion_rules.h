#pragma once

// What the Exclusions section shows and asks, kept apart from its widgets: the kinds a user adds,
// the questions, the scope words, and each engine rule read once into the texts of its row.

#include "kit/modal_overlay.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

namespace talvix {

// What the user adds, in the order of the section's buttons.
enum class ExclusionKind { file, folder, extension, process, threat, path };

struct ExclusionButton {
    ExclusionKind kind;
    QString label;
    QString icon;
};

// The text question of a kind that is typed in (extension, threat, path).
struct ExclusionQuestion {
    QString title;
    QString hint;
    QString help;
};

// Whether a path names a folder on this computer.
using FolderTest = std::function<bool(const QString& path)>;

// One engine rule as its row shows it.
struct ExclusionRow {
    QJsonObject rule; // as the engine sent it: removing sends its members back unchanged
    QString icon;
    QString title;
    QString subtitle; // the kind word, " · ", the scope label; for paths and programs a second line
                      // with the full value

    // Asks `isFolder` only for values that may be tested (see mayTestFolder).
    static ExclusionRow fromRule(const QJsonObject& rule, const FolderTest& isFolder);
};

struct ExclusionTexts {
    static const QList<ExclusionButton>& buttons();
    // Empty for the kinds asked with a file or folder dialog.
    static ExclusionQuestion question(ExclusionKind kind);
    // "path" for files and folders, else the kind's own word.
    static QString typeFor(ExclusionKind kind);
    // The three scopes, with the explanation for programs where it differs.
    static QList<ChoiceOption> scopes(ExclusionKind kind);

    // "In scans only", "In real-time protection only", else "In scans and real-time protection".
    static QString scopeLabel(const QString& scope);
    // "Excluded. Talvix won't warn about it in scans only."
    static QString addedToast(const QString& scope);
    // The last non-empty piece of the value between "\" and "/", else the whole value.
    static QString name(const QString& value);
    // False for network paths ("\\host\share", "//host/share") and patterns ("*", "?"): asking
    // Windows about a share contacts that host, and a pattern is never one folder.
    static bool mayTestFolder(const QString& value);
};

// The folder test of the running computer, and how often it has run (for tests and benchmarks).
bool folderExists(const QString& path);
int folderTestsMade();

} // namespace talvix
