/*
 * Builds the closed network field, the menu of networks that drops from it, and the "More" menu
 * with its entry for forgetting a network. setData() stores the list and the choice it is given
 * and redraws the field's row when either differs; a click on the field turns that same stored
 * list into menu entries through pickerEntries(). Choosing a row only emits a signal, so the field
 * keeps showing the old network until setData() is called with the new choice. The field and the
 * "More" button read the palette while painting and repaint when the theme changes.
 */
#include "features/smarthome/network_picker.h"

#include "features/smarthome/smarthome_views.h"
#include "kit/app_theme.h"
#include "kit/elided_label.h"
#include "kit/focus_ring.h"
#include "kit/icon_view.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/talvix_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

namespace talvix::smarthome {

namespace {

constexpr int kItemHeight = 52;

// The closed selector: a 56 px field on the panel colour holding the chosen network's row.
class PickerField : public QAbstractButton {
public:
    explicit PickerField(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setFixedHeight(NetworkPicker::kFieldHeight);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        focus_ring::setRadius(this, 14);
        setToolTip(QStringLiteral("Choose a network"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // paintEvent() reads the colours afresh, so a theme change needs nothing but a repaint.
        // qOverload<> picks the update() that takes no arguments.
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    // The field has a layout inside, from which QWidget would derive its size hints. Fixed figures
    // keep a long network name from widening the page.
    QSize sizeHint() const override { return QSize(240, NetworkPicker::kFieldHeight); }
    QSize minimumSizeHint() const override { return QSize(120, NetworkPicker::kFieldHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? alphaBlend(c.hover, c.panel) : c.panel);
        // The inset of 0.75 px keeps the antialiased edge inside the widget, and the radius of 14
        // matches the focus ring's.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
        // In a field 240 px wide and 56 px high the arrow covers x 202 to 226 and starts at y 16.
        // The field's layout keeps a right margin of 46 px, so the network row ends at 194, 8 px
        // before the arrow.
        paintIcon(p, QRectF(width() - 38, (height() - 24) / 2.0, 24, 24), u"expand_more", c.muted);
    }
    // underMouse() is looked at only while painting, so entering and leaving each have to ask for
    // a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// The "More" button: a 56 px square on the panel colour with three dots, muted when disabled.
class MoreButton : public QToolButton {
public:
    MoreButton() {
        setFixedSize(NetworkPicker::kFieldHeight, NetworkPicker::kFieldHeight);
        setToolTip(QStringLiteral("More"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        focus_ring::setRadius(this, 14);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        p.setPen(Qt::NoPen);
        // A disabled button stays plain under the mouse, so it does not look as if it could be
        // pressed.
        p.setBrush(isEnabled() && underMouse() ? alphaBlend(c.hover, c.panel) : c.panel);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
        const QColor ink = isEnabled() ? AppTheme::instance().foreground() : withAlpha(c.muted, 0.6);
        // An icon of 24 px in a square of 56 px leaves 16 px on each side.
        paintIcon(p, QRectF(16, 16, 24, 24), u"more_vert", ink);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// A menu entry that is not a choice: small, bold, widely spaced muted capitals.
QWidget* heading(const QString& text) {
    QLabel* label = themedLabel(text.toUpper(), 11, QFont::Bold, &ShieldColors::muted);
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(f);
    label->setContentsMargins(16, 10, 16, 4);
    label->setObjectName(QStringLiteral("pickerHeading"));
    return label;
}

// A menu item that shows a network row and reports its id when chosen.
class RowItem : public QWidget {
public:
    // The callback stands in for the action's own trigger: the row handles the mouse release
    // itself, so its owner must close the menu and report the choice from `onPick`.
    RowItem(const KnownNetwork& network, bool highlighted, std::function<void()> onPick)
        : m_onPick(std::move(onPick)), m_highlighted(highlighted) {
        setFixedHeight(kItemHeight);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->addWidget(new PickerNetworkRow(network, highlighted));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const ShieldColors& c = shield();
        // Hover is tested first, so the highlighted row loses its brand tint while the mouse is on
        // it. A row that is neither paints nothing and lets the menu's background through.
        if (underMouse())
            p.setBrush(c.hover); // a faint tint: the hover colour is mostly see-through
        else if (m_highlighted)
            p.setBrush(withAlpha(c.brand, 0.1));
        else
            return;
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent*) override { m_onPick(); }

private:
    std::function<void()> m_onPick;
    bool m_highlighted;
};

// Both menus get their padding and hover colour here. The menu belongs to `parent` and is deleted
// with it at the latest.
QMenu* styledMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    WidgetLook look;
    look.menuPadding = QMargins(0, 6, 0, 6);
    look.itemPadding = QMargins(16, 8, 16, 8);
    look.itemSelected = shield().hover;
    TalvixStyle::setLook(menu, look);
    return menu;
}

} // namespace

// A wired network ignores the signal altogether. A wireless one without a reading gets the full
// icon, as from 70 up; 69 and 40 give two bars, 39 gives one.
QString pickerIcon(const KnownNetwork& network) {
    if (network.wired)
        return QStringLiteral("lan");
    if (!network.signal || *network.signal >= 70)
        return QStringLiteral("wifi");
    if (*network.signal >= 40)
        return QStringLiteral("network_wifi_2_bar");
    return QStringLiteral("network_wifi_1_bar");
}

// The row is a snapshot of `network` and does not follow later changes, so whoever shows it builds
// a new one when the data changes.
PickerNetworkRow::PickerNetworkRow(const KnownNetwork& network, bool highlighted, QWidget* parent)
    : QWidget(parent), m_icon(pickerIcon(network)) {
    setObjectName(QStringLiteral("pickerRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // This is a pointer to a palette member, not a colour: the icon is told which role to use and
    // can look it up in whichever palette is current.
    QColor ShieldColors::*ink = network.connected ? &ShieldColors::accent : &ShieldColors::muted;
    row->addWidget(new WifiIcon(m_icon, 22, ink), 0, Qt::AlignVCenter);
    auto* name = new ElidedLabel(network.name.value_or(QString()));
    name->setObjectName(QStringLiteral("networkName"));
    // The font has to be set before the minimum width, because the size hint is measured with it.
    // The clamp turns a hint of 30 px into 40, leaves 90 as it is and cuts 300 to 160.
    name->setFont(pixelFont(14.5, highlighted || network.connected ? QFont::Black : QFont::Bold));
    // Short of room the adapter gives way first: a name keeps up to 160 px.
    name->setMinimumWidth(std::clamp(name->sizeHint().width(), 40, 160));
    row->addWidget(name);
    // The adapter follows the name on its line; the badges stand at the row's end.
    if (!network.adapter.isEmpty()) {
        auto* adapter = new ElidedLabel(QStringLiteral("   ") + network.adapter);
        adapter->setObjectName(QStringLiteral("adapter"));
        adapter->setFont(pixelFont(12, QFont::Normal));
        adapter->setColor(shield().muted);
        // setColor() takes a finished colour, so it has to be called again when the theme changes.
        // With the label as the context object the connection ends when the label is deleted.
        connect(&AppTheme::instance(), &AppTheme::changed, adapter,
                [adapter] { adapter->setColor(shield().muted); });
        // A minimum of 0 lets the adapter shrink to nothing before the name has to go below its
        // own minimum.
        adapter->setMinimumWidth(0);
        row->addWidget(adapter);
    }
    row->addStretch(1);
    if (network.home) {
        m_badges << QStringLiteral("My network");
        row->addWidget(badge(m_badges.last(), &ShieldColors::brand), 0, Qt::AlignVCenter);
    }
    // m_badges keeps the texts for badges() in the order shown, and the widget takes its text from
    // the entry just added, so the two cannot differ. This badge is there for every network, "My
    // network" only for a home one.
    m_badges << (network.connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
    row->addWidget(badge(m_badges.last(), network.connected ? &ShieldColors::safe : &ShieldColors::muted), 0,
                   Qt::AlignVCenter);
}

// Splits the networks into two groups, each in the order of the given list, and leaves out the
// heading of an empty group. Two networks in range and one saved give five entries: "In range now
// · 2", two rows, "Saved on this PC · 1" and one row.
QList<PickerEntry> pickerEntries(const QList<KnownNetwork>& networks,
                                 const std::optional<QString>& selectedId) {
    QList<const KnownNetwork*> near;
    QList<const KnownNetwork*> saved;
    // `n` must stay a reference: the groups hold pointers to the list's own elements, which are
    // good only while this function runs. The entries copy the id.
    for (const KnownNetwork& n : networks)
        (n.inRange ? near : saved) << &n;
    QList<PickerEntry> out;
    if (!near.isEmpty())
        out << PickerEntry{QStringLiteral("In range now · ") + QString::number(near.size()), {}, false};
    // An empty `selectedId` equals no id, so without a choice no row is highlighted.
    for (const KnownNetwork* n : near)
        out << PickerEntry{{}, n->id, n->id == selectedId};
    if (!saved.isEmpty())
        out << PickerEntry{QStringLiteral("Saved on this ") + QStringLiteral("PC") + QStringLiteral(" · ") +
                               QString::number(saved.size()),
                           {},
                           false};
    for (const KnownNetwork* n : saved)
        out << PickerEntry{{}, n->id, n->id == selectedId};
    return out;
}

NetworkPicker::NetworkPicker(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_field = new PickerField;
    m_field->setObjectName(QStringLiteral("networkField"));
    m_fieldRow = new QHBoxLayout(m_field);
    m_fieldRow->setContentsMargins(16, 0, 46, 0);
    // popup() returns at once, unlike exec(), so the choice arrives later through the row's
    // callback.
    connect(m_field, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = openMenu();
        menu->popup(m_field->mapToGlobal(QPoint(0, m_field->height() + 6)));
    });
    row->addWidget(m_field, 1);

    m_more = new MoreButton;
    m_more->setObjectName(QStringLiteral("more"));
    auto* moreMenu = styledMenu(m_more);
    auto* forget = new QWidgetAction(moreMenu);
    auto* entry = new QWidget;
    auto* entryRow = new QHBoxLayout(entry);
    entryRow->setContentsMargins(14, 8, 18, 8);
    entryRow->setSpacing(12);
    entryRow->addWidget(new IconView(QStringLiteral("delete"), 22, &ShieldColors::danger), 0,
                        Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = plainLabel(QStringLiteral("Stop watching this network"), 14, QFont::DemiBold);
    followForeground(title);
    texts->addWidget(title);
    texts->addWidget(
        themedLabel(QStringLiteral("Forgets its devices"), 12, QFont::Normal, &ShieldColors::muted));
    entryRow->addLayout(texts);
    forget->setDefaultWidget(entry);
    // The tag lets the action be found in the menu without going by its texts.
    forget->setData(QStringLiteral("forget"));
    moreMenu->addAction(forget);
    connect(forget, &QAction::triggered, this, [this] { emit forgetPicked(); });
    m_moreMenu = moreMenu;
    // Not the button's own menu: that one opens left-aligned to the button, which at the row's
    // end hangs past the window.
    connect(m_more, &QAbstractButton::clicked, this, [this] { openMoreMenu(); });
    row->addWidget(m_more, 0);
    // Until the first setData() there is nothing to forget, and the field shows the sentence for
    // no network.
    m_more->setEnabled(false);
    rebuildField();
}

void NetworkPicker::setData(QList<KnownNetwork> networks, std::optional<QString> selectedId, bool canForget) {
    // The comparison has to come before the moves below, which overwrite the old values. Equal
    // data keeps the present row instead of building a new one on every call, while the "More"
    // button is updated in either case.
    const bool same = networks == m_networks && selectedId == m_selectedId;
    m_networks = std::move(networks);
    m_selectedId = std::move(selectedId);
    m_canForget = canForget;
    m_more->setEnabled(canForget);
    if (!same || !m_fieldContent)
        rebuildField();
}

// Null when nothing is chosen or the chosen id is not in the list. The pointer leads into
// m_networks and is good only until the next setData().
const KnownNetwork* NetworkPicker::selected() const {
    for (const KnownNetwork& n : m_networks)
        if (m_selectedId && n.id == *m_selectedId)
            return &n;
    return nullptr;
}

// A selected network that has no name gives an empty text, not the sentence for no network.
QString NetworkPicker::fieldText() const {
    const KnownNetwork* n = selected();
    return n ? n->name.value_or(QString()) : QStringLiteral("Not connected to a network");
}

void NetworkPicker::rebuildField() {
    // deleteLater() leaves the old row alive until control is back in the event loop, so it is
    // taken out of the layout and hidden first; otherwise it would show together with the new one.
    if (m_fieldContent) {
        m_fieldRow->removeWidget(m_fieldContent);
        m_fieldContent->hide();
        m_fieldContent->deleteLater();
    }
    if (const KnownNetwork* n = selected()) {
        m_fieldContent = new PickerNetworkRow(*n, false);
    } else {
        QLabel* none = themedLabel(QStringLiteral("Not connected to a network"), 14, QFont::Medium,
                                   &ShieldColors::muted);
        none->setObjectName(QStringLiteral("notConnected"));
        m_fieldContent = none;
    }
    // The row covers the button, so it has to let the mouse through for clicks to reach the field.
    m_fieldContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fieldRow->addWidget(m_fieldContent);
}

// QRect::right() and bottom() name the last pixel inside, hence each "+ 1". With a window from x
// 100 to 900, a button ending at 876 and a menu 240 px wide, the menu starts at 636. A menu wider
// than the window starts at the window's left edge, because the left limit is applied last.
QPoint NetworkPicker::moreMenuPosition(QSize menuSize) const {
    const QRect button(m_more->mapToGlobal(QPoint()), m_more->size());
    const QRect window(this->window()->mapToGlobal(QPoint()), this->window()->size());
    QPoint at(button.right() + 1 - menuSize.width(), button.bottom() + 1 + 6);
    at.setX(std::max(window.left(), std::min(at.x(), window.right() + 1 - menuSize.width())));
    return at;
}

void NetworkPicker::openMoreMenu() {
    // A disabled button sends no clicks, but this method is public and can be called directly.
    if (!m_more->isEnabled())
        return;
    // Before its first showing the menu has not been styled yet, and its size hint would lack the
    // style's padding.
    m_moreMenu->ensurePolished();
    m_moreMenu->popup(moreMenuPosition(m_moreMenu->sizeHint()));
}

QMenu* NetworkPicker::openMenu() {
    // The menu of the last opening is kept until now, as callers hold the returned pointer. Each
    // call makes that pointer invalid soon after.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = styledMenu(this);
    m_menu->setObjectName(QStringLiteral("networkMenu"));
    m_menu->setFixedWidth(m_field->width());
    for (const PickerEntry& e : pickerEntries(m_networks, m_selectedId)) {
        auto* action = new QWidgetAction(m_menu);
        if (!e.heading.isEmpty()) {
            action->setDefaultWidget(heading(e.heading));
            action->setEnabled(false);
        } else {
            // The entries were made from m_networks in this same call, so the id is found and the
            // pointer is set before it is used below.
            const KnownNetwork* network = nullptr;
            for (const KnownNetwork& n : m_networks)
                if (n.id == e.id)
                    network = &n;
            // The row closes the menu it sits in, so it captures that menu and not the member,
            // which the next opening replaces. The id is copied because the entries are gone after
            // the loop.
            QMenu* menu = m_menu;
            const QString id = e.id;
            action->setDefaultWidget(new RowItem(*network, e.highlighted, [this, menu, id] {
                menu->close();
                pick(id);
            }));
            action->setData(id);
        }
        m_menu->addAction(action);
    }
    return m_menu;
}

void NetworkPicker::pick(const QString& id) {
    emit networkPicked(id);
}

} // namespace talvix::smarthome
