#include "features/cleanup/cleanup_page.h"

#include "core/engine/status_controller.h"
#include "features/cleanup/file_finder_card.h"
#include "features/cleanup/junk_card.h"
#include "features/cleanup/uninstaller_card.h"
#include "kit/could_not_show.h"
#include "kit/feature_card.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace talvix {

CleanupPage::CleanupPage(StatusController& status, std::optional<QString> focus, QWidget* parent)
    : QWidget(parent), m_focus(std::move(focus)) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);

    EngineClient* client = &status.client();
    column->addWidget(
        themedLabel(QStringLiteral("Find what is quietly filling your drive, and clear it safely."), 14,
                    QFont::Normal, &ShieldColors::muted, true));
    column->addSpacing(14);
    column->addWidget(buildOrNotice([&]() -> QWidget* {
        m_junk = new cleanup::JunkCard(client);
        return m_junk;
    }));
    column->addSpacing(16);
    column->addWidget(buildOrNotice([&]() -> QWidget* {
        m_finder = new cleanup::FileFinderCard(client);
        return m_finder;
    }));
    column->addSpacing(16);
    column->addWidget(buildOrNotice([&]() -> QWidget* {
        auto* card = new UninstallerCard(client);
        m_uninstaller = card;
        // Its list arrives after the first frame and lengthens the page: the scroll goes on then.
        connect(card, &UninstallerCard::loaded, this, [this] {
            // Once the page has laid the list out.
            QTimer::singleShot(30, this, [this] {
                if (m_focus && m_scrolled)
                    scrollTo(*m_focus);
            });
        });
        return card;
    }));
    column->addStretch(1);
    setSeeThroughContent(m_scroll, content);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // The cards have their sizes only once the page has been drawn.
    if (m_focus)
        content->installEventFilter(this);
}

CleanupPage::~CleanupPage() = default;

bool CleanupPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->widget() && event->type() == QEvent::Paint && m_focus && !m_scrolled) {
        m_scrolled = true;
        watched->removeEventFilter(this);
        const QString section = *m_focus;
        QTimer::singleShot(0, this, [this, section] { scrollTo(section); });
    }
    return QWidget::eventFilter(watched, event);
}

void CleanupPage::scrollTo(const QString& section) {
    QWidget* target = section == QLatin1String("uninstall") ? m_uninstaller.data() : m_finder.data();
    scrollToWidget(m_scroll, target, kScrollMs);
}

} // namespace talvix
