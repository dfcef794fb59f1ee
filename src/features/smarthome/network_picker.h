#pragma once

// The row at the top of the smart-home page: the known network the page is about, chosen from a
// menu of the networks in range and those saved on this PC, and a "More" menu that forgets a
// network marked as the user's. The page owns the list and the choice; the picker only shows
// them and reports the user's picks.

#include "features/smarthome/smarthome_answers.h"

#include <QAbstractButton>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace talvix::smarthome {

// "wifi" full, two bars or one bar by "signal"; "lan" for a wired network.
QString pickerIcon(const KnownNetwork& network);

// One network as a line: its icon, name (and adapter), and its badges.
class PickerNetworkRow : public QWidget {
    Q_OBJECT
public:
    PickerNetworkRow(const KnownNetwork& network, bool highlighted, QWidget* parent = nullptr);
    QString iconName() const { return m_icon; }
    QStringList badges() const { return m_badges; }

private:
    QString m_icon;
    QStringList m_badges;
};

// One entry of the picker's menu: a heading (not a choice) or a network.
struct PickerEntry {
    QString heading; // empty for a network
    QString id;
    bool highlighted = false;
    bool operator==(const PickerEntry&) const = default;
};
QList<PickerEntry> pickerEntries(const QList<KnownNetwork>& networks,
                                 const std::optional<QString>& selectedId);

class NetworkPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFieldHeight = 56;

    explicit NetworkPicker(QWidget* parent = nullptr);
    // `canForget`: the page gives a forget callback (the "More" button is enabled).
    void setData(QList<KnownNetwork> networks, std::optional<QString> selectedId, bool canForget);

    const KnownNetwork* selected() const;
    // The closed field's text: the selected network's name, or "Not connected to a network".
    QString fieldText() const;
    QAbstractButton* field() const { return m_field; }
    QToolButton* moreButton() const { return m_more; }
    // The menu as it opens now (built afresh each time), and picking its entries.
    QMenu* openMenu();
    void pick(const QString& id);
    // The "More" menu, opened under its button with the right edges aligned, kept inside the
    // window.
    QMenu* moreMenu() const { return m_moreMenu; }
    void openMoreMenu();
    QPoint moreMenuPosition(QSize menuSize) const;

signals:
    void networkPicked(const QString& id);
    void forgetPicked();

private:
    void rebuildField();

    QList<KnownNetwork> m_networks;
    std::optional<QString> m_selectedId;
    bool m_canForget = false;
    QAbstractButton* m_field;
    QHBoxLayout* m_fieldRow;
    QWidget* m_fieldContent = nullptr;
    QToolButton* m_more;
    QMenu* m_moreMenu;
    QMenu* m_menu = nullptr;
};

} // namespace talvix::smarthome
