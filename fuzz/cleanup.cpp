// The cleanup page's readers and texts on any answer: the first byte picks the reader (the file
// finder, the junk cleaner, the uninstaller), the next ones its choices, the rest is the answer.
#include "engine_json.h"
#include "features/cleanup/finder_answers.h"
#include "features/cleanup/finder_texts.h"
#include "features/cleanup/junk_answers.h"
#include "features/cleanup/junk_selection.h"
#include "features/cleanup/junk_texts.h"
#include "features/cleanup/program_answers.h"
#include "features/cleanup/uninstaller_texts.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <cmath>

using namespace talvix;
using namespace talvix::cleanup;

namespace {

// Words one finder job as the page would. The mode must be the one the job was read with, because
// the status depends on both.
void showFinder(const QString& mode, const FinderJob& job) {
    const FinderStatus status = finderStatus(mode, &job);
    FUZZ_CHECK(!status.text.isEmpty());
    FUZZ_CHECK(!searchButtonText(&job).isEmpty());
    const auto showFile = [](const FoundFile& file) {
        const QString name = fileName(file.path);
        FUZZ_CHECK(!name.contains(u'/') && !name.contains(u'\\'));
        // Folder and name must split the path without loss: the name holds no separator, so the
        // folder part keeps the last one. "C:\a\b.txt" gives "C:\a\" and "b.txt".
        FUZZ_CHECK(fileFolder(file.path) + name == file.path);
        (void)fileLine(file);
    };
    // Ends as the size of the last large file, not a total, and stays 0 when there is none.
    qint64 bytes = 0;
    for (const FoundFile& file : job.large) {
        showFile(file);
        bytes = file.bytes;
    }
    for (const DuplicateSet& set : job.sets) {
        for (const FoundFile& file : set.files)
            showFile(file);
    }
    (void)moveButtonText(job.large.size(), bytes);
    (void)shredQuestion(job.large.size());
}

// Runs one junk answer through a whole visit: filter, select, toggle, clean, then the summary and
// the status.
void showJunk(const QList<JunkCategory>& answer, bool preselect, bool deep) {
    const QList<JunkCategory> shown = shownCategories(answer);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Empty categories must be gone after shownCategories, and the rest must run from largest
        // to smallest, equal sizes allowed.
        FUZZ_CHECK(shown[i].bytes > 0);
        FUZZ_CHECK(i == 0 || shown[i - 1].bytes >= shown[i].bytes);
    }
    JunkSelection selection;
    selection.reset(shown, preselect);
    // Taken before the loop below toggles anything, so the summary and status texts further down
    // word the first selection, not the changed one.
    const qint64 selected = selection.selectedTotal(shown);
    for (const JunkCategory& category : shown) {
        FUZZ_CHECK(!iconFor(category.key).isEmpty());
        FUZZ_CHECK(!categoryNote(category, selection).text.isEmpty());
        (void)blockingPrograms(category);
        (void)partsFootnote(category);
        (void)wholeCategoryText(category);
        // One heading slot for each part, so both lists can be walked with the same index.
        FUZZ_CHECK(sectionHeadings(category.parts).size() == category.parts.size());
        for (const JunkPart& part : category.parts) {
            (void)partInUseLine(part);
            (void)partInUseTip(part);
        }
        // Read before this category is toggled, though earlier categories have already changed the
        // same selection object.
        const qint64 of = selection.selectedOf(category);
        FUZZ_CHECK(of >= 0);
        (void)freePartCount(category);
        if (!category.parts.isEmpty())
            (void)without(category, {category.parts.first().id});
        // Toggling the whole category and then its last part leaves mixed selections for
        // cleanRequest, not just all or nothing.
        selection.toggleCategory(category);
        if (!category.parts.isEmpty())
            selection.togglePart(category, category.parts.last().id);
    }
    // Built from the toggled selection, and handed to afterClean below together with the same
    // shown list.
    const CleanRequest request = selection.cleanRequest(shown);
    // One step for each of the first five chosen categories.
    FUZZ_CHECK(cleanSteps(request.chosen).size() == std::min<qsizetype>(request.chosen.size(), 5));
    (void)selection.afterClean(shown, request);
    // The summary's entries feed two bounded values: a palette number from 0 to 6 and a weight
    // from 1 to 1000, so even a tiny entry keeps some width.
    const QList<SummaryEntry> entries = summaryEntries(shown);
    for (const SummaryEntry& entry : entries)
        FUZZ_CHECK(entry.palette >= 0 && entry.palette <= 6);
    for (int weight : splitWeights(entries))
        FUZZ_CHECK(weight >= 1 && weight <= 1000);
    (void)summaryFoundLine(selected);
    JunkStatusInput in;
    in.hasResult = true;
    in.deep = deep;
    // first() needs a non-empty list, and an answer with nothing to show leaves entries empty,
    // hence the test.
    in.found = entries.isEmpty() ? 0 : entries.first().bytes;
    in.selected = selected;
    FUZZ_CHECK(!junkStatus(in).text.isEmpty());
}

