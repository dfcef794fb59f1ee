#pragma once

#include <QImage>
#include <QSize>

class QWidget;

namespace talvix {

// A new image of `pixels`, its contents undefined as with QImage(size, format). A large one gets
// its memory mapped whole at once: a window-sized picture painted into fresh pages otherwise takes
// a page fault per 4 kB, which on a virtual machine costs about as much again as the painting.
// It behaves as any other image (copies share it until one is changed; it is freed with the last).
QImage freshImage(const QSize& pixels, QImage::Format format);

// Sizes the shown `window`'s backing store for its present size and maps its pages ahead of the
// first paint, on a pool thread when there is a core for it. What is painted does not change.
void mapBackingStoreAhead(QWidget* window);

} // namespace talvix
