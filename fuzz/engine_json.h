#pragma once

// The engine's answer as a page gets it, for the targets of the pages' readers: the bytes of a
// 2xx JSON answer decoded as the client decodes them.

#include "core/engine/engine_answer.h"
#include "core/engine/engine_exception.h"
#include "core/engine/http_exchange.h"
#include "fuzz_input.h"

#include <QJsonValue>

inline QJsonValue engineJson(const QByteArray& body) {
    talvix::HttpAnswer answer;
    answer.status = 200;
    answer.contentType = "application/json";
    answer.body = body;
    return talvix::answerValue(answer);
}

// Runs a page's reading of an answer: the couldn't-understand error and a reader's own ModelError
// are what a card shows its notice for; anything else escapes and is a finding.
template <class Read> void readAnswer(Read read) {
    try {
        read();
    } catch (const talvix::EngineException& error) {
        FUZZ_CHECK(error.message() == talvix::kCouldNotUnderstand);
    } catch (const talvix::ModelError&) {
    }
}