// Steps and step come straight from the answer, so the ring's target has to stay within 0 to 1
// whatever numbers they are.
void showProgress(const JunkProgress& progress) {
    const double target = ringTarget(progress.steps, progress.step);
    FUZZ_CHECK(target >= 0 && target <= 1);
    (void)ringPercent(target);
    (void)progressPill(progress.steps, progress.step);
    (void)progressHeadline(progress.steps, progress.category);
    // However long the path in the answer is, its shortened form may take at most 72 characters.
    FUZZ_CHECK(middlePath(progress.path).size() <= 72);
    (void)stepGap(progress.steps);
}

// Checks the filtered and sorted list, then words each program in it. The sort number is reduced
// modulo 3, so it must not be negative; the caller passes a byte.
void showPrograms(const ProgramsAnswer& answer, const QString& query, int sort, bool showAll) {
    static const QString sorts[] = {QStringLiteral("size"), QStringLiteral("date"), QStringLiteral("name")};
    (void)uninstallerStatus(answer.programs);
    // The result holds indexes into answer.programs, not programs, so each must be in range before
    // at() is called.
    const QList<int> shown = shownPrograms(answer.programs, query, sorts[sort % 3], showAll);
    // Catches an index listed twice, which would show one program in two rows.
    QSet<int> seen;
    for (int index : shown) {
        FUZZ_CHECK(index >= 0 && index < answer.programs.size());
        FUZZ_CHECK(!seen.contains(index));
        seen.insert(index);
        const Program& program = answer.programs.at(index);
        (void)programDetail(program);
        // Only some programs carry a protected removal, so it is tested before it is dereferenced.
        if (program.protectedRemoval) {
            (void)program.protectedRemoval->offered();
            (void)vendorButtonText(*program.protectedRemoval);
        }
        (void)stillInstalledText(program.name);
    }
    (void)showAllText(int(answer.programs.size()), query, showAll);
    (void)removeCountText(int(shown.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // The reader and choice bytes come first for every reader. Changing their order or the modulus
    // changes what existing inputs exercise.
    const int reader = input.byte() % 8;
    const uint8_t choice = input.byte();
    if (reader == 7) {
        // The counts a card words without an answer.
        const qint64 count = input.number();
        const qint64 bytes = input.number();
        (void)moveButtonText(count, bytes);
        (void)shredQuestion(count);
        (void)removeCountText(int(count));
        (void)leftoversMovedText(count);
        (void)bloatRemovedText(bytes);
        (void)scanButtonText(choice & 1, choice & 2);
        // The values are matched by position, and a braced list is evaluated left to right, so the
        // last number is read after count and bytes.
        JunkStatusInput in{
            bool(choice & 4), bool(choice & 8), bool(choice & 16), bool(choice & 32), count, bytes,
            input.number()};
        FUZZ_CHECK(!junkStatus(in).text.isEmpty());
        (void)ringPercent(double(count) / 1e6);
        (void)progressPill(int(count), int(bytes));
        return 0;
    }
    // For the program list the choice byte is also the query. 0x41 searches for "A", sorts by name
    // (65 % 3 is 2) and leaves showAll off, as bit 4 is clear. A byte above 0x7f is not valid
    // UTF-8 alone and becomes the replacement character.
    const QString query = reader == 4 ? QString::fromUtf8(QByteArray(1, char(choice))) : QString();
    const QByteArray body = input.rest();
    // Parsing happens inside the callback, so it runs under readAnswer just as the readers do.
    readAnswer([&] {
        const QJsonValue value = engineJson(body);
        switch (reader) {
        case 0: {
            const QString mode = choice & 1 ? QStringLiteral("duplicates") : QStringLiteral("large");
            showFinder(mode, finderJobFrom(answerObject(value), mode));
            break;
        }
        case 1: {
            const QJsonObject answer = answerObject(value);
            // The same bit picks the outcome's reader and its toast, so a shred answer is never
            // worded as a move.
            const FilesOutcome outcome = choice & 1 ? shredOutcomeFrom(answer) : recycleOutcomeFrom(answer);
            const FinderToast toast = choice & 1 ? shredToast(outcome) : moveToast(outcome);
            FUZZ_CHECK(!toast.title.isEmpty() && !toast.text.isEmpty());
            break;
        }
        case 2:
            showJunk(junkCategoriesFrom(answerArray(value)), choice & 1, choice & 2);
            break;
        case 3:
            showProgress(junkProgressFrom(answerObject(value)));
            break;
        case 4:
            showPrograms(programsFrom(answerObject(value)), query, choice, choice & 4);
            break;
        case 5: {
            const CleanOutcome outcome = cleanOutcomeFrom(answerObject(value));
            FUZZ_CHECK(!cleanSummary(outcome, choice & 1).isEmpty());
            break;
        }
        // Only reader 6 gets here, since 7 has already returned. One object serves all three
        // readers.
        default: {
            const QJsonObject answer = answerObject(value);
            (void)leftoversFrom(answer);
            (void)leftoversMovedText(countFrom(answer, QStringLiteral("moved")));
            (void)bloatRemovedText(countFrom(answer, QStringLiteral("removed")));
            break;
        }
        }
    });
    return 0;
}
