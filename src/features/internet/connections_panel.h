#pragma once

#include "core/engine/models.h"

#include <QList>
#include <QWidget>
#include <optional>

class QLabel;

namespace talvix {

class LinearProgress;

namespace internet {

class Header;

// The apps online now, how many connections each holds and to where, and a warning when one
// talks to known botnet servers.
class ConnectionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionsPanel(QWidget* parent = nullptr);

    // Each updates in place; the rows are kept and refilled.
    void setApps(const std::optional<QList<NetworkApp>>& apps);
    void setLoading(bool loading);
    void setBotnetListLoaded(bool loaded);

    Header* header() const { return m_header; }
    QLabel* count() const { return m_count; }
    QLabel* line() const { return m_line; }
    LinearProgress* progress() const { return m_progress; }
    // The rows shown now.
    QList<QWidget*> rows() const;

private:
    void refresh();

    std::optional<QList<NetworkApp>> m_apps;
    bool m_loading = false;
    bool m_botnetListLoaded = false;
    Header* m_header;
    QLabel* m_count;
    QLabel* m_line;
    LinearProgress* m_progress;
    QList<QWidget*> m_rows;
};

} // namespace internet
} // namespace talvix
