#pragma once

// What the end-to-end tests read off the real app's window: a dashboard tile by its title and
// the toast on screen.

#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/dashboard_tiles.h"
#include "kit/toast.h"

#include <QString>
#include <QWidget>

namespace talvix::test {

inline FeatureTile* tileTitled(DashboardPage* page, const QString& title) {
    if (!page || !page->grid())
        return nullptr;
    for (FeatureTile* tile : page->grid()->tiles())
        if (tile->data().title == title)
            return tile;
    return nullptr;
}

// The message of the toast being shown, empty when none is (or it is leaving).
inline QString toastOn(QWidget* window) {
    ToastCard* card = ToastHost::of(window)->current();
    return card && !card->leaving() ? card->message() : QString();
}

} // namespace talvix::test
