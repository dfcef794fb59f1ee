// The recovery cards against an engine: the result browser's chips, filter and choices on a
// scripted engine; searches, saves, versions, drive checks, file repairs and USB repairs against
// the demo engine with its clock stepped.

#include "card_test_support.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_reach.h"
#include "features/recovery/drive_check_card.h"
#include "features/recovery/earlier_versions_card.h"
#include "features/recovery/file_repair_card.h"
#include "features/recovery/found_list.h"
#include "features/recovery/recover_files_card.h"
#include "features/recovery/recovery_parts.h"
#include "features/recovery/recovery_texts.h"
#include "features/recovery/usb_virus_card.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/feature_card.h"
#include "kit/file_dialogs.h"
#include "kit/pill_progress.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::recovery;
using namespace talvix::test;

namespace {

// The removable drive most tests use. Every call parses the JSON again, so a test can change its
// own copy, as the RAW and disk image cases do, without touching the record another test gets.
DriveRecord driveE() {
    return DriveRecord::fromJson(QJsonDocument::fromJson(R"({"drive":"E:\\","label":"Backup","fs":"exFAT",
        "kind":"removable","internal":false,"media":"USB flash drive","size":64000000000})")
                                     .object());
}

// The internal system drive. It takes the other branch in several cards: the drive check is put
// off to the next restart, the USB card refuses to check it, and the recovery card shows its SSD
// note.
DriveRecord driveC() {
    return DriveRecord::fromJson(QJsonDocument::fromJson(R"({"drive":"C:\\","label":"Windows","fs":"NTFS",
        "system":true,"internal":true,"media":"SSD","size":512000000000})")
                                     .object());
}

// 12 good photos, 3 overwritten documents and one item of a kind the app doesn't know.
QJsonObject twelvePhotos(bool withDrive = true) {
    // The overwritten documents go in first on purpose. A list that kept the engine's order would
    // start with Report 1.docx, so expecting IMG_1.jpg first proves that the card sorts by chance.
    // In total 3 + 12 + 1 gives the 16 files that the texts and chips count.
    QJsonArray items;
    for (int i = 1; i <= 3; ++i)
        items.append(QJsonObject{{"id", 100 + i},
                                 {"name", QString("Report %1.docx").arg(i)},
                                 {"folder", "Work"},
                                 {"size", 1000},
                                 {"chance", "poor"},
                                 {"kind", "document"},
                                 {"source", "list"}});
    // Each photo is exactly 1 MB, so choosing all twelve makes the size on the "Recover" button a
    // round 12 MB.
    for (int i = 1; i <= 12; ++i)
        items.append(QJsonObject{{"id", i},
                                 {"name", QString("IMG_%1.jpg").arg(i)},
                                 {"folder", "DCIM"},
                                 {"size", 1024 * 1024},
                                 {"chance", "good"},
                                 {"kind", "photo"},
                                 {"source", "list"}});
    // This item counts in "All 16" but in neither "Photos 12" nor "Documents 3". Its 2048 bytes
    // are too few to change the rounded size when it is chosen along with the photos.
    items.append(QJsonObject{{"id", 200},
                             {"name", "Handwriting.ttf"},
                             {"size", 2048},
                             {"chance", "partial"},
                             {"kind", "font"},
                             {"source", "list"}});
    QJsonObject answer{{"fs", "exFAT"}, {"items", items}};
    // Without this key the items don't say which drive they came from. The search status in
    // Scripted still names E, so a test that leaves the key out shows that the status alone is not
    // enough to allow a save.
    if (withDrive)
        answer.insert("drive", "E");
    return answer;
}

// A scripted engine: one finished search whose items are `items`; failing item loads first.
struct Scripted {
    // Members are destroyed in reverse order, so the client goes before the server it talks to,
    // and the home folder with the token file goes last.
    TestHome home;
    FakeEngineServer server;
    std::unique_ptr<EngineClient> client;
    QJsonObject items;
    // How many item loads are still to be answered with 503. The handler counts it down, so it
    // must be set before the card makes its first load.
    int itemFailures = 0;
    // The body of every posted save, in order of arrival. An empty list is the proof that a
    // refused save never reached the engine.
    QList<QJsonValue> restores;

