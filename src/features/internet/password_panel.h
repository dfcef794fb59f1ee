#pragma once

#include "features/internet/check_panel.h"

#include <optional>

class QLabel;

namespace talvix {

class EngineClient;
class IconView;

namespace internet {

// How often a password appears in known leaks, asked of the local engine. The password lives
// only in the field, and only until its lookup ends.
class PasswordPanel : public CheckPanel {
    Q_OBJECT
public:
    static QString failureSentence();

    explicit PasswordPanel(EngineClient* client, QWidget* parent = nullptr);

    QCoro::Task<> check() override;

    QLabel* resultText() const { return m_resultText; }
    QWidget* result() const { return m_result; }
    const std::optional<qint64>& count() const { return m_count; }

private:
    void setCount(std::optional<qint64> count);
    // Empties the field and its undo history, so the password can't be brought back.
    void forget();

    EngineClient* m_client;
    std::optional<qint64> m_count;
    QWidget* m_result;
    IconView* m_resultIcon;
    QLabel* m_resultText;
};

} // namespace internet
} // namespace talvix
