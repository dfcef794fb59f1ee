#pragma once

#include "features/cleanup/junk_answers.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <qcoro/qcorotask.h>
#include <tuple>
#include <utility>

class QBoxLayout;
class QLabel;
class QPainter;
class QTimer;

namespace talvix {

class BackdropCache;
class EngineClient;
class EnginePoll;
class PacedLoop;
class Tween;

namespace cleanup {

class GradientBytes;

// The progress ring: a halo, the track, the brand-to-accent arc with its glowing end, the orbit
// and its comet; in the middle the category's icon, the percentage and its caption. Repaints
// only when the fraction, the clock or the brand or accent colour changed.
class ScanRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 188;
    static constexpr int kIconMs = 380;

    explicit ScanRing(QWidget* parent = nullptr);
    void setProgress(double fraction);
    void setClock(double t);
    void setIcon(const QString& icon);
    void setCaption(const QString& caption);
    double progress() const { return m_progress; }
    QString percentText() const;
    QString caption() const { return m_caption; }
    QString icon() const { return m_icon; }
    int paints() const { return m_paints; }

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    // The parts that stand still between frames, drawn once per size and theme.
    void prepareStill(double side);
    void prepareText();
    // The progress arc and its glow, drawn again only when the fraction or the colours change.
    void prepareArc(double side, double fraction);
    // The halo at pulse step `level`, the track, the orbit and the arc in one picture, drawn once
    // per step while the fraction and the colours stay.
    const QImage& base(double side, double fraction, int level);
    // The halo, track, arc and comet, into an image.
    void paintShapes(QPainter& p);
    // The icon, the percentage and the caption.
    void paintMiddle(QPainter& p);
    // They change far less often than the clock ticks: drawn into a picture when they do.
    void prepareMiddle();

    QImage m_halo;      // at the pulse's brightest; painted at the pulse's share of it
    QImage m_rings;     // the track and the orbit
    QImage m_arc;       // the progress arc with its glow
    QImage m_iconImage; // the category's icon once grown in
    std::tuple<QString, QRgb, double> m_iconImageKey;
    static constexpr int kHaloSteps = 12; // of the halo's pulse, each way: too faint to see apart
    std::array<QImage, kHaloSteps> m_bases;
    std::tuple<double, qint64, qint64, qint64, int> m_baseKey;
    std::array<QImage, kHaloSteps> m_endDots; // the arc's end, by pulse step
    QImage m_headDot;                         // the comet's head
    std::pair<QRgb, double> m_dotsKey;
    QImage m_middle; // the icon, percentage and caption, over the ring's middle
    std::tuple<QString, QString, QString, double, QRgb, QRgb, QRgb, double> m_middleKey;
    QImage m_frame; // the shapes of the frame being painted
    QFont m_digits;
    QFont m_captionFont;
    std::array<QStaticText, 10> m_digitText;
    QStaticText m_percentText;
    QStaticText m_otherText;
    QStaticText m_captionText;
    std::array<double, 10> m_digitAdvance{};
    double m_digitCell = 0;
    double m_percentAdvance = 0;
    double m_digitAscent = 0;
    double m_captionWidth = 0;
    double m_arcFraction = -1;
    QColor m_arcBrand;
    QColor m_arcAccent;
    QColor m_stillAccent;
    bool m_stillDark = true;
    double m_progress = 0;
    double m_clock = 0;
    QString m_icon;
    QString m_caption;
    double m_iconIn = 1;
    Tween* m_iconTween;
    QColor m_brand;
    QColor m_accent;
    int m_paints = 0;
};

// One pill segment per step: the done ones run from brand to accent, the current one pulses,
// the later ones lie in the divider colour.
class StepBar : public QWidget {
    Q_OBJECT
public:
    explicit StepBar(QWidget* parent = nullptr);
    void set(int steps, int step);
    void setClock(double t);
    int steps() const { return m_steps; }
    int step() const { return m_step; }
    int gap() const;
    // The box of segment `i` (1 to steps).
    QRectF segment(int i) const;

    QSize sizeHint() const override { return {200, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_steps = 0;
    int m_step = 0;
    double m_clock = 0;
};

// The path being looked at: one line, shortened in the middle when too wide. A new text only
// repaints the line (it changes on every report, so it never asks the page to lay out again).
class PathLine : public QWidget {
    Q_OBJECT
public:
    explicit PathLine(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The headline, whose new text slides up from 35 % of its height below while fading in.
class SlidingHeadline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChangeMs = 350;

    explicit SlidingHeadline(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    double m_in = 1;
    Tween* m_tween;
};

// What the junk cleaner shows while its first scan runs: the engine's progress report, read
// every 250 ms, as a ring, the step, the category and path being looked at, a bar of steps and
// the size found so far. A read is skipped while the last one is still out.
class JunkScanProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 250;
    static constexpr int kRingMs = 700;
    static constexpr int kFoundMs = 600;
    static constexpr int kClockMs = 2400;
    static constexpr int kSideBySide = 520;

    JunkScanProgress(EngineClient* client, std::function<QString(const QString&)> iconFor,
                     QWidget* parent = nullptr);
    ~JunkScanProgress() override;

    const JunkProgress& progress() const { return m_progress; }
    bool asking() const { return m_asking; }
    bool polling() const;
    int asked() const { return m_asked; }
    ScanRing* ring() const { return m_ring; }
    StepBar* stepBar() const { return m_steps; }
    QString pillText() const;
    QString headline() const;
    QString pathLine() const;
    GradientBytes* found() const { return m_found; }
    PacedLoop* clock() const { return m_clock; }
    bool sideBySide() const;
    // Whether the view paints a picture of what lies under it (and nothing under it is painted
    // again with its frames).
    bool holdsBackdrop() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> ask();
    void apply(const JunkProgress& report, bool first);
    void syncClock();
    void placeParts();

    EngineClient* m_client;
    std::function<QString(const QString&)> m_iconFor;
    JunkProgress m_progress;
    double m_target = -1;
    bool m_taken = false;
    bool m_asking = false;
    int m_asked = 0;
    EnginePoll* m_poll;
    PacedLoop* m_clock;
    Tween* m_ringTween;
    QBoxLayout* m_layout;
    ScanRing* m_ring;
    QLabel* m_pill;
    SlidingHeadline* m_headline;
    PathLine* m_pathLabel;
    StepBar* m_steps;
    GradientBytes* m_found;
    BackdropCache* m_backdrop;
};

} // namespace cleanup
} // namespace talvix
