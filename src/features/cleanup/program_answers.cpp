/*
 * Turns the engine's JSON answers into plain structs that the uninstaller works with. The program
 * lists are read leniently: an entry that is not an object is dropped, and a missing name,
 * publisher or size becomes empty or zero. The leftovers answer is held to a stricter rule, since
 * its list decides whether a program is reported as fully gone.
 */
#include "features/cleanup/program_answers.h"

#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"

#include <QJsonArray>
#include <QUrl>
#include <cmath>

namespace talvix::cleanup {

namespace {

// The objects inside a value that should be a list.
QList<QJsonObject> objectsIn(const QJsonValue& value) {
    QList<QJsonObject> out;
    const QJsonArray list = value.toArray();
    for (const QJsonValue& v : list)
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

bool given(const QJsonValue& value) {
    return !value.isUndefined() && !value.isNull();
}

// Keeps "not given" apart from a given but empty text: a missing key and a JSON null both end as
// nullopt, and other values go through textForm.
std::optional<QString> textIfGiven(const QJsonValue& value) {
    if (!given(value))
        return std::nullopt;
    return textForm(value);
}

// A size past what a 64-bit count holds is no size: converting it would be undefined.
qint64 bytesOf(const QJsonValue& value) {
    // A number written as text gives 0, as does 9.1e18; 12.7 is cut to 12.
    const double bytes = value.toDouble(0);
    return value.isDouble() && std::abs(bytes) < 9.0e18 ? qint64(bytes) : 0;
}

} // namespace

bool RemovalTool::offered() const {
    const QUrl link(url, QUrl::StrictMode);
    return link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty();
}

int Program::rank() const {
    // The presence of pup counts, not its text, so an empty reason still ranks 2. A program that
    // is both unwanted and trialware ranks 2 as well.
    if (pup)
        return 2;
    return trialware ? 1 : 0;
}

ProgramsAnswer programsFrom(const QJsonObject& answer) {
    ProgramsAnswer out;
    for (const QJsonObject& o : objectsIn(answer.value(QLatin1String("programs")))) {
        Program p;
        p.id = textForm(o.value(QLatin1String("id")));
        p.name = textIfGiven(o.value(QLatin1String("name"))).value_or(QString());
        p.publisher = textIfGiven(o.value(QLatin1String("publisher"))).value_or(QString());
        p.installed = textIfGiven(o.value(QLatin1String("installed")));
        p.bytes = bytesOf(o.value(QLatin1String("bytes")));
        p.pup = textIfGiven(o.value(QLatin1String("pup")));
        p.trialware = o.value(QLatin1String("trialware")).toBool(false);
        const QJsonValue guard = o.value(QLatin1String("protected_removal"));
        if (guard.isObject()) {
            const QJsonObject g = guard.toObject();
            p.protectedRemoval =
                RemovalTool{textIfGiven(g.value(QLatin1String("vendor"))).value_or(QString()),
                            textIfGiven(g.value(QLatin1String("url"))).value_or(QString())};
        }
        // Both keys are built from the values just read, so "Foo" by "Bar" gives the name key
        // "foo" and the search text "foo bar".
        p.nameKey = p.name.toLower();
        p.searchText = (p.name + u' ' + p.publisher).toLower();
        out.programs.append(std::move(p));
    }
    for (const QJsonObject& o : objectsIn(answer.value(QLatin1String("bloatware"))))
        out.bloatware.append({textIfGiven(o.value(QLatin1String("name"))).value_or(QString()),
                              textForm(o.value(QLatin1String("package")))});
    return out;
}

LeftoversAnswer leftoversFrom(const QJsonObject& answer) {
    LeftoversAnswer out;
    out.stillInstalled = answer.value(QLatin1String("still_installed")).toBool(false);
    // A program that is still installed needs no leftovers list, so the check below must not run
    // for it.
    if (out.stillInstalled)
        return out;
    const QJsonValue list = answer.value(QLatin1String("leftovers"));
    // objectsIn would turn a value that is no list into an empty one, and the card reports an
    // empty list as a clean removal.
    if (!list.isArray())
        throw ModelError("\"leftovers\" is not a list");
    for (const QJsonObject& o : objectsIn(list))
        out.leftovers.append(
            {textForm(o.value(QLatin1String("path"))), bytesOf(o.value(QLatin1String("bytes")))});
    return out;
}

qint64 countFrom(const QJsonObject& answer, const QString& key) {
    return reqInt(answer, key);
}

} // namespace talvix::cleanup
