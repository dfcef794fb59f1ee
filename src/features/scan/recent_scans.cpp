/*
 * Loads the engine's scan history and shows its newest entries as rows that are refilled in place.
 * Every load goes through reload() and load(); apply() then stores the list and fills the rows.
 * Loads may overlap, so each takes a number from m_sequence, and m_applied holds the highest
 * number whose answer was used, which keeps a late, older answer off the screen. m_pending counts
 * the loads in the air. With m_failed it decides when the timer, a show event or an unchanged
 * refresh key may start another try.
 */
#include "features/scan/recent_scans.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/format/engine_time.h"
#include "core/format/format.h"
#include "kit/app_theme.h"
#include "kit/entrance_fade.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace talvix {
namespace {

// The kind's icon on a brand-tinted rounded square.
class KindSquare : public QWidget {
public:
    explicit KindSquare(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(34, 34); }
    void setIcon(const QString& icon) {
        // Only a new icon needs a repaint here. The colours are read while painting, so after a
        // theme change the row's update() is enough.
        if (icon != m_icon) {
            m_icon = icon;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(shape, withAlpha(shield().brand, 0.12));
        paintIcon(p, rect(), m_icon, shield().accent, IconStyle::Filled, 18);
    }

private:
    QString m_icon;
};

// The outcome: bold text on a pill of its colour at 13 %.
class OutcomePill : public QWidget {
public:
    explicit OutcomePill(QWidget* parent = nullptr) : QWidget(parent) {}
    void set(const QString& text, QColor ShieldColors::*role) {
        m_text = text;
        m_role = role;
        // Another text has another width, so the layout has to ask for sizeHint() again.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        // The font must be the one paintEvent() sets, or the pill won't fit its text. A text 40 px
        // wide and 15 px high gives 60 by 23: 10 px of room at each side and 4 px above and below.
        const QFontMetrics fm(pixelFont(12, 700));
        return {fm.horizontalAdvance(m_text) + 20, fm.height() + 8};
    }
    // The pill can't be squeezed below its text; in a narrow row the text column gives way
    // instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = shield().*m_role;
        const QRectF box = rect();
        QPainterPath shape;
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(shape, withAlpha(colour, 0.13));
        p.setFont(pixelFont(12, 700));
        p.setPen(colour);
        p.drawText(box, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    // A valid role from the start, since a paint before the first set() would otherwise follow a
    // null member pointer.
    QColor ShieldColors::*m_role = &ShieldColors::muted;
};

// One scan of the list, refilled in place when the list reloads.
class ScanRow : public QWidget {
public:
    explicit ScanRow(QWidget* parent = nullptr) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 7, 0, 7);
        row->setSpacing(12);
        m_square = new KindSquare;
        row->addWidget(m_square);
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        m_kind = new QLabel;
        m_kind->setTextFormat(Qt::PlainText);
        m_kind->setFont(pixelFont(14, 600));
        m_detail = new QLabel;
        m_detail->setTextFormat(Qt::PlainText);
        m_detail->setFont(pixelFont(12.5));
        column->addWidget(m_kind);
        column->addWidget(m_detail);
        row->addLayout(column, 1);
        m_pill = new OutcomePill;
        row->addWidget(m_pill, 0, Qt::AlignVCenter);
    }
    void set(const ScanRecord& scan) {
        const RecentScans::Kind kind = RecentScans::kindOf(scan.kind);
        m_square->setIcon(kind.icon);
        m_kind->setText(kind.label);
        // A start text that can't be parsed only leaves out the age; the file count is still
        // shown.
        const std::optional<QDateTime> started = parseEngineTime(scan.startedAt);
        m_detail->setText((started ? ago(started->toLocalTime()) : QString()) + QStringLiteral("  ·  ") +
                          RecentScans::count(scan.filesScanned) + QStringLiteral(" files checked"));
        const RecentScans::Outcome outcome = RecentScans::outcomeOf(scan);
        m_pill->set(outcome.text, outcome.color);
        // The constructor sets no text colours, so a new row gets its first ones here.
        restyle();
    }
    void restyle() {
        setTextColour(m_kind, AppTheme::instance().current().onSurface);
        setTextColour(m_detail, shield().muted);
        update();
    }
    RecentScans::Row texts() const { return {m_kind->text(), m_detail->text(), m_pill->text()}; }

private:
    KindSquare* m_square;
    QLabel* m_kind;
    QLabel* m_detail;
    OutcomePill* m_pill;
};

// Neither cast is checked. It holds because apply() is the one place that fills m_rowViews, and it
// wraps a ScanRow in an EntranceFade each time.
ScanRow* rowOf(QWidget* view) {
    auto* fade = static_cast<EntranceFade*>(view);
    return static_cast<ScanRow*>(fade->child());
}

} // namespace

