#pragma once

// The app's own style: draws push buttons (by their "kind": filled, danger, text, chip, or plain),
// fields, menus, tool tips, progress bars and scroll bars in the colours of the theme being shown,
// over the base style for everything else. A widget asks for a look of its own through setLook.

#include <QColor>
#include <QMargins>
#include <QMetaType>
#include <QProxyStyle>
#include <optional>

namespace talvix {

// What a widget draws apart from its kind's look; unset fields keep the kind's.
struct WidgetLook {
    // Buttons and fields: the face in every state unless the state has its own below.
    QColor face;
    QColor faceHover;
    QColor faceDisabled;
    QColor text;
    QColor textDisabled;
    QColor border; // buttons: a border of `borderWidth`; fields: the border in every state
    int borderWidth = -1;
    int radius = -1;
    std::optional<QMargins> padding;
    std::optional<QMargins> focusPadding; // fields: the padding while focused
    int weight = 0;                       // the font's weight, 0 for the kind's
    int pixelSize = 0;                    // the font's size, 0 for the widget's own
    bool bare = false;                    // fields: no face, border or radius
    int passwordCharacter = 0;            // line edits: the character a password is shown in
    // Menus.
    std::optional<QMargins> menuPadding;
    std::optional<QMargins> itemPadding;
    QColor itemSelected;

    bool operator==(const WidgetLook&) const = default;
};

class TalvixStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style of that name (Fusion when empty or unknown).
    explicit TalvixStyle(const QString& base = {});

    // Gives `widget` a look of its own; a change of size or font lays it out again, a change of
    // colours only repaints it.
    static void setLook(QWidget* widget, const WidgetLook& look);
    static WidgetLook look(const QWidget* widget);

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void polish(QPalette& palette) override { QProxyStyle::polish(palette); }
    void polish(QApplication* app) override { QProxyStyle::polish(app); }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos, const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override;
};

} // namespace talvix

Q_DECLARE_METATYPE(talvix::WidgetLook)
