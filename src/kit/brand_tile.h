#pragma once

#include <QWidget>

namespace talvix {

class BackLayer;
class PacedLoop;

// The mark on a tile with curved corners and a slowly breathing halo (8 s a breath, at about
// 12 frames a second, still while the gate is closed or motion is reduced).
class BrandTile : public QWidget {
    Q_OBJECT
public:
    explicit BrandTile(double size = 72, QWidget* parent = nullptr);
    ~BrandTile() override;

    double tileSize() const { return m_size; }
    // Eased breath: 0..1, 0.5 when motion is reduced.
    double breath() const;
    PacedLoop* loop() const { return m_pace; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void paintBack(QPainter& painter, const QRectF& box);

    double m_size;
    PacedLoop* m_pace;
    BackLayer* m_back;
};

} // namespace talvix
