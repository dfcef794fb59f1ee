#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace talvix {

// The one error of every engine operation: a complete sentence for the user.
class EngineException : public std::exception {
public:
    explicit EngineException(QString message, std::optional<int> statusCode = std::nullopt,
                             bool unreachable = false)
        : m_message(std::move(message)), m_statusCode(statusCode), m_unreachable(unreachable),
          m_utf8(m_message.toUtf8()) {}

    const QString& message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    bool unreachable() const { return m_unreachable; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    bool m_unreachable = false;
    QByteArray m_utf8;
};

// Raised by the models' fromJson when a key is missing or of the wrong type; the client
// turns it into the couldn't-understand EngineException.
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const QString kCouldNotUnderstand =
    QStringLiteral("Talvix couldn't understand the engine's answer. Restart Talvix and try again.");

} // namespace talvix
