#pragma once

#include <QWidget>

namespace talvix {

class BackLayer;
class PacedLoop;

// The mark on a tile with curved corners and a slowly breathing halo (8 s a breath, on the 83 ms
// frame clock, still while the gate is closed or motion is reduced).
class BrandTile : public QWidget {
    Q_OBJECT
public:
    explicit BrandTile(double size = 72, QWidget* parent = nullptr);
    ~BrandTile() override;

    double tileSize() const { return m_size; }
    // Steps of the eased breath each way: about four a second at the breath's middle.
    static constexpr int kBreathSteps = 16;
    // Eased breath: 0..1 in steps of 1/kBreathSteps, 0.5 when motion is reduced.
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
    double m_shown = -1; // the breath the halo was last asked to show
};

} // namespace talvix
