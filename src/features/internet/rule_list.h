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
class RuleListView : public FramedListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    enum Part { none = -1, toggle = 0, remove = 1 };

    explicit RuleListView(RuleListModel* model, QWidget* parent = nullptr);

    // While busy the switches and crosses wait, faded.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // Where a part of item i is now, in the viewport (empty when the row is not laid out).
    QRect partRect(int item, Part part) const;
    // The keyboard's row and part.
    int focusItem() const { return m_focusItem; }
    Part focusPart() const { return m_focusPart; }
    // Presses a part as a click or a key does (nothing while busy).
    void press(int item, Part part);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

signals:
    void toggled(const QString& name, bool on);
    void removePressed(const QString& name);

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
        Part part = none;
        bool operator==(const Hit&) const = default;
    };
    class Delegate;

    Hit hitAt(const QPoint& point) const;
    void moveFocus(int item, Part part);
    void fit();

    RuleListModel* m_model;
    Delegate* m_delegate;
    bool m_busy = false;
    int m_focusItem = -1;
    Part m_focusPart = toggle;
    Hit m_pressed;
};

} // namespace talvix::internet
