#include "core/engine/engine_answer.h"

#include "core/engine/engine_client.h"
#include "core/engine/http_exchange.h"
#include "core/engine/json_read.h"

#include <QFuture>
#include <QJsonDocument>
#include <QPromise>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>

namespace talvix {
namespace {

// Longest engine error text shown: a toast holds a sentence, not a page.
constexpr qsizetype kMaxDetail = 300;

[[noreturn]] void notUnderstood() {
    throw EngineException(kCouldNotUnderstand);
}

// Any JSON value, scalars included; none when the text is not exactly one value.
std::optional<QJsonValue> parseJson(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + text.toUtf8() + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        return std::nullopt;
    }
    return document.array().first();
}

// The answer's text by the charset its Content-Type names; JSON without one is UTF-8, anything
// else Latin-1. None when the bytes are not valid in that charset.
std::optional<QString> decodeText(const QByteArray& contentType, const QByteArray& body) {
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.first().trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            QByteArray name = parameter.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
                name = name.mid(1, name.size() - 2);
            }
            charset = name.toLower();
        }
    }
    if (!charset && mime == "application/json") {
        charset = QByteArray("utf-8");
    }
    if (charset && (*charset == "us-ascii" || *charset == "ascii")) {
        for (char c : body) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return std::nullopt;
            }
        }
        return QString::fromLatin1(body);
    }
    if (charset) {
        const auto encoding = QStringConverter::encodingForName(charset->constData());
        if (encoding) {
            QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
            QString text = decoder.decode(body);
            if (decoder.hasError()) {
                return std::nullopt;
            }
            return text;
        }
    }
    return QString::fromLatin1(body);
}

// The usual answer, a UTF-8 object or array, parsed from its bytes without going through a
// QString and back. None for anything else, which then takes the general way. Qt's parser takes
// some invalid UTF-8 as Latin-1 (after a backslash), so the bytes are checked first: the same
// answer must read the same either way.
std::optional<QJsonValue> parseUtf8Container(const QByteArray& contentType, const QByteArray& body) {
    const QList<QByteArray> parts = contentType.split(';');
    if (parts.first().trimmed().toLower() != "application/json" || body.isEmpty() ||
        (body.front() != '{' && body.front() != '[') || !body.isValidUtf8()) {
        return std::nullopt;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed().toLower();
        if (parameter.startsWith("charset=") && parameter != "charset=utf-8" &&
            parameter != "charset=\"utf-8\"") {
            return std::nullopt;
        }
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// An engine's text as one line a toast can hold: line breaks and other control characters become
// blanks (runs of them one), and past kMaxDetail characters it ends in "…".
QString oneShortLine(const QString& text) {
    QString line;
    line.reserve(std::min<qsizetype>(text.size(), kMaxDetail + 1));
    bool blank = false;
    for (const QChar c : text) {
        const bool breaks = c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                            c == QChar::ParagraphSeparator || c.isSpace();
        if (breaks) {
            blank = !line.isEmpty();
            continue;
        }
        if (blank) {
            line += QLatin1Char(' ');
            blank = false;
        }
        line += c;
        if (line.size() > kMaxDetail) {
            break;
        }
    }
    if (line.size() > kMaxDetail) {
        qsizetype cut = kMaxDetail - 1;
        // Never half of a surrogate pair.
        if (line.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        line.truncate(cut);
        line += QChar(0x2026);
    }
    return line;
}

// The sentence of an error answer: its "detail" (one short line), or "Request failed", then the
// status.
QString errorSentence(const QJsonValue& answer, int status) {
    QString detail;
    if (answer.isObject()) {
        const QJsonValue value = answer.toObject().value(QLatin1String("detail"));
        if (value.isString()) {
            detail = value.toString();
        } else if (value.isArray()) {
            // A validation error: its messages, never the inputs it echoes.
            QStringList messages;
            for (const QJsonValue& item : value.toArray()) {
                const QJsonValue message = item.toObject().value(QLatin1String("msg"));
                if (message.isString() && !message.toString().isEmpty()) {
                    messages << message.toString();
                }
            }
            detail = messages.join(QStringLiteral("; "));
        } else if (!value.isNull() && !value.isUndefined()) {
            detail = textForm(value);
        }
    }
    detail = oneShortLine(detail);
    if (detail.isEmpty()) {
        detail = QStringLiteral("Request failed");
    }
    return detail + QStringLiteral(" (") + QString::number(status) + QLatin1Char(')');
}

} // namespace

QJsonValue answerValue(const HttpAnswer& answer) {
    const bool success = answer.status >= 200 && answer.status < 300;
    QJsonValue decoded(QJsonValue::Undefined);
    std::optional<QString> text;
    std::optional<QJsonValue> parsed = parseUtf8Container(answer.contentType, answer.body);
    if (parsed) {
        text = QString(); // not needed: the bytes parsed as they came
    } else {
        text = decodeText(answer.contentType, answer.body);
        if (text && !text->isEmpty()) {
            parsed = parseJson(*text);
        }
    }
    if (!text || (!text->isEmpty() && !parsed)) {
        if (success) {
            notUnderstood();
        }
    } else if (parsed) {
        decoded = *parsed;
    }
    if (success) {
        return decoded;
    }
    // Redirects are not followed: only a 2xx answer is a success.
    throw EngineException(errorSentence(decoded, answer.status), answer.status);
}

QCoro::Task<QJsonValue> answerValueAside(HttpAnswer answer) {
    if (answer.body.size() < kParseAsideFrom) {
        co_return answerValue(answer);
    }
    struct Decoded {
        QJsonValue value;
        std::exception_ptr error;
    };
    auto promise = std::make_shared<QPromise<Decoded>>();
    QFuture<Decoded> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, answer = std::move(answer)] {
        Decoded decoded;
        try {
            decoded.value = answerValue(answer);
        } catch (...) {
            decoded.error = std::current_exception();
        }
        promise->addResult(std::move(decoded));
        promise->finish();
    });
    const Decoded decoded = co_await future;
    if (decoded.error) {
        std::rethrow_exception(decoded.error);
    }
    co_return decoded.value;
}

