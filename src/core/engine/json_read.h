#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Checked readers for engine answers, used by the models and by pages that read an answer key
// by key. Every failure is a ModelError naming the key, so one bad key fails the whole answer.
//
// required: must be present with the stated type (null counts as missing).
// optional: absent or null gives the default; present with another type fails.
// tested:   type-checked like an optional key, then dropped.
namespace talvix {

// A JSON number without a fraction that fits a qint64; none for anything else (12.5, NaN, 1e300,
// texts). 12.0 reads as 12.
std::optional<qint64> wholeNumber(const QJsonValue& value);

// A value as text: a text as is, anything else (numbers, objects, null) in its compact JSON form,
// so a view can always show an element that came in an unexpected shape.
QString textForm(const QJsonValue& value);

QString reqText(const QJsonObject& obj, const QString& key);
qint64 reqInt(const QJsonObject& obj, const QString& key);
// Any JSON number, fraction allowed.
double reqNumber(const QJsonObject& obj, const QString& key);
bool reqBool(const QJsonObject& obj, const QString& key);
QJsonObject reqObject(const QJsonObject& obj, const QString& key);
QJsonArray reqArray(const QJsonObject& obj, const QString& key);
// An array read as a list of texts (elements through textForm).
QStringList reqTexts(const QJsonObject& obj, const QString& key);

std::optional<QString> optText(const QJsonObject& obj, const QString& key);
QString optText(const QJsonObject& obj, const QString& key, const QString& fallback);
std::optional<qint64> optInt(const QJsonObject& obj, const QString& key);
qint64 optInt(const QJsonObject& obj, const QString& key, qint64 fallback);
std::optional<double> optNumber(const QJsonObject& obj, const QString& key);
std::optional<bool> optBool(const QJsonObject& obj, const QString& key);
bool optBool(const QJsonObject& obj, const QString& key, bool fallback);
// Absent or null gives an empty object / array.
QJsonObject optObject(const QJsonObject& obj, const QString& key);
QJsonArray optArray(const QJsonObject& obj, const QString& key);
QStringList optTexts(const QJsonObject& obj, const QString& key);
// An array whose every element must be an object.
QList<QJsonObject> optObjects(const QJsonObject& obj, const QString& key);

void testText(const QJsonObject& obj, const QString& key);
void testInt(const QJsonObject& obj, const QString& key);
void testBool(const QJsonObject& obj, const QString& key);

// An engine time: the value's text form parsed as ISO 8601, in local time. Never fails; absent,
// null or unparsable gives none.
std::optional<QDateTime> optTime(const QJsonObject& obj, const QString& key);

} // namespace talvix
