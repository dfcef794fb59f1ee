// The formatting and input checks on any text and number: the first byte picks the function.
#include "core/format/engine_time.h"
#include "core/format/format.h"
#include "core/validation.h"
#include "fuzz_input.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace talvix;

namespace {

void check(const QString& text) {
    for (const auto& problem : {emailProblem(text), accountEmailProblem(text), emailCodeProblem(text),
                                linkProblem(text), messageProblem(text), portProblem(text)}) {
        // A checker returns no value when it accepts the text, so a value that is present but
        // empty would refuse the input without a word of explanation.
        FUZZ_CHECK(!problem || !problem->isEmpty());
    }
    const QString cleaned = cleanPath(text);
    // Cleaning may drop characters but not add them, and no white space may be left at either end.
    FUZZ_CHECK(cleaned.size() <= text.size());
    FUZZ_CHECK(cleaned == cleaned.trimmed());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Bytes 0, 6 and 12 all pick the first case; a remainder of 5 has no label of its own and
    // reaches the port check in default.
    switch (input.byte() % 6) {
    case 0: {
        const QString text = formatBytes(input.number());
        FUZZ_CHECK(text.endsWith(QLatin1String(" KB")) || text.endsWith(QLatin1String(" MB")) ||
                   text.endsWith(QLatin1String(" GB")));
        break;
    }
    case 1: {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(input.number());
        FUZZ_CHECK(!ago(time).isEmpty());
        FUZZ_CHECK(!clock(time).isEmpty());
        break;
    }
    case 2: {
        // Times as the engine writes them, shown as the pages show them.
        if (const auto time = parseEngineTime(input.text())) {
            FUZZ_CHECK(time->isValid());
            FUZZ_CHECK(!ago(*time).isEmpty());
            FUZZ_CHECK(!clock(*time).isEmpty());
        }
        break;
    }
    case 3: {
        const QString text = input.text();
        const QString shown = clockOf(text);
        static const QRegularExpression dial(QStringLiteral("^(1[0-2]|[1-9]):[0-5][0-9] (AM|PM)$"));
        // Text that is not turned into a time has to come back unchanged. Otherwise "9:05 PM"
        // passes, while "0:30 AM" or "13:05 PM" would not.
        FUZZ_CHECK(shown == text || dial.match(shown).hasMatch());
        break;
    }
    case 4:
        check(input.text());
        break;
    default: {
        // A port as typed: fine exactly when it is a whole number from 1 to 65535.
        const QString text = input.text();
        const QString trimmed = text.trimmed();
        bool digits = !trimmed.isEmpty();
        for (QChar c : trimmed) {
            // For "+80" the plus clears this flag, so the text is not fine whatever the number
            // parser makes of it.
            digits = digits && c >= u'0' && c <= u'9';
        }
        bool parsed = false;
        const qulonglong value = trimmed.toULongLong(&parsed);
        // Blank text counts as no problem. "0080" is fine as 80, and digits too many for 64 bits
        // leave parsed false.
        const bool fine = trimmed.isEmpty() || (digits && parsed && value >= 1 && value <= 65535);
        FUZZ_CHECK(portProblem(text).has_value() != fine);
        break;
    }
    }
    return 0;
}
