#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace talvix {

// One labelled group of file types offered by an open dialog; extensions without the dot.
struct FileTypeGroup {
    QString label;
    QStringList extensions;
};

// The filter line a file dialog shows for `group`: "Pictures (*.jpg *.png)".
QString nameFilter(const FileTypeGroup& group);

struct FileDialogRequest {
    enum class Kind { ChooseFolder, OpenFile, OpenFiles };
    Kind kind = Kind::OpenFile;
    QString confirmText;
    QString startFolder;
    QList<FileTypeGroup> groups;
};

// The platform's dialogs, opened without a nested event loop: the caller's coroutine waits
// while the window keeps running. Paths come back in the platform's separators. A cancelled
// dialog, or one whose window went away, gives none (an empty list).
QCoro::Task<std::optional<QString>> chooseFolder(QWidget* context, QString confirmText,
                                                 QString startFolder = {});
QCoro::Task<std::optional<QString>> openFile(QWidget* context, QString confirmText,
                                             QList<FileTypeGroup> groups = {}, QString startFolder = {});
QCoro::Task<QStringList> openFiles(QWidget* context, QString confirmText, QList<FileTypeGroup> groups = {},
                                   QString startFolder = {});

// Tests answer in the dialog's place: the hook sees what would have been asked and calls
// `answer` with the chosen paths (empty for a cancel), at once or later. The waiting caller
// resumes from the event loop, as with the real dialog; an answer given after the context
// widget went away is dropped.
using FileDialogAnswer = std::function<void(QStringList)>;
using FileDialogHook = std::function<void(const FileDialogRequest&, FileDialogAnswer)>;
void setFileDialogHookForTests(FileDialogHook hook);

// Sets a hook for one scope and puts the real dialogs back at its end.
class ScopedFileDialogHook {
public:
    explicit ScopedFileDialogHook(FileDialogHook hook) { setFileDialogHookForTests(std::move(hook)); }
    ~ScopedFileDialogHook() { setFileDialogHookForTests({}); }
    ScopedFileDialogHook(const ScopedFileDialogHook&) = delete;
    ScopedFileDialogHook& operator=(const ScopedFileDialogHook&) = delete;
};

} // namespace talvix
