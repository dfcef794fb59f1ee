#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class EngineClient;
class ReadAgain;

// The last week of protection: a score ring, four counts and up to four things still to do,
// each with a button to the page where it is done. Hidden until the first report (tried again
// every 5 s while the engine answers, and once when it answers after being down); a later failed
// refresh keeps the report.
class WeeklyReportCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 5000;
    static constexpr int kWideFrom = 760;

    WeeklyReportCard(EngineClient* client, std::function<void(int)> onNavigate, QWidget* parent = nullptr);
    ~WeeklyReportCard() override;

    const std::optional<QJsonObject>& report() const { return m_report; }
    // The report could not be shown; the couldn't-show notice stands in the card's place.
    bool broken() const { return m_broken; }
    // The shell's page index of a to-do's "page", none for keys it does not know.
    static std::optional<int> pageIndex(const QString& page);
    // Integer part with "," between groups of three; 0 for missing.
    static QString countText(double value);

    // Tests: a shorter retry.
    void setRetryForTests(int retryMs);

signals:
    // After each load whose engine call failed.
    void loadFailed();
    void loaded();

private:
    QCoro::Task<> load();
    void rebuild();

    EngineClient* m_client;
    std::function<void(int)> m_onNavigate;
    std::optional<QJsonObject> m_report;
    bool m_broken = false;
    ReadAgain* m_retry; // a failed first load
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace talvix
