#pragma once

#include "features/cleanup/finder_answers.h"
#include "kit/framed_list.h"

#include <QFont>
#include <QSet>

namespace talvix::cleanup {

// The finder's result as one flat list of file rows: the big files, or every copy of every
// duplicate set, each set's rows drawn as one rounded frame. The ticks are the card's; the list
// only reads them.
class FinderListModel : public FramedListModel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kFramePad = 4; // inside a set's frame, above its first and below its last row
    static constexpr int kSetGap = 8;   // between two sets

    struct Row {
        int set = -1; // -1: a big file
        int file = 0; // in the big files, or in the set
    };

    explicit FinderListModel(QObject* parent = nullptr);
    void setFiles(const QList<FoundFile>& files);
    void setSets(const QList<DuplicateSet>& sets);
    void setChosen(const QSet<QString>* chosen) { m_chosen = chosen; }

    int itemCount() const override { return int(m_rows.size()); }
    const Row& row(int i) const { return m_rows.at(i); }
    const FoundFile& file(int i) const;
    bool original(int i) const { return m_rows.at(i).set >= 0 && m_rows.at(i).file == 0; }
    bool firstOfSet(int i) const { return m_rows.at(i).set >= 0 && m_rows.at(i).file == 0; }
    bool lastOfSet(int i) const;
    bool ticked(int i) const;
    bool framed() const { return !m_sets.isEmpty(); }
    int itemHeight(int i) const;
    // All rows together, for a list that is only as high as its content.
    int contentHeight() const { return m_height; }
    // The item of a path, or -1.
    int itemOfPath(const QString& path) const;

protected:
    QString itemText(int i) const override;
    QString itemToolTip(int i) const override;

private:
    QList<FoundFile> m_files;
    QList<DuplicateSet> m_sets;
    QList<Row> m_rows;
    const QSet<QString>* m_chosen = nullptr;
    int m_height = 0;
};

class FinderListDelegate : public FramedListDelegate {
    Q_OBJECT
public:
    explicit FinderListDelegate(FinderListModel* model, QObject* parent = nullptr);
    void setHover(int item) { m_hover = item; }
    // The file the keyboard is on while the list shows the focus ring, or -1.
    void setFocusItem(int item) { m_focusItem = item; }
    // The check box of the item whose rectangle is `item`.
    static QRect checkRect(const QRect& item, bool framed);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FinderListModel* m_model;
    int m_hover = -1;
    int m_focusItem = -1;
    QFont m_name;
    QFont m_badge;
    QFont m_line;
    QFont m_size;
};

class FinderListView : public FramedListView {
    Q_OBJECT
public:
    explicit FinderListView(FinderListModel* model, QWidget* parent = nullptr);
    FinderListModel* files() const { return m_model; }
    // While locked, a click ticks nothing.
    void setLocked(bool locked);
    bool locked() const { return m_locked; }
    QRect itemRect(int i) const;
    // The file the keyboard is on (Up and Down move it, Space and Enter tick it).
    int focusItem() const { return m_focusItem; }

signals:
    void toggled(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int itemAt(const QPoint& at) const;
    void setHover(int item);
    void moveFocus(int item);
    void showFocus();

    FinderListModel* m_model;
    FinderListDelegate* m_delegate;
    int m_hover = -1;
    int m_focusItem = -1;
    bool m_locked = false;
};

} // namespace talvix::cleanup
