#pragma once

#include "core/engine/models.h"
#include "core/theme/shield_colors.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace talvix {

class EngineClient;
class GlassPanel;

// The six latest scans the engine knows, newest first, with kind, start, files checked and
// outcome. Reloads whenever its refresh key changes; a failed load leaves what it showed and is
// tried again while the panel is on screen, so a list asked for before the engine was up appears
// once it answers.
class RecentScans : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShown = 6;

    RecentScans(EngineClient& client, const QString& refreshKey, QWidget* parent = nullptr);
    static constexpr int kRetryMs = 3000;

    // A different key reloads the list; the same key reloads only after a failed load.
    void setRefreshKey(const QString& key);
    QString refreshKey() const { return m_refreshKey; }

    // None before the first answer.
    const std::optional<QList<ScanRecord>>& scans() const { return m_scans; }
    // Loads started so far (tests).
    int loads() const { return m_loads; }

    // The texts of the rows.
    struct Kind {
        QString label;
        QString icon;
    };
    static Kind kindOf(const QString& kind);
    struct Outcome {
        QString text;
        QColor ShieldColors::*color;
    };
    static Outcome outcomeOf(const ScanRecord& scan);
    // 1,000,000.
    static QString count(qint64 n);
    // The ones to show: sorted by start text, latest first, at most six.
    static QList<ScanRecord> newest(QList<ScanRecord> scans);

    // The rows as shown: kind label, the line under it, the pill text.
    struct Row {
        QString kind;
        QString detail;
        QString outcome;
    };
    QList<Row> rows() const;
    bool showsEmptyText() const;
    // The newest answer was a failure, so another load is due.
    bool failed() const { return m_failed; }
    void setRetryIntervalForTests(int ms) { m_retryMs = ms; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reload();
    void retrySoon();
    QCoro::Task<> load();
    void apply(const QList<ScanRecord>& scans);
    void restyle();

    EngineClient& m_client;
    QString m_refreshKey;
    std::optional<QList<ScanRecord>> m_scans;
    int m_loads = 0;
    quint64 m_sequence = 0; // the newest load's answer is the one shown
    quint64 m_applied = 0;
    int m_pending = 0;
    bool m_failed = false;
    int m_retryMs = kRetryMs;
    QTimer* m_retry;

    GlassPanel* m_panel;
    QVBoxLayout* m_rows;
    QWidget* m_empty;
    QLabel* m_title;
    QList<QWidget*> m_rowViews;
};

} // namespace talvix
