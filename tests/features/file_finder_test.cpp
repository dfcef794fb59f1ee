// The large-file and duplicate finder: its texts as tables, and the card against the demo engine
// (its clock stepped by the test): both polls, a failed read retried, moves and shreds taking out
// exactly what went, the ticks kept or locked, the layouts and leaving mid-request.

#include "card_test_support.h"

#include "core/engine/engine_reach.h"
#include "core/engine/status_controller.h"
#include "core/format/format.h"
#include "features/cleanup/cleanup_page.h"
#include "features/cleanup/file_finder_card.h"
#include "features/cleanup/finder_list.h"
#include "features/cleanup/finder_texts.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/feature_card.h"
#include "kit/focus_ring.h"
#include "kit/segmented_switch.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QApplication>
#include <QDateTime>
#include <QScrollBar>
#include <QSignalSpy>

using namespace talvix;
using namespace talvix::cleanup;
using namespace talvix::test;

namespace {

// Text that is not valid JSON parses to an empty document, so the job would be read from an empty
// object and not stop here. A typo in a test's JSON therefore shows up as a wrong state, not as a
// parse error.
FinderJob jobOf(const char* json, const QString& mode) {
    return finderJobFrom(QJsonDocument::fromJson(json).object(), mode);
}

QStringList paths(const QList<FoundFile>& files) {
    QStringList out;
    for (const FoundFile& f : files)
        out << f.path;
    return out;
}

} // namespace

