#pragma once

#include "features/cleanup/program_answers.h"
#include "features/cleanup/program_list.h"
#include "kit/modal_overlay.h"
#include "kit/pressable.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace talvix {

class CardButton;
class EngineClient;
class EntryField;
class FeatureCard;
class LinearProgress;
class ReadAgain;
class RoundedBox;
class SegmentedSwitch;
class TriStateCheck;

namespace cleanup {

// One preinstalled app to tick for removal: a chip that a tap selects or clears.
class PackageChip : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    PackageChip(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_selected = false;
};

// What an uninstalled program left behind, each ticked to start with: "Keep them" answers none,
// "Remove N" the ticked paths in list order.
class LeftoversDialog : public DialogCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 520; // of the body, inside the margins

    LeftoversDialog(const QString& name, const QList<Leftover>& leftovers, QWidget* parent = nullptr);

    QStringList chosen() const;
    void toggle(const QString& path);
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* keepButton() const { return m_keep; }
    QList<TriStateCheck*> checks() const { return m_checks; }

signals:
    void answered(bool remove);

private:
    void sync();

    QList<Leftover> m_leftovers;
    QSet<QString> m_chosen;
    QList<TriStateCheck*> m_checks;
    QPushButton* m_keep;
    QPushButton* m_remove;
};

// Opens the dialog over the window of `context`; none for "Keep them" or any other way out.
QCoro::Task<std::optional<QStringList>> askLeftovers(QWidget* context, QString name,
                                                     QList<Leftover> leftovers);

} // namespace cleanup

// The installed programs, unwanted and trial ones first, to search and sort; each uninstalled by
// its own uninstaller and then rid of what it left behind; the vendor's removal tool for a
// program that resists; and the apps that came with Windows, removed in one go.
class UninstallerCard : public QWidget {
    Q_OBJECT
public:
    explicit UninstallerCard(EngineClient* client, QWidget* parent = nullptr);
    ~UninstallerCard() override;

    QCoro::Task<> load();
    QCoro::Task<> uninstall(QString id);
    QCoro::Task<> findLeftovers(QString id);
    QCoro::Task<> openRemovalTool(QString id);
    QCoro::Task<> removeBloat();
    // A row's button, as the list runs it.
    void press(const QString& id, cleanup::ProgramAction action);

    void setQuery(const QString& query);
    void setSortKey(const QString& key);
    void setShowAll(bool showAll);
    void toggleChosen(const QString& package);
    void chooseAll();

    const std::optional<QList<cleanup::Program>>& programs() const { return m_programs; }
    const QList<cleanup::Preinstalled>& preinstalled() const { return m_preinstalled; }
    const QStringList& chosen() const { return m_chosen; }
    const QSet<QString>& uninstalledIds() const { return m_uninstalled; }
    const QSet<QString>& busyIds() const { return m_busy; }
    QString query() const { return m_query; }
    QString sortKey() const { return m_sortKey; }
    bool showAll() const { return m_showAll; }
    bool removing() const { return m_removing; }
    // A first read that failed is read again when the engine answers after starting or being gone.
    bool retrying() const;

    FeatureCard* card() const { return m_card; }
    LinearProgress* loadingBar() const { return m_loadingBar; }
    EntryField* searchField() const { return m_search; }
    SegmentedSwitch* sortSwitch() const { return m_sort; }
    cleanup::ProgramListModel* listModel() const { return m_model; }
    cleanup::ProgramListView* list() const { return m_list; }
    QPushButton* showAllButton() const { return m_showAllButton; }
    QWidget* bloatPanel() const;
    QList<cleanup::PackageChip*> chips() const { return m_chips; }
    QPushButton* chooseAllButton() const { return m_chooseAll; }
    CardButton* removeBloatButton() const { return m_removeBloat; }
    QLabel* emptyLine() const { return m_empty; }

signals:
    // After every change of what the card shows.
    void changed();
    // A load has ended, with or without an answer.
    void loaded();

private:
    const cleanup::Program* find(const QString& id) const;
    // Asks with the row busy and, on yes, sends `request`; an error is a toast. Gives whether the
    // request went through.
    QCoro::Task<bool> askThenSend(QString id, QString title, QString message, QString action,
                                  std::function<QCoro::Task<QJsonValue>()> request);
    void setBusy(const QString& id, bool busy);
    void forget(const QString& id);
    void rebuildChips();
    void showList();
    void sync();

    EngineClient* m_client;
    std::optional<QList<cleanup::Program>> m_programs;
    QList<cleanup::Preinstalled> m_preinstalled;
    QStringList m_chosen; // in the order ticked
    QSet<QString> m_uninstalled;
    QSet<QString> m_busy;
    QString m_query;
    QString m_sortKey = QStringLiteral("size");
    bool m_showAll = false;
    bool m_removing = false;
    ReadAgain* m_retry;

    FeatureCard* m_card;
    LinearProgress* m_loadingBar;
    QWidget* m_content;
    RoundedBox* m_bloatPanel;
    QWidget* m_chipRow;
    QList<cleanup::PackageChip*> m_chips;
    QPushButton* m_chooseAll;
    CardButton* m_removeBloat;
    EntryField* m_search;
    SegmentedSwitch* m_sort;
    cleanup::ProgramListModel* m_model;
    cleanup::ProgramListView* m_list;
    QLabel* m_empty;
    QPushButton* m_showAllButton;
};

} // namespace talvix
