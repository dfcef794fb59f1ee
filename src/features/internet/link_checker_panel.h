/*
 * Declares the link panel, which keeps the last verdict as an optional and builds its result block
 * from it; the accessors expose the parts of that block.
 */
#pragma once

#include "core/engine/models.h"
#include "features/internet/check_panel.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace talvix {

class EngineClient;
class IconView;

namespace internet {

// Checks a pasted link before it is opened; a site the user is sure of can be trusted.
class LinkCheckerPanel : public CheckPanel {
    Q_OBJECT
public:
    LinkCheckerPanel(EngineClient* client, std::function<void()> onAllowed, QWidget* parent = nullptr);

    QCoro::Task<> check() override;
    QCoro::Task<> trust();

    QPushButton* trustButton() const { return m_trust; }
    QLabel* verdictText() const { return m_verdictText; }
    QLabel* reason() const { return m_reason; }
    QWidget* result() const { return m_result; }
    // Empty before the first answer, after a rejected text and after the site was allowed.
    const std::optional<UrlVerdict>& verdict() const { return m_verdict; }

signals:
    // Also emitted when the engine refused the request, but not when the user answered no.
    void trusted();

protected:
    void setBusy(bool busy) override;

private:
    // The one place that writes m_verdict, so the block and the stored verdict stay in step.
    void setVerdict(std::optional<UrlVerdict> verdict);

    EngineClient* m_client;
    // May be empty; it is tested before the call.
    std::function<void()> m_onAllowed;
    std::optional<UrlVerdict> m_verdict;
    QWidget* m_result;
    IconView* m_verdictIcon;
    QLabel* m_verdictText;
    QLabel* m_reason;
    QPushButton* m_trust;
};

} // namespace internet
} // namespace talvix
