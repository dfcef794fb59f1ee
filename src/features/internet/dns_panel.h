#pragma once

#include <QJsonObject>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;

namespace talvix {

class EngineClient;
class ReadAgain;
class Spinner;
class TalvixSwitch;

namespace internet {

class Header;

// Protective DNS for every app: reads the engine's state and switches it on or off.
class DnsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DnsPanel(EngineClient* client, QWidget* parent = nullptr);

    // Reads the state; a failure shows that it couldn't be checked. Refresh calls it again.
    QCoro::Task<> load();
    QCoro::Task<> set(bool on);

    const std::optional<QJsonObject>& state() const { return m_state; }
    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    Header* header() const { return m_header; }
    TalvixSwitch* toggle() const { return m_switch; }
    Spinner* spinner() const { return m_spinner; }
    QLabel* stateLine() const { return m_stateLine; }
    QLabel* text() const { return m_text; }

signals:
    void changed();

private:
    void showState();

    EngineClient* m_client;
    std::optional<QJsonObject> m_state;
    bool m_busy = false;
    bool m_failed = false;
    ReadAgain* m_readAgain; // a failed first read, read when the engine answers
    Header* m_header;
    QWidget* m_trailing;
    TalvixSwitch* m_switch;
    Spinner* m_spinner;
    QLabel* m_stateLine;
    QLabel* m_text;
};

} // namespace internet
} // namespace talvix
