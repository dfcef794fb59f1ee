#pragma once

// The privacy page's three guard cards: remote access, camera and microphone, and browser
// extensions. Each waits (spinner, and the failure sentence once a read failed) until the page
// hands it its data, and is then updated in place on every load.

#include "core/engine/models.h"
#include "features/privacy/privacy_texts.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace talvix {

class CardButton;
class FeatureCard;
class TalvixSwitch;

namespace privacy {

class WaitingView;

// What the three cards share: the feature card, its waiting view and the status colours that
// follow the theme.
class GuardCard : public QWidget {
    Q_OBJECT
public:
    FeatureCard* card() const { return m_card; }
    bool waiting() const { return m_waiting; }
    // The waiting sentence shown (empty while none).
    QString waitingSentence() const;
    void setWaiting(const std::optional<QString>& error);

protected:
    GuardCard(const QString& icon, const QString& title, const QString& description, QWidget* trailing);
    void setLook(const ColoredText& status, bool danger);
    // Where the card's own rows go, under the waiting view.
    QVBoxLayout* content() const { return m_content; }
    QWidget* contentHolder() const { return m_contentHolder; }

private:
    void applyLook();

    FeatureCard* m_card;
    WaitingView* m_waitingView;
    QWidget* m_contentHolder;
    QVBoxLayout* m_content;
    bool m_waiting = true;
    ColorRole m_statusColor = &ShieldColors::safe;
    bool m_danger = false;
};

class RemoteCard : public GuardCard {
    Q_OBJECT
public:
    RemoteCard(std::function<void(bool)> onAlarm, std::function<void(const RemoteTool&)> onEnd);
    void setData(bool alarmOn, const QList<RemoteTool>& tools);
    void setBusy(bool busy);
    TalvixSwitch* alarm() const { return m_alarm; }

private:
    std::function<void(bool)> m_onAlarm;
    std::function<void(const RemoteTool&)> m_onEnd;
    TalvixSwitch* m_alarm;
    QString m_shown;
    QList<CardButton*> m_buttons;
    QList<qint64> m_buttonPids; // the tool of each button
    bool m_busy = false;
};

class CameraCard : public GuardCard {
    Q_OBJECT
public:
    explicit CameraCard(std::function<void(bool)> onAlerts);
    void setData(bool alertsOn, const QList<DeviceUse>& uses, const QDateTime& now);
    void setBusy(bool busy);
    TalvixSwitch* alerts() const { return m_alerts; }

private:
    std::function<void(bool)> m_onAlerts;
    TalvixSwitch* m_alerts;
    QString m_shown;
    bool m_busy = false;
};

class ExtensionsCard : public GuardCard {
    Q_OBJECT
public:
    explicit ExtensionsCard(std::function<void(const BrowserExtension&)> onReview);
    void setData(const QList<BrowserExtension>& extensions);
    bool showingAll() const { return m_showAll; }
    CardButton* showAllButton() const { return m_showAllButton; }

private:
    void rebuild();

    std::function<void(const BrowserExtension&)> m_onReview;
    QList<CardButton*> m_reviewButtons;
    QList<BrowserExtension> m_extensions;
    bool m_showAll = false;
    QString m_shown;
    QWidget* m_pills;
    QVBoxLayout* m_rows;
    CardButton* m_showAllButton;
};

} // namespace privacy
} // namespace talvix
