#pragma once

#include "features/cleanup/junk_answers.h"
#include "kit/framed_list.h"

#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace talvix {

class CardButton;

namespace cleanup {

class JunkSelection;

// The open category's parts in answer order, with a section heading before each new section
// when there are several; the footer row holds the note on the unlisted smaller parts.
class JunkPartsModel : public FramedListModel {
    Q_OBJECT
public:
    struct Row {
        int part = -1; // -1: a heading
        QString heading;
    };

    explicit JunkPartsModel(QObject* parent = nullptr);
    void setCategory(const JunkCategory& category, const JunkSelection* selection);
    const JunkCategory& category() const { return m_category; }
    const JunkSelection* selection() const { return m_selection; }
    int itemCount() const override { return int(m_rows.size()); }
    const Row& row(int i) const { return m_rows.at(i); }
    // The item of a part, or -1.
    int itemOfPart(const QString& id) const;

protected:
    QString itemText(int i) const override;
    QString itemToolTip(int i) const override;

private:
    JunkCategory m_category;
    const JunkSelection* m_selection = nullptr;
    QList<Row> m_rows;
};

class JunkPartsDelegate : public FramedListDelegate {
    Q_OBJECT
public:
    static constexpr int kPartHeight = 50;
    static constexpr int kHeadingHeight = 30;

    explicit JunkPartsDelegate(JunkPartsModel* model, QObject* parent = nullptr);
    void setHover(int item) { m_hover = item; }
    // The lock of a part in use, in the item's rectangle.
    static QRect lockRect(const QRect& item);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    JunkPartsModel* m_model;
    int m_hover = -1;
    QFont m_name;
    QFont m_line;
    QFont m_heading;
};

class JunkPartsView : public FramedListView {
    Q_OBJECT
public:
    explicit JunkPartsView(JunkPartsModel* model, QWidget* parent = nullptr);
    JunkPartsDelegate* partsDelegate() const { return m_delegate; }
    // Item i's rectangle in the viewport.
    QRect itemRect(int i) const;
    QString toolTipAt(const QPoint& at) const;

signals:
    void partPressed(const QString& id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int itemAt(const QPoint& at) const;

    JunkPartsModel* m_model;
    JunkPartsDelegate* m_delegate;
    int m_hover = -1;
};

// The parts pane of a category: its name and description (with `header`), "Select all" and
// "Select none" with what of it is chosen, and its parts list; for a category without parts, what
// ticking it does.
class JunkPartsPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& id)> togglePart;
        std::function<void()> selectAll;
        std::function<void()> selectNone;
    };

    JunkPartsPane(bool header, Actions actions, QWidget* parent = nullptr);
    // A new category, or the same one with new data.
    void setCategory(const JunkCategory& category, const JunkSelection* selection);
    // Only the ticks changed.
    void refreshTicks();

    const JunkCategory& category() const { return m_model->category(); }
    JunkPartsView* list() const { return m_list; }
    JunkPartsModel* model() const { return m_model; }
    QPushButton* selectAllButton() const;
    QPushButton* selectNoneButton() const;
    QString chosenText() const;
    QString wholeText() const;
    QString footnote() const;

private:
    Actions m_actions;
    QLabel* m_name = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_selectRow;
    CardButton* m_selectAll;
    CardButton* m_selectNone;
    QLabel* m_chosen;
    QStackedLayout* m_stack;
    JunkPartsModel* m_model;
    JunkPartsView* m_list;
    QLabel* m_footer;
    QLabel* m_whole;
};

} // namespace cleanup
} // namespace talvix
