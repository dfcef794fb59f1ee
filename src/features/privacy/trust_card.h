#pragma once

#include "features/privacy/privacy_answers.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace talvix {

class CardButton;
class EngineClient;
class FeatureCard;
class ReadAgain;

// Where Talvix keeps its data, what never leaves the PC, and, on request, every place it connects
// to and what it keeps here. Read once; a failed read leaves the card without its details.
class TrustCard : public QWidget {
    Q_OBJECT
public:
    explicit TrustCard(EngineClient* client, QWidget* parent = nullptr);
    ~TrustCard() override;

    FeatureCard* card() const { return m_card; }
    const std::optional<privacy::TrustDocument>& data() const { return m_data; }
    bool details() const { return m_details; }
    CardButton* toggle() const { return m_toggle; }

signals:
    void loaded();

private:
    QCoro::Task<> load();
    void rebuild();
    void setDetails(bool details);

    EngineClient* m_client;
    ReadAgain* m_readAgain; // a failed read, read when the engine answers
    std::optional<privacy::TrustDocument> m_data;
    bool m_details = false;
    FeatureCard* m_card;
    CardButton* m_toggle;
    QWidget* m_body;
    QVBoxLayout* m_neverSent;
    QWidget* m_more;
    QVBoxLayout* m_connections;
    QVBoxLayout* m_stored;
};

} // namespace talvix
