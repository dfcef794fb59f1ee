#pragma once

#include "features/cleanup/finder_answers.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace talvix {

class CardButton;
class EngineClient;
class EnginePoll;
class FeatureCard;
class ReadAgain;
class SegmentedSwitch;

namespace cleanup {

class FinderListModel;
class FinderListView;

// Big files and sets of identical files in the user's own folders, as the engine finds them: the
// search followed while it runs, files ticked from the result and moved to the Recycle Bin or
// shredded after a warning. Each mode has its own poll; the search's job outlives the card.
class FileFinderCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;
    static constexpr int kListMaxHeight = 420;

    explicit FileFinderCard(EngineClient* client, QWidget* parent = nullptr);
    ~FileFinderCard() override;

    QString mode() const { return m_mode; }
    // The last job read for a mode (none before the first answer), and the shown mode's.
    const FinderJob* job(const QString& mode) const;
    const FinderJob* job() const { return job(m_mode); }
    // The ticked paths in the order ticked.
    const QStringList& chosen() const { return m_order; }
    qint64 chosenBytes() const;
    bool removing() const { return m_removing; }
    bool shredding() const { return m_shredding; }
    bool busy() const { return m_removing || m_shredding; }
    bool polling(const QString& mode) const;
    // Reads of a mode's job sent so far.
    int reads(const QString& mode) const { return m_reads.value(mode); }

    FeatureCard* card() const { return m_card; }
    SegmentedSwitch* modePicker() const { return m_modePicker; }
    CardButton* searchButton() const { return m_search; }
    CardButton* pickButton() const { return m_pick; }
    CardButton* moveButton() const { return m_move; }
    CardButton* shredButton() const { return m_shred; }
    FinderListView* list() const { return m_list; }
    FinderListModel* model() const { return m_model; }

    // The user's actions, as the card's controls run them; none while a move or shred runs.
    void setMode(const QString& mode);
    void toggle(const QString& path);
    void chooseExtraCopies();
    QCoro::Task<> start();
    QCoro::Task<> fetch(QString mode);
    QCoro::Task<> remove();
    QCoro::Task<> shred();

signals:
    // An answer for `mode` was applied.
    void jobChanged(const QString& mode);
    // A move or shred ended (also when it failed or was not confirmed).
    void actionEnded();

private:
    void watch(const QString& mode, int ms);
    void apply(const QString& mode, FinderJob job);
    void showResult();
    void refresh();
    void setChosen(QStringList order);
    void takeOut(const QStringList& sent, const FilesOutcome& outcome);
    // Moves `sent` to the Recycle Bin or shreds it, then takes out what went.
    QCoro::Task<> send(bool shredding, QStringList sent);

    EngineClient* m_client;
    QString m_mode = QStringLiteral("large");
    QHash<QString, FinderJob> m_jobs;
    QHash<QString, QJsonObject> m_answers; // the engine's answers the jobs were read from
    QStringList m_order;
    QSet<QString> m_chosen;
    QHash<QString, qint64> m_bytes; // every shown file's size, by path
    QHash<QString, EnginePoll*> m_polls;
    QHash<QString, ReadAgain*> m_readAgain; // a failed read, read when the engine answers
    QHash<QString, int> m_reads;
    QHash<QString, int> m_sent;    // sequence of the requests per mode
    QHash<QString, int> m_applied; // the newest applied
    bool m_removing = false;
    bool m_shredding = false;
    bool m_starting = false;

    FeatureCard* m_card;
    SegmentedSwitch* m_modePicker;
    CardButton* m_search;
    CardButton* m_pick;
    CardButton* m_move;
    CardButton* m_shred;
    QWidget* m_body;
    FinderListModel* m_model;
    FinderListView* m_list;
};

} // namespace cleanup
} // namespace talvix
