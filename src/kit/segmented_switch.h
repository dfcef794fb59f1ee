#pragma once

#include "kit/pressable.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace talvix {

class Tween;

// The small round icon button that a segment may hold beside its label (a cross that removes
// what the segment stands for). It has its own tap area: tapping it never picks the segment.
class SegmentAccessory : public Pressable {
    Q_OBJECT
public:
    static constexpr int kSize = 18;

    SegmentAccessory(QString icon, const QString& tooltip, std::function<void()> onTap,
                     QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

// One segment of a SegmentedSwitch: its label, the hover tint and the focus ring. The switch
// paints the track and the sliding highlight behind it.
class SwitchSegment : public Pressable {
    Q_OBJECT
public:
    SwitchSegment(QString label, bool compact, std::function<void()> onTap, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    SegmentAccessory* accessory() const { return m_accessory; }
    void setAccessory(SegmentAccessory* accessory);
    // Taps the segment as the user would; the selected one does nothing.
    void tap();

    // Label, padding and cross shrink by this factor (1 for the natural size).
    void setScale(double scale);
    double scale() const { return m_scale; }
    // The width the segment asks for at a scale.
    int widthAt(double scale) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont labelFont(bool bold) const;
    double padding() const;
    int accessorySize() const;
    void placeAccessory();

    QString m_label;
    bool m_compact;
    bool m_selected = false;
    double m_scale = 1;
    std::function<void()> m_onTap;
    SegmentAccessory* m_accessory = nullptr;
};

// A single choice among two or more options as one pill of equal segments, for any page: the
// selected segment carries a brand tint (no check mark), which slides to a newly selected one
// over 200 ms. With a current value that is no option, none is selected. The switch never
// changes its own value: a tap on another segment tells `onPicked`, and the page sets the new
// value when it holds; a tap on the selected segment sends nothing. The compact size fits a
// header row. Scaled to fit, the switch may be given less width than it asks for, down to
// kMinScale of it, and then draws everything smaller (text, padding, pill and crosses) instead of
// cutting a label off.
class SegmentedSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 200;
    static constexpr int kHeight = 36;
    static constexpr int kCompactHeight = 30;
    static constexpr int kInset = 3;
    static constexpr double kMinScale = 0.6;

    enum class Size { regular, compact };

    struct Accessory {
        QString icon;
        QString tooltip;
        std::function<void()> onTap;
    };

    struct Segment {
        QVariant value;
        QString label;
        std::optional<Accessory> accessory = std::nullopt;
    };

    SegmentedSwitch(QList<Segment> segments, QVariant current, std::function<void(const QVariant&)> onPicked,
                    Size size = Size::regular, QWidget* parent = nullptr);

    // Text values, for the common case.
    static SegmentedSwitch* ofTexts(const QList<std::pair<QString, QString>>& segments,
                                    const QString& current, std::function<void(const QString&)> onPicked,
                                    Size size = Size::regular, QWidget* parent = nullptr);

    QVariant current() const { return m_current; }
    // Selects the matching segment in place (the highlight slides there).
    void setCurrent(const QVariant& value);
    // The index of the selected segment, -1 when none is.
    int selectedIndex() const;
    int count() const { return int(m_segments.size()); }
    const QList<SwitchSegment*>& segments() const { return m_segments; }
    SwitchSegment* segment(const QString& label) const;
    // Where the highlight is painted now, in segment positions (1.5 is halfway from the second to
    // the third); -1 while none is selected.
    double highlightShown() const { return m_highlight; }

    void setScaleToFit(bool on);
    bool scalesToFit() const { return m_fit; }
    // The factor the switch is drawn at now: 1 unless it scales to fit a narrower width.
    double scale() const { return m_scale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int segmentWidth() const;
    int naturalHeight() const;
    QRectF track() const;
    QRectF segmentBox(double position) const;
    void placeSegments();

    QList<Segment> m_options;
    QVariant m_current;
    std::function<void(const QVariant&)> m_onPicked;
    Size m_size;
    QList<SwitchSegment*> m_segments;
    double m_highlight = -1;
    bool m_fit = false;
    double m_scale = 1;
    Tween* m_slide;
};

} // namespace talvix
