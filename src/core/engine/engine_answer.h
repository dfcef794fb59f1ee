#pragma once

#include "core/engine/engine_exception.h"
#include "core/engine/http_exchange.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

// How the client reads the engine's answers, apart from the connection: every reader fails only
// with EngineException, so whatever arrives on the engine port can do no worse than an error.
namespace talvix {

// The JSON of a 2xx answer (undefined when its body is empty). A 2xx answer that is not JSON is
// the couldn't-understand error; any other answer is the error sentence of its "detail" and
// status. The rejected-key answer (401) is the caller's to handle before.
QJsonValue answerValue(const HttpAnswer& answer);
// answerValue, on a worker thread when the body is large, so that the window keeps drawing while
// it is parsed.
QCoro::Task<QJsonValue> answerValueAside(HttpAnswer answer);
// Bodies from this size on are parsed aside.
inline constexpr qsizetype kParseAsideFrom = 256 * 1024;

// The answer as an object / an array; anything else is the couldn't-understand error.
QJsonObject answerObject(const QJsonValue& answer);
QJsonArray answerArray(const QJsonValue& answer);
// An array whose every element is an object.
QList<QJsonObject> answerObjects(const QJsonValue& answer);

// A model from an object answer; a missing or mistyped key is the couldn't-understand error.
template <class Model> Model answerModel(const QJsonValue& answer) {
    if (!answer.isObject()) {
        throw EngineException(kCouldNotUnderstand);
    }
    try {
        return Model::fromJson(answer.toObject());
    } catch (const ModelError&) {
        throw EngineException(kCouldNotUnderstand);
    }
}

template <class Model> QList<Model> answerModels(const QJsonArray& answer) {
    QList<Model> models;
    models.reserve(answer.size());
    for (const QJsonValue& item : answer) {
        models << answerModel<Model>(item);
    }
    return models;
}

// An array member of an object answer; missing or null gives an empty array.
QJsonArray arrayMember(const QJsonObject& answer, const QString& key);
// The exclusion rules of an answer: the object elements of "rules", others dropped.
QList<QJsonObject> exclusionRules(const QJsonObject& answer);
// The whole "cleared" count of a threat history answer; none sent is 0.
qint64 historyCleared(const QJsonObject& answer);
// The "cleared" count of the guards' answer, any number truncated toward zero.
qint64 guardsCleared(const QJsonObject& answer);
// The password check's "times_seen".
qint64 timesSeen(const QJsonObject& answer);
// The extension setup's "pick" text.
QString extensionPick(const QJsonObject& answer);
// "enabled" is exactly true.
bool enabledIn(const QJsonObject& answer);

} // namespace talvix