RecentScans::RecentScans(EngineClient& client, const QString& refreshKey, QWidget* parent)
    : QWidget(parent), m_client(client), m_refreshKey(refreshKey) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconView(QStringLiteral("history"), 20, &ShieldColors::accent, IconStyle::Filled));
    m_title = new QLabel(QStringLiteral("Recent scans"));
    m_title->setFont(AppTheme::brand(650, BrandArgs{.size = 16}).font);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    column->addSpacing(8);

    m_empty = new QWidget;
    auto* emptyRow = new QHBoxLayout(m_empty);
    emptyRow->setContentsMargins(0, 14, 0, 14);
    emptyRow->setSpacing(12);
    emptyRow->addWidget(new IconView(QStringLiteral("radar"), 28, &ShieldColors::muted, IconStyle::Filled), 0,
                        Qt::AlignTop);
    auto* emptyText =
        new QLabel(QStringLiteral("No scans yet. A Smart Scan checks the places threats usually "
                                  "hide, in a few minutes, while you keep working."));
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setWordWrap(true);
    emptyText->setFont(pixelFont(13.5));
    emptyRow->addWidget(emptyText, 1);
    column->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);

    m_panel = new GlassPanel(body, QMargins(20, 16, 20, 10));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    // Nothing shows before the first answer.
    m_panel->hide();
    restyle();
    connect(&AppTheme::instance(), &AppTheme::changed, this, &RecentScans::restyle);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        // Tested again when the time is up, because the panel's state may have changed since the
        // timer was started.
        if (m_failed && isVisible() && m_pending == 0) {
            reload();
        }
    });
    reload();
}

void RecentScans::setRefreshKey(const QString& key) {
    if (key == m_refreshKey) {
        // The page rebuilds on every change it follows: a good moment to try a failed load again.
        if (m_failed && m_pending == 0) {
            reload();
        }
        return;
    }
    // A new key loads even while another load is in the air, because that one may have been asked
    // before the change. The sequence numbers in load() sort out which answer counts.
    m_refreshKey = key;
    reload();
}

void RecentScans::reload() {
    // This load takes the place of a waiting retry, which would otherwise ask a second time.
    m_retry->stop();
    spawn(load(), QStringLiteral("scan"));
}

void RecentScans::retrySoon() {
    // Only while on screen: a hidden panel asks again when it is shown.
    if (m_failed && isVisible()) {
        m_retry->start(m_retryMs);
    }
}

void RecentScans::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // hideEvent() stopped the timer, so a failed list is asked for at once here. With a load still
    // in the air nothing is started, as its end calls retrySoon().
    if (m_failed && m_pending == 0) {
        reload();
    }
}

void RecentScans::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_retry->stop();
}

RecentScans::Kind RecentScans::kindOf(const QString& kind) {
    if (kind == QLatin1String("quick") || kind == QLatin1String("smart")) {
        return {QStringLiteral("Smart Scan"), QStringLiteral("bolt")};
    }
    if (kind == QLatin1String("full")) {
        return {QStringLiteral("Full scan"), QStringLiteral("travel_explore")};
    }
    if (kind == QLatin1String("usb")) {
        return {QStringLiteral("USB drive"), QStringLiteral("usb")};
    }
    // The fallback too: "custom" and any kind not named above end up here.
    return {QStringLiteral("Custom scan"), QStringLiteral("folder_open")};
}

// The order decides when several cases fit. A cancelled scan that found 2 threats reads "Stopped",
// while one that broke off with an unknown status after finding 2 reads "2 threats".
RecentScans::Outcome RecentScans::outcomeOf(const ScanRecord& scan) {
    if (scan.status == QLatin1String("running")) {
        return {QStringLiteral("Running"), &ShieldColors::accent};
    }
    if (scan.status == QLatin1String("cancelled")) {
        return {QStringLiteral("Stopped"), &ShieldColors::muted};
    }
    if (scan.threatsFound >= 1) {
        return {QString::number(scan.threatsFound) +
                    (scan.threatsFound == 1 ? QStringLiteral(" threat") : QStringLiteral(" threats")),
                &ShieldColors::danger};
    }
    // Only a scan that went through to the end can be called clean.
    if (scan.status == QLatin1String("completed")) {
        return {QStringLiteral("Clean"), &ShieldColors::safe};
    }
    return {QStringLiteral("Didn't finish"), &ShieldColors::warning};
}