    // Replaces any handler already set on the server, so a test with its own answers sets its
    // handler and calls connect() instead. The handler keeps a pointer to this object and reads
    // `items` and `itemFailures` when a request comes in, not when it is set.
    bool start() {
        server.setHandler([this](const RecordedRequest& r) {
            // The search is finished from the first read on, so the card goes straight to loading
            // the items and no test has to start a search. The 16 is fixed and has to agree with
            // twelvePhotos().
            if (r.target == "/recovery/scan")
                return FakeAnswer::json(QJsonObject{{"state", "done"}, {"drive", "E"}, {"found", 16}});
            if (r.target == "/recovery/scan/items") {
                // One failure is used up per request: with itemFailures at 1 the first load gets
                // 503 and the second gets the items.
                if (itemFailures > 0) {
                    --itemFailures;
                    return FakeAnswer::json(QJsonObject{{"detail", "busy"}}, 503);
                }
                return FakeAnswer::json(items);
            }
            if (r.target == "/recovery/restore" && r.method == "POST") {
                restores << r.json();
                return FakeAnswer::json(QJsonObject{{"state", "running"}});
            }
            // Any other request is told "idle". That includes a later read of /recovery/restore,
            // so a posted save is seen as running in its own answer only.
            return FakeAnswer::json(QJsonObject{{"state", "idle"}});
        });
        return connect();
    }
    // Listens with the handler set on `server` and makes the client.
    bool connect() {
        // The token file is written in full and closed before the client is made. A short write
        // counts as a failure too: the 6 is the length of the text.
        QFile token(home.file("api.token"));
        if (!token.open(QIODevice::WriteOnly) || token.write("secret") != 6)
            return false;
        token.close();
        // Listening comes before the options are filled in, because the port given to the client
        // is read from the listening server.
        if (!server.listen())
            return false;
        EngineClient::TestOptions options;
        options.port = server.port();
        client = EngineClient::forTests(options);
        return true;
    }
};

// Reads the filter and not the model behind it, so the names come in the order shown and without
// the rows that the chips or the search text hide.
QStringList visibleNames(RecoverFilesCard* card) {
    QStringList names;
    for (int i = 0; i < card->filter()->rowCount(); ++i)
        names << card->filter()->index(i, 0).data().toString();
    return names;
}

// The card must have a FeatureCard below it. A card without a status gives an empty string, so the
// checks can compare plain text.
QString status(QWidget* card) {
    return card->findChild<FeatureCard*>()->status().value_or(QString());
}

// Gives the role, such as &ShieldColors::safe, and not a colour value, so the checks name what a
// colour means whatever shade the theme gives it.
ColorRole statusRole(QWidget* card) {
    return card->findChild<StatusKeeper*>()->role();
}

// Answers every file dialog with `paths` and remembers what was asked.
struct DialogAnswers {
    explicit DialogAnswers(QStringList answer) : paths(std::move(answer)) {}
    // Read when a dialog is asked for, not when the hook is set, so a test can change it between
    // two clicks. An empty list stands for a cancelled dialog.
    QStringList paths;
    QList<FileDialogRequest> asked;
    // Declared last, so the hook is set after the two lists it uses exist and is taken away before
    // they go. It holds a pointer to this object, which therefore has to stay where it is.
    ScopedFileDialogHook hook{[this](const FileDialogRequest& request, FileDialogAnswer answer) {
        asked << request;
        answer(paths);
    }};
};

// Clicks the named button in the rig's dialog. It returns false if no dialog opens within 3
// seconds or if the dialog has no such button, so a wrong button text fails the caller's QVERIFY
// instead of crashing.
bool answerDialog(CardRig& rig, const QString& button) {
    ModalOverlay* overlay = nullptr;
    // The condition stores the overlay as it looks for it, so the dialog that ended the wait is
    // the one used below.
    if (!QTest::qWaitFor([&] { return (overlay = rig.dialog()) != nullptr; }, 3000))
        return false;
    QPushButton* b = buttonWithText(overlay->content(), button);
    if (!b)
        return false;
    b->click();
    return true;
}

} // namespace

