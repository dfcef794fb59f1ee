#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Takes a fuzz input apart: leading bytes for choices and numbers, the rest as data. Running out
// gives zeros, so every input is a valid one.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    int64_t number() {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = value << 8 | byte();
        }
        int64_t result;
        std::memcpy(&result, &value, sizeof result);
        return result;
    }

    QByteArray rest() {
        const auto* begin = reinterpret_cast<const char*>(m_data + m_at);
        const QByteArray bytes(begin, qsizetype(m_size - m_at));
        m_at = m_size;
        return bytes;
    }

    // The rest as text: UTF-8 (bad sequences replaced) or, on an odd choice byte, raw UTF-16,
    // which also brings lone surrogates and every other code unit.
    QString text() {
        const bool utf16 = byte() & 1;
        const QByteArray bytes = rest();
        if (!utf16) {
            return QString::fromUtf8(bytes);
        }
        return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A broken rule: reported like a sanitizer finding, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);         \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
