#pragma once

#include "kit/framed_list.h"

#include <QFont>
#include <QJsonObject>
#include <QList>

namespace talvix::internet {

// The group's custom rules, in the engine's order.
class RuleListModel : public FramedListModel {
    Q_OBJECT
public:
    using FramedListModel::FramedListModel;

    // Takes a new answer in place: only the rules that changed are drawn again.
    void setRules(const QList<QJsonObject>& rules);
    // Shows a rule's switch as the user flipped it, until the next answer says otherwise.
    void showEnabled(const QString& name, bool on);
    int itemCount() const override { return int(m_rules.size()); }
    const QJsonObject& rule(int i) const { return m_rules.at(i); }
    QString name(int i) const;
    bool enabled(int i) const;
    bool blocks(int i) const;
    QString summary(int i) const;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QString itemText(int i) const override { return name(i); }
    QString itemToolTip(int i) const override;

private:
    QList<QJsonObject> m_rules;
};

// One painted row per rule: its icon, name and summary, its switch and its cross. The list is as
// tall as its rows (the page scrolls); with the list focused the arrow keys choose a row and its
// switch or cross, Space and Enter press it and Delete removes the row.
class RuleListView : public FramedPartsView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    enum Part { none = -1, toggle = 0, remove = 1 };

    explicit RuleListView(RuleListModel* model, QWidget* parent = nullptr);

    QRect partRect(int item, Part part) const { return FramedPartsView::partRect(item, part); }
    Part focusPart() const { return Part(FramedPartsView::focusPart()); }
    void press(int item, Part part) { FramedPartsView::press(item, part); }

signals:
    void toggled(const QString& name, bool on);
    void removePressed(const QString& name);

protected:
    QRect partBox(const QRect& row, int item, int part) const override;
    QRect hitBox(const QRect& row, int item, int part) const override;
    void pressPart(int item, int part) override;
    QString partToolTip(int item, int part) const override;
    bool partRemoves(int, int part) const override { return part == remove; }
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Delegate;

    RuleListModel* m_model;
};

} // namespace talvix::internet
