#pragma once

#include "features/dashboard/dashboard_answers.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace talvix {

class EngineClient;

// Explains the ransomware shield's alerts, judges from the rollback count how likely real damage
// is, and offers the ways out: scan, stop a suspect, restore from the safe copies, or clear the
// alert. Exists only while the status holds alerts; the dashboard hands each new list to
// setAlerts() so the card keeps its count and open details.
class ShieldAlertCard : public QWidget {
    Q_OBJECT
public:
    ShieldAlertCard(EngineClient* client, QList<QJsonObject> alerts, std::function<void()> onScan,
                    std::function<QCoro::Task<>()> onRefresh, QWidget* parent = nullptr);
    ~ShieldAlertCard() override;

    // A list of another length counts the restorable files again.
    void setAlerts(QList<QJsonObject> alerts);
    const QList<QJsonObject>& alerts() const { return m_alerts; }

    // Files that changed after the alert; none until the first count has finished.
    std::optional<qint64> restorable() const { return m_restorable; }
    // The count failed: the card says it could not check the files, with the reason.
    bool countFailed() const { return m_countFailed; }
    bool busy() const { return m_busy; }
    bool anySuspect() const;
    bool harmless() const;
    QString adviceText() const;
    // An alert's key: its "id", or its "at" when it has none.
    static QString alertKey(const QJsonObject& alert);
    bool expanded(const QString& key) const { return m_expanded.contains(key); }

    // Texts of one alert, as its entry shows them.
    static QString folderOf(const QJsonObject& alert);
    static QString heading(const QJsonObject& alert);
    static QString explanation(const QJsonObject& alert);
    static QString programLine(const QJsonObject& alert);
    // "d/m/yyyy at " + the clock text; the text unchanged when it does not parse.
    static QString stamp(const QString& text);
    // bytes per second as MB/s with one decimal.
    static QString rate(double bytesPerSec);

signals:
    // After each count has been applied.
    void counted();
    // After each action has ended.
    void actionEnded();

private:
    QCoro::Task<> count();
    QCoro::Task<> act(std::function<QCoro::Task<>()> action, QString done, bool recount);
    QCoro::Task<> stop(QString name);
    QCoro::Task<> dismiss();
    QCoro::Task<> restore();
    void startCount();
    void setBusy(bool busy);
    void rebuild();
    QWidget* alertEntry(const dashboard::ShieldAlert& alert);
    QWidget* detailRows(const dashboard::ShieldAlert& alert);

    EngineClient* m_client;
    QList<QJsonObject> m_alerts;
    QList<dashboard::ShieldAlert> m_read; // m_alerts as the card shows them
    std::function<void()> m_onScan;
    std::function<QCoro::Task<>()> m_onRefresh;
    std::optional<qint64> m_restorable;
    bool m_countFailed = false;
    QString m_countError;
    bool m_busy = false;
    QSet<QString> m_expanded;
    int m_countsStarted = 0;
    int m_newestCount = 0;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace talvix
