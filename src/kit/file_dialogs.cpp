/*
 * Asks the user for folders or files and hands the answer to a waiting coroutine. The three public
 * functions pack their arguments into a request and await ask(), which creates a PendingChoice and
 * lets either the test hook or a real QFileDialog finish it. Choice suspends the coroutine until
 * that object emits done, then resumes it from the event loop. Cancelling and losing the asking
 * widget both end as an empty list, which the single-path functions turn into nullopt.
 */
#include "kit/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <coroutine>

namespace talvix {

namespace {

FileDialogHook& hook() {
    static FileDialogHook instance;
    return instance;
}

// What one open dialog will answer. It lives as a child of the asking widget, so a widget that
// goes away takes it along, and its waiter then hears "nothing chosen".
class PendingChoice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Reached with m_done still false when the asking widget is destroyed first; the empty answer
    // keeps the coroutine from waiting forever.
    ~PendingChoice() override {
        if (!m_done)
            emit done({});
    }
    bool isDone() const { return m_done; }
    const QStringList& paths() const { return m_paths; }
    void finish(QStringList paths) {
        if (m_done)
            return;
        // Set before the signal, so that a second finish() returns early and the destructor does
        // not emit again.
        m_done = true;
        m_paths = std::move(paths);
        emit done(m_paths);
        deleteLater();
    }

signals:
    void done(QStringList paths);

private:
    bool m_done = false;
    QStringList m_paths;
};

// The awaiter that ties a coroutine to one PendingChoice. It lives in the coroutine's frame, so
// the slot may write to it through `this` while the coroutine is suspended.
struct Choice {
    QPointer<PendingChoice> pending;
    QStringList paths;
    QMetaObject::Connection connection;

    // An answer that is already there is taken without suspending; a choice that is already gone
    // counts as ready with no paths.
    bool await_ready() noexcept {
        if (pending && pending->isDone())
            paths = pending->paths();
        return !pending || pending->isDone();
    }
    void await_suspend(std::coroutine_handle<> waiting) {
        connection =
            QObject::connect(pending.data(), &PendingChoice::done, [this, waiting](QStringList chosen) {
                // One answer resumes the coroutine once: a handle resumed a second time would be
                // undefined behaviour.
                QObject::disconnect(connection);
                paths = std::move(chosen);
                // Resumed from the event loop: never inside the dialog's or the widget's teardown.
                QMetaObject::invokeMethod(
                    qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
            });
    }
    QStringList await_resume() noexcept { return std::move(paths); }
};

void openRealDialog(QWidget* context, const FileDialogRequest& request, PendingChoice* pending) {
    // The parent is the whole window, not the asking widget, so the dialog can outlive the asker.
    // That is why it also listens for the destruction of `pending` below. `context` must not be
    // null here.
    auto* dialog = new QFileDialog(context->window());
    switch (request.kind) {
    case FileDialogRequest::Kind::ChooseFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case FileDialogRequest::Kind::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Kind::OpenFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    }
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.confirmText);
    if (!request.startFolder.isEmpty())
        dialog->setDirectory(request.startFolder);
    if (!request.groups.isEmpty()) {
        QStringList filters;
        for (const FileTypeGroup& group : request.groups)
            filters << nameFilter(group);
        dialog->setNameFilters(filters);
    }
    QPointer<PendingChoice> waiter = pending;
    // Each way of closing the dialog ends here. Anything but Accepted leaves `paths` empty, which
    // is how a cancel is reported.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, waiter](int result) {
        QStringList paths;
        if (result == QDialog::Accepted) {
            for (const QString& path : dialog->selectedFiles())
                paths << QDir::toNativeSeparators(path);
        }
        // Deferred, because the dialog is still emitting its own signal.
        dialog->deleteLater();
        if (waiter)
            waiter->finish(paths);
    });
    // The asker went away: its dialog has nobody to answer.
    QObject::connect(pending, &QObject::destroyed, dialog, [dialog] {
        // reject() runs the finished handler above, but `waiter` is null by then: QPointers are
        // cleared before destroyed is emitted.
        if (dialog->isVisible())
            dialog->reject();
        dialog->deleteLater();
    });
    // open() returns at once, unlike exec(), so no nested event loop runs.
    dialog->open();
}

// The request is taken by value so that it lives in the coroutine's frame and does not refer to
// something of the caller's across the suspension.
QCoro::Task<QStringList> ask(QWidget* context, FileDialogRequest request) {
    auto* pending = new PendingChoice(context);
    if (hook()) {
        QPointer<PendingChoice> waiter = pending;
        hook()(request, [waiter](QStringList paths) {
            if (!waiter)
                return;
            // Even a hook that answers before returning is heard from the event loop, after the
            // coroutine has suspended. The timer is bound to the choice, so it does not fire once
            // that is gone.
            QTimer::singleShot(0, waiter.data(), [waiter, paths] {
                if (waiter)
                    waiter->finish(paths);
            });
        });
    } else {
        openRealDialog(context, request, pending);
    }
    // A named awaiter: GCC mishandles temporaries that live across a suspension.
    Choice choice{pending, {}, {}};
    QStringList paths = co_await choice;
    co_return paths;
}

} // namespace

// Extensions are joined with spaces inside the brackets; a group without extensions gives the
// label followed by "()".
QString nameFilter(const FileTypeGroup& group) {
    QStringList patterns;
    for (const QString& extension : group.extensions)
        patterns << QStringLiteral("*.") + extension;
    return group.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void setFileDialogHookForTests(FileDialogHook hook) {
    // Qualified because the parameter hides the function of the same name. An empty hook tests
    // false in ask(), which brings the real dialogs back.
    talvix::hook() = std::move(hook);
}

namespace {

std::optional<QString> first(const QStringList& paths) {
    if (paths.isEmpty())
        return std::nullopt;
    return paths.first();
}

} // namespace

QCoro::Task<std::optional<QString>> chooseFolder(QWidget* context, QString confirmText, QString startFolder) {
    FileDialogRequest request{
        FileDialogRequest::Kind::ChooseFolder, std::move(confirmText), std::move(startFolder), {}};
    const QStringList paths = co_await ask(context, std::move(request));
    co_return first(paths);
}

QCoro::Task<std::optional<QString>> openFile(QWidget* context, QString confirmText,
                                             QList<FileTypeGroup> groups, QString startFolder) {
    FileDialogRequest request{FileDialogRequest::Kind::OpenFile, std::move(confirmText),
                              std::move(startFolder), std::move(groups)};
    const QStringList paths = co_await ask(context, std::move(request));
    // An answer with several paths, which a hook may give, is cut down to its first.
    co_return first(paths);
}

QCoro::Task<QStringList> openFiles(QWidget* context, QString confirmText, QList<FileTypeGroup> groups,
                                   QString startFolder) {
    FileDialogRequest request{FileDialogRequest::Kind::OpenFiles, std::move(confirmText),
                              std::move(startFolder), std::move(groups)};
    QStringList paths = co_await ask(context, std::move(request));
    co_return paths;
}

} // namespace talvix

#include "file_dialogs.moc"
