// The awaitable file and folder dialogs: what they ask, what they answer, and that the window
// keeps running while one is open.

#include "kit/file_dialogs.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace talvix;

namespace {

// Starts at once and runs on without its caller, which drops the returned task. `out` is written
// only when the awaited task finishes, so an empty optional means "still waiting", and whatever
// `out` points to must outlive the task.
template <typename T> QCoro::Task<> fileDialogsRecord(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

using Kind = FileDialogRequest::Kind;

} // namespace

// The hook tests stand in for the dialog and answer for it; the last two tests let a real
// QFileDialog open and find it among the window's children.
class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void nameFilters_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("filter");
        QTest::newRow("one") << "Pictures" << QStringList{"png"} << "Pictures (*.png)";
        QTest::newRow("several") << "Documents, zips and pictures" << QStringList{"docx", "zip", "jpg"}
                                 << "Documents, zips and pictures (*.docx *.zip *.jpg)";
    }
    void nameFilters() {
        QFETCH(QString, label);
        QFETCH(QStringList, extensions);
        QFETCH(QString, filter);
        // Each extension is given without star or dot and becomes "*.ext"; the patterns stand in
        // parentheses after the label, parted by spaces.
        QCOMPARE(nameFilter({label, extensions}), filter);
    }

    // Each dialog hands the hook what it would ask, and gives back what the hook chose, from
    // the event loop rather than inside the call.
    void hookSeesTheQuestionAndAnswers_data() {
        QTest::addColumn<int>("kind");
        // An empty `chosen` stands for a cancelled dialog. The caller should then get an empty
        // optional for a folder or a single file, and an empty list for several files.
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("expected");
        const QStringList two{R"(C:\a.txt)", R"(C:\b.txt)"};
        QTest::newRow("folder") << int(Kind::ChooseFolder) << QStringList{R"(E:\Saved)"}
                                << QStringList{R"(E:\Saved)"};
        QTest::newRow("folder cancelled") << int(Kind::ChooseFolder) << QStringList{} << QStringList{};
        QTest::newRow("file") << int(Kind::OpenFile) << QStringList{R"(C:\a.docx)"}
                              << QStringList{R"(C:\a.docx)"};
        QTest::newRow("file cancelled") << int(Kind::OpenFile) << QStringList{} << QStringList{};
        QTest::newRow("files") << int(Kind::OpenFiles) << two << two;
        QTest::newRow("files cancelled") << int(Kind::OpenFiles) << QStringList{} << QStringList{};
    }
    void hookSeesTheQuestionAndAnswers() {
        QFETCH(int, kind);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, expected);
        QWidget window;
        QList<FileDialogRequest> asked;
        // The hook answers before it returns, so a result handed on directly would already be
        // there when the call comes back.
        ScopedFileDialogHook hook([&](const FileDialogRequest& request, FileDialogAnswer answer) {
            asked << request;
            answer(chosen);
        });
        const QList<FileTypeGroup> groups{{"Pictures", {"jpg", "png"}}};
        // The outer optional tells whether the task has finished, the inner one whether a path was
        // chosen.
        std::optional<std::optional<QString>> one;
        std::optional<QStringList> many;
        if (kind == int(Kind::ChooseFolder))
            fileDialogsRecord(chooseFolder(&window, "Save here", R"(C:\Users\me\Documents)"), &one);
        else if (kind == int(Kind::OpenFile))
            fileDialogsRecord(openFile(&window, "Repair", groups), &one);
        else
            fileDialogsRecord(openFiles(&window, "Add to shredder"), &many);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(int(asked[0].kind), kind);
        QVERIFY(!one && !many); // not answered inside the call
        // Waiting here runs the event loop, which is what brings the answer to the caller.
        QTRY_VERIFY(one || many);
        if (kind == int(Kind::ChooseFolder)) {
            QCOMPARE(asked[0].confirmText, QStringLiteral("Save here"));
            QCOMPARE(asked[0].startFolder, QStringLiteral(R"(C:\Users\me\Documents)"));
            QVERIFY(asked[0].groups.isEmpty());
        } else if (kind == int(Kind::OpenFile)) {
            QCOMPARE(asked[0].confirmText, QStringLiteral("Repair"));
            QCOMPARE(asked[0].groups.size(), 1);
            QCOMPARE(asked[0].groups[0].extensions, QStringList({"jpg", "png"}));
        } else {
            QCOMPARE(asked[0].confirmText, QStringLiteral("Add to shredder"));
        }
        if (many)
            QCOMPARE(*many, expected);
        else
            QCOMPARE(one->value_or(QString()), expected.value(0));
        // The comparison before reads a cancelled dialog as an empty string; this one tells
        // "nothing chosen" from an empty path. For several files `one` stays empty and `many` is
        // set, so both sides are false.
        QCOMPARE(one && one->has_value(), !many && !expected.isEmpty());
    }

    // A test may hold the answer back; when the asking widget goes first, the caller hears
    // "nothing chosen" and the late answer is dropped.
    void anAskerThatGoesAwayHearsNothing() {
        FileDialogAnswer later;
        // Keeping the answer instead of calling it leaves the dialog open for as long as the test
        // likes.
        ScopedFileDialogHook hook([&](const FileDialogRequest&, FileDialogAnswer answer) { later = answer; });
        std::optional<std::optional<QString>> result;
        {
            // The window lives only in this block; its end is what makes the asker go away while
            // the task still waits.
            QWidget window;
            fileDialogsRecord(chooseFolder(&window, "Save here"), &result);
            QCoreApplication::processEvents();
            QVERIFY(!result);
        }
        QTRY_VERIFY(result);
        QVERIFY(!result->has_value());
        // The asker is gone and the caller has its result, so this call must neither reach the
        // window nor change the result.
        later({R"(E:\late)"});
        QCoreApplication::processEvents();
        QVERIFY(!result->has_value());
    }

    // Without a hook the platform's dialog opens over the window, and the caller goes on at once.
    void theRealDialogOpensWithoutBlocking_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void theRealDialogOpensWithoutBlocking() {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        // The file has to exist, because a dialog in ExistingFile mode does not accept a name it
        // cannot find.
        QFile file(dir.filePath("report.docx"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::optional<std::optional<QString>> result;
        fileDialogsRecord(openFile(&window, "Repair", {{"Documents", {"docx", "zip"}}}, dir.path()), &result);
        // No events run between the call and this search, so the dialog must be opened within the
        // call itself.
        auto* dialog = window.findChild<QFileDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Repair"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->nameFilters(), QStringList({"Documents (*.docx *.zip)"}));
        // Both paths are made canonical, since the temporary folder may be spelled in more than
        // one way.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        if (accept) {
            dialog->selectFile(file.fileName());
            // QFileDialog makes accept() protected while QDialog has it public; the call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept(); // the accept button's path
        } else {
            dialog->reject();
        }
        // The result may need a turn of the event loop after the dialog closes.
        QTRY_VERIFY(result);
        if (accept)
            QCOMPARE(result->value_or(QString()), QDir::toNativeSeparators(file.fileName()));
        else
            QVERIFY(!result->has_value());
        // The dialog must be deleted and not just hidden, or each question would leave one more
        // child on the window. Deletion may be deferred, hence the wait.
        QTRY_VERIFY(!window.findChild<QFileDialog*>());
    }

    void aFolderDialogShowsFoldersOnlyAndGoesWithItsAsker() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The asker is a widget inside the window, so the test can remove it and keep the window:
        // the dialog has to follow its asker, not only the window.
        auto* card = new QWidget(&window);
        std::optional<std::optional<QString>> result;
        fileDialogsRecord(chooseFolder(card, "Search this folder"), &result);
        auto* dialog = window.findChild<QFileDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        // Deleted with the dialog still open and the task waiting; the caller must hear "nothing
        // chosen" and the dialog must go too.
        delete card;
        QTRY_VERIFY(result);
        QVERIFY(!result->has_value());
        QTRY_VERIFY(!window.findChild<QFileDialog*>());
    }
};

TALVIX_TEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
