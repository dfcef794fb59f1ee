/*
 * Shows a snapshot of the apps online in a fixed set of reusable rows under a header, a status
 * line and a progress bar. Each setter stores its part of the state and calls refresh(), which
 * derives the header colour, the texts and the progress bar from all of it together. The setters
 * can therefore come in any order. Only setApps() touches the rows.
 */
#include "features/internet/connections_panel.h"

#include "features/internet/internet_common.h"
#include "features/internet/network_texts.h"
#include "kit/app_theme.h"
#include "kit/elided_label.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace talvix::internet {

namespace {

// One app: its icon, its name over its remote addresses, and its number of connections.
class AppRow : public QWidget {
public:
    AppRow() {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        m_icon = new IconView(QStringLiteral("apps"), 22, &ShieldColors::muted);
        line->addWidget(m_icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_name = new ElidedLabel;
        m_name->setObjectName(QStringLiteral("appName"));
        m_name->setFont(pixelFont(14, QFont::Medium));
        texts->addWidget(m_name);
        m_remotes = new ElidedLabel;
        m_remotes->setObjectName(QStringLiteral("appRemotes"));
        m_remotes->setFont(pixelFont(12));
        texts->addWidget(m_remotes);
        line->addLayout(texts, 1);
        // A little larger than other muted lines: a lone digit has few stems to read it by.
        m_count = themedLabel(QString(), 14, QFont::Medium, &ShieldColors::muted);
        m_count->setObjectName(QStringLiteral("appConnections"));
        line->addWidget(m_count, 0, Qt::AlignVCenter);
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { recolour(); });
    }
    // The verdict is kept in m_bad because a later theme change calls recolour() without the app
    // at hand. The icon is set back explicitly in the good case, since the same row may have shown
    // a botnet warning for another app before.
    void set(const NetworkApp& app) {
        m_bad = talksToBotnet(app);
        if (m_bad)
            m_icon->setIcon(QStringLiteral("report"), &ShieldColors::danger);
        else
            m_icon->setIcon(QStringLiteral("apps"), &ShieldColors::muted);
        m_name->setText(app.name);
        m_remotes->setText(appSubtitle(app));
        m_count->setText(QString::number(app.connections));
        recolour();
    }

private:
    // The two elided labels are given plain colours, not theme roles, so they have to be coloured
    // again after each theme change.
    void recolour() {
        m_name->setColor(AppTheme::instance().foreground());
        m_remotes->setColor(m_bad ? shield().danger : shield().muted);
    }

    bool m_bad = false;
    IconView* m_icon;
    ElidedLabel* m_name;
    ElidedLabel* m_remotes;
    QLabel* m_count;
};

} // namespace

ConnectionsPanel::ConnectionsPanel(QWidget* parent) : QWidget(parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_count = muted();
    m_count->setObjectName(QStringLiteral("appsOnline"));
    m_header =
        new Header(QStringLiteral("lan"), QStringLiteral("Network monitor"), &ShieldColors::safe, m_count);
    column->addWidget(m_header);
    m_line = muted();
    m_line->setObjectName(QStringLiteral("monitorLine"));
    column->addWidget(m_line);
    m_progress = new LinearProgress(3);
    column->addWidget(m_progress);
    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    // All rows are made here, hidden, and none is added later, so an update never changes the
    // layout's items.
    for (int i = 0; i < kShownApps; ++i) {
        auto* row = new AppRow;
        row->hide();
        list->addWidget(row);
        m_rows.append(row);
    }
    column->addLayout(list);

    auto* panel = new GlassPanel(body, QMargins(22, 20, 22, 20));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setProperty("talvixShadowPassThrough", true); // the panel's shadow paints as if we were not here
    refresh();
}

void ConnectionsPanel::setApps(const std::optional<QList<NetworkApp>>& apps) {
    m_apps = apps;
    // No snapshot counts as zero rows. The min caps a long list: with kShownApps + 3 apps the last
    // three get no row, though the count in the header still includes them.
    const qsizetype shown = m_apps ? std::min<qsizetype>(m_apps->size(), kShownApps) : 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // The cast holds because the constructor puts nothing but AppRow objects into m_rows.
        auto* row = static_cast<AppRow*>(m_rows[i]);
        if (i < shown) {
            row->set(m_apps->at(i));
            row->show();
        } else {
            row->hide();
        }
    }
    refresh();
}

void ConnectionsPanel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    refresh();
}

void ConnectionsPanel::setBotnetListLoaded(bool loaded) {
    if (m_botnetListLoaded == loaded)
        return;
    m_botnetListLoaded = loaded;
    refresh();
}

void ConnectionsPanel::refresh() {
    // The whole snapshot is examined, so an app beyond the shown rows can still colour the header
    // and change the line.
    const int bad = badApps(m_apps);
    m_header->setColor(monitorColor(bad));
    m_count->setVisible(m_apps.has_value());
    if (m_apps)
        m_count->setText(appsOnline(m_apps->size()));
    m_line->setText(monitorLine(bad, m_botnetListLoaded));
    // The bar stands for the first load only: once there is a snapshot, loading again leaves it
    // hidden and the old rows in view.
    m_progress->setVisible(!m_apps && m_loading);
}

QList<QWidget*> ConnectionsPanel::rows() const {
    QList<QWidget*> shown;
    for (QWidget* row : m_rows) {
        // isHidden() tells whether the row itself was hidden, so the result is right even while
        // the page or window around it is not on screen. isVisible() would give an empty list
        // there.
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

} // namespace talvix::internet
