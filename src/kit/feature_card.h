#pragma once

#include "kit/glass_panel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class QLabel;

namespace talvix {

class PacedLoop;

// What a feature card holds besides its icon, title and description.
struct FeatureCardOptions {
    std::optional<QColor> accent = std::nullopt;  // the icon tile's colour; none: the brand gradient
    QWidget* trailing = nullptr;                  // at the end of the title row (a switch, a chip, a button)
    QWidget* body = nullptr;                      // under the description (progress, lists, results)
    QList<QWidget*> actions = {};                 // a wrapping row of buttons; empty: no row
    std::optional<QString> status = std::nullopt; // the live status line with its pulsing dot
    std::optional<QColor> statusColor = std::nullopt; // the dot's colour; none: safe
};

// The card of every tool on the PC-care and privacy pages: a lifting glass panel with a gradient
// icon tile, the title, an optional live status line with a pulsing dot, the description, an
// optional body and a row of actions. The card owns the views it is given.
class FeatureCard : public GlassPanel {
    Q_OBJECT
public:
    static constexpr int kPulseMs = 1800;

    FeatureCard(const QString& icon, const QString& title, const QString& description,
                FeatureCardOptions options = {}, QWidget* parent = nullptr);
    ~FeatureCard() override;

    // A new text cross-fades with the old over 250 ms; none removes the line and its dot.
    void setStatus(const std::optional<QString>& status);
    std::optional<QString> status() const { return m_status; }
    // Changes the dot at once.
    void setStatusColor(const std::optional<QColor>& color);
    QColor statusColorShown() const;
    std::optional<QColor> accent() const { return m_accent; }

    QString title() const;
    QString description() const;
    void setTitle(const QString& title);
    void setDescription(const QString& description);
    // The icon tile's colour; none: the brand gradient.
    void setAccent(const std::optional<QColor>& accent);
    QWidget* trailing() const { return m_trailing; }
    QWidget* body() const { return m_body; }
    const QList<QWidget*>& actions() const { return m_actions; }
    // The status line (none without a status) and the pulse of its dot.
    QWidget* statusLine() const { return m_statusLine; }
    PacedLoop* pulse() const;
    // The old status text is fading out under the new one.
    bool statusCrossFading() const;

private:
    void buildStatus();

    std::optional<QColor> m_accent;
    QWidget* m_trailing;
    QWidget* m_body;
    QList<QWidget*> m_actions;
    std::optional<QString> m_status;
    std::optional<QColor> m_statusColor;
    QWidget* m_tile;
    QLabel* m_title;
    QWidget* m_description;
    QWidget* m_statusHolder;
    QWidget* m_statusLine = nullptr;
};

} // namespace talvix
