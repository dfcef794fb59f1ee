#pragma once

#include "features/cleanup/program_answers.h"
#include "kit/framed_list.h"

#include <QFont>
#include <QList>
#include <QSet>
#include <QString>

namespace talvix::cleanup {

enum class ProgramAction { uninstall, removalTool, findLeftovers };

// The programs shown, in the order shown: indices into the card's full list.
class ProgramListModel : public FramedListModel {
    Q_OBJECT
public:
    using FramedListModel::FramedListModel;

    void show(const QList<Program>* all, QList<int> rows);
    int itemCount() const override { return int(m_rows.size()); }
    const Program& program(int i) const { return m_all->at(m_rows.at(i)); }
    // Item of the program with this id, -1 when it is not shown.
    int itemOf(const QString& id) const;

    // Programs whose uninstaller was started here, and programs with a request or dialog open.
    void setMarks(const QSet<QString>& uninstalled, const QSet<QString>& busy);
    bool uninstalled(const QString& id) const { return m_uninstalled.contains(id); }
    bool busy(const QString& id) const { return m_busy.contains(id); }
    // The buttons of item i, left to right.
    QList<ProgramAction> actions(int i) const;

protected:
    QString itemText(int i) const override { return program(i).name; }
    QString itemToolTip(int i) const override;

private:
    const QList<Program>* m_all = nullptr;
    QList<int> m_rows;
    QSet<QString> m_uninstalled;
    QSet<QString> m_busy;
};

// One painted line per program: its tile, name with the unwanted or trial badge, the detail
// line, the size and its buttons. The list is as tall as its rows (the page scrolls); the
// buttons answer the pointer and, with the list focused, the arrow keys, Space and Enter.
class ProgramListView : public FramedListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kButtonHeight = 34;

    explicit ProgramListView(ProgramListModel* model, QWidget* parent = nullptr);

    // Where a button of item i is now, in the viewport (empty when it has none).
    QRect actionRect(int item, ProgramAction action) const;
    QString actionText(int item, ProgramAction action) const;
    // The keyboard's button: item and its index among the row's buttons.
    int focusItem() const { return m_focusItem; }
    int focusButton() const { return m_focusButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

signals:
    void actionPressed(const QString& id, ProgramAction action);

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Hit {
        int item = -1;
        int button = -1;
    };
    Hit hitAt(const QPoint& point) const;
    void fit();
    void press(int item, int button);
    void moveFocus(int item, int button);
    void keepFocusInView();

    ProgramListModel* m_model;
    class Delegate;
    Delegate* m_delegate;
    Hit m_pressed;
    int m_focusItem = -1;
    int m_focusButton = 0;
};

} // namespace talvix::cleanup
