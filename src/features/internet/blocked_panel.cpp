/*
 * Shows recently blocked sites as a short list in a glass panel. The constructor makes a fixed
 * number of hidden rows, and setEvents() groups the events and then fills, shows or hides those
 * same rows, so an update creates no widgets. The header's colour and the empty line follow the
 * same events. Each row sets its dot, site and category from one group.
 */
#include "features/internet/blocked_panel.h"

#include "features/internet/internet_common.h"
#include "kit/app_theme.h"
#include "kit/elided_label.h"
#include "kit/glass_panel.h"
#include "kit/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace talvix::internet {

namespace {

// Keeps a pointer to a ShieldColors member, not a colour. The colour is looked up at each paint,
// so a theme change needs only a repaint.
class Dot : public QWidget {
public:
    Dot() {
        setFixedSize(8, 8);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    void setColor(ColorRole color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(shield().*m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    ColorRole m_color = &ShieldColors::warning;
};

// One reusable line of the list; set() overwrites all that depends on the group, so nothing is
// left from the one shown before.
class Row : public QWidget {
public:
    Row() {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        m_dot = new Dot;
        line->addWidget(m_dot, 0, Qt::AlignVCenter);
        m_site = new ElidedLabel;
        m_site->setObjectName(QStringLiteral("site"));
        m_site->setFont(pixelFont(14, QFont::Medium));
        line->addWidget(m_site, 1);
        // A little larger than other muted lines: one short word has few stems to read it by.
        m_category = themedLabel(QString(), 14, QFont::Medium, &ShieldColors::muted);
        m_category->setTextFormat(Qt::PlainText);
        line->addWidget(m_category, 0, Qt::AlignVCenter);
        // The site label takes a finished colour, not a role, so it has to be given again after
        // each theme change; the first call sets the current one.
        auto recolour = [this] { m_site->setColor(AppTheme::instance().foreground()); };
        recolour();
        connect(&AppTheme::instance(), &AppTheme::changed, this, recolour);
    }
    void set(const BlockedGroup& group) {
        m_dot->setColor(group.first.malicious ? &ShieldColors::danger : &ShieldColors::warning);
        // A site with a count of 3 reads "example.org  ×3"; with a count of 1 it stands alone.
        m_site->setText(group.count > 1 ? group.site + QStringLiteral("  ×") + QString::number(group.count)
                                        : group.site);
        m_category->setText(group.first.category);
        // A hidden label takes no room, so the site gets the whole width.
        m_category->setVisible(!group.first.category.isEmpty());
    }

private:
    Dot* m_dot;
    ElidedLabel* m_site;
    QLabel* m_category;
};

} // namespace

BlockedPanel::BlockedPanel(QWidget* parent) : QWidget(parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_header = new Header(QStringLiteral("block"), QStringLiteral("Recently blocked"), &ShieldColors::safe);
    column->addWidget(m_header);
    m_empty = muted(QStringLiteral("No dangerous sites opened yet."));
    m_empty->setObjectName(QStringLiteral("noneBlocked"));
    column->addWidget(m_empty);
    for (int i = 0; i < kShownGroups; ++i) {
        auto* row = new Row;
        row->hide();
        column->addWidget(row);
        m_rows.append(row);
    }
    // Takes up the spare height, so that a few rows stay at the top.
    column->addStretch(1);
    auto* panel = new GlassPanel(body, QMargins(22, 20, 22, 20));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setProperty("talvixShadowPassThrough", true); // the panel's shadow paints as if we were not here
}

// With two groups, the first two rows are filled and the others hidden. Groups beyond the last row
// stay in m_groups but are not shown.
void BlockedPanel::setEvents(const QList<BlockedEvent>& events) {
    m_groups = groupEvents(events);
    m_header->setColor(events.isEmpty() ? &ShieldColors::safe : &ShieldColors::danger);
    m_empty->setVisible(events.isEmpty());
    for (int i = 0; i < m_rows.size(); ++i) {
        // The cast holds because the constructor puts nothing but Row objects into m_rows.
        auto* row = static_cast<Row*>(m_rows[i]);
        if (i < m_groups.size()) {
            row->set(m_groups[i]);
            row->show();
        } else {
            row->hide();
        }
    }
}

QList<QWidget*> BlockedPanel::rows() const {
    QList<QWidget*> shown;
    for (QWidget* row : m_rows) {
        // isHidden() tells whether the row itself was hidden, so the answer is right even while
        // the panel is not on screen; isVisible() would then be false for every row.
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

} // namespace talvix::internet
