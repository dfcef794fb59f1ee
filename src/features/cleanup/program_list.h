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
// line, the size and its buttons (one or two, the parts of the row). The list is as tall as its
// rows (the page scrolls); the buttons answer the pointer and the keys as in every parts list.
// A row with a request or dialog open shows its buttons faded and takes no press.
class ProgramListView : public FramedPartsView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kButtonHeight = 34;

    explicit ProgramListView(ProgramListModel* model, QWidget* parent = nullptr);

    // Where a button of item i is now, in the viewport (empty when it has none).
    QRect actionRect(int item, ProgramAction action) const;
    QString actionText(int item, ProgramAction action) const;

signals:
    void actionPressed(const QString& id, ProgramAction action);

protected:
    int partCount(int item) const override;
    QRect partBox(const QRect& row, int item, int part) const override;
    bool partEnabled(int item, int part) const override;
    void pressPart(int item, int part) override;

private:
    class Delegate;

    ProgramListModel* m_model;
    Delegate* m_delegate;
};

} // namespace talvix::cleanup