// Each test, and each data row of a test, gets the rig started anew by init() and taken down by
// cleanup(). The engine's clock moves only when a test advances it, so a search or move stays in
// progress for as long as the test needs to look at it.
class FileFinderTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

    FileFinderCard* shown() {
        auto* card = m_rig.show(new FileFinderCard(m_rig.client.get()));
        m_rig.window->resize(1000, 1000);
        return card;
    }
    // Starts the mode's search in the engine and runs it to its end.
    void searchedInEngine(const QByteArray& mode) {
        // A failing QCOMPARE in here returns from this helper only. The calling test is marked
        // failed but runs on, and then usually fails again while it waits for the result.
        QCOMPARE(m_rig.engine->post("/speed/disk/" + mode).status, 200);
        m_rig.engine->advance(21);
    }
    // Runs the search in the engine before the card exists, so the card finds a finished result on
    // its first read. Gives null when no files arrive within 5 seconds, so callers check the
    // pointer first. After setMode(), job() without an argument is this mode's job.
    FileFinderCard* withResult(const QString& mode) {
        searchedInEngine(mode.toUtf8());
        FileFinderCard* card = shown();
        // job() is null until the mode's first read is answered, so the null check has to come
        // before empty().
        if (!QTest::qWaitFor([&] { return card->job(mode) && !card->job(mode)->empty(); }, 5000))
            return nullptr;
        card->setMode(mode);
        return card;
    }

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    // QtTest calls this before every data row as well as every plain test, so ticks, jobs and
    // staged failures do not leak from one row into the next.
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    // "Search my files" pressed twice while the start is on its way starts one search.
    void aDoublePressStartsOneSearch() {
        FileFinderCard* card = shown();
        QPushButton* search = nullptr;
        // The button is looked up inside the condition, so each try searches the card again. It is
        // clicked only once enabled, since click() on a disabled button does nothing and the test
        // would count no start at all.
        QTRY_VERIFY_WITH_TIMEOUT((search = buttonWithText(card, "Search my files")) && search->isEnabled(),
                                 10000);
        // The pattern covers both modes, so a start sent for the wrong mode would be counted too.
        // Counting has to begin before the clicks.
        const RequestCount starts{*m_rig.engine, "/speed/disk/*", "POST"};
        QVERIFY(starts.start());
        // No event loop runs between the two clicks, so the answer to the first cannot have
        // arrived when the second comes. This is the moment when a second start could slip out.
        search->click();
        search->click();
        // Waits until the card has read the job as running before counting. By then the start has
        // gone out and been answered, so the count is not taken too early.
        QTRY_VERIFY_WITH_TIMEOUT(card->job(card->mode()) && card->job(card->mode())->running(), 10000);
        QCOMPARE(starts.counted(), 1);
    }

    void statusPerStateAndMode_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("job"); // empty: none read yet
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("accent");
        QTest::addColumn<QString>("button");
        QTest::newRow("none") << "large" << QByteArray() << "Not searched yet" << false << "Search my files";
        QTest::newRow("idle") << "duplicates" << QByteArray(R"({"state":"idle"})") << "Not searched yet"
                              << false << "Search my files";
        // A state the card does not know reads like idle, so the user can still start a search.
        QTest::newRow("unknown state") << "large" << QByteArray(R"({"state":"paused"})") << "Not searched yet"
                                       << false << "Search my files";
        QTest::newRow("running") << "large" << QByteArray(R"({"state":"running","scanned":1204})")
                                 << "Looking through 1204 files…" << false << "Searching…";
        QTest::newRow("done large empty") << "large" << QByteArray(R"({"state":"done","result":[]})")
                                          << "No files over 100 MB" << false << "Search again";
        // A finished search without any "result" key counts as an empty result, not as a bad
        // answer.
        QTest::newRow("done duplicates empty") << "duplicates" << QByteArray(R"({"state":"done"})")
                                               << "No duplicate files found" << false << "Search again";
        // A "result" of the wrong type is also taken as empty. A bad entry inside a real list is
        // treated more strictly: badEntriesFailTheAnswer expects a throw there.
        QTest::newRow("result not a list") << "duplicates" << QByteArray(R"({"state":"done","result":{}})")
                                           << "No duplicate files found" << false << "Search again";
        QTest::newRow("done large") << "large" << QByteArray(R"({"state":"done","result":[
                                        {"path":"C:\\a.iso","bytes":200000000,"modified":1700000000},
                                        {"path":"C:\\b.iso","bytes":300000000,"modified":1700000000}]})")
                                    << "2 big files found" << true << "Search again";
        // The text counts sets, not files: five files here make 2 sets. A set wastes its file size
        // times the copies beyond the first, so 2 x 1048576 for three copies plus 1 x 1048576 for
        // two gives 3145728.
        QTest::newRow("done duplicates")
            << "duplicates" << QByteArray(R"({"state":"done","result":[
                 {"bytes":1048576,"wasted":2097152,"files":[{"path":"a","modified":1},{"path":"b","modified":2},{"path":"c","modified":3}]},
                 {"bytes":1048576,"wasted":1048576,"files":[{"path":"d","modified":1},{"path":"e","modified":2}]}]})")
            << QString("2 sets of duplicates, %1 wasted").arg(formatBytes(3145728)) << true << "Search again";
        // The failed state decides the text before the result does: the empty list must not turn
        // into "No files over 100 MB", which would claim a complete search.
        QTest::newRow("failed") << "large" << QByteArray(R"({"state":"failed","result":[]})")
                                << "The search stopped. Try again." << false << "Search again";
    }
    void statusPerStateAndMode() {
        QFETCH(QString, mode);
        QFETCH(QByteArray, job);
        QFETCH(QString, status);
        QFETCH(bool, accent);
        QFETCH(QString, button);
        std::optional<FinderJob> read;
        if (!job.isEmpty())
            read = jobOf(job.constData(), mode);
        // A null job stands for "nothing read yet". The pointer looks into the local optional,
        // which outlives both calls that use it.
        const FinderStatus s = finderStatus(mode, read ? &*read : nullptr);
        QCOMPARE(s.text, status);
        QCOMPARE(s.accent, accent);
        QCOMPARE(searchButtonText(read ? &*read : nullptr), button);
    }

    void toasts_data() {
        QTest::addColumn<bool>("shred");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");
        const QString gb = formatBytes(2147483648);
        QTest::newRow("moved") << false << QByteArray(R"({"moved":3,"freed_bytes":2147483648})")
                               << "Moved 3 files to the Recycle Bin, freeing " + gb +
                                      ". Empty the Recycle Bin to get the space back.";
        // "moved" does not include the file in use: 2 moved and 1 failed come from three files
        // sent. The number left alone is the length of "failed".
        QTest::newRow("moved, one in use")
            << false << QByteArray(R"({"moved":2,"freed_bytes":2147483648,"failed":["x"]})")
            << "Moved 2 files to the Recycle Bin, freeing " + gb +
                   ", 1 in use and left alone. Empty the Recycle Bin to get the space back.";
        // The size is under "bytes" in a shred answer but under "freed_bytes" in a move answer, so
        // the two outcomes are read by separate functions.
        QTest::newRow("shredded with bytes")
            << true << QByteArray(R"({"shredded":4,"bytes":2147483648})")
            << "Shredded 4 files, freeing " + gb + ". They cannot be recovered.";
        // With no size in the answer the "freeing" part is dropped altogether, since "freeing 0
        // bytes" would state something the engine never said.
        QTest::newRow("shredded without bytes")
            << true << QByteArray(R"({"shredded":4,"failed":[],"refused":[]})")
            << "Shredded 4 files. They cannot be recovered.";
        // Files in use and refused items are counted apart, 2 and 1 here, and neither is taken off
        // the 10 that were shredded.
        QTest::newRow("shred in use and refused")
            << true << QByteArray(R"({"shredded":10,"failed":["a","b"],"refused":["c"]})")
            << "Shredded 10 files, 2 in use and left alone, 1 protected Windows or Talvix items refused. "
               "They "
               "cannot be recovered.";
    }
    // The card shows these as success toasts, also when some files were left alone.
    void toasts() {
        QFETCH(bool, shred);
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        const QJsonObject o = QJsonDocument::fromJson(answer).object();
        const FinderToast t = shred ? shredToast(shredOutcomeFrom(o)) : moveToast(recycleOutcomeFrom(o));
        QCOMPARE(t.title, shred ? QString("Files shredded") : QString("Files removed"));
        QCOMPARE(t.text, text);
    }

    void questionAndButtons() {
        QCOMPARE(shredQuestion(1), QString("Shred 1 file?"));
        QCOMPARE(shredQuestion(2), QString("Shred 2 files?"));
        QCOMPARE(moveButtonText(3, 1048576), "Move 3 to Recycle Bin · " + formatBytes(1048576));
    }

    void fileRowLines_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::newRow("windows") << "C:\\Users\\Sam\\Videos\\clip.mp4"
                                 << "clip.mp4"
                                 << "C:\\Users\\Sam\\Videos\\";
        QTest::newRow("slashes") << "/home/sam/a b/c.tar.gz"
                                 << "c.tar.gz"
                                 << "/home/sam/a b/";
        // Both kinds of slash separate folders, and the last one of either kind splits the path.
        // Here that is the backslash before "x", and the folder keeps its trailing separator and
        // its mixed slashes unchanged.
        QTest::newRow("mixed") << "C:\\Users/Sam\\x"
                               << "x"
                               << "C:\\Users/Sam\\";
        // Without a separator the whole path is the name and the folder is empty, so the expected
        // line begins with the " · " before the date.
        QTest::newRow("no folder") << "lonely.txt"
                                   << "lonely.txt"
                                   << "";
    }
    void fileRowLines() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QCOMPARE(fileName(path), name);
        QCOMPARE(fileFolder(path), folder);
        // Local time, without leading zeros.
        const QDateTime local(QDate(2023, 4, 5), QTime(12, 0));
        // The timestamp is made from local noon and shown in local time, so the expected date
        // holds in whatever time zone the test runs. The day comes before the month: 5 April gives
        // 5/4/2023.
        const FoundFile f{path, 1, local.toSecsSinceEpoch()};
        QCOMPARE(fileLine(f), folder + " · 5/4/2023");
    }

    // One bad entry fails the whole answer with a ModelError; it is not skipped. Skipping it would
    // show a list that looks complete but lacks a file.
    void badEntriesFailTheAnswer_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("modified not whole")
            << QByteArray(R"({"state":"done","result":[{"path":"a","bytes":1,"modified":1.5}]})");
        QTest::newRow("bytes text") << QByteArray(
            R"({"state":"done","result":[{"path":"a","bytes":"1","modified":1}]})");
        QTest::newRow("entry not object") << QByteArray(R"({"state":"done","result":[3]})");
        // 1e60 is a whole number, so a check for fractions alone would let it pass. It is far
        // beyond the roughly 9.2e18 that a signed 64-bit count can hold.
        QTest::newRow("bytes past any count")
            << QByteArray(R"({"state":"done","result":[{"path":"a","bytes":1e60,"modified":1}]})");
    }
    void badEntriesFailTheAnswer() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(ModelError, jobOf(json.constData(), "large"));
    }

    // A freed size no 64-bit count holds fails the answer instead of an undefined conversion.
    void oversizedFreedBytesFailTheAnswer_data() {
        QTest::addColumn<bool>("shred");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("shred") << true << QByteArray(R"({"shredded":1,"bytes":1e60})");
        // The lower end needs its own row, because a check against the maximum alone would let
        // -1e60 through to the conversion.
        QTest::newRow("shred, below") << true << QByteArray(R"({"shredded":1,"bytes":-1e60})");
        QTest::newRow("move") << false << QByteArray(R"({"moved":1,"freed_bytes":1e60})");
    }
    void oversizedFreedBytesFailTheAnswer() {
        QFETCH(bool, shred);
        QFETCH(QByteArray, answer);
        const QJsonObject o = QJsonDocument::fromJson(answer).object();
        if (shred)
            QVERIFY_THROWS_EXCEPTION(ModelError, shredOutcomeFrom(o));
        else
            QVERIFY_THROWS_EXCEPTION(ModelError, recycleOutcomeFrom(o));
    }

    // Both searches are started before the card is shown, so it has to pick up running jobs it did
    // not start. Each mode has its own poll, and the one not on show must keep going too.
    void bothSearchesRunningThenModeSwitchNeitherFreezes() {
        m_rig.engine->post("/speed/disk/large");
        m_rig.engine->post("/speed/disk/duplicates");
        FileFinderCard* card = shown();
        QTRY_VERIFY(card->job("large") && card->job("duplicates"));
        QVERIFY(card->job("large")->running() && card->job("duplicates")->running());
        // The polls are waited for separately, as a job can be read a moment before its poll is
        // running.
        QTRY_VERIFY(card->polling("large") && card->polling("duplicates"));
        QCOMPARE(card->searchButton()->text(), QString("Searching…"));
        card->setMode("duplicates");
        QVERIFY(card->card()->status()->startsWith("Looking through "));
        // One step of the clock finishes both searches. The card learns of it only through its
        // polls, so a poll that stopped at the mode switch would leave its job running and time
        // out below.
        m_rig.engine->advance(21);
        QTRY_COMPARE_WITH_TIMEOUT(card->job("large")->state, QString("done"), 4000);
        QTRY_COMPARE_WITH_TIMEOUT(card->job("duplicates")->state, QString("done"), 4000);
        QVERIFY(!card->polling("large") && !card->polling("duplicates"));
        QCOMPARE(card->card()->status()->left(3), QString("200"));
        QCOMPARE(card->searchButton()->text(), QString("Search again"));
        QVERIFY(card->pickButton()->isVisibleTo(card));
        // The model holds one item per file and none for the sets themselves, so the files of all
        // sets must add up to itemCount().
        int rows = 0;
        for (const DuplicateSet& s : card->job()->sets)
            rows += int(s.files.size());
        QCOMPARE(card->model()->itemCount(), rows);
    }

    // A read that failed while the engine started is made again once it answers, not on a timer.
    void failedReadMadeAgainWhenTheEngineAnswers() {
        m_rig.engine->post("/speed/disk/large");
        // Only one GET is made to fail, so the second read succeeds. The POST above has already
        // gone through, and the search is running in the engine.
        QVERIFY(m_rig.failNext("/speed/disk/large", 1, "GET"));
        EngineReach& reach = EngineReach::of(*m_rig.client);
        reach.setDown(true);
        FileFinderCard* card = shown();
        // True while a read of the card is waiting to be made again.
        const auto waiting = [card] {
            const QList<ReadAgain*> reads = card->findChildren<ReadAgain*>();
            return std::any_of(reads.begin(), reads.end(), [](ReadAgain* r) { return r->pending(); });
        };
        // The duplicates answer shows that reads still get through. What is left waiting is the
        // failed read of the large files alone.
        QTRY_VERIFY(card->job("duplicates") && waiting());
        QVERIFY(!card->job("large"));
        // A poll here would fetch the job by itself and hide whether the reread was set off by the
        // engine answering.
        QVERIFY(!card->polling("large"));
        reach.setDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(card->job("large"), 5000);
        // The engine's clock has not moved, so the reread must find the search still running and
        // start the poll that the failed read could not.
        QVERIFY(card->job("large")->running());
        QVERIFY(card->polling("large"));
    }

    // A new search makes the old result stale, so its ticks must go as well. Kept ticks could send
    // files to the Recycle Bin that the user no longer sees in the list.
    void startClearsTicksAndFollowsTheSearch() {
        FileFinderCard* card = withResult("large");
        QVERIFY(card);
        card->toggle(card->job()->large[0].path);
        QCOMPARE(card->chosen().size(), 1);
        card->searchButton()->click();
        QTRY_VERIFY(card->job()->running());
        QVERIFY(card->chosen().isEmpty());
        QVERIFY(!card->list()->isVisibleTo(card));
        QVERIFY(card->polling("large"));
    }

    void moveTakesOutSentButInUse() {
        FileFinderCard* card = withResult("duplicates");
        QVERIFY(card);
        // A copy, not a reference: the move changes the card's job, and the checks at the end
        // compare against the sets as they were.
        const QList<DuplicateSet> sets = card->job()->sets;
        // The first set's second copy is in use; a set of three loses both extra copies.
        int three = -1;
        // Starts at 1 because set 0 supplies the file in use. The two cases need different sets:
        // one must stay whole while the other shrinks to a single file.
        for (int i = 1; i < sets.size() && three < 0; ++i)
            if (sets[i].files.size() == 3)
                three = i;
        QVERIFY(three > 0);
        const QString inUse = sets[0].files[1].path;
        card->toggle(inUse);
        card->toggle(sets[three].files[1].path);
        card->toggle(sets[three].files[2].path);
        // A set's "bytes" is the size of one copy, so two ticked copies from the set of three
        // count it twice.
        QCOMPARE(card->chosenBytes(), sets[0].bytes + 2 * sets[three].bytes);
        QCOMPARE(card->moveButton()->text(), moveButtonText(3, card->chosenBytes()));
        QSignalSpy ended(card, &FileFinderCard::actionEnded);
        card->moveButton()->click();
        QTRY_VERIFY(card->removing());
        // Locked while it runs: no tick, no mode change, no second move.
        card->toggle(sets[1].files[0].path);
        card->setMode("large");
        QCOMPARE(card->mode(), QString("duplicates"));
        QCOMPARE(card->chosen().size(), 3);
        QVERIFY(!card->modePicker()->isEnabled());
        QTest::qWait(200); // the request reaches the engine before its clock moves
        m_rig.engine->advance(3.5);
        QVERIFY(ended.wait(5000));
        // The outcome lists the moved count, the bytes, the files in use and the refused ones.
        // Three files were sent but only 2 count, and the size of the one in use is left out of
        // the bytes.
        QCOMPARE(m_rig.toast(), moveToast({2, 2 * sets[three].bytes, {inUse}, {}}).text);
        QCOMPARE(m_rig.toastKind(), ToastKind::success); // a file left alone is not a failure
        QCOMPARE(ToastHost::of(m_rig.window.get())->current()->title(), QString("Files removed"));
        const QList<DuplicateSet>& after = card->job()->sets;
        // The set of three is down to one file, which has no duplicate left, so the whole set
        // goes. The first set lost nothing and keeps both files.
        QCOMPARE(after.size(), sets.size() - 1);
        QCOMPARE(paths(after[0].files), paths(sets[0].files));
        // The tick on the file in use is cleared too, although the file is still listed.
        QVERIFY(card->chosen().isEmpty());
        QVERIFY(!card->moveButton()->isVisibleTo(card));
        QVERIFY(card->modePicker()->isEnabled());
    }

    void failedMoveKeepsTicks() {
        FileFinderCard* card = withResult("large");
        QVERIFY(card);
        const QString path = card->job()->large[3].path;
        card->toggle(path);
        // The failure is set after withResult() and applies to the move request, so the list is
        // complete when the move is refused.
        QVERIFY(m_rig.failNext("/speed/recycle"));
        QSignalSpy ended(card, &FileFinderCard::actionEnded);
        card->moveButton()->click();
        QVERIFY(ended.wait(5000));
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        // After a failure both the ticks and the list stay as they were, so the user can press the
        // button again without choosing anew.
        QCOMPARE(card->chosen(), QStringList{path});
        QCOMPARE(card->job()->large.size(), 30);
        QVERIFY(card->moveButton()->isEnabled());
    }

    void pickExtraCopiesKeepsUsersTicks() {
        FileFinderCard* card = withResult("duplicates");
        QVERIFY(card);
        const QList<DuplicateSet> sets = card->job()->sets;
        const QString first = sets[2].files[0].path;
        card->toggle(first);
        card->pickButton()->click();
        qsizetype extra = 0;
        // Starts with the size of the file the user ticked. The loop then adds what the button
        // picks, all copies but one per set: a set of three adds 2 files and twice its size.
        qint64 bytes = sets[2].bytes;
        for (const DuplicateSet& s : sets) {
            extra += s.files.size() - 1;
            bytes += s.bytes * (s.files.size() - 1);
        }
        QCOMPARE(card->chosen().size(), extra + 1);
        // The chosen files keep the order of ticking, so the user's own tick stays in front.
        // Together with the count this shows that picking adds to the ticks and does not replace
        // them.
        QCOMPARE(card->chosen().first(), first);
        QCOMPARE(card->chosenBytes(), bytes);
        // Twice adds nothing.
        card->pickButton()->click();
        QCOMPARE(card->chosen().size(), extra + 1);
        // Switching modes clears the ticks.
        card->setMode("large");
        QVERIFY(card->chosen().isEmpty());
    }

    void shredQuestionCancelSendsNothing() {
        FileFinderCard* card = withResult("large");
        QVERIFY(card);
        card->toggle(card->job()->large[0].path);
        QSignalSpy ended(card, &FileFinderCard::actionEnded);
        card->shredButton()->click();
        QTRY_VERIFY(m_rig.dialog());
        QVERIFY(dialogTexts(m_rig.dialog()).contains("Shred 1 file?"));
        QVERIFY(dialogTexts(m_rig.dialog()).contains(kShredWarning));
        QVERIFY(!buttonWithText(m_rig.dialog()->content(), "Shred permanently")->icon().isNull());
        buttonWithText(m_rig.dialog()->content(), "Cancel")->click();
        // Cancelling also ends the action and emits actionEnded, so whoever waits for that signal
        // is released without a request having been made.
        QVERIFY(ended.wait(3000));
        QVERIFY(!card->shredding());
        QCOMPARE(card->chosen().size(), 1);
        // Asks the engine itself and not the card, whose list would look the same if a shred had
        // been sent and not yet answered.
        QCOMPARE(m_rig.engine->get("/speed/disk/large").object()["result"].toArray().size(), 30);
    }

    void shredTakesOutAndToasts_data() {
        QTest::addColumn<bool>("withoutBytes");
        QTest::addColumn<bool>("oneInUse"); // the second file is held open by a program
        QTest::newRow("bytes") << false << false;
        QTest::newRow("without bytes") << true << false;
        QTest::newRow("one in use") << false << true;
    }
    // Shredded files leave the list; one in use stays, named in the toast, which is a success.
    void shredTakesOutAndToasts() {
        QFETCH(bool, withoutBytes);
        QFETCH(bool, oneInUse);
        // The scenario is set before the search and the card, so the later shred is answered
        // without a size.
        if (withoutBytes)
            QVERIFY(m_rig.scenario("shred-without-bytes"));
        FileFinderCard* card = withResult("large");
        QVERIFY(card);
        const FoundFile a = card->job()->large[5];
        // In the demo engine the file at index 1 is the one held open; index 6 is an ordinary
        // file. Both are copied, since the card's list shrinks during the shred.
        const FoundFile b = card->job()->large[oneInUse ? 1 : 6];
        card->toggle(a.path);
        card->toggle(b.path);
        QSignalSpy ended(card, &FileFinderCard::actionEnded);
        card->shredButton()->click();
        QTRY_VERIFY(m_rig.dialog());
        QVERIFY(dialogTexts(m_rig.dialog()).contains("Shred 2 files?"));
        buttonWithText(m_rig.dialog()->content(), "Shred permanently")->click();
        QTRY_VERIFY(card->shredding());
        QTest::qWait(200); // the request reaches the engine before its clock moves
        m_rig.engine->advance(3.5);
        QVERIFY(ended.wait(5000));
        const qint64 shredded = oneInUse ? a.bytes : a.bytes + b.bytes;
        // A missing size is nullopt and not 0, because the toast words the two differently.
        const std::optional<qint64> bytes = withoutBytes ? std::nullopt : std::optional(shredded);
        const FilesOutcome outcome{
            oneInUse ? 1 : 2, bytes, oneInUse ? QStringList{b.path} : QStringList{}, {}};
        QCOMPARE(m_rig.toast(), shredToast(outcome).text);
        QCOMPARE(m_rig.toastKind(), ToastKind::success);
        QCOMPARE(ToastHost::of(m_rig.window.get())->current()->title(), QString("Files shredded"));
        // The demo search finds 30 files: 28 are left after two are shredded, 29 when one of the
        // two was in use.
        QCOMPARE(card->job()->large.size(), oneInUse ? 29 : 28);
        QVERIFY(!paths(card->job()->large).contains(a.path));
        QCOMPARE(paths(card->job()->large).contains(b.path), oneInUse);
    }

    void leavingWhileAMoveWaits() {
        FileFinderCard* card = withResult("large");
        QVERIFY(card);
        card->toggle(card->job()->large[0].path);
        // The spy sits on the window's toast host, which outlives the card. A spy on the card
        // would be cut off by the delete and prove nothing.
        QSignalSpy toasts(ToastHost::of(m_rig.window.get()), &ToastHost::shown);
        card->moveButton()->click();
        QTRY_VERIFY(card->removing());
        QTest::qWait(100);
        // Deleted at once and not through deleteLater(), with the request still open in the
        // engine. The answer then comes for a card that no longer exists.
        delete card;
        m_rig.engine->advance(3.5);
        // Gives the late answer time to arrive. Without this wait the count would be 0 even if a
        // toast were on its way.
        QTest::qWait(800);
        QCOMPARE(toasts.size(), 0);
    }

    void layoutsInEveryState() {
        QVERIFY(m_rig.scenario("finder-many"));
        FileFinderCard* card = shown();
        // Checks the layout of the card in its present state; the state's name goes into the
        // message, so a failure says which step it came from.
        const auto check = [&](const char* state) {
            const QStringList found = layoutFindingsEverywhere(m_rig.window.get(), [&] { return card; });
            QVERIFY2(found.isEmpty(), qPrintable(QString(state) + ":\n" + found.join('\n')));
        };
        QTRY_VERIFY(card->job("large"));
        check("not searched");
        card->searchButton()->click();
        QTRY_VERIFY(card->job()->running());
        check("searching");
        m_rig.engine->advance(21);
        QTRY_VERIFY_WITH_TIMEOUT(!card->job()->running(), 4000);
        card->toggle(card->job()->large[0].path);
        check("big files, one ticked");
        card->setMode("duplicates");
        // The mode switch does not start a search, so duplicates need their own start and their
        // own step of the clock.
        card->searchButton()->click();
        QTRY_VERIFY(card->job()->running());
        m_rig.engine->advance(21);
        QTRY_VERIFY_WITH_TIMEOUT(!card->job()->running(), 4000);
        card->pickButton()->click();
        check("5,000 sets, extra copies picked");
        card->shredButton()->click();
        QTRY_VERIFY(m_rig.dialog());
        const QStringList question =
            layoutFindingsEverywhere(m_rig.window.get(), [&] { return m_rig.dialog()->content(); });
        QVERIFY2(question.isEmpty(), qPrintable("shred question:\n" + question.join('\n')));
        buttonWithText(m_rig.dialog()->content(), "Cancel")->click();
        QTRY_VERIFY(!m_rig.dialog());
    }

    // Without the mouse: Tab from the mode picker reaches the list (before "Search again"), Down
    // moves to a file, Space ticks it and "Move ... to Recycle Bin" appears; Space again unticks.
    void bigFilesByKeyboardOnly() {
        FileFinderCard* card = withResult("large");
        QVERIFY(card);
        // Qt gives keyboard focus only within the active window; without this focusWidget() could
        // be null and the key clicks would have no target.
        QApplication::setActiveWindow(m_rig.window.get());
        SwitchSegment* big = card->modePicker()->segment("Big files");
        QVERIFY(big);
        big->setFocus(Qt::TabFocusReason);
        QList<QWidget*> walked;
        // The limit of six Tabs turns an unreachable list into a failed comparison instead of an
        // endless loop. Each stop is noted to check the order afterwards.
        for (int i = 0; i < 6 && QApplication::focusWidget() != card->list(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(card->list()));
        QVERIFY(!walked.contains(card->searchButton()));
        QVERIFY(focus_ring::shownOn(card->list()));
        // Reaching the list puts the focus on the first file without ticking it, so one Down lands
        // on index 1 and Space ticks large[1].
        QCOMPARE(card->list()->focusItem(), 0);
        QTest::keyClick(card->list(), Qt::Key_Down);
        QCOMPARE(card->list()->focusItem(), 1);
        QTest::keyClick(card->list(), Qt::Key_Space);
        QCOMPARE(card->chosen(), QStringList{card->job()->large[1].path});
        QTRY_VERIFY(card->moveButton()->isVisibleTo(card));
        QVERIFY(card->moveButton()->text().startsWith("Move"));
        QVERIFY(card->shredButton()->isVisibleTo(card));
        QTest::keyClick(card->list(), Qt::Key_Space);
        QVERIFY(card->chosen().isEmpty());
    }

    void actionsKeepPlaceAndFocus() {
        StatusController status(*m_rig.client);
        // The search is finished before the page is built, so the finder shows files from its
        // first read and no layout change from a search is mixed into the findings.
        searchedInEngine("large");
        auto* page = m_rig.show(new CleanupPage(status, QString("disk")));
        m_rig.window->resize(1240, 800);
        auto* card = qobject_cast<FileFinderCard*>(page->finder());
        QVERIFY(card);
        QTRY_VERIFY(card->job("large") && !card->job("large")->empty());
        card->toggle(card->job()->large[0].path);
        QTest::qWait(700);
        // The callback lets an action finish: the first wait lets its request reach the engine,
        // and the step of 21 covers a search as well as a move, for which 3.5 is enough. The last
        // wait lets the card take in the answer.
        const QStringList moved = actionFindings(card, [&] {
            QTest::qWait(200);
            m_rig.engine->advance(21);
            QTest::qWait(1200);
        });
        QVERIFY2(moved.isEmpty(), qPrintable(moved.join('\n')));
    }
};

TALVIX_TEST_MAIN(FileFinderTest)
#include "file_finder_test.moc"
