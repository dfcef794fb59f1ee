// The HTTP answer reader on whatever a connection may carry, in any split into reads: the first
// byte gives how many split lengths follow, those bytes the length of each read in turn. The
// outcome must be the one of the same bytes in a single read.
#include "core/engine/http_exchange.h"
#include "fuzz_input.h"

#include <QList>

using talvix::HttpAnswerReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    QList<int> splits;
    for (int n = input.byte() % 16; n > 0; --n) {
        splits << 1 + input.byte();
    }
    const QByteArray bytes = input.rest();

    HttpAnswerReader reader;
    qsizetype at = 0;
    for (qsizetype i = 0; at < bytes.size(); ++i) {
        const qsizetype take = splits.isEmpty() ? bytes.size() : splits[i % splits.size()];
        const HttpAnswerReader::State before = reader.state();
        const HttpAnswerReader::State state = reader.feed(bytes.mid(at, take));
        at += take;
        // A finished answer stays as it is, whatever follows on the connection.
        FUZZ_CHECK(before == HttpAnswerReader::State::Reading || state == before);
        FUZZ_CHECK(state == reader.state());
        if (state == HttpAnswerReader::State::Reading) {
            FUZZ_CHECK(reader.buffered() <= HttpAnswerReader::kMaxHead + 3);
        }
        FUZZ_CHECK(reader.answer().body.size() <= HttpAnswerReader::kMaxBody);
    }
    const HttpAnswerReader::State state = reader.end();
    FUZZ_CHECK(state == HttpAnswerReader::State::Complete || state == HttpAnswerReader::State::Failed);
    FUZZ_CHECK(reader.answer().body.size() <= HttpAnswerReader::kMaxBody);
    FUZZ_CHECK(reader.answer().body.size() <= bytes.size());
    if (state == HttpAnswerReader::State::Complete) {
        FUZZ_CHECK(reader.answer().status >= 200 && reader.answer().status <= 999);
    }

    // The same bytes in one read: how they arrive must not change the outcome.
    HttpAnswerReader whole;
    whole.feed(bytes);
    FUZZ_CHECK(whole.end() == state);
    if (state == HttpAnswerReader::State::Complete) {
        FUZZ_CHECK(whole.answer().status == reader.answer().status);
        FUZZ_CHECK(whole.answer().contentType == reader.answer().contentType);
        FUZZ_CHECK(whole.answer().body == reader.answer().body);
    }
    return 0;
}
