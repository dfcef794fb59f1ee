/*
 * Assembles one fixed scene and hands it over unshown, so the caller decides when to show, resize
 * or render it. A header row sits above a grid four panels wide. Each widget joins the returned
 * window through its layouts, so destroying that one pointer frees the whole scene.
 */
#pragma once

// A window full of kit views, shared by the kit benchmarks.
#include "kit/app_theme.h"
#include "kit/brand_lockup.h"
#include "kit/brand_tile.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/pattern_background.h"
#include "kit/pill_button.h"
#include "kit/state_shield.h"
#include "kit/talvix_switch.h"
#include "kit/talvix_switch_tile.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

namespace talvix::bench {

// 1240 by 800 with the backdrop, eight glass panels of ordinary content and a beating shield.
inline std::unique_ptr<PatternBackground> kitWindow(bool shieldInside = true) {
    auto window = std::make_unique<PatternBackground>(shield().safe);
    window->resize(1240, 800);
    auto* page = new QVBoxLayout(window.get());
    page->setContentsMargins(24, 24, 24, 24);
    // This row has no parent yet; addLayout() below passes it and its widgets to the window.
    auto* top = new QHBoxLayout;
    top->addWidget(new BrandLockup(shield().safe));
    top->addStretch(1);
    if (shieldInside)
        top->addWidget(new StateShield(ProtectionState::protected_, 120));
    page->addLayout(top);
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    // Even cards get a button and odd ones a switch, so with four to a row each column holds one
    // kind.
    for (int i = 0; i < 8; ++i) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* title = new QLabel(QStringLiteral("Card %1").arg(i + 1));
        column->addWidget(title);
        column->addWidget(new QLabel(QStringLiteral("A line of description text in the muted colour.")));
        if (i % 2 == 0)
            column->addWidget(new GradientButton(QStringLiteral("Scan now"), QStringLiteral("radar"), [] {}));
        else
            column->addWidget(new TalvixSwitchTile(QStringLiteral("Real-time protection"),
                                                   QStringLiteral("Checks files as they open"), true,
                                                   [](bool) {}));
        auto* panel = new GlassPanel(content, QMargins(20, 20, 20, 20));
        panel->setLift(true);
        if (i == 3)
            panel->setGlow(shield().brand);
        // Card 5 lands in row 5 / 4 = 1 and column 5 % 4 = 1.
        grid->addWidget(panel, i / 4, i % 4);
    }
    page->addLayout(grid, 1);
    return window;
}

} // namespace talvix::bench
