/*
 * Paints the firewall's apps as rows with one button each and turns a press into a request to flip
 * that app. The delegate owns the row's geometry, and the view asks it for the same button box, so
 * painting and hit testing agree. A press stores the app's path in m_working and emits appPressed;
 * the listener is expected to set the view busy, and while it is, that row paints a spinner.
 * setBusy(false) clears the path. spin() must follow each change of busy state, working path or
 * visibility, as it decides whether the ticker runs.
 */
#include "features/internet/mac_app_list.h"

#include "kit/app_theme.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"

#include <QPainter>

namespace talvix::internet {

namespace {
constexpr int kIcon = 20;
constexpr int kGap = 12;
constexpr int kButtonHeight = 32;
constexpr int kButtonPadding = 10; // a text button's inner space on each side
constexpr int kSpinnerSize = 16;
constexpr int kRingRoom = 4; // the focus ring reaches this far outside the button
const QString kBlock = QStringLiteral("Block");
const QString kAllow = QStringLiteral("Allow");
} // namespace

// Qt's JSON conversions give an empty string or false for a missing key or another type, so an
// incomplete entry reads as a blocked, non-system app.
MacApp MacApp::fromJson(const QJsonObject& app) {
    return {app.value(QStringLiteral("name")).toString(), app.value(QStringLiteral("path")).toString(),
            app.value(QStringLiteral("allowed")).toBool(), app.value(QStringLiteral("system")).toBool()};
}

int MacAppListModel::find(const QString& path) const {
    for (int i = 0; i < m_apps.size(); ++i) {
        if (m_apps.at(i).path == path)
            return i;
    }
    return -1;
}

QString MacAppListModel::itemToolTip(int i) const {
    // A long name or path is cut: the tool tip gives the whole of it.
    return m_apps.at(i).name + QLatin1Char('\n') + m_apps.at(i).path;
}

// Gives screen readers what the row shows by icon and button: the name as text, and the path with
// the state as description. Rows that are no item, and other roles, go to the base model.
QVariant MacAppListModel::data(const QModelIndex& index, int role) const {
    const int i = itemAt(index.row());
    if (i >= 0 && role == Qt::AccessibleTextRole)
        return m_apps.at(i).name;
    if (i >= 0 && role == Qt::AccessibleDescriptionRole)
        return m_apps.at(i).path +
               (m_apps.at(i).allowed ? QStringLiteral(", allowed") : QStringLiteral(", blocked"));
    return FramedListModel::data(index, role);
}

class MacAppListView::Delegate : public FramedListDelegate {
public:
    Delegate(MacAppListModel* model, MacAppListView* view)
        : FramedListDelegate(model, view), m_model(model), m_view(view), m_name(pixelFont(14)),
          m_path(pixelFont(12)), m_button(pixelFont(14, QFont::DemiBold)) {
        const QFontMetrics metrics(m_button);
        // The wider of the two texts sets the width: with texts of 40 and 36 pixels the button is
        // 40 + 2 * 10 = 60 wide.
        m_buttonWidth = std::max(metrics.horizontalAdvance(kBlock), metrics.horizontalAdvance(kAllow)) +
                        2 * kButtonPadding;
    }

    // Both texts fit the same box, so a row keeps its layout when its button flips.
    QRect buttonRect(const QRect& row) const {
        // QRect::right() is the last pixel inside, hence the + 1. For a row 400 wide and 44 high
        // at the origin, with a 60 pixel button, x is 399 + 1 - 4 - 60 = 336 and y is 21 - 16 + 1
        // = 6, leaving 4 pixels at the right for the ring and 6 above and below.
        return QRect(row.right() + 1 - kRingRoom - m_buttonWidth, row.center().y() - kButtonHeight / 2 + 1,
                     m_buttonWidth, kButtonHeight);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return rowSize(option, index, kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int i = m_model->itemAt(index.row());
        if (i < 0)
            return;
        const MacApp& app = m_model->app(i);
        const ShieldColors& c = shield();
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        paintIcon(p, QRectF(row.left(), row.center().y() - kIcon / 2.0 + 1, kIcon, kIcon),
                  app.allowed ? u"check_circle" : u"block", app.allowed ? c.safe : c.danger,
                  IconStyle::Outlined, kIcon);
        const QRect button = buttonRect(row);
        const int left = row.left() + kIcon + kGap;
        // What remains between icon and button: 336 - 12 - 32 = 292 in a 400 pixel row. A very
        // narrow row would give a negative width, so it stops at 0.
        const int width = std::max(0, button.left() - kGap - left);
        const QFontMetrics nameMetrics(m_name);
        const QFontMetrics pathMetrics(m_path);
        const int lines = nameMetrics.height() + pathMetrics.height();
        // Name and path are centred as one block, so fonts of other heights stay in the middle of
        // the row.
        const int top = row.center().y() + 1 - lines / 2;
        p.setFont(m_name);
        p.setPen(AppTheme::instance().foreground());
        p.drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(app.name, Qt::ElideRight, width));
        p.setFont(m_path);
        p.setPen(c.muted);
        // Cut in the middle, so the start of the path and the app's own file name at its end both
        // stay readable.
        p.drawText(QRect(left, top + nameMetrics.height(), width, pathMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   pathMetrics.elidedText(app.path, Qt::ElideMiddle, width));

        // A text button: the working one keeps its colour and spins, one that waits fades.
        const QColor ink = AppTheme::instance().current().textButton;
        // Matched by path and not by row, so the spinner stays with its app when a new list moves
        // it. The test for empty keeps an app without a path from matching when nothing works.
        const bool working = m_view->busy() && !m_view->working().isEmpty() && app.path == m_view->working();
        const bool usable = m_view->usable(i, kButton);
        if (usable && m_view->hovered(i, kButton)) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(c.brand, 0.10));
            p.drawRoundedRect(QRectF(button), 12, 12);
        }
        if (working) {
            paintCircularSpinner(p, QRectF(spinnerBox(button)), m_view->spinner()->phaseMs(), ink, 2);
        } else {
            p.setFont(m_button);
            p.setPen(usable ? ink : withAlpha(ink, 0.45));
            p.drawText(button, Qt::AlignCenter, m_view->buttonText(i));
        }
        // kButton is 0, so the ring is compared with it and not tested as true or false.
        if (m_view->focusRing(i) == kButton)
            focus_ring::paint(p, QRectF(button), 12);
        p.restore();
    }

