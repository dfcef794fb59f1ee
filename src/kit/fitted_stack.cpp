/*
 * Sizes a stack by its current page alone: every size question goes to that page, and a page
 * change drops the cached sizes and tells the outer layout to ask again. Without a page the sizes
 * are zero.
 */
#include "kit/fitted_stack.h"

#include <QWidget>
#include <QWidgetItem>

namespace talvix {

FittedStackLayout::FittedStackLayout(QWidget* parent) : QStackedLayout(parent) {
    connect(this, &QStackedLayout::currentChanged, this, [this] {
        invalidate();
        if (QWidget* owner = parentWidget())
            owner->updateGeometry();
    });
}

QSize FittedStackLayout::sizeHint() const {
    QWidget* page = currentWidget();
    // The temporary item applies the page's size policy and its minimum and maximum sizes, as an
    // ordinary layout would.
    return page ? QWidgetItem(page).sizeHint() : QSize(0, 0);
}

QSize FittedStackLayout::minimumSize() const {
    QWidget* page = currentWidget();
    return page ? QWidgetItem(page).minimumSize() : QSize(0, 0);
}

bool FittedStackLayout::hasHeightForWidth() const {
    QWidget* page = currentWidget();
    return page && page->hasHeightForWidth();
}

int FittedStackLayout::heightForWidth(int width) const {
    QWidget* page = currentWidget();
    // -1 is Qt's answer for a height that does not depend on the width.
    return page && page->hasHeightForWidth() ? page->heightForWidth(width) : -1;
}

} // namespace talvix
