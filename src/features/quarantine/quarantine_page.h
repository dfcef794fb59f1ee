#pragma once

#include "core/engine/models.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace talvix {

class EngineClient;
class QuarantineListModel;
class QuarantineListView;
class ReadAgain;

// What the engine has locked away, with a way to put each file back (asked first) or to delete
// it for good. It talks to the engine client directly and asks for no status.
class QuarantinePage : public QWidget {
    Q_OBJECT
public:
    explicit QuarantinePage(EngineClient& client, QWidget* parent = nullptr);
    ~QuarantinePage() override;

    // The last list that arrived, or none before the first.
    const std::optional<QList<QuarantineItem>>& items() const { return m_items; }
    const std::optional<QString>& error() const { return m_error; }
    bool loading() const { return m_loading; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* refreshButton() const { return m_refresh; }
    QWidget* emptyPanel() const { return m_empty; }
    QuarantineListView* list() const { return m_list; }
    QLabel* errorLabel() const { return m_errorLabel; }
    int running() const { return m_running; }

private:
    void reload();
    QCoro::Task<> load();
    QCoro::Task<> restoreItem(QuarantineItem item);
    // Runs an engine action, reports it, and loads again.
    QCoro::Task<> act(std::function<QCoro::Task<QJsonValue>()> action, QString success);
    void run(QCoro::Task<> task);
    void menuPressed(int item, QPoint at);
    void rebuild();

    EngineClient& m_client;
    ReadAgain* m_readAgain; // a failed load, read when the engine answers
    std::optional<QList<QuarantineItem>> m_items;
    std::optional<QString> m_error;
    bool m_loading = false;
    quint64 m_loadsStarted = 0;
    int m_running = 0;

    QStackedLayout* m_stack;
    QLabel* m_errorLabel;
    QuarantineListModel* m_model;
    QuarantineListView* m_list;
    QWidget* m_header;
    QLabel* m_count;
    QPushButton* m_refresh;
    QWidget* m_footer;
    QWidget* m_empty;
};

} // namespace talvix