QJsonObject answerObject(const QJsonValue& answer) {
    if (!answer.isObject()) {
        notUnderstood();
    }
    return answer.toObject();
}

QJsonArray answerArray(const QJsonValue& answer) {
    if (!answer.isArray()) {
        notUnderstood();
    }
    return answer.toArray();
}

QList<QJsonObject> answerObjects(const QJsonValue& answer) {
    const QJsonArray array = answerArray(answer);
    QList<QJsonObject> result;
    result.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isObject()) {
            notUnderstood();
        }
        result << item.toObject();
    }
    return result;
}

QJsonArray arrayMember(const QJsonObject& answer, const QString& key) {
    const QJsonValue value = answer.value(key);
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isArray()) {
        notUnderstood();
    }
    return value.toArray();
}

QList<QJsonObject> exclusionRules(const QJsonObject& answer) {
    return mapsIn(arrayMember(answer, QStringLiteral("rules")));
}

qint64 historyCleared(const QJsonObject& answer) {
    const QJsonValue cleared = answer.value(QLatin1String("cleared"));
    if (cleared.isUndefined() || cleared.isNull()) {
        return 0;
    }
    const auto count = wholeNumber(cleared);
    if (!count) {
        notUnderstood();
    }
    return *count;
}

qint64 guardsCleared(const QJsonObject& answer) {
    const QJsonValue cleared = answer.value(QLatin1String("cleared"));
    if (!cleared.isDouble()) {
        notUnderstood();
    }
    // Truncated toward zero; a value no count can hold is not an answer.
    const double value = std::trunc(cleared.toDouble());
    if (!(std::abs(value) < 9.2e18)) {
        notUnderstood();
    }
    return static_cast<qint64>(value);
}

qint64 timesSeen(const QJsonObject& answer) {
    const auto seen = wholeNumber(answer.value(QLatin1String("times_seen")));
    if (!seen) {
        notUnderstood();
    }
    return *seen;
}

QString extensionPick(const QJsonObject& answer) {
    const QJsonValue pick = answer.value(QLatin1String("pick"));
    if (!pick.isString()) {
        notUnderstood();
    }
    return pick.toString();
}

bool enabledIn(const QJsonObject& answer) {
    return answer.value(QLatin1String("enabled")) == QJsonValue(true);
}

} // namespace talvix
