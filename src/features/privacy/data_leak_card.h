#pragma once

#include "features/privacy/privacy_answers.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class CardButton;
class EngineClient;
class EntryField;
class FeatureCard;
class ReadAgain;

namespace privacy {
class LeakReportView;
}

// E-mail addresses looked up in known data breaches, and the addresses the engine keeps
// watching, each with what leaked. The engine keeps the list; the card reads it once.
class DataLeakCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBreachRows = 3;

    explicit DataLeakCard(EngineClient* client, QWidget* parent = nullptr);
    ~DataLeakCard() override;

    // The typed address, or `address` again.
    QCoro::Task<> check(std::optional<QString> address = std::nullopt);
    QCoro::Task<> forget(QString address);

    FeatureCard* card() const { return m_card; }
    EntryField* entry() const { return m_entry; }
    CardButton* searchButton() const { return m_search; }
    const QList<privacy::LeakReport>& reports() const { return m_reports; }
    const QSet<QString>& expanded() const { return m_expanded; }
    bool busy() const { return m_busy; }
    // The view of one watched address (none when it is not listed).
    QWidget* reportView(const QString& email) const;

signals:
    void loaded();
    void checked();
    void forgotten();

private:
    QCoro::Task<> load();
    void setReports(QList<privacy::LeakReport> reports);
    void setBusy(bool busy);
    void toggleExpanded(const QString& email);

    EngineClient* m_client;
    ReadAgain* m_readAgain; // a failed read, read when the engine answers
    QList<privacy::LeakReport> m_reports;
    QSet<QString> m_expanded;
    bool m_busy = false;
    FeatureCard* m_card;
    EntryField* m_entry;
    CardButton* m_search;
    QVBoxLayout* m_list;
    QHash<QString, privacy::LeakReportView*> m_views;
};

} // namespace talvix
