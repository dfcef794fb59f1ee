#pragma once

#include "features/privacy/privacy_answers.h"
#include "kit/entrance_fade.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;
class QVBoxLayout;

namespace talvix {

class CardButton;
class EngineClient;
class EntryField;
class FeatureCard;

// Checks a pasted message for the signs of a scam. The message goes to the local engine only;
// nothing is kept beyond the card's life.
class ScamShieldCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 350;

    explicit ScamShieldCard(EngineClient* client, QWidget* parent = nullptr);
    ~ScamShieldCard() override;

    QCoro::Task<> check();

    FeatureCard* card() const { return m_card; }
    EntryField* entry() const { return m_entry; }
    CardButton* checkButton() const { return m_checkButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    const std::optional<privacy::ScamAnswer>& answer() const { return m_answer; }
    // The verdict shown now, in its fade (none without an answer).
    EntranceFade* verdict() const { return m_verdict; }
    bool busy() const { return m_busy; }

signals:
    void checked();

private:
    void setAnswer(std::optional<privacy::ScamAnswer> answer);
    void setBusy(bool busy);
    void syncClear();

    EngineClient* m_client;
    std::optional<privacy::ScamAnswer> m_answer;
    bool m_busy = false;
    FeatureCard* m_card;
    EntryField* m_entry;
    CardButton* m_checkButton;
    QPushButton* m_clearButton;
    QVBoxLayout* m_body;
    QPointer<EntranceFade> m_verdict;
};

} // namespace talvix