// Each test makes one card and drives it through its real buttons. Tests on the demo engine start
// m_rig themselves and move its clock with advance(), so long jobs take no real time; tests that
// need exact answers or failures use Scripted and leave the rig alone. The usual order is: make
// the spy, click, wait until the card says it is running, step the clock, then wait for the
// result.
class RecoveryCardsTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // Qt Test calls this after every test function, also after a failed one and after those on a
    // Scripted engine, so it has to work on a rig that was never started.
    void cleanup() { m_rig.cleanup(); }

    // The browser: chips count every item, overwritten ones wait behind their chip, and
    // "Choose all" works on what is shown while "Recover" counts every chosen file.
    void theResultBrowser() {
        Scripted engine;
        engine.items = twelvePhotos();
        QVERIFY(engine.start());
        // Declared after the engine, so the window and the card it owns are destroyed first, while
        // the client the card uses still exists.
        QWidget window;
        window.resize(900, 900);
        auto* card = new RecoverFilesCard(engine.client.get(), driveE(), &window);
        card->resize(880, 880);
        window.show();
        // Nothing here asks for a load: the card makes its first one by itself, and this spy tells
        // when its answer has been taken in.
        QSignalSpy refreshed(card, &RecoverFilesCard::refreshed);
        QVERIFY(refreshed.wait(5000));
        // The 16 includes the overwritten files that the list holds back. The 12 counts "good"
        // only, so the font with its "partial" chance is left out.
        QCOMPARE(status(card), QStringLiteral("16 files found on E:, 12 with a good chance of coming back"));
        QCOMPARE(statusRole(card), &ShieldColors::safe);
        QVERIFY(card->browser()->isVisibleTo(card));
        // Good chances first; the overwritten ones are not listed yet.
        QCOMPARE(visibleNames(card).size(), 13);
        QCOMPARE(visibleNames(card).first(), QStringLiteral("IMG_1.jpg"));
        // The partial font comes after all the photos. Together they make the 13 rows: 12 good, 1
        // partial, and none of the 3 poor ones.
        QCOMPARE(visibleNames(card).last(), QStringLiteral("Handwriting.ttf"));
        QCOMPARE(card->kindChip("all")->label(), QStringLiteral("All 16"));
        QCOMPARE(card->kindChip("photo")->label(), QStringLiteral("Photos 12"));
        QCOMPARE(card->kindChip("document")->label(), QStringLiteral("Documents 3"));
        // A kind with no items has its chip hidden rather than shown with a zero.
        QVERIFY(!card->kindChip("video")->isVisibleTo(card));
        QVERIFY(card->kindChip("all")->selected());
        QCOMPARE(card->overwrittenChip()->label(), QStringLiteral("Show 3 overwritten"));

        card->kindChip("photo")->tap();
        QVERIFY(card->kindChip("photo")->selected());
        // The number on the button counts the rows shown now, here the photos, and not all 16
        // files.
        QCOMPARE(card->chooseAllButton()->text(), QStringLiteral("Choose all 12"));
        card->chooseAllButton()->click();
        QCOMPARE(card->model()->selection().size(), 12);
        // Once every shown row is chosen, the same button clears the choice.
        QCOMPARE(card->chooseAllButton()->text(), QStringLiteral("Clear"));
        QCOMPARE(card->recoverButton()->text(), QStringLiteral("Recover 12 · 12 MB"));
        // Another filter keeps the choice; "Recover" counts what is not shown too.
        card->kindChip("all")->tap();
        // The button counts the shown rows, not the ones left to choose. Twelve of the 13 are
        // already chosen, and the single unchosen font is enough to turn "Clear" back into "Choose
        // all".
        QCOMPARE(card->chooseAllButton()->text(), QStringLiteral("Choose all 13"));
        // The search ignores case and the spaces around the text: "  HAND " finds Handwriting.ttf.
        card->searchField()->setText("  HAND ");
        QCOMPARE(visibleNames(card), QStringList({"Handwriting.ttf"}));
        // A real click on the check box of the first visible row. That row is the font, which is
        // not first in the model, so the choice growing from 12 to 13 shows that the view's row
        // was mapped to the right item. A wrong mapping could hit a photo and take it out of the
        // choice instead.
        QTest::mouseClick(card->list()->viewport(), Qt::LeftButton, {}, card->list()->checkRect(0).center());
        QCOMPARE(card->model()->selection().size(), 13);
        QCOMPARE(card->recoverButton()->text(), QStringLiteral("Recover 13 · 12 MB"));
        // "work" is in no file name, only in the folder of the three overwritten documents. While
        // these are hidden nothing matches; the chip tapped below brings them in, which shows that
        // the search looks at folders and keeps to the overwritten filter.
        card->searchField()->setText("work");
        QVERIFY(card->nothingMatches()->isVisibleTo(card));
        QVERIFY(!card->chooseAllButton()->isEnabled());
        card->overwrittenChip()->tap();
        QCOMPARE(card->overwrittenChip()->label(), QStringLiteral("Hide overwritten"));
        QCOMPARE(visibleNames(card), QStringList({"Report 1.docx", "Report 2.docx", "Report 3.docx"}));
        // The list is as high as its rows up to a limit: three rows get exactly three row heights,
        // while the full list below stops at kMaxHeight.
        QCOMPARE(card->list()->height(), 3 * CheckListModel::kRowHeight);
        card->searchField()->clear();
        QCOMPARE(card->list()->height(), CheckListView::kMaxHeight);
        // Showing the overwritten files adds rows to the list but nothing to the chip, which
        // counted them from the start.
        QCOMPARE(card->kindChip("all")->label(), QStringLiteral("All 16"));
        card->chooseAllButton()->click(); // all 16 shown, 13 chosen: chooses the rest
        QCOMPARE(card->model()->selection().size(), 16);
        card->chooseAllButton()->click();
        QVERIFY(card->model()->selection().isEmpty());
        // With nothing chosen the button is hidden, not just disabled.
        QVERIFY(!card->recoverButton()->isVisibleTo(card));
    }

    // One failed load of a finished search's items no longer leaves "No deleted files" for good: it
    // is made again when the engine answers after being away, and not on a timer meanwhile.
    void aFailedItemLoadIsTriedAgain() {
        Scripted engine;
        engine.items = twelvePhotos();
        engine.itemFailures = 1;
        QVERIFY(engine.start());
        QWidget window;
        auto* card = new RecoverFilesCard(engine.client.get(), driveE(), &window);
        QSignalSpy refreshed(card, &RecoverFilesCard::refreshed);
        // The signal comes for a failed item load too, so this wait ends with the list still
        // empty.
        QVERIFY(refreshed.wait(5000));
        QVERIFY(card->model()->rows().isEmpty());
        QVERIFY(!card->polling());
        EngineReach& reach = EngineReach::of(*engine.client);
        // Going down and coming back is what makes the card load again. The one planned failure is
        // used up by now, so this load gets all 16 items.
        reach.setDown(true);
        reach.setDown(false);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(card->model()->rows().size(), 16);
    }

    // The destination must be known to be on another drive before anything is sent.
    void theSavedDriveIsChecked_data() {
        // An empty refusal marks the row in which the save has to go through. In the others it is
        // the exact text of the expected toast.
        QTest::addColumn<bool>("itemsDrive");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("drive unknown") << false << R"(C:\Rescue)" << kUnknownDriveRefusal;
        // The long path prefix and the small drive letter must not hide that this is E: the path
        // has to be reduced to its drive before the two are compared.
        QTest::newRow("same drive, long path") << true << R"(\\?\e:\Rescue)" << sameDriveRefusal("E:");
        QTest::newRow("same drive, slashes") << true << "e:/Rescue" << sameDriveRefusal("E:");
        QTest::newRow("another drive") << true << R"(C:\Rescue)" << QString();
    }
    void theSavedDriveIsChecked() {
        QFETCH(bool, itemsDrive);
        QFETCH(QString, dest);
        QFETCH(QString, refusal);
        Scripted engine;
        engine.items = twelvePhotos(itemsDrive);
        QVERIFY(engine.start());
        QWidget window;
        window.resize(900, 700);
        auto* card = new RecoverFilesCard(engine.client.get(), driveE(), &window);
        window.show();
        QSignalSpy refreshed(card, &RecoverFilesCard::refreshed);
        QVERIFY(refreshed.wait(5000));
        // Chosen in the order 3, 1, 2 but expected in the request as 1, 2, 3: the order of
        // choosing doesn't reach the engine.
        card->model()->select({3, 1, 2}, true);
        DialogAnswers dialogs({dest});
        ToastSpy toasts(&window);
        QSignalSpy ended(card, &RecoverFilesCard::actionEnded);
        card->recoverButton()->click();
        // The two outcomes are awaited differently. An accepted save is over when actionEnded
        // comes; a refused one is known by its toast, and only after that does an empty `restores`
        // mean that nothing was sent.
        if (refusal.isEmpty()) {
            QVERIFY(ended.wait(5000));
            QCOMPARE(engine.restores.size(), 1);
            QCOMPARE(engine.restores[0]["ids"].toArray(), QJsonArray({1, 2, 3}));
            QCOMPARE(engine.restores[0]["dest"].toString(), dest);
        } else {
            QTRY_COMPARE(toasts.messages(), QStringList({refusal}));
            QVERIFY(engine.restores.isEmpty());
        }
        // Checked for refused folders too, since the drive can only be compared once a folder has
        // been picked. value(0) gives an empty request if no dialog was asked for, so the
        // comparison fails instead of reading past the end.
        QCOMPARE(dialogs.asked.value(0).confirmText, QStringLiteral("Save here"));
    }

    // Deep search of E: after the question, stopped early: what was found is listed; a save
    // then fails in part, and a stopped save is told as stopped.
    void aStoppedDeepSearchAndItsSaves() {
        QVERIFY(m_rig.start());
        auto* card = m_rig.show(new RecoverFilesCard(m_rig.client.get(), driveE()));
        QSignalSpy refreshed(card, &RecoverFilesCard::refreshed);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(status(card), QStringLiteral("Not searched yet"));
        // The deep search asks first, so it is the answer to the dialog and not this click that
        // starts it.
        card->deepButton()->click();
        QVERIFY(answerDialog(m_rig, "Search"));
        QTRY_VERIFY(card->search().running());
        QCOMPARE(status(card), QStringLiteral("Waiting for Windows' permission…"));
        QVERIFY(card->stopButton()->isVisibleTo(card));
        QVERIFY(card->progress()->isVisibleTo(card));
        // The clock is stepped only after the card was seen running. Until then the status speaks
        // of Windows' permission and has no percentage; a step of 4 brings the search to 10%.
        QVERIFY(m_rig.engine->advance(4));
        QTRY_VERIFY(status(card).startsWith("Searching the whole of Backup (E:) for files… 10% · "));
        card->stopButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(card->search().state, QStringLiteral("cancelled"), 5000);
        // The items come with a request of their own after the state has changed, so "cancelled"
        // alone doesn't mean that the list is filled.
        QTRY_VERIFY(!card->model()->rows().isEmpty());
        // Taken from the list and not written as a number, because it depends on how far the
        // search got before the stop.
        const int found = int(card->model()->rows().size());
        QVERIFY(status(card).startsWith(QString::number(found) + " files found on E:"));
        QVERIFY(status(card).endsWith(" (search stopped early)"));

        // Three saved, two of them fail and the drive fills up.
        QVERIFY(m_rig.scenario("restore-partial"));
        card->model()->select({1, 2, 3, 4}, true);
        DialogAnswers dialogs({R"(C:\Rescue)"});
        ToastSpy toasts(m_rig.window.get());
        card->recoverButton()->click();
        // The save has to be running before the clock moves, or the step would pass with no save
        // to carry forward.
        QTRY_VERIFY(card->save().running());
        QVERIFY(card->stopSaveButton()->isVisibleTo(card));
        QVERIFY(m_rig.engine->advance(4));
        QTRY_COMPARE_WITH_TIMEOUT(toasts.spy.size(), 1, 5000);
        QCOMPARE(toasts.title(0), QStringLiteral("Files recovered"));
        QCOMPARE(toasts.kind(0), ToastKind::error);
        QVERIFY(toasts.messages()[0].contains(" 2 couldn't be saved."));
        QVERIFY(toasts.messages()[0].endsWith(" The drive you are saving to is full."));
        // The choice is cleared even though two files failed, so the second save below has to
        // choose its own files.
        QVERIFY(card->model()->selection().isEmpty());
        QVERIFY(card->openButton()->isVisibleTo(card));

        card->model()->select({5, 6}, true);
        card->recoverButton()->click();
        QTRY_VERIFY(card->save().running());
        // Stopped without a clock step in between, so no file has been written yet. That is why
        // the toast below speaks of 0 files and 0 KB.
        card->stopSaveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(toasts.spy.size(), 2, 5000);
        // Stopped before any file was saved: what was saved, as a finished save tells it.
        QCOMPARE(toasts.title(1), QStringLiteral("Files recovered"));
        QCOMPARE(toasts.kind(1), ToastKind::success);
        QCOMPARE(toasts.message(1),
                 "0 files (0 KB) saved in " + card->save().folder.value_or(QString()) + ".");
    }

    // A refused start shows the engine's sentence and keeps both statuses.
    void aRefusedStartKeepsTheStatuses() {
        QVERIFY(m_rig.start());
        auto* card = m_rig.show(new RecoverFilesCard(m_rig.client.get(), driveE()));
        QSignalSpy refreshed(card, &RecoverFilesCard::refreshed);
        QVERIFY(refreshed.wait(5000));
        // Only the POST fails. Reads of the same path still work, so a changed status could not be
        // blamed on a failed read.
        QVERIFY(m_rig.failNext("/recovery/scan", 1, "POST"));
        ToastSpy toasts(m_rig.window.get());
        QSignalSpy ended(card, &RecoverFilesCard::actionEnded);
        card->searchButton()->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(toasts.spy.size(), 1);
        QCOMPARE(toasts.kind(0), ToastKind::error);
        // The start was refused, so neither the search nor the save may be left looking as if it
        // were running.
        QCOMPARE(card->search().state, QStringLiteral("idle"));
        QCOMPARE(card->save().state, QStringLiteral("idle"));
        QCOMPARE(status(card), QStringLiteral("Not searched yet"));
        QVERIFY(card->searchButton()->isEnabled());
        // The drive card's own rules: an unreadable drive allows the deep search only, one that
        // can't be searched shows its note.
        DriveRecord raw = driveE();
        raw.fs = QStringLiteral("RAW");
        card->setDrive(raw);
        QVERIFY(!card->searchButton()->isEnabled());
        QVERIFY(card->deepButton()->isEnabled());
        QCOMPARE(statusRole(card), &ShieldColors::warning);
        DriveRecord image = driveE();
        // Stronger than an unreadable file system: the deep search goes too, and the record's own
        // note says why.
        image.canSearch = false;
        image.note = QStringLiteral("A disk image.");
        card->setDrive(image);
        QVERIFY(!card->deepButton()->isEnabled());
        QCOMPARE(card->driveNote()->text(), QStringLiteral("A disk image."));
        QCOMPARE(status(card), QStringLiteral("Can't be searched"));
        card->setDrive(driveC());
        QVERIFY(card->ssdNote()->isVisibleTo(card));
    }

    void earlierVersions() {
        QVERIFY(m_rig.start());
        // The folder dialog's start folder is made from this variable with "Documents" added, as
        // checked below. A fixed value makes the expected path the same on every machine.
        qputenv("USERPROFILE", R"(C:\Users\Sam)");
        auto* card = m_rig.show(new EarlierVersionsCard(m_rig.client.get()));
        QSignalSpy refreshed(card, &EarlierVersionsCard::refreshed);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(status(card), QStringLiteral("Choose a folder you lost files from"));
        QCOMPARE(card->searchButton()->text(), QStringLiteral("Choose a folder"));
        DialogAnswers dialogs({R"(C:\Users\Sam\Documents)"});
        card->searchButton()->click();
        QTRY_VERIFY(card->search().running());
        QCOMPARE(dialogs.asked[0].confirmText, QStringLiteral("Search this folder"));
        QCOMPARE(dialogs.asked[0].startFolder, QStringLiteral(R"(C:\Users\Sam\Documents)"));
        // The search is stepped in two parts: 2.5 brings it to the comparing stage, where the
        // snapshots are already counted, and 4 more finish it.
        QVERIFY(m_rig.engine->advance(2.5));
        QTRY_VERIFY(status(card).startsWith("Comparing 4 snapshots with your files… "));
        QVERIFY(m_rig.engine->advance(4));
        QTRY_COMPARE_WITH_TIMEOUT(card->search().state, QStringLiteral("done"), 5000);
        QTRY_VERIFY(!card->model()->rows().isEmpty());
        // The number of versions is left to the demo engine; the test requires the status and the
        // "Choose all" button to agree with the rows in the list.
        const int items = int(card->model()->rows().size());
        QCOMPARE(status(card), QString::number(items) + " earlier versions found in 4 snapshots");
        QCOMPARE(card->searchButton()->text(), QStringLiteral("Search another folder"));
        QCOMPARE(card->chooseAllButton()->text(), "Choose all " + QString::number(items));
        card->chooseAllButton()->click();
        QCOMPARE(card->chooseAllButton()->text(), QStringLiteral("Clear"));
        ToastSpy toasts(m_rig.window.get());
        card->recoverButton()->click();
        QTRY_VERIFY(card->save().running());
        QVERIFY(m_rig.engine->advance(4));
        QTRY_COMPARE_WITH_TIMEOUT(toasts.spy.size(), 1, 5000);
        QCOMPARE(toasts.title(0), QStringLiteral("Earlier versions recovered"));

        // A drive without snapshots: turn them on for that drive.
        dialogs.paths = {R"(E:\Photos)"};
        // The changed answer takes effect here: the same button now searches a folder on E, where
        // the engine finds no snapshots.
        card->searchButton()->click();
        QTRY_VERIFY(card->search().running());
        QVERIFY(m_rig.engine->advance(3));
        QTRY_VERIFY_WITH_TIMEOUT(card->turnOnButton()->isVisibleTo(card), 5000);
        QVERIFY(status(card).startsWith("Windows hasn't kept any earlier versions of Backup (E:)."));
        QCOMPARE(statusRole(card), &ShieldColors::warning);
        QSignalSpy ended(card, &EarlierVersionsCard::actionEnded);
        card->turnOnButton()->click();
        QVERIFY(ended.wait(5000));
        QVERIFY(toasts.messages().last().startsWith("Windows now keeps earlier versions of E: "));
        QVERIFY(!card->turnOnButton()->isVisibleTo(card));
        // Back from warning to muted: with snapshots turned on there is nothing left to act on,
        // though there are still no versions to list.
        QCOMPARE(statusRole(card), &ShieldColors::muted);

        // A stop that fails is told.
        card->searchButton()->click();
        QTRY_VERIFY(card->search().running());
        // Set only once the search is running, so the failure meets the stop and nothing before
        // it.
        QVERIFY(m_rig.failNext("/recovery/versions/cancel"));
        card->stopButton()->click();
        // Looks at the newest toast each time it tries again. At first that is still the one about
        // snapshots being turned on, so the check keeps trying until the error has been added.
        QTRY_COMPARE(toasts.kind(int(toasts.spy.size()) - 1), ToastKind::error);
        qunsetenv("USERPROFILE");
    }

    // Snapshots turned on after a search whose status names no drive and whose folder is not known
    // (the card opened after that search): the system drive, C.
    void turningOnWithoutAKnownDrive() {
        Scripted engine;
        QList<QJsonValue> enabled;
        // This handler is set before connect(), and start() is not used because it would put its
        // own handler in place of this one.
        engine.server.setHandler([&](const RecordedRequest& r) {
            // Finished, but with neither a drive nor a folder. With the empty items below, the
            // card has only its fallback to decide which drive to turn snapshots on for.
            if (r.target == "/recovery/versions")
                return FakeAnswer::json(QJsonObject{{"state", "done"}});
            if (r.target == "/recovery/versions/items")
                return FakeAnswer::json(QJsonObject{{"items", QJsonArray()}});
            if (r.target == "/recovery/versions/enable" && r.method == "POST") {
                enabled << r.json();
                return FakeAnswer::json(QJsonObject{{"ok", true}});
            }
            return FakeAnswer::json(QJsonObject{{"state", "idle"}});
        });
        QVERIFY(engine.connect());
        QWidget window;
        window.resize(900, 900);
        new QVBoxLayout(&window);
        auto* card = new EarlierVersionsCard(engine.client.get());
        window.layout()->addWidget(card);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(card->turnOnButton()->isVisibleTo(card), 5000);
        QVERIFY(card->turnOnButton()->isEnabled());
        QVERIFY(status(card).startsWith("Windows hasn't kept any earlier versions of "));
        ToastSpy toasts(&window);
        QSignalSpy ended(card, &EarlierVersionsCard::actionEnded);
        card->turnOnButton()->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(enabled.size(), 1);
        // The request carries the bare letter, "C", not "C:" or "C:\" as in a drive record.
        QCOMPARE(enabled[0].toObject(), QJsonObject({{"drive", "C"}}));
        QCOMPARE(toasts.spy.size(), 1);
        QCOMPARE(toasts.kind(0), ToastKind::success);
        QCOMPARE(toasts.title(0), QStringLiteral("Earlier versions turned on"));
        QCOMPARE(toasts.message(0), turnedOnText("C"));
        QVERIFY(toasts.message(0).startsWith("Windows now keeps earlier versions of C: "));
        QVERIFY(!card->turnOnButton()->isVisibleTo(card));
    }

    void driveChecks() {
        QVERIFY(m_rig.start());
        auto* card = m_rig.show(new DriveCheckCard(m_rig.client.get(), driveC()));
        QSignalSpy fetched(card, &DriveCheckCard::fetched);
        QVERIFY(fetched.wait(5000));
        QCOMPARE(card->button()->text(), QStringLiteral("Check at next restart"));
        card->button()->click();
        QTRY_VERIFY(m_rig.dialog());
        QCOMPARE(dialogTexts(m_rig.dialog()).first(),
                 QStringLiteral("Check this PC's drive at the next restart?"));
        QVERIFY(answerDialog(m_rig, "Check at restart"));
        QTRY_VERIFY(card->job().running());
        QCOMPARE(status(card), QStringLiteral("Checking Windows (C:) … this can take a while on big drives"));
        QVERIFY(!card->button()->isEnabled());
        QVERIFY(m_rig.engine->advance(11));
        QTRY_COMPARE_WITH_TIMEOUT(card->job().state, QStringLiteral("done"), 6000);
        // For the system drive "done" means that the check has been arranged, not that the drive
        // was found healthy, so the colour is the accent and not the safe one used for E below.
        QVERIFY(status(card).startsWith("Windows (C:) will be checked"));
        QCOMPARE(statusRole(card), &ShieldColors::accent);

        card->setDrive(driveE());
        QCOMPARE(card->button()->text(), QStringLiteral("Check and repair"));
        card->button()->click();
        QVERIFY(answerDialog(m_rig, "Check and repair"));
        // This wait is needed before the one for "done": the job from the check of C also ended as
        // "done", and without it that older state could be taken for this check's result.
        QTRY_VERIFY(card->job().running());
        QVERIFY(m_rig.engine->advance(11));
        QTRY_COMPARE_WITH_TIMEOUT(card->job().state, QStringLiteral("done"), 6000);
        QCOMPARE(statusRole(card), &ShieldColors::safe);
        QVERIFY(card->foundText()->isVisibleTo(card));
        QVERIFY(card->foundText()->text().startsWith(R"(Pieces of lost files were saved in E:\FOUND.000.)"));
        QCOMPARE(card->detailsButton()->text(), QStringLiteral("Details"));
        // The details take the place of the text about found files: opening the log hides that
        // text, and the button then offers to close the log again.
        card->detailsButton()->click();
        QVERIFY(card->logBox()->isVisibleTo(card));
        QVERIFY(!card->foundText()->isVisibleTo(card));
        QCOMPARE(card->logBox()->toPlainText().split('\n').size(), 30);
        // The box has a height limit, so a long log scrolls inside it instead of stretching the
        // card.
        QVERIFY(card->logBox()->height() <= 220);
        QCOMPARE(card->detailsButton()->text(), QStringLiteral("Hide details"));

        // A failed read keeps the status and is made again once the engine answers after being away.
        QVERIFY(m_rig.failNext("/recovery/repair", 1, "GET"));
        spawn(card->fetch());
        // The signal is sent for a failed read as well. Each wait() needs a new signal, so the
        // fetches made earlier in the test can't satisfy it.
        QVERIFY(fetched.wait(5000));
        QCOMPARE(card->job().state, QStringLiteral("done"));
        QVERIFY(!card->polling());
        // With polling off, this change from away to back is what brings the next read.
        EngineReach::of(*m_rig.client).setDown(true);
        EngineReach::of(*m_rig.client).setDown(false);
        QVERIFY(fetched.wait(5000));
        QCOMPARE(card->job().state, QStringLiteral("done"));
        DriveRecord raw = driveE();
        raw.fs = QStringLiteral("RAW");
        card->setDrive(raw);
        QVERIFY(!card->button()->isEnabled());
    }

    void fileRepairs() {
        QVERIFY(m_rig.start());
        auto* card = m_rig.show(new FileRepairCard(m_rig.client.get()));
        DialogAnswers dialogs({R"(D:\Work\report.docx)"});
        QSignalSpy ended(card, &FileRepairCard::actionEnded);
        card->chooseButton()->click();
        // The card is busy from the moment it sends the request, before the engine has received
        // it. The short real wait below closes that gap; a clock step made too early would pass
        // before the repair exists.
        QTRY_VERIFY(card->busy());
        QTest::qWait(200); // the engine has the request
        QVERIFY(!card->chooseButton()->isEnabled());
        QCOMPARE(dialogs.asked[0].confirmText, QStringLiteral("Repair"));
        QCOMPARE(dialogs.asked[0].groups.size(), 1);
        QCOMPARE(dialogs.asked[0].groups[0].label, QStringLiteral("Documents, zips and pictures"));
        QCOMPARE(dialogs.asked[0].groups[0].extensions.size(), 14);
        QVERIFY(m_rig.engine->advance(3));
        QVERIFY(ended.wait(5000));
        // The repaired copy gets its own name, with the addition before the extension: report.docx
        // becomes report (repaired).docx.
        QCOMPARE(status(card), QStringLiteral("Saved report (repaired).docx"));
        QVERIFY(card->showButton()->isVisibleTo(card));
        QVERIFY(card->noteText()->isVisibleTo(card));

        // A cancelled dialog changes nothing.
        dialogs.paths = {};
        card->chooseButton()->click();
        // A cancelled dialog has no result to wait for, so the test lets a moment pass and then
        // checks that the last answer still stands.
        QTest::qWait(100);
        QCOMPARE(status(card), QStringLiteral("Saved report (repaired).docx"));

        dialogs.paths = {R"(D:\Work\broken.zip)"};
        card->chooseButton()->click();
        QTRY_VERIFY(card->busy());
        QTest::qWait(200); // the engine has the request
        QVERIFY(m_rig.engine->advance(3));
        QVERIFY(ended.wait(5000));
        // An answer without a repaired copy: the action still ends normally, but there is no file
        // to show, so the button goes and the note has to explain.
        QVERIFY(status(card).startsWith("Works with Word"));
        QVERIFY(!card->showButton()->isVisibleTo(card));
        QVERIFY(!card->noteText()->text().isEmpty());

        // A failure drops the last answer.
        dialogs.paths = {R"(D:\Work\notes.txt)"};
        ToastSpy toasts(m_rig.window.get());
        card->chooseButton()->click();
        // No clock step is made here: this file's repair fails without one.
        QVERIFY(ended.wait(5000));
        QVERIFY(!card->answer());
        QCOMPARE(toasts.kind(0), ToastKind::error);
        QVERIFY(!card->noteText()->isVisibleTo(card));
    }

    void usbVirus() {
        QVERIFY(m_rig.start());
        QVERIFY(m_rig.scenario("usb-hidden-only"));
        auto* card = m_rig.show(new UsbVirusCard(m_rig.client.get(), driveC()));
        QCOMPARE(status(card),
                 QStringLiteral("For USB sticks, memory cards and USB disks. Choose one above to check it."));
        // C is an internal drive, so the card says which drives it is for and offers no check
        // until a suitable one is set.
        QVERIFY(!card->checkButton()->isEnabled());
        card->setDrive(driveE());
        QCOMPARE(status(card), QStringLiteral("Not checked yet"));
        QSignalSpy ended(card, &UsbVirusCard::actionEnded);
        card->checkButton()->click();
        QTRY_VERIFY(card->busy());
        QTest::qWait(200); // the engine has the request
        QVERIFY(m_rig.engine->advance(2));
        QVERIFY(ended.wait(5000));
        // Hidden files alone are a warning and not a virus, so the button below offers to show the
        // files again rather than to remove anything.
        QCOMPARE(status(card), QStringLiteral("12 hidden items found, but no virus"));
        QCOMPARE(statusRole(card), &ShieldColors::warning);
        QCOMPARE(card->fixButton()->text(), QStringLiteral("Show files"));
        QCOMPARE(texts(card->findings()), QStringList({"12 of your files and folders hidden"}));
        ToastSpy toasts(m_rig.window.get());
        card->fixButton()->click();
        QTRY_VERIFY(card->busy());
        QTest::qWait(200); // the engine has the request
        QVERIFY(m_rig.engine->advance(3));
        QVERIFY(ended.wait(5000));
        // The same 12 that the check counted must come back, and with no virus found the count of
        // removed shortcuts in the status is 0.
        QCOMPARE(toasts.messages(), QStringList({"12 hidden items are back."}));
        QCOMPARE(toasts.title(0), QStringLiteral("USB drive cleaned"));
        QVERIFY(status(card).startsWith("Cleaned: 12 items shown again, 0 fake shortcuts removed."));
        // Another drive empties the card.
        card->setDrive(std::nullopt);
        QCOMPARE(status(card), QStringLiteral("Not checked yet"));
    }

    // A check's answer belongs to the drive it was started for.
    void aCheckForAnotherDriveIsDropped() {
        QVERIFY(m_rig.start());
        auto* card = m_rig.show(new UsbVirusCard(m_rig.client.get(), driveE()));
        QSignalSpy ended(card, &UsbVirusCard::actionEnded);
        card->checkButton()->click();
        QTRY_VERIFY(card->busy());
        QTest::qWait(200); // the engine has the request
        // F is a copy of E with only the letter changed, so nothing but the drive letter can tell
        // the card that the answer is for another drive.
        DriveRecord f = driveE();
        f.drive = QStringLiteral("F:\\");
        // The order matters: the request for E has reached the engine, and its answer can't come
        // before the clock is stepped below. The drive therefore changes while the check is under
        // way.
        card->setDrive(f);
        QVERIFY(m_rig.engine->advance(2));
        // The action still ends for an answer that is dropped, so the card doesn't stay busy; it
        // only keeps nothing of the result.
        QVERIFY(ended.wait(5000));
        QVERIFY(!card->checkAnswer());
        QCOMPARE(status(card), QStringLiteral("Not checked yet"));
        QVERIFY(!card->fixButton()->isVisibleTo(card));
    }
};

// The test class stands in a .cpp file, so the moc output has to be included below; without it the
// code that Q_OBJECT declares would be missing at link time.
TALVIX_TEST_MAIN(RecoveryCardsTest)
#include "recovery_cards_test.moc"
