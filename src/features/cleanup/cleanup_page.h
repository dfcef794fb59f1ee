#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QScrollArea;

namespace talvix {

class ScrollFollower;
class StatusController;

namespace cleanup {
class JunkCard;
}

// The page for freeing disk space: the junk cleaner, the large-file and duplicate finder and the
// uninstaller in one scrolling list. Opened at a section, it brings that card into view once it is
// shown, and keeps it there while the page's length changes until the user scrolls or moves the
// focus into the page: "uninstall" the uninstaller, any other text the finder.
class CleanupPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollMs = 500;

    CleanupPage(StatusController& status, std::optional<QString> focus, QWidget* parent = nullptr);
    ~CleanupPage() override;

    QScrollArea* scrollArea() const { return m_scroll; }
    cleanup::JunkCard* junk() const { return m_junk; }
    // The two cards a section brings into view.
    QWidget* finder() const { return m_finder; }
    QWidget* uninstaller() const { return m_uninstaller; }
    std::optional<QString> focus() const { return m_focus; }
    // The section's scroll has been asked for.
    bool scrolled() const;
    // The section is still kept in view as the page's length changes.
    bool following() const;

private:
    std::optional<QString> m_focus;
    QPointer<ScrollFollower> m_follower;
    QScrollArea* m_scroll;
    cleanup::JunkCard* m_junk = nullptr;
    QPointer<QWidget> m_finder;
    QPointer<QWidget> m_uninstaller;
};

} // namespace talvix
