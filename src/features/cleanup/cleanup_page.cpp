/*
 * Builds the page as one column of three cards inside a borderless scroll area that fills it, and
 * hands each card the engine client taken from the status controller. Each card goes through
 * buildOrNotice and leaves its pointer in a member from inside the builder. The scroll follower is
 * made last, since it needs the finished scroll area and one of those card pointers, and the two
 * state queries only pass on what it reports.
 */
#include "features/cleanup/cleanup_page.h"

#include "core/engine/status_controller.h"
#include "features/cleanup/file_finder_card.h"
#include "features/cleanup/junk_card.h"
#include "features/cleanup/uninstaller_card.h"
#include "kit/could_not_show.h"
#include "kit/feature_card.h"
#include "kit/plain_label.h"
#include "kit/scroll_to.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace talvix {

CleanupPage::CleanupPage(StatusController& status, std::optional<QString> focus, QWidget* parent)
    : QWidget(parent), m_focus(std::move(focus)) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(0);

    EngineClient* client = &status.client();
    column->addWidget(
        themedLabel(QStringLiteral("Find what is quietly filling your drive, and clear it safely."), 14,
                    QFont::Normal, &ShieldColors::muted, true));
    column->addSpacing(14);
    // The member is set only after the constructor returns, so a card whose construction throws
    // leaves its pointer null, and users of junk(), finder() or uninstaller() have to allow for
    // that.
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
        return card;
    }));
    column->addStretch(1);
    setSeeThroughContent(m_scroll, content);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    // The section is brought into view once the page is on screen, and kept there while the
    // cards' lists arrive and change the page's length, until the user scrolls or moves the focus
    // into the page.
    if (m_focus)
        m_follower = ScrollFollower::follow(
            m_scroll, *m_focus == QLatin1String("uninstall") ? m_uninstaller.data() : m_finder.data(),
            kScrollMs);
}

CleanupPage::~CleanupPage() = default;

// Without a focus no follower is made, and the QPointer reads null once one is deleted; both cases
// answer false.
bool CleanupPage::scrolled() const {
    return m_follower && m_follower->scrolled();
}

bool CleanupPage::following() const {
    return m_follower && m_follower->following();
}

} // namespace talvix
