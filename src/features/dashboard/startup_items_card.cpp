#include "features/dashboard/startup_items_card.h"

#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/engine/json_read.h"
#include "kit/app_theme.h"
#include "kit/card_action.h"
#include "kit/card_button.h"
#include "kit/could_not_show.h"
#include "kit/drop_content.h"
#include "kit/elided_label.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/motion.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"
#include "kit/toast.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace talvix {

namespace {

QString verdictOf(const QJsonObject& report) {
    return report.value("verdict").toString();
}

} // namespace

StartupCard::StartupCard(EngineClient* client, QWidget* parent)
    : QWidget(parent), m_client(client), m_poll(new QTimer(this)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, [this] { spawn(load(), QStringLiteral("start-up items")); });
    // Re-read only while on screen; back on screen, the next read comes a full period later.
    connect(&Motion::instance(), &Motion::changed, this, [this] {
        if (!Motion::instance().tickersOn())
            m_poll->stop();
        else if (!m_poll->isActive())
            m_poll->start();
    });
    spawn(load(), QStringLiteral("start-up items"));
    if (Motion::instance().tickersOn())
        m_poll->start();
}

bool StartupCard::polling() const {
    return m_poll->isActive();
}

StartupCard::~StartupCard() = default;

void StartupCard::pollForTests() {
    spawn(load(), QStringLiteral("start-up items"));
}

QString StartupCard::title() const {
    if (m_recent.size() == 1)
        return QStringLiteral("Something new starts with your PC");
    return QStringLiteral("%1 new things start with your PC").arg(m_recent.size());
}

QCoro::Task<> StartupCard::load() {
    QPointer self(this);
    const int seq = ++m_loadsStarted;
    try {
        const QJsonObject answer = co_await m_client->startupItems();
        if (!self || seq < m_newestApplied)
            co_return;
        m_newestApplied = seq;
        QList<QJsonObject> recent;
        for (const QJsonValue& v : answer.value("recent").toArray())
            recent << v.toObject();
        const bool same = recent == m_recent;
        m_recent = std::move(recent);
        if (!same)
            rebuild();
        emit loaded();
    } catch (const EngineException&) {
        // Keeps what it showed; absent when it never had an answer.
        if (self)
            emit loadFailed();
    }
}

QCoro::Task<> StartupCard::decide(QJsonObject report, bool remove) {
    QPointer self(this);
    const QJsonObject item = report.value("item").toObject();
    const QString id = textForm(item.value("id"));
    m_busy.insert(id);
    rebuild();
    QPointer<QWidget> context(window());
    EngineClient* client = m_client;
    // Built first: the callbacks must not be temporaries of the co_await itself.
    auto running = runCardAction(
        this, context,
        [this, self, context, client, item, id, remove]() -> QCoro::Task<> {
            if (remove) {
                co_await client->removeStartupItem(id);
                if (context)
                    showToast(context,
                              textForm(item.value("name")) +
                                  QStringLiteral(" won't start with your PC any more. Its entry is in "
                                                 "Quarantine if you need it back."));
            } else {
                co_await client->keepStartupItem(id);
            }
            if (self)
                co_await load();
        },
        [this, id] {
            m_busy.remove(id);
            rebuild();
            emit decisionEnded();
        });
    co_await std::move(running);
}