QString RecentScans::count(qint64 n) {
    // The sign is set aside so that it isn't counted as a digit; otherwise -123 would become
    // "-,123".
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    // Works from the right, so an inserted comma doesn't shift the places still to come. 1234567
    // has 7 digits: at 4 it becomes "1234,567", at 1 "1,234,567", then at is -2 and the loop ends.
    // For 123 it starts at 0 and adds nothing.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, u',');
    }
    return negative ? u'-' + digits : digits;
}

QList<ScanRecord> RecentScans::newest(QList<ScanRecord> scans) {
    // Compares the start times as text, which gives the order in time only while they share one
    // format with the largest unit first. Equal starts keep the engine's order. Sorting has to
    // come before the cut, or newer scans could be lost.
    std::stable_sort(scans.begin(), scans.end(),
                     [](const ScanRecord& a, const ScanRecord& b) { return a.startedAt > b.startedAt; });
    if (scans.size() > kShown) {
        scans.resize(kShown);
    }
    return scans;
}

QCoro::Task<> RecentScans::load() {
    // The widget can be destroyed while the engine answers. No member may be touched after the
    // await until this pointer has been tested.
    QPointer self(this);
    const quint64 sequence = ++m_sequence;
    ++m_loads;
    ++m_pending;
    std::optional<QList<ScanRecord>> answer;
    try {
        answer = co_await m_client.history();
    } catch (const EngineException&) {
        // Nothing to say: an earlier list stays, a first failure shows the empty text.
    }
    if (!self) {
        co_return;
    }
    --m_pending;
    // With loads 1 and 2 in the air and 2 answered first, m_applied is 2 and the answer to 1 is
    // dropped. A failure counts as well: if 2 fails, a late success of 1 is not shown, and the
    // retry brings the list.
    if (sequence >= m_applied) {
        m_applied = sequence;
        m_failed = !answer;
        if (answer) {
            apply(newest(std::move(*answer)));
        } else if (!m_scans) {
            apply({});
        }
    }
    // While other loads are in the air, one of them may still succeed, so the last to end decides
    // on a retry.
    if (m_pending == 0) {
        retrySoon();
    }
}

void RecentScans::apply(const QList<ScanRecord>& scans) {
    m_scans = scans;
    m_panel->show();
    m_empty->setVisible(scans.isEmpty());
    // Rows are added but never removed, so there are at least as many as scans, which rows()
    // relies on. Going from 6 scans to 4 hides the last two rows for later use.
    while (m_rowViews.size() < scans.size()) {
        const int i = int(m_rowViews.size());
        // Each new row starts 40 later than the one before: 0, 40, 80 and so on up to 200 for the
        // sixth.
        auto* fade = new EntranceFade(new ScanRow, i * 40);
        m_rows->addWidget(fade);
        m_rowViews.append(fade);
    }
    for (qsizetype i = 0; i < m_rowViews.size(); ++i) {
        const bool used = i < scans.size();
        if (used) {
            rowOf(m_rowViews[i])->set(scans[i]);
        }
        m_rowViews[i]->setVisible(used);
    }
}

void RecentScans::restyle() {
    setTextColour(m_title, AppTheme::instance().current().onSurface);
    // Found by the object name the constructor gave it, so the two names must stay the same.
    if (auto* text = m_empty->findChild<QLabel*>(QStringLiteral("emptyText"))) {
        setTextColour(text, shield().muted);
    }
    for (QWidget* view : std::as_const(m_rowViews)) {
        rowOf(view)->restyle();
    }
}

QList<RecentScans::Row> RecentScans::rows() const {
    QList<Row> out;
    if (!m_scans) {
        return out;
    }
    // Counts the scans, not the row widgets, because hidden spare rows still hold the texts of an
    // earlier list.
    for (qsizetype i = 0; i < m_scans->size(); ++i) {
        out.append(rowOf(m_rowViews[i])->texts());
    }
    return out;
}

bool RecentScans::showsEmptyText() const {
    // isVisibleTo() looks no further up than this widget, so the answer is the same while the
    // whole page is hidden.
    return m_scans && m_empty->isVisibleTo(this);
}

} // namespace talvix
