/*
 * Shows the weekly security report as a card: a score ring beside or above a header, four counts
 * and a short list of things to fix. Building the card starts a coroutine that asks the engine for
 * the report, stores the JSON and rebuilds the content from it; the refresh button and the retry
 * helper run that same load again. Each rebuild replaces the whole content, so the ring's shown
 * value is read from the old ring first and handed to the new one. A report that cannot be shown
 * becomes a notice in the same place, and a flag remembers that no ring is there to read.
 */
#include "features/dashboard/weekly_report_card.h"

#include "features/dashboard/dashboard_answers.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/could_not_show.h"
#include "kit/drop_content.h"
#include "kit/engine_poll.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <cmath>
#include <qcoro/qcorotimer.h>

namespace talvix {

namespace {

constexpr int kRingMs = 900;
constexpr int kRingBox = 104;
// Entries past this number are left out: a report with six shows its first four.
constexpr int kMaxTodos = 4;

// The score ring: the track, then the filled arc from the top, clockwise, with the score in
// the middle. The fill moves to each new score over 900 ms.
class ScoreRing : public QWidget {
public:
    // `from` is the fill to start at, as a share from 0 to 1, so a new ring can carry on where a
    // replaced one stood.
    explicit ScoreRing(double from)
        : m_tween(new Tween(kRingMs, QEasingCurve::OutCubic, this)), m_value(from) {
        setFixedSize(kRingBox, kRingBox);
        connect(m_tween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_value = v.toDouble();
            // The fill is mirrored as a dynamic property, which can be read through QObject
            // although this class is private to the file.
            setProperty("fill", m_value);
            update();
        });
    }
    // `color` is a role of the theme, so the ring follows a theme change.
    void set(qint64 score, QColor ShieldColors::*color, double target) {
        m_score = score;
        m_color = color;
        // The property holds the colour as it is now; painting looks the role up again each time.
        setProperty("ringColor", shield().*color);
        setProperty("fill", m_value);
        // Only a changed target starts the tween, and it starts from the value shown now, so the
        // arc does not jump. The score text and colour change at once, without waiting for the
        // fill.
        if (target != m_target) {
            m_target = target;
            m_tween->play(m_value, target);
        }
        update();
    }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 8 px pen is centred on the outline, so 4 px of it lie outside this box. The 6 px
        // inset keeps the stroke inside the widget with 2 px to spare.
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        QPen pen(shield().divider, 8);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawEllipse(box);
        pen.setColor(shield().*m_color);
        // A fill of 0.75 gives -0.75 * 360 * 16 = -4320, which is 270 degrees clockwise from the
        // top.
        p.setPen(pen);
        // Qt counts angles anticlockwise in 1/16 degree: clockwise from the top is negative.
        p.drawArc(box, 90 * 16, int(std::lround(-m_value * 360 * 16)));

