#pragma once

#include "features/recovery/recovery_answers.h"
#include "features/recovery/recovery_parts.h"

#include <QJsonObject>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace talvix {

class CardButton;
class EngineClient;
class EnginePoll;
class FeatureCard;
class ReadAgain;

namespace recovery {

// What the recovery cards have in common: a holder the card's shadow passes through, the feature
// card with its status line, and one action at a time whose refusal shows as an error toast.
class RecoveryCard : public QWidget {
    Q_OBJECT
public:
    FeatureCard* card() const { return m_card; }

signals:
    // An action the user started has been answered (or refused).
    void actionEnded();

protected:
    RecoveryCard(EngineClient* client, QWidget* parent);

    // Builds the card into this holder; its status line starts empty.
    void mount(const QString& icon, const QString& title, const QString& description, QWidget* body,
               const QList<QWidget*>& actions);
    // Updates every view from the card's state.
    virtual void rebuild() = 0;
    // Marks the card busy and awaits `request`: its answer, or none when the engine refused it
    // (said in a toast on the window) or the card has gone meanwhile (check before touching it).
    QCoro::Task<std::optional<QJsonObject>> send(QCoro::Task<QJsonObject> request);
    // Once the answer is applied: no longer busy, rebuilt, and actionEnded.
    void endAction();

    EngineClient* m_client;
    FocusKeeper m_focus{this};
    bool m_busy = false;
    StatusKeeper* m_status = nullptr;

private:
    FeatureCard* m_card = nullptr;
};

// A card that runs a search and then saves what it found, each an engine job it follows by
// polling: the search's items are loaded once it has ended, and the save's end is told in a toast.
class SearchAndSaveCard : public RecoveryCard {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;

    const JobStatus& search() const { return m_search; }
    const JobStatus& save() const { return m_save; }
    bool polling() const;

    // Reads both jobs (and the search's items when they are owed or `loadItems`), then polls
    // while either runs.
    QCoro::Task<> refresh(bool loadItems = false);
    QCoro::Task<> cancel(QString job);
    // Asks where to save the chosen items and starts saving them there.
    virtual QCoro::Task<> recover() = 0;

    CardButton* stopButton() const { return m_stop; }
    CardButton* recoverButton() const { return m_recover; }
    CardButton* stopSaveButton() const { return m_stopSave; }
    CardButton* openButton() const { return m_open; }

signals:
    void refreshed();

protected:
    // `searchJob` and `saveJob` are the engine's names of the two jobs; `name` is for the log.
    SearchAndSaveCard(EngineClient* client, QString searchJob, QString saveJob, QString name,
                      QWidget* parent);
    // Fills the list from the engine's items of the ended search.
    virtual QCoro::Task<> loadItems() = 0;
    // Whether an ended search has items to load.
    virtual bool itemsReady(const JobStatus& search) const = 0;
    // The toast that tells how the save ended.
    virtual ToastText savedToastFor(const JobStatus& save) const = 0;
    // The choice of the list that was saved.
    virtual void clearChoice() = 0;
    // Starts following the jobs again.
    void pollSoon();
    // Makes Stop (the search), Recover, Stop recovering and Open recovered files.
    void makeJobButtons();
    // Shows the save's buttons for `selected` chosen items of `bytes` in all.
    void showSaveButtons(qsizetype selected, qint64 bytes);
    // Sends the save; its job is followed once the engine has taken it.
    QCoro::Task<> startSave(QCoro::Task<QJsonObject> request);

    JobStatus m_search;
    JobStatus m_save;
    bool m_itemsOwed = false;
    QString m_name;
    CardButton* m_stop = nullptr;
    CardButton* m_recover = nullptr;
    CardButton* m_stopSave = nullptr;
    CardButton* m_open = nullptr;

private:
    void saveFinished(const JobStatus& save);

    QString m_searchJob;
    QString m_saveJob;
    EnginePoll* m_poll;
    ReadAgain* m_readAgain; // a failed read, read when the engine answers
};

} // namespace recovery
} // namespace talvix
