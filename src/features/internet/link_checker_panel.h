#pragma once

#include "core/engine/models.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace talvix {

class CardButton;
class EngineClient;
class EntryField;
class IconView;

namespace internet {

// Checks a pasted link before it is opened; a site the user is sure of can be trusted.
class LinkCheckerPanel : public QWidget {
    Q_OBJECT
public:
    LinkCheckerPanel(EngineClient* client, std::function<void()> onAllowed, QWidget* parent = nullptr);

    QCoro::Task<> check();
    QCoro::Task<> trust();

    EntryField* field() const { return m_field; }
    CardButton* checkButton() const { return m_check; }
    QPushButton* trustButton() const { return m_trust; }
    QLabel* verdictText() const { return m_verdictText; }
    QLabel* reason() const { return m_reason; }
    QWidget* result() const { return m_result; }
    const std::optional<UrlVerdict>& verdict() const { return m_verdict; }
    bool busy() const { return m_busy; }

signals:
    void checked();
    void trusted();

private:
    void setVerdict(std::optional<UrlVerdict> verdict);
    void setBusy(bool busy);

    EngineClient* m_client;
    std::function<void()> m_onAllowed;
    std::optional<UrlVerdict> m_verdict;
    bool m_busy = false;
    EntryField* m_field;
    CardButton* m_check;
    QWidget* m_result;
    IconView* m_verdictIcon;
    QLabel* m_verdictText;
    QLabel* m_reason;
    QPushButton* m_trust;
};

} // namespace internet
} // namespace talvix