        TextStyle number = AppTheme::brand(700, {.size = 30});
        p.setFont(number.font);
        p.setPen(AppTheme::instance().foreground());
        // In the 104 px box this spans y 28 to 60 with the number resting on its bottom edge; the
        // word below starts at 61, so the two lines sit close around the middle.
        const QRectF top(0, height() / 2.0 - 24, width(), 32);
        p.drawText(top, Qt::AlignHCenter | Qt::AlignBottom, QString::number(m_score));
        QFont small = font();
        setPixelSizeF(small, 11.5);
        p.setFont(small);
        p.setPen(shield().muted);
        p.drawText(QRectF(0, top.bottom() + 1, width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("score"));
    }

private:
    Tween* m_tween;
    double m_value;
    qint64 m_score = 0;
    QColor ShieldColors::*m_color = &ShieldColors::safe;
    // Lies outside the 0 to 1 range of real targets, so the first set() always starts the tween,
    // even for a score of 0.
    double m_target = -1;
};

// The ring beside the details from 760 px of width, above them (centred) below that.
class ReportBody : public QWidget {
public:
    // Starts in the narrow arrangement, which resizeEvent relies on when it compares directions.
    // The spacer must stay the second item, because it is fetched there by index.
    ReportBody(QWidget* ring, QWidget* details) : m_ring(ring) {
        m_box = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->addWidget(ring, 0, Qt::AlignHCenter | Qt::AlignTop);
        m_box->addSpacing(14);
        m_box->addWidget(details, 1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const bool wide = event->size().width() >= WeeklyReportCard::kWideFrom;
        // Acts only when the width crosses the limit, so ordinary resizes leave the layout alone.
        if (wide != (m_box->direction() == QBoxLayout::LeftToRight)) {
            m_box->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            m_box->setAlignment(m_ring, wide ? Qt::AlignTop : (Qt::AlignHCenter | Qt::AlignTop));
            // The gap has to turn with the direction: 24 px across when side by side, 14 px down
            // when stacked. Qt needs the layout invalidated after changeSize() for the new size to
            // count.
            m_box->itemAt(1)->spacerItem()->changeSize(wide ? 24 : 0, wide ? 0 : 14);
            m_box->invalidate();
        }
        QWidget::resizeEvent(event);
    }

private:
    QWidget* m_ring;
    QBoxLayout* m_box;
};

// Returns an item without a parent; the layout it is added to takes it over.
QWidget* countItem(const QString& icon, const QString& count, const QString& label) {
    auto* item = new QWidget;
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new IconView(icon, 20, &ShieldColors::accent), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    TextStyle style = AppTheme::brand(650, {.size = 18});
    QLabel* number = plainText(count);
    number->setFont(style.font);
    followForeground(number);
    number->setObjectName(QStringLiteral("count"));
    column->addWidget(number);
    column->addWidget(themedLabel(label, 12, 400, &ShieldColors::muted));
    row->addLayout(column);
    return item;
}

} // namespace

WeeklyReportCard::WeeklyReportCard(EngineClient* client, std::function<void(int)> onNavigate, QWidget* parent)
    : QWidget(parent), m_client(client), m_onNavigate(std::move(onNavigate)),
      m_layout(new QVBoxLayout(this)) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Created before the first load, since load() reports its outcome to it. The callback checks
    // for a report again because one may have arrived since the retry was set up, for example
    // through the refresh button.
    m_retry = new ReadAgain(
        *client,
        [this] {
            if (!m_report)
                spawn(load(), QStringLiteral("weekly report"));
        },
        this, kRetryMs);
    spawn(load(), QStringLiteral("weekly report"));
}

void WeeklyReportCard::setRetryForTests(int retryMs) {
    m_retry->retryPoll().setInterval(retryMs);
}

WeeklyReportCard::~WeeklyReportCard() = default;

std::optional<int> WeeklyReportCard::pageIndex(const QString& page) {
    return dashboard::weeklyPageIndex(page);
}

QString WeeklyReportCard::countText(double value) {
    return dashboard::weeklyCountText(value);
}

QCoro::Task<> WeeklyReportCard::load() {
    // The card can be destroyed while the engine is answering. Both the normal and the failure
    // path must therefore check this pointer after the wait, before touching any member or
    // emitting a signal.
    QPointer self(this);
    try {
        QJsonObject report = co_await m_client->weeklyReport();
        if (!self)
            co_return;
        m_retry->succeeded();
        // Stored before rebuild(), which reads it from here; `loaded` is emitted last, when the
        // new content is in place.
        m_report = std::move(report);
        rebuild();
        emit loaded();
    } catch (const EngineException&) {
        if (!self)
            co_return;
        emit loadFailed();
        // Until a first report arrives, try again quietly (never while the engine is known to be
        // down, and at once when it answers); a failed refresh keeps the report.
        if (!m_report)
            m_retry->failed();
    }
}

