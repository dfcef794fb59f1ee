#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QTimer>
#include <functional>
#include <optional>

class QPainter;

namespace talvix {

// The rendered triangle mesh of the backdrop, cached. A new key (brand colour, target tint,
// brightness, pixel ratio) renders anew at once; a new size keeps showing the old image,
// stretched, until the size has held still for 200 ms.
class MeshImage : public QObject {
    Q_OBJECT
public:
    struct Key {
        QColor brand;
        QColor tint;
        bool dark = true;
        double pixelRatio = 1;
        bool operator==(const Key&) const = default;
    };
    using Draw = std::function<void(QPainter&, const QSizeF&)>;
    static constexpr int kSettleMs = 200;

    explicit MeshImage(QObject* parent = nullptr);
    ~MeshImage() override;

    // The image to show for `size`, or none for an empty size.
    std::optional<QImage> of(const QSizeF& size, const Key& key, const Draw& draw, double pixelRatio);
    // Renders the image of a non-empty `size` without the cache: any thread may call it.
    static QImage render(const QSizeF& size, const Draw& draw, double pixelRatio);
    // Keeps an image rendered elsewhere for `key` and `size`, as of() would have rendered it.
    void adopt(const QImage& image, const Key& key, const QSizeF& size);

    bool hasImage() const { return !m_image.isNull(); }
    bool settling() const { return m_debounce.isActive(); }
    int renders() const { return m_renders; }
    QSizeF renderedSize() const { return m_size; }
    // Tests only: fire the pending re-render now.
    void settleForTests();
    // Lets go of the image (and a pending re-render); the next of() renders afresh.
    void clear();

signals:
    void changed();

private:
    QImage m_image;
    std::optional<Key> m_key;
    QSizeF m_size{0, 0};
    QTimer m_debounce;
    int m_renders = 0;
};

} // namespace talvix
