// The Exclusions section of the settings page against the demo engine: adding each kind through its
// questions (answered as a user does), what is sent and shown, what cancels, refused and hanging
// requests, removing, and the rows kept in place.

#include "core/engine/engine_client.h"
#include "core/theme/theme_controller.h"
#include "features/card_test_support.h"
#include "features/settings/exclusion_rules.h"
#include "features/settings/settings_page.h"
#include "features/settings/settings_views.h"
#include "kit/app_theme.h"
#include "kit/file_dialogs.h"
#include "kit/modal_overlay.h"
#include "kit/toast.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::test;

namespace {

QJsonObject rule(const QString& type, const QString& value, const QString& scope) {
    return {{"type", type}, {"value", value}, {"scope", scope}};
}

struct ExclusionsRig : SettingsRig {
    bool settle() {
        return QTest::qWaitFor([this] { return page && page->exclusionsPending() == 0; }, 15000);
    }
    QJsonArray engineRules() const { return engine.get("/exclusions").object()["rules"].toArray(); }
    bool fault(const QString& path, const QString& mode, int count = 1, int delayMs = 0,
               int status = 503) const {
        return SettingsRig::fault(path, mode, QStringLiteral("POST"), count, delayMs, status);
    }
    // The question shown now, once it has come in.
    ModalOverlay* dialog(int ms = 3000) const {
        ModalOverlay* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (ModalOverlay* o : window.findChildren<ModalOverlay*>())
                    if (!o->closed() && o->content()->isVisible())
                        found = o;
                return found != nullptr;
            },
            ms);
        return found;
    }
    QPushButton* addButton(const QString& label) const {
        for (QPushButton* b : page->exclusionButtons())
            if (b->text() == label)
                return b;
        return nullptr;
    }
    // Presses an add button and types `text` into its question; false when no question came.
    bool typeValue(const QString& button, const QString& text, bool next = true) {
        QPushButton* b = addButton(button);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        ModalOverlay* asked = dialog();
        auto* field = asked ? asked->content()->findChild<QLineEdit*>("answer") : nullptr;
        if (!field)
            return false;
        QTest::keyClicks(field, text);
        QTest::keyClick(field, next ? Qt::Key_Return : Qt::Key_Escape);
        return true;
    }
    // The scope question's rows by value, or none when it did not come.
    ModalOverlay* scopeQuestion(int ms = 3000) const {
        ModalOverlay* asked = dialog(ms);
        return asked && asked->content()->findChild<QWidget*>("realtime") ? asked : nullptr;
    }
    bool pickScope(const QString& scope) {
        ModalOverlay* asked = scopeQuestion();
        QWidget* row = asked ? asked->content()->findChild<QWidget*>(scope) : nullptr;
        if (!row)
            return false;
        QTest::mouseClick(row, Qt::LeftButton);
        return true;
    }
    settings::ExclusionList* list() const { return page->exclusionList(); }
    QStringList titles() const {
        QStringList out;
        for (const ExclusionRow& row : list()->rows())
            out << row.title;
        return out;
    }
    // The index of the rule with that title, -1 when there is none.
    int rowTitled(const QString& title) const { return int(titles().indexOf(title)); }
    const ExclusionRow& row(int index) const { return list()->rows()[index]; }
    void clickRemove(int index) const {
        QTest::mouseClick(list(), Qt::LeftButton, {}, list()->removeRect(index).center());
    }
    // The keyboard way: the list focused on that rule's remove button, Space.
    void pressRemove(int index) const {
        list()->setFocus();
        list()->setCurrent(index);
        QTest::keyClick(list(), Qt::Key_Space);
    }
};

} // namespace

class ExclusionsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppTheme::instance().setDark(true, false); }

    // The engine's three rules in its order, in the section between Scans and Performance.
    void showsTheEnginesRules() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QStringList sections;
        for (const settings::Section* s : rig.page->sections())
            sections << s->title();
        QCOMPARE(sections.indexOf("Exclusions"), sections.indexOf("Scans and updates") + 1);
        QCOMPARE(sections.indexOf("Performance and alerts"), sections.indexOf("Exclusions") + 1);
        QCOMPARE(rig.titles(), QStringList({"SteamLibrary", ".iso", "gcc.exe"}));
        QCOMPARE(rig.page->exclusions().size(), 3);
        QVERIFY(!rig.page->noExclusionsRow()->isVisible());
        QCOMPARE(rig.row(rig.rowTitled("gcc.exe")).subtitle,
                 QString("Program · In real-time protection only\nC:\\Tools\\mingw64\\bin\\gcc.exe"));
        QCOMPARE(rig.row(rig.rowTitled(".iso")).subtitle, QString("File type · In scans only"));
        // Each row's remove button tells what it does.
        const QPoint on = rig.list()->removeRect(1).center();
        QHelpEvent help(QEvent::ToolTip, on, rig.list()->mapToGlobal(on));
        QCoreApplication::sendEvent(rig.list(), &help);
        QCOMPARE(QToolTip::text(), QString("Remove exclusion"));
        QVERIFY(rig.list()->removeAt(rig.list()->rowRect(1).center()) < 0);
        QStringList labels;
        for (QPushButton* b : rig.page->exclusionButtons())
            labels << b->text();
        QCOMPARE(labels,
                 QStringList({"File", "Folder", "File type", "Program", "Detection name", "Path pattern"}));
    }

    // The file, folder and program buttons ask the platform's dialogs with "Exclude" and no
    // filter; what comes back is sent with its type and the scope picked.
    void addsAChosenKind_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QString>("realtimeExplanation");
        const int file = int(FileDialogRequest::Kind::OpenFile);
        const int folder = int(FileDialogRequest::Kind::ChooseFolder);
        const QString watched =
            "Not checked when it starts, and its activity isn't watched. Scans still check it.";
        const QString changes = "Not checked as it changes. Scans still check it.";
        QTest::newRow("file") << "File" << file << "C:\\Users\\Sam\\setup.exe"
                              << "all" << rule("path", "C:\\Users\\Sam\\setup.exe", "all") << changes;
        QTest::newRow("folder") << "Folder" << folder << "D:\\Games"
                                << "scan" << rule("path", "D:\\Games", "scan") << changes;
        QTest::newRow("program") << "Program" << file << "C:\\Tools\\app.exe"
                                 << "realtime" << rule("process", "C:\\Tools\\app.exe", "realtime")
                                 << watched;
    }
    void addsAChosenKind() {
        QFETCH(QString, button);
        QFETCH(int, dialog);
        QFETCH(QString, chosen);
        QFETCH(QString, scope);
        QFETCH(QJsonObject, sent);
        QFETCH(QString, realtimeExplanation);
        QList<FileDialogRequest> asked;
        ScopedFileDialogHook hook([&](const FileDialogRequest& request, FileDialogAnswer answer) {
            asked << request;
            answer({chosen});
        });
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QTest::mouseClick(rig.addButton(button), Qt::LeftButton);
        ModalOverlay* scopes = rig.scopeQuestion();
        QVERIFY(scopes);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(int(asked[0].kind), dialog);
        QCOMPARE(asked[0].confirmText, QString("Exclude"));
        QVERIFY(asked[0].groups.isEmpty());
        QCOMPARE(scopes->content()->findChild<QWidget*>("realtime")->accessibleDescription(),
                 realtimeExplanation);
        QVERIFY(rig.pickScope(scope));
        QTRY_COMPARE(rig.toasts, QStringList({ExclusionTexts::addedToast(scope)}));
        QVERIFY(rig.engineRules().contains(sent));
        QCOMPARE(rig.list()->rows().last().rule, sent);
    }

    // A cancelled file or folder dialog ends the add: no scope question, nothing sent.
    void aCancelledDialogSendsNothing() {
        ScopedFileDialogHook hook([](const FileDialogRequest&, FileDialogAnswer answer) { answer({}); });
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        for (const QString button : {"File", "Folder", "Program"}) {
            QTest::mouseClick(rig.addButton(button), Qt::LeftButton);
            QVERIFY(!rig.scopeQuestion(400));
        }
        QCOMPARE(rig.engineRules().size(), 3);
        QVERIFY(rig.toasts.isEmpty());
    }

    // Each typed kind sends its type, the trimmed (or unquoted) value and the scope picked, shows
    // the new row and says where it applies.
    void addsATypedKind_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QString>("title");
        QTest::newRow("path pattern") << "Path pattern"
                                      << "C:\\Games\\*"
                                      << "all" << rule("path", "C:\\Games\\*", "all") << "*";
        QTest::newRow("quoted pattern")
            << "Path pattern"
            << "  \"C:\\My Games\\*.sav\"  "
            << "realtime" << rule("path", "C:\\My Games\\*.sav", "realtime") << "*.sav";
        QTest::newRow("file type, trimmed") << "File type"
                                            << "  .vmdk "
                                            << "scan" << rule("extension", ".vmdk", "scan") << ".vmdk";
        QTest::newRow("detection") << "Detection name"
                                   << "PUP.Optional.*"
                                   << "realtime" << rule("threat", "PUP.Optional.*", "realtime")
                                   << "PUP.Optional.*";
    }
    void addsATypedKind() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, scope);
        QFETCH(QJsonObject, sent);
        QFETCH(QString, title);
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QVERIFY(rig.typeValue(button, typed));
        ModalOverlay* asked = rig.scopeQuestion();
        QVERIFY(asked);
        QStringList shown;
        for (QLabel* l : asked->content()->findChildren<QLabel*>())
            shown << l->text();
        QVERIFY(shown.contains("Where should this apply?"));
        QVERIFY(shown.contains("Not checked as it changes. Scans still check it."));
        QVERIFY(rig.pickScope(scope));
        QTRY_COMPARE(rig.toasts.size(), 1);
        QCOMPARE(rig.toasts.first(), ExclusionTexts::addedToast(scope));
        QCOMPARE(rig.kinds.first(), ToastKind::success);
        QVERIFY(rig.engineRules().contains(sent));
        QCOMPARE(rig.page->exclusions().size(), 4);
        QCOMPARE(rig.titles().last(), title);
        QCOMPARE(rig.list()->rows().last().rule, sent);
    }

    // Nothing typed, cancelled or no scope picked: nothing is sent.
    void nothingSent_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("scopeAsked");
        QTest::newRow("spaces only") << "   " << true << false;
        QTest::newRow("empty quotes") << "\"  \"" << true << false;
        QTest::newRow("text cancelled") << "C:\\Games" << false << false;
        QTest::newRow("scope dismissed") << "C:\\Games" << true << true;
    }
    void nothingSent() {
        QFETCH(QString, typed);
        QFETCH(bool, next);
        QFETCH(bool, scopeAsked);
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        const QJsonArray before = rig.engineRules();
        QVERIFY(rig.typeValue("Path pattern", typed, next));
        ModalOverlay* asked = rig.scopeQuestion(scopeAsked ? 3000 : 600);
        QCOMPARE(asked != nullptr, scopeAsked);
        if (asked)
            QTest::keyClick(asked->focusWidget() ? asked->focusWidget() : asked, Qt::Key_Escape);
        QTRY_VERIFY(!rig.dialog(100));
        QTest::qWait(200);
        QCOMPARE(rig.page->exclusionsPending(), 0);
        QCOMPARE(rig.engineRules(), before);
        QVERIFY(rig.toasts.isEmpty());
        QCOMPARE(rig.page->exclusions().size(), 3);
    }

    void aRefusedAddKeepsTheList() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QVERIFY(rig.fault("/exclusions", "error", 1, 0, 422));
        const QStringList before = rig.titles();
        QVERIFY(rig.typeValue("File type", ".iso2"));
        QVERIFY(rig.pickScope("all"));
        QTRY_COMPARE(rig.kinds, QList<ToastKind>({ToastKind::error}));
        QVERIFY(rig.settle());
        QCOMPARE(rig.titles(), before);
        QCOMPARE(rig.engineRules().size(), 3);
    }

    // The engine refuses a value of more than 1,024 characters with a sentence of its own.
    void anOverlongValueIsRefused() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QVERIFY(rig.typeValue("Detection name", QString(1025, 'a')));
        QVERIFY(rig.pickScope("scan"));
        QTRY_COMPARE(rig.kinds, QList<ToastKind>({ToastKind::error}));
        QVERIFY(rig.toasts.first().startsWith("That is too long to exclude."));
        QCOMPARE(rig.page->exclusions().size(), 3);
    }

    // Removing sends the rule's own members: a missing scope as null, an unknown one as it is.
    void removalSendsTheRulesOwnMembers() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open("many-exclusions"));
        QCOMPARE(rig.page->exclusions().size(), 200);
        for (const QString title : {"Keep", ".vhdx"}) {
            const int index = rig.rowTitled(title);
            QVERIFY2(index >= 0, qPrintable(title));
            const QJsonObject gone = rig.row(index).rule;
            rig.clickRemove(index);
            QVERIFY(rig.settle());
            QVERIFY2(rig.toasts.isEmpty(), qPrintable(rig.toasts.join(' ')));
            QVERIFY(!rig.engineRules().contains(gone));
            QCOMPARE(rig.rowTitled(title), -1);
        }
        QCOMPARE(rig.page->exclusions().size(), 198);
    }

    void theLastRemovalShowsNoExclusions() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        while (rig.list()->count() > 0) {
            QVERIFY(!rig.page->noExclusionsRow()->isVisible());
            rig.pressRemove(rig.list()->count() - 1);
            QVERIFY(rig.settle());
        }
        QVERIFY(rig.toasts.isEmpty());
        QCOMPARE(rig.engineRules().size(), 0);
        QVERIFY(!rig.list()->isVisible());
        QVERIFY(rig.page->noExclusionsRow()->isVisible());
        QCOMPARE(rig.page->noExclusionsRow()->title(), QString("No exclusions"));
        QCOMPARE(
            rig.page->noExclusionsRow()->subtitle(),
            QString("Add a game, a developer tool or anything else you trust that Talvix keeps flagging"));
        QVERIFY(rig.page->noExclusionsRow()->y() < rig.page->exclusionButtons().first()->parentWidget()->y());
        // The focus went from the gone list to the first add button, not off the page.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(rig.page->exclusionButtons().first()));
    }

    // After a rule goes, by Space on its remove or by a click, the focus leaves the list (where it
    // would sit on the next rule's remove, one more Space from removing it too) for the first add
    // button, and the page stays where it was.
    void focusAfterARemoval_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("keyboard") << false;
        QTest::newRow("mouse") << true;
    }
    void focusAfterARemoval() {
        QFETCH(bool, byMouse);
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        const int before = rig.list()->count();
        QVERIFY(before >= 2);
        auto* area = rig.page->findChild<QScrollArea*>();
        QVERIFY(area);
        area->ensureWidgetVisible(rig.list());
        QCoreApplication::processEvents();
        const int scrolled = area->verticalScrollBar()->value();
        if (byMouse)
            rig.clickRemove(0);
        else
            rig.pressRemove(0);
        QVERIFY(rig.settle());
        QCOMPARE(rig.list()->count(), before - 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(rig.page->exclusionButtons().first()));
        QCOMPARE(area->verticalScrollBar()->value(), scrolled);
    }

    void aRefusedRemovalKeepsTheList() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        // Gone from the engine behind the page's back: the engine says so, the row stays.
        QVERIFY(rig.engine.post("/exclusions/remove", rule("extension", ".iso", "scan")).status == 200);
        rig.clickRemove(rig.rowTitled(".iso"));
        QVERIFY(rig.settle());
        QCOMPARE(rig.toasts, QStringList({"This exclusion is not on the list any more. (404)"}));
        QCOMPARE(rig.titles(), QStringList({"SteamLibrary", ".iso", "gcc.exe"}));
        QVERIFY(rig.fault("/exclusions/remove", "error"));
        rig.clickRemove(rig.rowTitled("gcc.exe"));
        QVERIFY(rig.settle());
        QCOMPARE(rig.kinds, QList<ToastKind>({ToastKind::error, ToastKind::error}));
        QCOMPARE(rig.engineRules().size(), 2);
        // The row can be removed again once the engine works.
        rig.clickRemove(rig.rowTitled("gcc.exe"));
        QVERIFY(rig.settle());
        QCOMPARE(rig.titles(), QStringList({"SteamLibrary"}));
    }

    // A second click, or a key press, while the removal is on its way sends nothing more.
    void aDoubleClickRemovesOnce() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QVERIFY(rig.fault("/exclusions/remove", "slow", 1, 600));
        const int iso = rig.rowTitled(".iso");
        rig.clickRemove(iso);
        QTest::mouseDClick(rig.list(), Qt::LeftButton, {}, rig.list()->removeRect(iso).center());
        rig.pressRemove(iso);
        QCOMPARE(rig.page->exclusionsPending(), 1);
        QVERIFY(rig.settle());
        QVERIFY(rig.toasts.isEmpty());
        QCOMPARE(rig.titles(), QStringList({"SteamLibrary", "gcc.exe"}));
    }

    // An answer redraws the list in place: no widget made or deleted, the scroll position and the
    // focus stay; the folder test runs once per answer, never when something else is redrawn.
    void answersUpdateInPlace() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        const QString folder = rig.engine.home();
        QVERIFY(rig.engine.post("/exclusions", rule("path", folder, "all")).status == 200);
        const int testsBefore = folderTestsMade();
        QVERIFY(rig.open());
        // SteamLibrary and the data folder; the others are no paths.
        QCOMPARE(folderTestsMade(), testsBefore + 2);
        QCOMPARE(rig.row(rig.rowTitled(QDir(folder).dirName())).icon, QString("folder"));
        QCOMPARE(rig.row(rig.rowTitled("SteamLibrary")).icon, QString("insert_drive_file"));
        const int tests = folderTestsMade();
        rig.page->showDocument(*rig.page->settingsDocument());
        AppTheme::instance().setDark(false, false);
        rig.window.repaint();
        QCOMPARE(folderTestsMade(), tests);

        QScrollBar* bar = rig.page->scrollArea()->verticalScrollBar();
        rig.page->scrollArea()->ensureWidgetVisible(rig.list());
        QTRY_VERIFY(bar->value() > 0);
        const int scrolled = bar->value();
        auto* section = rig.page->findChild<settings::Section*>("exclusions");
        QVERIFY(section);
        const int widgets = section->findChildren<QWidget*>().size();
        rig.pressRemove(rig.rowTitled(".iso"));
        QVERIFY(rig.settle());
        QCOMPARE(rig.titles(), QStringList({"SteamLibrary", "gcc.exe", QDir(folder).dirName()}));
        QCOMPARE(section->findChildren<QWidget*>().size(), widgets);
        QCOMPARE(bar->value(), scrolled);
        // Not on gcc.exe's remove, one Space from removing it too: on the first add button.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(rig.page->exclusionButtons().first()));
        QCOMPARE(folderTestsMade(), tests + 2);
    }

    // The add buttons' icons take the text colour of the theme switched to.
    void addButtonIconsFollowTheTheme() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QPushButton* file = rig.addButton("File");
        const QImage dark = file->icon().pixmap(18).toImage();
        AppTheme::instance().setDark(false, false);
        const QImage light = file->icon().pixmap(18).toImage();
        QVERIFY(dark != light);
        AppTheme::instance().setDark(true, false);
        QCOMPARE(file->icon().pixmap(18).toImage(), dark);
    }

    // The remove buttons answer the keyboard: Up and Down move between the rules.
    void keyboardMovesBetweenRules() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        rig.list()->setFocus();
        QCOMPARE(rig.list()->current(), 0);
        QTest::keyClick(rig.list(), Qt::Key_Down);
        QTest::keyClick(rig.list(), Qt::Key_Down);
        QTest::keyClick(rig.list(), Qt::Key_Down); // past the last: stays
        QCOMPARE(rig.list()->current(), 2);
        QTest::keyClick(rig.list(), Qt::Key_Up);
        QTest::keyClick(rig.list(), Qt::Key_Delete);
        QVERIFY(rig.settle());
        QCOMPARE(rig.titles(), QStringList({"SteamLibrary", "gcc.exe"}));
    }

    // Leaving while an add hangs: the engine still gets it, the gone page shows nothing.
    void leavingWhileAnAddHangs() {
        ExclusionsRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        QVERIFY(rig.open());
        QVERIFY(rig.fault("/exclusions", "hang"));
        QVERIFY(rig.typeValue("File type", ".hang"));
        QVERIFY(rig.pickScope("scan"));
        QTRY_COMPARE(rig.page->exclusionsPending(), 1);
        delete rig.page.data();
        QVERIFY(rig.engine.clearFaults());
        QTRY_VERIFY(rig.engineRules().contains(rule("extension", ".hang", "scan")));
        QTest::qWait(200);
        QVERIFY(rig.toasts.isEmpty());
    }
};

TALVIX_TEST_MAIN(ExclusionsTest)
#include "exclusions_test.moc"
