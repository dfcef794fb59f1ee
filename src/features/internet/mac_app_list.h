#pragma once

#include "kit/framed_list.h"

#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace talvix {

class SpinnerTicker;

namespace internet {

// An app of the macOS firewall that has asked to accept connections.
struct MacApp {
    QString name;
    QString path;
    bool allowed = false;
    bool system = false; // an app of macOS itself

    static MacApp fromJson(const QJsonObject& app);
    bool operator==(const MacApp&) const = default;
};

// The apps shown, in the engine's order.
class MacAppListModel : public FramedListModel {
    Q_OBJECT
public:
    using FramedListModel::FramedListModel;

    // Takes a new list in place: only the apps that changed are drawn again.
    void setApps(const QList<MacApp>& apps) { updateItems(m_apps, apps); }
    int itemCount() const override { return int(m_apps.size()); }
    const MacApp& app(int i) const { return m_apps.at(i); }
    // The item of the app at `path`, or -1.
    int find(const QString& path) const;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QString itemText(int i) const override { return m_apps.at(i).name; }
    QString itemToolTip(int i) const override;

private:
    QList<MacApp> m_apps;
};

// One dense painted row per app: its icon, name and path, and its Block or Allow button, which
// works only while the firewall is on. The button pressed shows a spinner in place of its text
// while its write runs; the others wait, faded. The keyboard works as in every parts list.
class MacAppListView : public FramedPartsView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kButton = 0; // the row's one part

    explicit MacAppListView(MacAppListModel* model, QWidget* parent = nullptr);

    // Whether the firewall is on, so the buttons can be used.
    void setFirewallOn(bool on);
    // Over, the pressed button stops spinning.
    void setBusy(bool busy) override;
    // The app whose write runs (its button spins), or empty.
    QString working() const { return m_working; }
    SpinnerTicker* spinner() const { return m_spinner; }
    // The button's text for item i.
    QString buttonText(int item) const;
    // Where the spinner of item i's button is drawn, in the viewport.
    QRect spinnerRect(int item) const;

signals:
    void appPressed(const QString& path, const QString& name, bool allow);

protected:
    QRect partBox(const QRect& row, int item, int part) const override;
    bool partEnabled(int item, int part) const override;
    void pressPart(int item, int part) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Delegate;
    void spin();

    MacAppListModel* m_model;
    Delegate* m_delegate;
    SpinnerTicker* m_spinner;
    bool m_firewallOn = false;
    QString m_working;
};

} // namespace internet
} // namespace talvix
