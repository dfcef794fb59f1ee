#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

namespace talvix {

class SceneTicker;
namespace flight {
class Flight;
class FlightPainter;
} // namespace flight

// The animated sky at the top of the progress dialog: while a job runs the caped mascot flies to
// the right past clouds, streaks and sparkles; once done it slows, the glow turns to the safe
// colour and after 3.4 s the scene comes to rest and stops requesting frames. Takes the full
// width it is given and a fixed height; takes no input.
class MongooseFlight : public QWidget {
    Q_OBJECT
public:
    explicit MongooseFlight(bool done = false, double height = 220, double radius = 24,
                            QWidget* parent = nullptr);
    ~MongooseFlight() override;

    // A change from done back to running takes off again.
    void setDone(bool done);
    bool done() const { return m_done; }
    double radius() const { return m_radius; }
    // The colour behind the scene's rounded corners, when the host knows it (a dialog's surface):
    // the scene then paints its corners itself and nothing beneath it repaints with each frame.
    void setCornerColor(const QColor& color);

    flight::Flight* flight() const { return m_flight; }
    flight::FlightPainter* painter() const { return m_painter.get(); }
    SceneTicker* ticker() const { return m_ticker; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void tick(double elapsed);
    const QImage& cornerMask(const QSize& pixels, double dpr);

    bool m_done;
    double m_height;
    double m_radius;
    flight::Flight* m_flight;
    std::unique_ptr<flight::FlightPainter> m_painter;
    SceneTicker* m_ticker;
    double m_last = 0;
    QImage m_frame;
    QImage m_mask;
    double m_maskDpr = 0;
    QColor m_cornerColor;
};

} // namespace talvix
