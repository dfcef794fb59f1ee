#pragma once

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;

namespace talvix {

class CardButton;
class EngineClient;
class EntryField;
class IconView;

namespace internet {

// How often a password appears in known leaks, asked of the local engine. The password lives
// only in the field, and only until its lookup ends.
class PasswordPanel : public QWidget {
    Q_OBJECT
public:
    static QString failureSentence();

    explicit PasswordPanel(EngineClient* client, QWidget* parent = nullptr);

    QCoro::Task<> check();

    EntryField* field() const { return m_field; }
    CardButton* checkButton() const { return m_check; }
    QLabel* resultText() const { return m_resultText; }
    QWidget* result() const { return m_result; }
    const std::optional<qint64>& count() const { return m_count; }
    bool busy() const { return m_busy; }

signals:
    void checked();

private:
    void setCount(std::optional<qint64> count);
    void setBusy(bool busy);
    // Empties the field and its undo history, so the password can't be brought back.
    void forget();

    EngineClient* m_client;
    std::optional<qint64> m_count;
    bool m_busy = false;
    EntryField* m_field;
    CardButton* m_check;
    QWidget* m_result;
    IconView* m_resultIcon;
    QLabel* m_resultText;
};

} // namespace internet
} // namespace talvix
