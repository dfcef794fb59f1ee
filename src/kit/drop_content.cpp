/*
 * Detaches and hides the block at once, but leaves its destruction to the event loop.
 */
#include "kit/drop_content.h"

#include <QLayout>
#include <QWidget>

namespace talvix {

void dropContent(QLayout* layout, QWidget*& content) {
    if (!content)
        return;
    layout->removeWidget(content);
    content->hide();
    content->deleteLater();
    content = nullptr;
}

} // namespace talvix