void StartupCard::rebuild() {
    dropContent(m_layout, m_content);
    m_broken = false;
    if (m_recent.isEmpty())
        return;
    m_content = buildOrNotice([&]() -> QWidget* {
        // A report without its entry cannot be shown; check them all before building anything.
        for (const QJsonObject& report : m_recent)
            if (!report.value("item").isObject())
                throw ModelError("a start-up report without \"item\"");
        const ShieldColors& c = shield();
        bool malicious = false;
        for (const QJsonObject& report : m_recent)
            malicious = malicious || verdictOf(report) == QLatin1String("malicious");
        const QColor cardColor = malicious ? c.danger : c.warning;

        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* header = new QHBoxLayout;
        header->setSpacing(12);
        auto* square = new IconSquare(40, 12, QStringLiteral("rocket_launch"), 22);
        square->setObjectName(QStringLiteral("headerSquare"));
        square->setLook(withAlpha(cardColor, 0.14), cardColor);
        header->addWidget(square, 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        QLabel* titleLabel = plainLabel(title(), 16, 700);
        titleLabel->setObjectName(QStringLiteral("title"));
        titles->addWidget(titleLabel);
        titles->addWidget(
            plainLabel(QStringLiteral("Malware sets itself up to start this way. If you didn't just "
                                      "install what it belongs to, remove it."),
                       12.5, 400, c.muted, true));
        header->addLayout(titles, 1);
        column->addLayout(header);
        column->addSpacing(10);
        for (const QJsonObject& report : m_recent)
            column->addWidget(row(report));
        auto* panel = new GlassPanel(body, QMargins(20, 20, 20, 20));
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 16);
        holderLayout->addWidget(panel);
        return holder;
    });
    m_broken = qobject_cast<CouldNotShow*>(m_content) != nullptr;
    m_layout->addWidget(m_content);
}

QWidget* StartupCard::row(const QJsonObject& report) {
    const ShieldColors& c = shield();
    const QJsonObject item = report.value("item").toObject();
    const QString verdict = verdictOf(report);
    const QString id = textForm(item.value("id"));
    QString icon = QStringLiteral("help_outline");
    QColor iconColor = c.muted;
    QString tag = report.value("type") == QJsonValue(QStringLiteral("startup.changed"))
                      ? QStringLiteral("CHANGED")
                      : textForm(item.value("kind")).toUpper();
    QColor tagColor = c.muted;
    if (verdict == QLatin1String("malicious")) {
        icon = QStringLiteral("gpp_bad");
        iconColor = c.danger;
        tag = QStringLiteral("MALWARE");
        tagColor = c.danger;
    } else if (verdict == QLatin1String("clean")) {
        icon = QStringLiteral("verified_user");
        iconColor = c.safe;
    }

    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("startupRow"));
    rowWidget->setProperty("itemId", id);
    auto* layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    layout->addWidget(new IconView(icon, 20, iconColor), 0, Qt::AlignTop);
    layout->addSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto* name = new ElidedLabel(textForm(item.value("name")));
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    // The name takes only the room it needs (eliding when short of it); the tag follows 8 px on.
    titleLine->addWidget(name, 0);
    QLabel* tagLabel = plainLabel(tag, 10.5, 800, tagColor);
    tagLabel->setObjectName(QStringLiteral("tag"));
    titleLine->addWidget(tagLabel);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    const QString program = textForm(item.value("program"));
    if (!item.value("program").isUndefined() && !item.value("program").isNull() && !program.isEmpty()) {
        auto* programLabel = new ElidedLabel(program);
        programLabel->setObjectName(QStringLiteral("program"));
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        setPixelSizeF(mono, 12);
        programLabel->setFont(mono);
        programLabel->setColor(c.muted);
        texts->addWidget(programLabel);
    }
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    if (m_busy.contains(id)) {
        auto* spin = new Spinner(20, 2);
        spin->setObjectName(QStringLiteral("deciding"));
        layout->addWidget(spin, 0, Qt::AlignTop);
    } else {
        QPushButton* keep = cardButton(CardButtonLook::text, QStringLiteral("Keep"));
        QPushButton* remove = cardButton(CardButtonLook::tonal, QStringLiteral("Remove"));
        connect(keep, &QPushButton::clicked, this,
                [this, report] { spawn(decide(report, false), QStringLiteral("start-up items")); });
        connect(remove, &QPushButton::clicked, this,
                [this, report] { spawn(decide(report, true), QStringLiteral("start-up items")); });
        layout->addWidget(keep, 0, Qt::AlignTop);
        layout->addWidget(remove, 0, Qt::AlignTop);
    }
    return rowWidget;
}

} // namespace talvix
