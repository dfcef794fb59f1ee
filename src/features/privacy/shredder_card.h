#pragma once

#include "features/privacy/privacy_answers.h"
#include "kit/framed_list.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;

namespace talvix {

class CardButton;
class EngineClient;
class FeatureCard;

namespace privacy {

// The listed paths, in the order added, without duplicates.
class ShredPathModel : public FramedListModel {
    Q_OBJECT
public:
    using FramedListModel::FramedListModel;
    int itemCount() const override { return int(m_paths.size()); }
    const QStringList& paths() const { return m_paths; }
    // Appends the paths not listed yet; gives how many were new.
    int add(const QStringList& paths);
    void remove(int i);
    void setPaths(const QStringList& paths);

protected:
    QString itemText(int i) const override { return m_paths.at(i); }
    QString itemToolTip(int i) const override { return m_paths.at(i); }

private:
    QStringList m_paths;
    QSet<QString> m_listed;
};

// One painted row per path: a document icon, the path cut in the middle, and a close button.
class ShredPathList : public FramedListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;
    static constexpr int kMostRowsShown = 8;

    explicit ShredPathList(ShredPathModel* model, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // Where the close button of item i is now (empty when the row is not laid out).
    QRect removeRect(int i) const;
    // Fits the height to the rows, up to the most shown.
    void fit();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void removePressed(int item);

protected:
    bool viewportEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int removeAt(const QPoint& point) const;

    ShredPathModel* m_model;
    class Delegate;
    Delegate* m_delegate;
    bool m_busy = false;
};

} // namespace privacy

// Files and folders collected to be overwritten and deleted for good: asked once, sent as one
// list. Windows's own folders and Talvix's data are refused by the engine.
class ShredderCard : public QWidget {
    Q_OBJECT
public:
    explicit ShredderCard(EngineClient* client, QWidget* parent = nullptr);
    ~ShredderCard() override;

    QCoro::Task<> addFiles();
    QCoro::Task<> addFolder();
    QCoro::Task<> shred();
    void remove(int i);

    FeatureCard* card() const { return m_card; }
    const QStringList& paths() const { return m_model->paths(); }
    const std::optional<QString>& outcome() const { return m_outcome; }
    bool busy() const { return m_busy; }
    QPushButton* addFilesButton() const { return m_addFiles; }
    QPushButton* addFolderButton() const { return m_addFolder; }
    CardButton* shredButton() const { return m_shredButton; }
    privacy::ShredPathList* list() const { return m_list; }

signals:
    void changed();
    void shredded();

private:
    void add(const QStringList& paths);
    void setBusy(bool busy);
    void sync();

    EngineClient* m_client;
    std::optional<QString> m_outcome;
    bool m_busy = false;
    FeatureCard* m_card;
    QPushButton* m_addFiles;
    QPushButton* m_addFolder;
    CardButton* m_shredButton;
    privacy::ShredPathModel* m_model;
    privacy::ShredPathList* m_list;
};

} // namespace talvix
