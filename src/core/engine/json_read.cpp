/*
 * Reads typed values out of JSON objects by key and throws a ModelError naming the key when a
 * value has the wrong type. The req readers first look the key up and also throw when it is
 * absent, while the opt readers turn absence into an empty optional, a fallback or an empty
 * container. Both then go through the same strict converters, so a wrong type is an error even
 * where the key is optional. Lists of texts and times are looser: they take the text form of
 * whatever value is there. Nothing is kept between calls, so keys can be read in any order.
 */
#include "core/engine/json_read.h"

#include "core/engine/engine_exception.h"
#include "core/format/engine_time.h"

#include <QJsonDocument>
#include <QVariant>
#include <cmath>

namespace talvix {

namespace {

// Being noreturn, it lets callers go on to use the value after a failed check without an else
// branch. For key id and a missing value the message is: key "id" is missing.
[[noreturn]] void fail(const QString& key, const char* what) {
    // Both places are filled by one arg call, so a key that itself contains %2 is not substituted
    // again.
    throw ModelError(QStringLiteral("key \"%1\" %2").arg(key, QLatin1String(what)).toStdString());
}

// A key that isn't there reads as undefined; an explicit null is treated the same way by every
// reader that asks here.
bool absent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

QJsonValue required(const QJsonObject& obj, const QString& key) {
    const QJsonValue value = obj.value(key);
    if (absent(value))
        fail(key, "is missing");
    return value;
}

QString asText(const QJsonValue& value, const QString& key) {
    if (!value.isString())
        fail(key, "is not a text");
    return value.toString();
}

qint64 asInt(const QJsonValue& value, const QString& key) {
    const std::optional<qint64> number = wholeNumber(value);
    if (!number)
        fail(key, "is not a whole number");
    return *number;
}

// Accepts integers as well as fractions, but an integer beyond 2^53 may be rounded on its way to
// double; asInt keeps such values exact.
double asNumber(const QJsonValue& value, const QString& key) {
    if (!value.isDouble())
        fail(key, "is not a number");
    return value.toDouble();
}

bool asBool(const QJsonValue& value, const QString& key) {
    if (!value.isBool())
        fail(key, "is not a bool");
    return value.toBool();
}

QJsonObject asObject(const QJsonValue& value, const QString& key) {
    if (!value.isObject())
        fail(key, "is not an object");
    return value.toObject();
}

QJsonArray asArray(const QJsonValue& value, const QString& key) {
    if (!value.isArray())
        fail(key, "is not an array");
    return value.toArray();
}

// Elements are converted, not checked: ["a", 1, null] gives the texts a, 1 and null, so a list has
// as many entries as its array.
QStringList jsonReadTexts(const QJsonArray& array) {
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& element : array)
        list.append(textForm(element));
    return list;
}

} // namespace

// Gives a value only when the number is whole and fits in qint64: 5.0 gives 5, while 5.5 and 1e30
// give nothing, as does the text "5".
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // The parser keeps integers that fit as qint64; only doubles need the checks.
    const QVariant variant = value.toVariant();
    // Taken before any use of double, since a large integer such as 2^53 + 1 would lose its last
    // digit there.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // Infinity equals its own truncation, so the finite check has to stand beside the whole-number
    // one.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    // 2^63 is exact as a double; anything from there up does not fit.
    if (number < -9223372036854775808.0 || number >= 9223372036854775808.0)
        return std::nullopt;
    // The range check must come first: converting a double that doesn't fit is undefined behaviour
    // in C++.
    return static_cast<qint64>(number);
}

// Strings come back without quotes, so the text "5" and the number 5 give the same result.
QString textForm(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // Scalars have no document of their own: wrap, then drop the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For 5 the wrapped form is [5], three bytes, and the one byte from position 1 is kept.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString reqText(const QJsonObject& obj, const QString& key) {
    return asText(required(obj, key), key);
}
qint64 reqInt(const QJsonObject& obj, const QString& key) {
    return asInt(required(obj, key), key);
}
double reqNumber(const QJsonObject& obj, const QString& key) {
    return asNumber(required(obj, key), key);
}
bool reqBool(const QJsonObject& obj, const QString& key) {
    return asBool(required(obj, key), key);
}
QJsonObject reqObject(const QJsonObject& obj, const QString& key) {
    return asObject(required(obj, key), key);
}
QJsonArray reqArray(const QJsonObject& obj, const QString& key) {
    return asArray(required(obj, key), key);
}
QStringList reqTexts(const QJsonObject& obj, const QString& key) {
    return jsonReadTexts(reqArray(obj, key));
}

std::optional<QString> optText(const QJsonObject& obj, const QString& key) {
    const QJsonValue value = obj.value(key);
    if (absent(value))
        return std::nullopt;
    return asText(value, key);
}

// The fallback stands in only for an absent value; an empty string is returned as it is, and a
// wrong type still throws.
QString optText(const QJsonObject& obj, const QString& key, const QString& fallback) {
    return optText(obj, key).value_or(fallback);
}

std::optional<qint64> optInt(const QJsonObject& obj, const QString& key) {
    const QJsonValue value = obj.value(key);
    if (absent(value))
        return std::nullopt;
    return asInt(value, key);
}

std::optional<double> optNumber(const QJsonObject& obj, const QString& key) {
    const QJsonValue value = obj.value(key);
    if (absent(value))
        return std::nullopt;
    return asNumber(value, key);
}

qint64 optInt(const QJsonObject& obj, const QString& key, qint64 fallback) {
    return optInt(obj, key).value_or(fallback);
}

std::optional<bool> optBool(const QJsonObject& obj, const QString& key) {
    const QJsonValue value = obj.value(key);
    if (absent(value))
        return std::nullopt;
    return asBool(value, key);
}

bool optBool(const QJsonObject& obj, const QString& key, bool fallback) {
    return optBool(obj, key).value_or(fallback);
}

// An absent key and a present but empty object look the same to the caller.
QJsonObject optObject(const QJsonObject& obj, const QString& key) {
    const QJsonValue value = obj.value(key);
    if (absent(value))
        return {};
    return asObject(value, key);
}

QJsonArray optArray(const QJsonObject& obj, const QString& key) {
    const QJsonValue value = obj.value(key);
    if (absent(value))
        return {};
    return asArray(value, key);
}

QStringList optTexts(const QJsonObject& obj, const QString& key) {
    return jsonReadTexts(optArray(obj, key));
}

// A null element is not skipped: it throws like any other non-object, and the message names the
// array's key, not the position.
QList<QJsonObject> optObjects(const QJsonObject& obj, const QString& key) {
    const QJsonArray array = optArray(obj, key);
    QList<QJsonObject> list;
    list.reserve(array.size());
    for (const QJsonValue& element : array)
        list.append(asObject(element, key));
    return list;
}

// Called only for the throw on a wrong type; the value is dropped, and an absent key passes.
void testText(const QJsonObject& obj, const QString& key) {
    optText(obj, key);
}
void testInt(const QJsonObject& obj, const QString& key) {
    optInt(obj, key);
}
void testBool(const QJsonObject& obj, const QString& key) {
    optBool(obj, key);
}

// Going through textForm lets a time sent as a bare number reach the parser as its digits instead
// of failing a type check.
std::optional<QDateTime> optTime(const QJsonObject& obj, const QString& key) {
    const QJsonValue value = obj.value(key);
    if (absent(value))
        return std::nullopt;
    return parseEngineTime(textForm(value));
}

} // namespace talvix
