#include "kit/fresh_image.h"

#include <QBackingStore>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace talvix {

#if defined(Q_OS_LINUX)
namespace {

// Smaller pictures come from the heap's pages, which are mostly mapped already.
constexpr qsizetype kMappedFrom = 256 * 1024;

struct Mapping {
    void* data;
    size_t bytes;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->data, mapping->bytes);
    delete mapping;
}

} // namespace
#endif

QImage freshImage(const QSize& pixels, QImage::Format format) {
#if defined(Q_OS_LINUX)
    if (pixels.isEmpty() || format == QImage::Format_Invalid)
        return QImage(pixels, format);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Lines padded to 32 bits, as QImage lays out its own.
    const qsizetype line = (qsizetype(pixels.width()) * depth + 31) / 32 * 4;
    const qsizetype bytes = line * pixels.height();
    if (bytes < kMappedFrom)
        return QImage(pixels, format);
    void* data = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data == MAP_FAILED)
        return QImage(pixels, format);
    auto* mapping = new Mapping{data, size_t(bytes)};
    QImage image(static_cast<uchar*>(data), pixels.width(), pixels.height(), line, format, unmap, mapping);
    if (image.isNull()) {
        unmap(mapping);
        return QImage(pixels, format);
    }
    return image;
#else
    return QImage(pixels, format);
#endif
}

void mapBackingStoreAhead(QWidget* window) {
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    QBackingStore* store = window && window->isVisible() ? window->backingStore() : nullptr;
    if (!store)
        return;
    // The size the first paint asks for: it finds the store made and keeps it.
    if (store->size() != window->size())
        store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    if (image->isNull())
        return;
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const auto first = quintptr(image->constBits()) & ~(page - 1);
    const auto end = quintptr(image->constBits()) + quintptr(image->sizeInBytes());
    // Only page tables change: the pixels are not touched, so painting may run meanwhile, and
    // pages that went meanwhile make it fail harmlessly.
    const auto map = [first, end] {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    };
    if (QThread::idealThreadCount() < 2 || !QThreadPool::globalInstance()->tryStart(map))
        map();
#else
    Q_UNUSED(window);
#endif
}

} // namespace talvix