    // Centres the spinner: in a button at x 336 and 60 wide, the centre is 365 and the box starts
    // at 365 + 1 - 8 = 358, with 22 pixels free on either side.
    static QRect spinnerBox(const QRect& button) {
        return QRect(button.center().x() + 1 - kSpinnerSize / 2, button.center().y() + 1 - kSpinnerSize / 2,
                     kSpinnerSize, kSpinnerSize);
    }

private:
    MacAppListModel* m_model;
    MacAppListView* m_view;
    QFont m_name;
    QFont m_path;
    QFont m_button;
    int m_buttonWidth = 0;
};

MacAppListView::MacAppListView(MacAppListModel* model, QWidget* parent)
    : FramedPartsView(model, kRowHeight, 1, parent), m_model(model), m_delegate(new Delegate(model, this)),
      m_spinner(new SpinnerTicker(this)) {
    setItemDelegate(m_delegate);
    setAccessibleName(QStringLiteral("Apps that may accept connections"));
    connect(m_spinner, &SpinnerTicker::tick, this, [this] {
        // Only the spinning button is drawn again.
        viewport()->update(partRect(m_model->find(m_working), kButton));
    });
}

// The button names the change it would make, so an allowed app offers Block.
QString MacAppListView::buttonText(int item) const {
    return m_model->app(item).allowed ? kBlock : kAllow;
}

QRect MacAppListView::spinnerRect(int item) const {
    const QRect button = partRect(item, kButton);
    // An item without a valid button box gives an empty rectangle, not a spinner box computed
    // around nothing.
    return button.isValid() ? Delegate::spinnerBox(button) : QRect();
}

void MacAppListView::setFirewallOn(bool on) {
    if (on == m_firewallOn)
        return;
    m_firewallOn = on;
    viewport()->update();
}

// The path is cleared before the base class hears of the change, and spin() comes last because it
// reads busy().
void MacAppListView::setBusy(bool busy) {
    if (!busy)
        m_working.clear();
    FramedPartsView::setBusy(busy);
    spin();
}

QRect MacAppListView::partBox(const QRect& row, int, int) const {
    return m_delegate->buttonRect(row);
}

bool MacAppListView::partEnabled(int, int) const {
    return m_firewallOn;
}

void MacAppListView::pressPart(int item, int) {
    // A copy, since a slot may replace the model's list while the signal is being handled and a
    // reference would then dangle.
    const MacApp app = m_model->app(item);
    // Set before the signal: a slot that calls setBusy(true) runs spin() at once, which needs the
    // path to start the ticker.
    m_working = app.path;
    emit appPressed(app.path, app.name, !app.allowed);
    // The write did not start (nothing took the press): nothing spins.
    if (!busy())
        m_working.clear();
    spin();
}

void MacAppListView::spin() {
    // The ticker runs only while a visible button spins, so a hidden page costs no repaints;
    // showEvent() and hideEvent() call this again for that reason.
    m_spinner->setActive(busy() && !m_working.isEmpty() && isVisible());
    viewport()->update();
}

void MacAppListView::showEvent(QShowEvent* event) {
    FramedPartsView::showEvent(event);
    spin();
}

void MacAppListView::hideEvent(QHideEvent* event) {
    FramedPartsView::hideEvent(event);
    spin();
}

} // namespace talvix::internet
