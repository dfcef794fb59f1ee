#pragma once

#include "core/engine/models.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QScrollArea;

namespace talvix {

class CardButton;
class DataLeakCard;
class EngineClient;
class EnginePoll;
class ReadAgain;
class ScamShieldCard;
class ShredderCard;
class StatusController;
class TrustCard;

namespace privacy {
class CameraCard;
class ExtensionsCard;
class RemoteCard;
} // namespace privacy

// What guards the user's privacy: the Scam Shield, the browser-extension, remote-access and
// camera guards, the data-leak check, the shredder and what Talvix sends. The page reads the
// settings and the three guard reports; the other cards read their own data and show at once.
class PrivacyPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 3000;

    explicit PrivacyPage(StatusController& status, QWidget* parent = nullptr);
    ~PrivacyPage() override;

    // Reads settings and guard reports; `onlyMissing` reads only those that have not arrived.
    QCoro::Task<> load(bool onlyMissing = false);

    QScrollArea* scrollArea() const { return m_scroll; }
    CardButton* checkAgain() const { return m_checkAgain; }
    privacy::RemoteCard* remoteCard() const { return m_remote; }
    privacy::CameraCard* cameraCard() const { return m_camera; }
    privacy::ExtensionsCard* extensionsCard() const { return m_extensions; }
    ScamShieldCard* scamShield() const { return m_scam; }
    DataLeakCard* dataLeak() const { return m_leaks; }
    ShredderCard* shredder() const { return m_shredder; }
    TrustCard* trust() const { return m_trust; }
    // The one retry of the reads still missing (armed only while something is missing).
    EnginePoll* retryTimer() const;
    bool busy() const { return m_busy; }
    // Every read has arrived once.
    bool complete() const;

signals:
    // A load finished (whatever it brought).
    void loaded();
    // An action, its reload and the status refresh are done.
    void acted();

private:
    QCoro::Task<> act(std::function<QCoro::Task<>()> action, QString done);
    void setting(const QString& key, bool value, const QString& done);
    void setBusy(bool busy);
    void showData();

    StatusController& m_status;
    EngineClient& m_client;
    std::optional<QJsonObject> m_settings;
    std::optional<QList<RemoteTool>> m_tools;
    std::optional<QList<DeviceUse>> m_uses;
    std::optional<QList<BrowserExtension>> m_extensionList;
    std::optional<QString> m_error;
    bool m_busy = false;
    int m_actions = 0; // actions on their way
    int m_loadsStarted = 0;
    int m_newestApplied = 0;

    QScrollArea* m_scroll;
    CardButton* m_checkAgain;
    privacy::RemoteCard* m_remote;
    privacy::CameraCard* m_camera;
    privacy::ExtensionsCard* m_extensions;
    ScamShieldCard* m_scam = nullptr;
    DataLeakCard* m_leaks = nullptr;
    ShredderCard* m_shredder = nullptr;
    TrustCard* m_trust = nullptr;
    ReadAgain* m_retry;
};

} // namespace talvix
