/*
 * Turns the engine's JSON answers into the finder's own structs. A search answer becomes a
 * FinderJob, its sizes read through numberIn and its files through fileFrom; the answer to a move
 * or a shred becomes a FilesOutcome. The functions share no state. A ModelError for one bad entry
 * gives up the whole answer, so a half-read job never reaches the caller.
 */
#include "features/cleanup/finder_answers.h"

#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"

#include <QJsonArray>
#include <cmath>

namespace talvix::cleanup {

namespace {

// A copy in a set gets the size passed in, as the set states it once for all its files; path and
// time come from the entry itself.
FoundFile fileFrom(const QJsonValue& value, std::optional<qint64> bytes) {
    if (!value.isObject())
        throw ModelError("result");
    const QJsonObject o = value.toObject();
    FoundFile f;
    f.path = reqText(o, QStringLiteral("path"));
    f.bytes = bytes ? *bytes : reqInt(o, QStringLiteral("bytes"));
    f.modified = reqInt(o, QStringLiteral("modified"));
    return f;
}

// Sizes may come as any JSON number, but one no 64-bit count holds is no size.
qint64 sizeFrom(double n, const QString& key) {
    // The negated comparison also catches NaN, for which "<" is false. The bound lies just under
    // 2^63, about 9.22e18, so the cast below cannot overflow.
    if (!(std::abs(n) < 9.0e18))
        throw ModelError(key.toStdString());
    // The cast cuts off a fraction: 1536.7 becomes 1536.
    return qint64(n);
}

qint64 numberIn(const QJsonObject& o, const QString& key) {
    return sizeFrom(reqNumber(o, key), key);
}

} // namespace

FinderJob finderJobFrom(const QJsonObject& answer, const QString& mode) {
    FinderJob job;
    const QString state = answer.value(QStringLiteral("state")).toString();
    if (state == QLatin1String("running") || state == QLatin1String("done") ||
        state == QLatin1String("failed"))
        job.state = state;
    job.scanned = wholeNumber(answer.value(QStringLiteral("scanned")));
    const QJsonValue result = answer.value(QStringLiteral("result"));
    // Without a list the job still carries the state and the count read above, which is all that
    // the status line of a running search needs.
    if (!result.isArray())
        return job;
    const QJsonArray list = result.toArray();
    if (mode == QLatin1String("duplicates")) {
        job.sets.reserve(list.size());
        for (const QJsonValue& v : list) {
            if (!v.isObject())
                throw ModelError("result");
            const QJsonObject o = v.toObject();
            DuplicateSet set;
            set.bytes = numberIn(o, QStringLiteral("bytes"));
            set.wasted = numberIn(o, QStringLiteral("wasted"));
            const QJsonArray files = reqArray(o, QStringLiteral("files"));
            set.files.reserve(files.size());
            for (const QJsonValue& f : files)
                set.files.append(fileFrom(f, set.bytes));
            job.sets.append(std::move(set));
        }
        return job;
    }
    job.large.reserve(list.size());
    for (const QJsonValue& v : list) {
        if (!v.isObject())
            throw ModelError("result");
        FoundFile f = fileFrom(v, numberIn(v.toObject(), QStringLiteral("bytes")));
        job.large.append(std::move(f));
    }
    return job;
}

FilesOutcome recycleOutcomeFrom(const QJsonObject& answer) {
    FilesOutcome out;
    out.done = reqInt(answer, QStringLiteral("moved"));
    out.bytes = numberIn(answer, QStringLiteral("freed_bytes"));
    out.failed = optTexts(answer, QStringLiteral("failed"));
    out.refused = optTexts(answer, QStringLiteral("refused"));
    return out;
}

FilesOutcome shredOutcomeFrom(const QJsonObject& answer) {
    FilesOutcome out;
    out.done = reqInt(answer, QStringLiteral("shredded"));
    // Without "bytes" the outcome's size stays unset rather than 0, and shredToast then leaves out
    // the freed amount.
    if (const std::optional<double> bytes = optNumber(answer, QStringLiteral("bytes")))
        out.bytes = sizeFrom(*bytes, QStringLiteral("bytes"));
    out.failed = optTexts(answer, QStringLiteral("failed"));
    out.refused = optTexts(answer, QStringLiteral("refused"));
    return out;
}

} // namespace talvix::cleanup