void WeeklyReportCard::rebuild() {
    if (!m_report)
        return;
    const QJsonObject report = *m_report;
    // The ring keeps its widget so a new score moves from the value shown.
    double shownBefore = 0;
    // Must run before the old content is dropped. The ring is looked up by object name as a plain
    // QWidget and then cast, because ScoreRing has no Q_OBJECT macro for findChild to match. After
    // a notice there is no ring and the fill starts from 0.
    if (m_content && !m_broken)
        if (auto* ring = m_content->findChild<QWidget*>(QStringLiteral("ring")))
            shownBefore = static_cast<ScoreRing*>(ring)->value();
    dropContent(m_layout, m_content);
    m_broken = false;
    m_content = buildOrNotice([&]() -> QWidget* {
        // A report the card cannot show fails its build like the others of the app.
        const dashboard::WeeklyReport read = dashboard::WeeklyReport::fromJson(report);
        const qint64 score = read.score;
        const QList<dashboard::WeeklyTodo>& todo = read.todo;
        // An empty list gives the safe colour whatever the score. With entries, a score of 59 is
        // shown as danger and 60 as warning.
        QColor ShieldColors::*ringColor = todo.isEmpty()
                                              ? &ShieldColors::safe
                                              : (score < 60 ? &ShieldColors::danger : &ShieldColors::warning);

        auto* ring = new ScoreRing(shownBefore);
        ring->setObjectName(QStringLiteral("ring"));
        // A score outside 0-100 still draws a ring that is empty or full, never one that wraps.
        ring->set(score, ringColor, std::clamp(double(score), 0.0, 100.0) / 100.0);

        auto* details = new QWidget;
        auto* column = new QVBoxLayout(details);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* header = new QHBoxLayout;
        header->setSpacing(0);
        QLabel* title = brandTitle(QStringLiteral("This week"), 18, 650);
        header->addWidget(title);
        header->addSpacing(10);
        header->addWidget(
            themedLabel(QStringLiteral("your weekly security report"), 12.5, 400, &ShieldColors::muted));
        header->addStretch(1);
        QToolButton* refresh = cardIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 18);
        refresh->setObjectName(QStringLiteral("refresh"));
        // The old report stays visible while this runs, as the content is replaced only once an
        // answer has arrived.
        QObject::connect(refresh, &QToolButton::clicked, this,
                         [this] { spawn(load(), QStringLiteral("weekly report")); });
        header->addWidget(refresh);
        column->addLayout(header);
        column->addSpacing(10);

        auto* counts = new QWidget;
        auto* flow = new FlowLayout(counts, 24, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(countItem(QStringLiteral("verified_user"), countText(read.threatsStopped),
                                  QStringLiteral("threats found")));
        flow->addWidget(countItem(QStringLiteral("public"), countText(read.sitesBlocked),
                                  QStringLiteral("dangerous sites blocked")));
        flow->addWidget(countItem(QStringLiteral("radar"), countText(read.scans), QStringLiteral("scans")));
        flow->addWidget(countItem(QStringLiteral("description"), countText(read.filesChecked),
                                  QStringLiteral("files checked")));
        column->addWidget(counts);
        column->addSpacing(14);

        if (todo.isEmpty()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(
                new IconView(QStringLiteral("check_circle"), 18, &ShieldColors::safe, IconStyle::Filled));
            row->addWidget(
                themedLabel(QStringLiteral("Nothing to fix. Nice work."), 14, 400, &ShieldColors::safe), 1);
            column->addLayout(row);
        } else {
            for (int i = 0; i < std::min<int>(kMaxTodos, int(todo.size())); ++i) {
                const dashboard::WeeklyTodo& entry = todo.at(i);
                auto* row = new QHBoxLayout;
                row->setSpacing(8);
                row->addWidget(new IconView(QStringLiteral("error"), 18, &ShieldColors::warning), 0,
                               Qt::AlignVCenter);
                QLabel* text = plainLabel(entry.text, 13.5, 400, {}, true);
                text->setObjectName(QStringLiteral("todo"));
                row->addWidget(text, 1);
                // An entry without a page index gets its text but no button.
                if (const auto index = entry.page) {
                    // A card button: its text follows a theme switch.
                    auto* fix = new CardButton(CardButtonLook::text, QStringLiteral("Fix"));
                    // Copied to a local because the lambda outlives both the entry and the parsed
                    // report.
                    const int target = *index;
                    QObject::connect(fix, &QPushButton::clicked, this, [this, target] {
                        // Checked at click time: with no navigation callback the button does
                        // nothing.
                        if (m_onNavigate)
                            m_onNavigate(target);
                    });
                    row->addWidget(fix);
                }
                column->addLayout(row);
                column->addSpacing(4);
            }
        }
        return new GlassPanel(new ReportBody(ring, details), QMargins(22, 22, 22, 22));
    });
    // Tells the next rebuild whether this content holds a ring or only the notice.
    if (qobject_cast<CouldNotShow*>(m_content))
        m_broken = true;
    m_layout->addWidget(m_content);
}

} // namespace talvix
