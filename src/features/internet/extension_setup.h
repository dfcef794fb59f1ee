#pragma once

#include "features/internet/internet_texts.h"
#include "kit/modal_overlay.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;

namespace talvix {

class EngineClient;
class FlowLayout;
class ReadAgain;

namespace internet {

// The browser chips that add the browser extension: from the add-on store where the build has
// its page, else by hand with the files the engine prepares and a dialog of steps.
class ExtensionSetup : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionSetup(EngineClient* client, StoreLinks links = StoreLinks::fromBuild(),
                            QWidget* parent = nullptr);

    QCoro::Task<> read();
    QCoro::Task<> add(SetupBrowser browser);

    // None until the first answer.
    const std::optional<QList<SetupBrowser>>& browsers() const { return m_browsers; }
    bool available() const { return m_available; }
    const std::optional<QString>& busyBrowser() const { return m_busy; }
    QList<QWidget*> chips() const { return m_chips; }
    QLabel* line() const { return m_line; }
    // The steps dialog while it is open.
    ModalOverlay* stepsDialog() const { return m_steps; }

signals:
    void ready();
    void added();

private:
    void rebuild();
    QWidget* link(const SetupBrowser& browser);
    QCoro::Task<> showSteps(QString name, QString pick);

    EngineClient* m_client;
    ReadAgain* m_readAgain; // a failed read, read when the engine answers
    StoreLinks m_links;
    std::optional<QList<SetupBrowser>> m_browsers;
    bool m_available = true;
    std::optional<QString> m_busy;
    QWidget* m_chipBox;
    FlowLayout* m_flow;
    QLabel* m_line;
    QList<QWidget*> m_chips;
    QPointer<ModalOverlay> m_steps;
};

} // namespace internet
} // namespace talvix
