/*
 * Measures, places and paints the common Qt widgets in the application's theme, on top of a base
 * style chosen by name. The look of a widget part is a Box, built afresh on each call from the
 * theme, the widget's "kind" property, its state and an optional WidgetLook held as a dynamic
 * property. The size, rectangle and drawing methods go through the same box functions, which keeps
 * text, frame and size in agreement, so a padding or border is changed there. setLook() stores a
 * look and has the widget polished, measured and repainted as needed. What a switch does not
 * answer goes on to the base style.
 */
#include "kit/talvix_style.h"

#include "kit/app_theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <algorithm>

namespace talvix {
namespace {

// The dynamic property that carries a widget's WidgetLook: setLook() writes it and lookOf() reads
// it, so the style itself keeps no list of widgets.
constexpr char kLookProperty[] = "talvixLook";
// A disabled control shows its enabled colours at 45 %.
constexpr double kDisabledOpacity = 0.45;

const Theme& theme() {
    // The theme being changed to, at once, as the palette: the standard widgets are not
    // repainted on each frame of a change.
    return AppTheme::instance().target();
}

// The box of a widget or of a part of one: margin, border, padding, and what fills it.
struct Box {
    QMargins margin;
    int border = 0;
    QColor borderColor;
    int radius = 0;
    QMargins padding;
    QColor face; // invalid or transparent: no fill
};

// The margin is taken off first, then the border, then the padding; contentsRect() starts from
// this rectangle and drawBox() paints only inside it.
QRect borderRect(const Box& b, const QRect& r) {
    return r.marginsRemoved(b.margin);
}

// A resting line edit of 200 x 40 with border 1 and padding 12, 8 leaves 200 - 26 = 174 by 40 - 18
// = 22 for its text.
QRect contentsRect(const Box& b, const QRect& r) {
    return borderRect(b, r)
        .marginsRemoved(QMargins(b.border, b.border, b.border, b.border))
        .marginsRemoved(b.padding);
}

// The reverse of contentsRect(): contents of 174 x 22 with border 1 and padding 12, 8 give back
// 200 x 40. Both must count the same parts, or text would be cut off or sit off centre.
QSize boxSize(const Box& b, QSize s) {
    const QMargins m = b.margin + b.padding + QMargins(b.border, b.border, b.border, b.border);
    return s.grownBy(m);
}

// Corners larger than the box give way to square ones.
int cornerOf(const Box& b, const QRect& r) {
    // A radius of 12 needs at least 24 pixels each way: a box 24 high keeps its corners, one 23
    // high is drawn square.
    if (b.radius * 2 > r.width() || b.radius * 2 > r.height())
        return 0;
    return b.radius;
}

// The outline the face is filled in: its corners halfway into the border.
QPainterPath clipOf(const Box& b, const QRect& r) {
    const int radius = cornerOf(b, r);
    // An empty path stands for square corners; drawBox() then fills the plain rectangle.
    if (radius <= 0)
        return {};
    const QRectF rect(r);
    const qreal bw = b.border;
    QPainterPath path;
    // The path runs clockwise along the middle of the border, half its width inside the box. With
    // radius 12 and border 2 the corner arcs are 2 * 12 - 2 = 22 wide, so they stay concentric
    // with the border's own corners.
    qreal curY = rect.y() + bw / 2.0;
    path.moveTo(rect.x() + radius, curY);
    path.lineTo(rect.right() - radius, curY);
    qreal curX = rect.right() - bw / 2.0;
    path.arcTo(curX - 2 * radius + bw, curY, radius * 2 - bw, radius * 2 - bw, 90, -90);
    path.lineTo(curX, rect.bottom() - radius);
    curY = rect.bottom() - bw / 2.0;
    path.arcTo(curX - 2 * radius + bw, curY - 2 * radius + bw, radius * 2 - bw, radius * 2 - bw, 0, -90);
    path.lineTo(rect.x() + radius, curY);
    curX = rect.left() + bw / 2.0;
    path.arcTo(curX, rect.bottom() - 2 * radius + bw / 2.0, radius * 2 - bw, radius * 2 - bw, 270, -90);
    path.lineTo(curX, rect.top() + radius);
    path.arcTo(curX, rect.top() + bw / 2.0, radius * 2 - bw, radius * 2 - bw, 180, -90);
    path.closeSubpath();
    return path;
}

// Draws the two corner halves that belong to one edge. The coordinates are those of the edge's
// straight part, already shortened by r at both ends, so the arcs reach r beyond them. Each arc
// spans 45 degrees and meets the neighbouring edge's half on the diagonal.
void drawCorners(QPainter* p, qreal x1, qreal y1, qreal x2, qreal y2, qreal r, int edge, const QColor& c) {
    // The edge's thickness: its height for top and bottom, its width for left and right.
    const qreal pw = (edge == 0 || edge == 2) ? y2 - y1 : x2 - x1;
    p->setPen(QPen(c, pw, Qt::SolidLine));
    p->setBrush(Qt::NoBrush);
    // The pen is centred on the arc, so the diameter is one pen width less than the corner's. With
    // r 12 and a pen of 1 it is 23: the stroke covers the radii from 11 to 12 and ends flush with
    // the straight parts.
    const qreal d = 2 * r - pw;
    switch (edge) {
    case 0: // top
        // Angles are in sixteenths of a degree, counted counter-clockwise from three o'clock: this
        // arc runs from the diagonal at 135 to the top at 90, and the left edge draws 135 to 180.
        p->drawArc(QRectF(x1 - r + pw / 2, y1 + pw / 2, d, d), 135 * 16, -45 * 16);
        p->drawArc(QRectF(x2 - r + pw / 2, y1 + pw / 2, d, d), 45 * 16, 45 * 16);
        break;
    case 1: // right
        p->drawArc(QRectF(x2 - 2 * r + pw / 2, y1 - r + pw / 2, d, d), 45 * 16, -45 * 16);
        p->drawArc(QRectF(x2 - 2 * r + pw / 2, y2 - r + pw / 2, d, d), 315 * 16, 45 * 16);
        break;
    case 2: // bottom
        p->drawArc(QRectF(x1 - r + pw / 2, y2 - 2 * r + pw / 2, d, d), -90 * 16, -45 * 16);
        p->drawArc(QRectF(x2 - r + pw / 2, y2 - 2 * r + pw / 2, d, d), -90 * 16, 45 * 16);
        break;
    case 3: // left
        p->drawArc(QRectF(x1 + pw / 2, y1 - r + pw / 2, d, d), 135 * 16, 45 * 16);
        p->drawArc(QRectF(x1 + pw / 2, y2 - r + pw / 2, d, d), 180 * 16, 45 * 16);
        break;
    }
}

// A solid border, its corners rounded: the four edges, each with its halves of the corners.
void drawBorder(QPainter* p, const Box& b, const QRect& rect) {
    // No width or no visible colour means no border; the width still counts in contentsRect() and
    // boxSize().
    if (b.border <= 0 || !b.borderColor.isValid() || b.borderColor.alpha() == 0)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF br(rect);
    // The same corner rule as in clipOf(), on the same rectangle, so face and border are either
    // both rounded or both square.
    const qreal r = cornerOf(b, rect);
    const qreal w = b.border;
    const auto edge = [&](qreal x1, qreal y1, qreal x2, qreal y2, int which) {
        // Set again for every edge, because drawCorners() leaves a wide pen and no brush on the
        // painter.
        p->setPen(Qt::NoPen);
        p->setBrush(b.borderColor);
        p->drawRect(QRectF(x1, y1, x2 - x1, y2 - y1));
        if (r > 0)
            drawCorners(p, x1, y1, x2, y2, r, which, b.borderColor);
    };
    // The straight parts stop r short of the corners, which the arcs fill in. The last argument is
    // the edge number drawCorners() switches on: 0 top, 1 right, 2 bottom, 3 left.
    edge(br.x() + r, br.y() + br.height() - w, br.x() + br.width() - r, br.y() + br.height(), 2);
    edge(br.x() + br.width() - w, br.y() + r, br.x() + br.width(), br.y() + br.height() - r, 1);
    edge(br.x(), br.y() + r, br.x() + w, br.y() + br.height() - r, 3);
    edge(br.x() + r, br.y(), br.x() + br.width() - r, br.y() + w, 0);
    p->restore();
}

// Paints margin-free face and border in `r`. The painter's pen, brush and render hints are put
// back afterwards, so callers can go on drawing with it.
void drawBox(QPainter* p, const Box& b, const QRect& r) {
    const QRect outer = borderRect(b, r);
    if (b.face.isValid() && b.face.alpha() > 0) {
        const QPainterPath clip = clipOf(b, outer);
        if (clip.isEmpty()) {
            p->fillRect(outer, b.face);
        } else {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(b.face);
            p->drawPath(clip);
            p->restore();
        }
    }
    // Drawn after the face, whose outline ends under the middle of the border: the border covers
    // the face's smoothed edge.
    drawBorder(p, b, outer);
}

// Without a widget or without a stored look this gives a default look, whose unset fields change
// nothing, so callers need no check of their own.
WidgetLook lookOf(const QWidget* w) {
    if (!w)
        return {};
    const QVariant v = w->property(kLookProperty);
    return v.isValid() ? v.value<WidgetLook>() : WidgetLook{};
}

// An unset property gives an empty string, which buttonFace() treats as the plain button.
QString kindOf(const QWidget* w) {
    return w ? w->property("kind").toString() : QString();
}

// --- Push buttons ---

struct ButtonFace {
    Box box;
    QColor text;
};

bool isButton(const QWidget* w) {
    return qobject_cast<const QPushButton*>(w);
}

// A weight of 0 in the look means that none was asked for, and the kind decides.
int buttonWeight(const QWidget* w) {
    const WidgetLook look = lookOf(w);
    if (look.weight)
        return look.weight;
    return kindOf(w) == QLatin1String("chip") ? 500 : 600;
}

// Picks colours and measures in two passes: first from the button's kind, then from its look,
// which wins wherever it sets something. The state touches only the colours; padding, border and
// radius come out the same for every state, so hovering or disabling a button does not resize it.
ButtonFace buttonFace(const QWidget* w, QStyle::State state) {
    const Theme& t = theme();
    const ShieldColors& c = t.colors;
    const QString kind = kindOf(w);
    const bool enabled = state & QStyle::State_Enabled;
    const bool hover = state & QStyle::State_MouseOver;
    ButtonFace f;
    f.box.radius = 12;
    f.box.padding = QMargins(18, 9, 18, 9);
    if (kind == QLatin1String("filled") || kind == QLatin1String("danger")) {
        const QColor base = kind == QLatin1String("filled") ? c.brand : c.danger;
        // Disabled is asked before hover, so a disabled button does not light up under the
        // pointer.
        f.box.face = !enabled ? withAlpha(base, kDisabledOpacity) : hover ? base.lighter(112) : base;
        f.text = enabled ? QColor(Qt::white) : withAlpha(Qt::white, kDisabledOpacity);
    } else if (kind == QLatin1String("text")) {
        f.box.face = enabled && hover ? c.hover : QColor(Qt::transparent);
        f.text = enabled ? t.textButton : withAlpha(t.textButton, kDisabledOpacity);
        f.box.padding = QMargins(12, 9, 12, 9);
    } else {
        // Plain buttons and chips share these colours; the hover colour is blended over the panel
        // colour, as the face is painted in one go.
        f.box.face = hover ? alphaBlend(c.hover, c.panel) : c.panel;
        f.text = enabled ? t.onSurface : c.muted;
        if (kind == QLatin1String("chip")) {
            f.box.radius = 10;
            f.box.padding = QMargins(12, 6, 12, 6);
        }
    }
    const WidgetLook look = lookOf(w);
    // A face set alone replaces the hover and disabled faces worked out above as well. The order
    // below gives the last match the upper hand: with all three faces set, a disabled button under
    // the pointer ends up with faceDisabled.
    if (look.face.isValid())
        f.box.face = look.face;
    if (look.faceHover.isValid() && hover)
        f.box.face = look.faceHover;
    if (look.faceDisabled.isValid() && !enabled)
        f.box.face = look.faceDisabled;
    // As with the face, a text colour set alone holds for the disabled state too, until
    // textDisabled replaces it.
    if (look.text.isValid())
        f.text = look.text;
    if (look.textDisabled.isValid() && !enabled)
        f.text = look.textDisabled;
    // Negative means not set, as 0 is a real value that asks for square corners.
    if (look.radius >= 0)
        f.box.radius = look.radius;
    if (look.padding)
        f.box.padding = *look.padding;
    if (look.borderWidth > 0) {
        f.box.border = look.borderWidth;
        f.box.borderColor = look.border;
    }
    return f;
}

// --- Fields ---

bool isField(const QWidget* w) {
    // The line edit inside a spin box or combo box counts as a field too, so methods that must
    // tell it apart ask isEmbeddedEdit() first.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

// The line edit inside a spin box or combo box: the box around it draws the frame.
bool isEmbeddedEdit(const QWidget* w) {
    // Only the direct parent is looked at; an edit nested deeper gets a frame of its own.
    return qobject_cast<const QLineEdit*>(w) && w->parentWidget() &&
           (qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) ||
            qobject_cast<const QComboBox*>(w->parentWidget()));
}

bool isTextBox(const QWidget* w) {
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// Builds the box of a line edit, text box, spin box or combo box. The widget may be null: the
// casts and the look then fall back to the plain field.
Box fieldBox(const QWidget* w, QStyle::State state) {
    const Theme& t = theme();
    const bool focus = state & QStyle::State_HasFocus;
    const bool combo = qobject_cast<const QComboBox*>(w);
    Box b;
    b.face = t.colors.panel;
    b.radius = 12;
    // The focused border is one pixel wider and its padding one pixel narrower, so the text stays
    // put: 1 + 12 = 2 + 11 at the sides and 1 + 8 = 2 + 7 above and below. A combo box keeps 1 +
    // 30 = 2 + 29 on the right, where its arrow stands.
    b.border = focus ? 2 : 1;
    b.borderColor = focus ? t.colors.brand : t.colors.divider;
    b.padding = focus ? QMargins(11, 7, combo ? 29 : 11, 7) : QMargins(12, 8, combo ? 30 : 12, 8);
    const WidgetLook look = lookOf(w);
    // focusPadding counts only together with padding. A look that sets padding alone keeps it when
    // focused, and the wider border then moves the contents by one pixel.
    if (look.padding)
        b.padding = focus && look.focusPadding ? *look.focusPadding : *look.padding;
    // Replaces the resting and the focused colour alike; focus then shows by the border's width.
    if (look.border.isValid())
        b.borderColor = look.border;
    if (look.face.isValid())
        b.face = look.face;
    if (look.radius >= 0)
        b.radius = look.radius;
    // Comes last, as it overrules the border, face and radius chosen above. The padding stays.
    if (look.bare) {
        b.face = QColor();
        b.border = 0;
        b.radius = 0;
    }
    return b;
}

// The frame widths of a text box are taken once, unfocused, as its contents do not move.
Box restingFieldBox(const QWidget* w) {
    // No focus in the state, so the border is the resting 1 and not the focused 2, unless the look
    // is bare and it is 0.
    return fieldBox(w, QStyle::State_Enabled);
}

// --- Menus ---

bool isMenu(const QWidget* w) {
    return qobject_cast<const QMenu*>(w);
}

// The border width of 1 is given again as PM_MenuPanelWidth in pixelMetric(), and the padding is
// read from here for the menu margins; border and metric have to change together.
Box menuBox(const QWidget* w) {
    const Theme& t = theme();
    Box b;
    b.face = t.surface;
    b.border = 1;
    b.borderColor = t.colors.divider;
    b.radius = 12;
    b.padding = QMargins(6, 6, 6, 6);
    const WidgetLook look = lookOf(w);
    if (look.menuPadding)
        b.padding = *look.menuPadding;
    return b;
}

// An item that is not selected keeps an invalid face, for which drawBox() paints nothing and the
// menu's panel shows. The padding does not depend on the selection, so sizes can be asked with
// false.
Box menuItemBox(const QWidget* w, bool selected) {
    Box b;
    b.radius = 8;
    b.padding = QMargins(16, 7, 16, 7);
    const WidgetLook look = lookOf(w);
    if (look.itemPadding)
        b.padding = *look.itemPadding;
    if (selected)
        b.face = look.itemSelected.isValid() ? look.itemSelected : withAlpha(theme().colors.brand, 0.18);
    return b;
}

Box tipBox() {
    const Theme& t = theme();
    Box b;
    b.face = t.surface;
    b.border = 1;
    b.borderColor = t.colors.divider;
    b.radius = 6;
    b.padding = QMargins(8, 4, 8, 4);
    return b;
}

bool isTip(const QWidget* w) {
    // QTipLabel is a private class of Qt, so it can be told only by its class name and not by a
    // cast.
    return w && w->inherits("QTipLabel");
}

// --- Scroll bars ---

constexpr int kBarThickness = 10;
constexpr int kBarHeight = 4; // progress bars
// Taken off on all sides of the bar: a thickness of 10 leaves a handle 10 - 2 * 2 = 6 wide, whose
// radius of 3 rounds its ends into half circles.
constexpr int kBarMargin = 2;
// The handle's least length, so that it can still be grasped in a very long document; a shorter
// groove limits it further.
constexpr int kHandleMin = 24;

QRect barGroove(const QRect& r) {
    return r.marginsRemoved(QMargins(kBarMargin, kBarMargin, kBarMargin, kBarMargin));
}

} // namespace

namespace {

// The factory returns null for a name it does not know, so an empty or unknown name ends with
// Fusion, which is built into Qt Widgets.
QStyle* styleNamed(const QString& name) {
    if (!name.isEmpty())
        if (QStyle* style = QStyleFactory::create(name))
            return style;
    return QStyleFactory::create(QStringLiteral("Fusion"));
}

} // namespace

// The proxy style takes ownership of the base style made here.
TalvixStyle::TalvixStyle(const QString& base) : QProxyStyle(styleNamed(base)) {}

// Stores the look and does only as much as the change needs: nothing for an equal look, a repaint
// for new colours, and a new measuring for the rest. The widget must not be null.
void TalvixStyle::setLook(QWidget* widget, const WidgetLook& look) {
    const QVariant held = widget->property(kLookProperty);
    const WidgetLook before = held.isValid() ? held.value<WidgetLook>() : WidgetLook{};
    // A first look is stored even if it equals the default one, since no property is held yet.
    if (held.isValid() && before == look)
        return;
    // Has to come before the polishing and the event below, because both lead back to lookOf(),
    // which would still find the old look.
    widget->setProperty(kLookProperty, QVariant::fromValue(look));
    // Colours are read when painting; a change of size, font or character is told as a change
    // of style, which the widget measures itself again for.
    WidgetLook metricsBefore = before, metricsAfter = look;
    // With the colours blanked in both copies, the comparison sees only what can change size, font
    // or character. A look that differs in its hover face alone compares equal here.
    for (WidgetLook* l : {&metricsBefore, &metricsAfter})
        l->face = l->faceHover = l->faceDisabled = l->text = l->textDisabled = l->border = l->itemSelected =
            QColor();
    if (metricsBefore != metricsAfter) {
        // A widget not polished yet is left alone: Qt polishes it before it is first shown, and
        // polish() reads the stored look then.
        if (widget->testAttribute(Qt::WA_WState_Polished))
            widget->style()->polish(widget); // the font
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(widget, &changed);
        // Lets the layout around the widget ask for its new size hint.
        widget->updateGeometry();
    }
    widget->update();
}

WidgetLook TalvixStyle::look(const QWidget* widget) {
    return lookOf(widget);
}

// Runs when the style is put on a widget and again from setLook(), so each step has to bear being
// repeated.
void TalvixStyle::polish(QWidget* w) {
    QProxyStyle::polish(w);
    // With this attribute Qt repaints the widget as the pointer enters and leaves, without which
    // the hover faces would appear only at some later repaint.
    if (isButton(w) || isMenu(w) || qobject_cast<QScrollBar*>(w))
        w->setAttribute(Qt::WA_Hover);
    if (isButton(w)) {
        const WidgetLook look = lookOf(w);
        QFont f = w->font();
        f.setWeight(QFont::Weight(buttonWeight(w)));
        if (look.pixelSize > 0)
            f.setPixelSize(look.pixelSize);
        // The resolve mask records which font properties were set explicitly. It is compared too,
        // so that a weight that merely happens to match is still pinned and not replaced by an
        // inherited one. When nothing differs, no font change is sent on a repeated polish.
        if (f != w->font() || f.resolveMask() != w->font().resolveMask())
            w->setFont(f);
    } else if (qobject_cast<QLineEdit*>(w) && lookOf(w).pixelSize > 0) {
        QFont f = w->font();
        f.setPixelSize(lookOf(w).pixelSize);
        w->setFont(f);
    }
    // Only lowers the limit; a bar already held to 4 pixels or fewer keeps its own.
    if (qobject_cast<QProgressBar*>(w) && w->maximumHeight() > kBarHeight)
        w->setMaximumHeight(kBarHeight); // a thin line
    if (isTextBox(w)) {
        // Both kinds of text box derive from QAbstractScrollArea, so isTextBox() is what makes
        // this cast valid. The viewport must not fill itself, or it would cover the rounded face
        // painted on the area behind it.
        auto* area = static_cast<QAbstractScrollArea*>(w);
        area->viewport()->setAutoFillBackground(false);
    }
}

void TalvixStyle::unpolish(QWidget* w) {
    // Gives the viewport the fill back that polish() took away, as another style may not paint a
    // face behind the text.
    if (isTextBox(w))
        static_cast<QAbstractScrollArea*>(w)->viewport()->setAutoFillBackground(true);
    QProxyStyle::unpolish(w);
}

// A return means that the part is finished, even if nothing was drawn; a break hands it to the
// base style. That is how frames painted elsewhere are kept from being painted twice.
void TalvixStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                                const QWidget* w) const {
    switch (pe) {
    case PE_PanelButtonCommand:
        if (isButton(w)) {
            drawBox(p, buttonFace(w, opt->state).box, opt->rect);
            return;
        }
        break;
    case PE_FrameFocusRect:
        // Fields show focus by the wider border from fieldBox(), so the base style's dotted or
        // tinted rectangle is left out.
        if (isButton(w) || isField(w))
            return;
        break;
    case PE_PanelLineEdit:
        // The spin box or combo box has drawn the box in drawComplexControl(); a second one here
        // would lie inside it.
        if (isEmbeddedEdit(w))
            return;
        if (qobject_cast<const QLineEdit*>(w)) {
            drawBox(p, fieldBox(w, opt->state), opt->rect);
            return;
        }
        break;
    case PE_FrameLineEdit:
        // The panel above draws face and border together, so nothing is left for the frame.
        if (qobject_cast<const QLineEdit*>(w))
            return;
        break;
    case PE_Frame:
        // Drawn with the current state, while the contents are placed by restingFieldBox(): on
        // focus the border grows from 1 to 2 pixels into the padding and the text does not move.
        if (isTextBox(w)) {
            drawBox(p, fieldBox(w, opt->state), opt->rect);
            return;
        }
        break;
    case PE_PanelMenu:
        if (isMenu(w)) {
            drawBox(p, menuBox(w), opt->rect);
            return;
        }
        break;
    case PE_FrameMenu:
        if (isMenu(w))
            return; // the panel has drawn it
        break;
    case PE_PanelTipLabel:
        // Not tied to a widget: tipBox() depends on the theme alone, so this also works when none
        // is passed.
        drawBox(p, tipBox(), opt->rect);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void TalvixStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                              const QWidget* w) const {
    switch (ce) {
    case CE_PushButton:
        if (isButton(w)) {
            if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
                // Face first, then the label inside the contents rectangle, which subElementRect()
                // takes from the same buttonFace() box. The option is constant, so the smaller
                // rectangle goes into a copy.
                drawControl(CE_PushButtonBevel, b, p, w);
                QStyleOptionButton sub = *b;
                sub.rect = subElementRect(SE_PushButtonContents, b, w);
                drawControl(CE_PushButtonLabel, &sub, p, w);
                return;
            }
        }
        break;
    case CE_PushButtonBevel:
        if (isButton(w)) {
            drawBox(p, buttonFace(w, opt->state).box, opt->rect);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (isButton(w)) {
            if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
                QStyleOptionButton label = *b;
                const QColor text = buttonFace(w, opt->state).text;
                // buttonFace() has already chosen the colour for the state, so each group gets the
                // same one and it does not matter which the label drawing picks.
                for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    label.palette.setColor(g, QPalette::ButtonText, text);
                // The common label: icon and text centred together, no shift when pressed.
                QCommonStyle::drawControl(ce, &label, p, w);
                return;
            }
        }
        break;
    case CE_ShapedFrame:
        // Qt's frames are painted through this element, so a text box gets its box here as it does
        // for PE_Frame.
        if (isTextBox(w)) {
            drawBox(p, fieldBox(w, opt->state), opt->rect);
            return;
        }
        break;
    case CE_MenuItem:
        if (isMenu(w)) {
            if (const auto* m = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
                if (m->menuItemType == QStyleOptionMenuItem::Separator) {
                    // The separator is 1 + 8 = 9 pixels high by sizeFromContents(); 4 taken off
                    // above and below leave a line of one pixel. The two numbers belong together.
                    p->fillRect(opt->rect.marginsRemoved(QMargins(8, 4, 8, 4)), theme().colors.divider);
                    return;
                }
                const bool selected = m->state & State_Selected;
                // The highlight is for items that can be chosen: a disabled one stays plain even
                // while the keyboard or pointer is on it.
                const Box item = menuItemBox(w, selected && (m->state & State_Enabled));
                drawBox(p, item, opt->rect);
                const QRect contents = contentsRect(item, opt->rect);
                const bool checkable = m->checkType != QStyleOptionMenuItem::NotCheckable;
                // An icon takes the place of the check mark: a checkable item with an icon shows
                // its state through the icon's On or Off picture.
                if (!m->icon.isNull()) {
                    const bool enabled = m->state & State_Enabled;
                    QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
                    const int small = pixelMetric(PM_SmallIconSize, opt, w);
                    const QPixmap pixmap =
                        m->icon.pixmap(QSize(small, small), p->device()->devicePixelRatio(), mode,
                                       m->checked ? QIcon::On : QIcon::Off);
                    // The pixmap is made for the device's pixel ratio, so its raw size is larger:
                    // at a ratio of 2, an icon of 16 holds 32 pixels. The layout needs the 16.
                    const QSize size = pixmap.deviceIndependentSize().toSize();
                    // At the item's own left edge, inside the padding the text keeps.
                    const QRect iconRect(opt->rect.left(),
                                         opt->rect.top() + (opt->rect.height() - size.height()) / 2,
                                         size.width(), size.height());
                    // Worked out for left-to-right and mirrored within the item, so the icon
                    // stands at the right edge in a right-to-left menu.
                    p->drawPixmap(visualRect(opt->direction, opt->rect, iconRect).topLeft(), pixmap);
                } else if (checkable && m->checked) {
                    QStyleOptionMenuItem check = *m;
                    const int size = pixelMetric(PM_IndicatorWidth, opt, w);
                    const QRect box(opt->rect.left(), opt->rect.top() + (opt->rect.height() - size) / 2, size,
                                    size);
                    check.rect = visualRect(opt->direction, opt->rect, box);
                    check.state |= State_On;
                    // The base style is chosen by name, and styles differ in the palette role they
                    // draw the mark with, so the mark's colour is put into all of these.
                    for (QPalette::ColorRole role :
                         {QPalette::Text, QPalette::ButtonText, QPalette::WindowText,
                          QPalette::HighlightedText, QPalette::BrightText})
                        check.palette.setColor(role, theme().onSurface);
                    QProxyStyle::drawPrimitive(PE_IndicatorMenuCheckMark, &check, p, w);
                }
                // maxIconWidth is the widest icon of the whole menu, so items with and without an
                // icon start their text at the same place. A checkable item without an icon needs
                // at least the width of its mark.
                int textOffset = m->maxIconWidth;
                if (checkable && m->icon.isNull())
                    textOffset = std::max(textOffset, pixelMetric(PM_IndicatorWidth, opt, w));
                QRect textRect = contents;
                textRect.setLeft(textRect.left() + textOffset);
                // Keeps a column for the shortcuts free at the right; the shortcut rectangle below
                // begins where this one ends and runs on into the item's right padding.
                textRect.setWidth(textRect.width() - m->reservedShortcutWidth);
                const QRect vText = visualRect(opt->direction, m->rect, textRect);
                p->setPen(theme().onSurface);
                QStringView s(m->text);
                if (!s.isEmpty()) {
                    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip |
                                Qt::TextSingleLine;
                    // Hides only the underline: the ampersand that marks the letter is still taken
                    // out of the text.
                    if (!styleHint(SH_UnderlineShortcut, m, w, nullptr))
                        flags |= Qt::TextHideMnemonic;
                    const qsizetype tab = s.indexOf(u'\t');
                    // Menu texts carry their shortcut after a tab: "Open\tCtrl+O" draws "Ctrl+O"
                    // in the shortcut column and leaves "Open" for the text.
                    if (tab >= 0) {
                        const QRect shortcut = visualRect(
                            opt->direction, m->rect,
                            QRect(textRect.topRight(), QPoint(m->rect.right(), textRect.bottom())));
                        p->drawText(shortcut, flags, s.mid(tab + 1).toString());
                        s = s.left(tab);
                    }
                    p->drawText(vText, flags, s.toString());
                }
                if (m->menuItemType == QStyleOptionMenuItem::SubMenu) {
                    QStyleOptionMenuItem arrow = *m;
                    const int size = 16;
                    // A square of 16 at the end of the contents, centred in height. Mirroring
                    // moves it to the left in a right-to-left menu, and the arrow drawn turns with
                    // it.
                    arrow.rect =
                        visualRect(opt->direction, opt->rect,
                                   QRect(contents.right() - size,
                                         contents.top() + (contents.height() - size) / 2, size, size));
                    arrow.palette.setColor(QPalette::ButtonText, theme().onSurface);
                    QProxyStyle::drawPrimitive(opt->direction == Qt::RightToLeft ? PE_IndicatorArrowLeft
                                                                                 : PE_IndicatorArrowRight,
                                               &arrow, p, w);
                }
                return;
            }
        }
        break;
    case CE_MenuEmptyArea:
        // The panel has already filled this area; the base style would paint over it.
        if (isMenu(w))
            return;
        break;
    case CE_ProgressBar:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(opt)) {
            Box groove;
            groove.face = theme().colors.divider;
            groove.radius = 2;
            drawBox(p, groove, opt->rect);
            // In 64 bits, as the distance between two int limits, or its product with the width
            // below, can exceed an int.
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            // A busy bar with both limits at 0 has no range, and a reset QProgressBar has its
            // value below the minimum; both show the groove alone, and the division is not
            // reached.
            if (range > 0 && bar->progress > bar->minimum) {
                QRect chunk = opt->rect;
                const qint64 done = qint64(bar->progress) - bar->minimum;
                // A progress of 25 in 0 to 100 on a bar 200 wide gives 25 * 200 / 100 = 50,
                // rounded down. While the chunk is narrower than 4 pixels, cornerOf() draws it
                // square.
                chunk.setWidth(int(done * opt->rect.width() / range));
                Box fill;
                fill.face = theme().colors.accent;
                fill.radius = 2;
                // Mirrored within the bar, so in a right-to-left layout it grows from the right.
                drawBox(p, fill, visualRect(opt->direction, opt->rect, chunk));
            }
            return;
        }
        break;
    case CE_ComboBoxLabel:
        if (const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(opt)) {
            const QRect edit = subControlRect(CC_ComboBox, cb, SC_ComboBoxEditField, w);
            p->save();
            p->setClipRect(edit);
            // An editable combo box shows its text in its own line edit; drawing it here too would
            // double it.
            if (!cb->currentText.isEmpty() && !cb->editable) {
                QPalette pal = cb->palette;
                pal.setColor(QPalette::Text, theme().onSurface);
                drawItemText(p, edit, visualAlignment(cb->direction, Qt::AlignLeft | Qt::AlignVCenter), pal,
                             cb->state & State_Enabled, cb->currentText, QPalette::Text);
            }
            p->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(ce, opt, p, w);
}

void TalvixStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                     const QWidget* w) const {
    switch (cc) {
    case CC_ComboBox:
        if (const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(opt)) {
            // A combo box without a frame still gets its arrow.
            if (cb->frame)
                drawBox(p, fieldBox(w, opt->state), opt->rect);
            const QRect arrow = subControlRect(cc, opt, SC_ComboBoxArrow, w);
            const QString name = theme().dark ? QStringLiteral(":/assets/kit/drop_down_dark.svg")
                                              : QStringLiteral(":/assets/kit/drop_down_light.svg");
            // The picture is 20 x 20, centred in the strip from subControlRect(): at a width of 30
            // it stands 5 pixels in.
            const QRect image(arrow.x() + (arrow.width() - 20) / 2, arrow.y() + (arrow.height() - 20) / 2, 20,
                              20);
            QIcon(name).paint(p, image);
            return;
        }
        break;
    case CC_SpinBox:
        if (const auto* sb = qstyleoption_cast<const QStyleOptionSpinBox*>(opt)) {
            if (sb->frame)
                drawBox(p, fieldBox(w, opt->state), opt->rect);
            return;
        }
        break;
    case CC_ScrollBar:
        // The handle is all that is painted; with no groove or arrow buttons, what lies behind the
        // bar shows around it.
        if (const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt)) {
            const QRect handle = subControlRect(cc, sb, SC_ScrollBarSlider, w);
            if (handle.isValid()) {
                // The pointer has to be over the handle itself, not just somewhere on the bar, for
                // the stronger colour.
                const bool hover =
                    (sb->state & State_MouseOver) && (sb->activeSubControls & SC_ScrollBarSlider);
                Box b;
                b.radius = 3;
                b.face = withAlpha(theme().colors.muted, hover ? 0.6 : 0.35);
                drawBox(p, b, handle);
            }
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(cc, opt, p, w);
}

// Gives the rectangles inside a widget, from the same boxes that drawBox() paints and
// sizeFromContents() adds, and mirrors them for right-to-left layouts, since paddings can differ
// left and right.
QRect TalvixStyle::subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const {
    switch (se) {
    case SE_PushButtonContents:
        if (isButton(w))
            return visualRect(opt->direction, opt->rect,
                              contentsRect(buttonFace(w, opt->state).box, opt->rect));
        break;
    case SE_PushButtonFocusRect:
        if (isButton(w))
            return opt->rect;
        break;
    case SE_PushButtonLayoutItem:
        // An empty rectangle tells the layout to keep no special item margins, so the widget is
        // lined up by its full rectangle, where its box is drawn.
        if (isButton(w))
            return {};
        break;
    case SE_LineEditContents:
        // The surrounding field has already taken border and padding off in its edit field
        // rectangle; taking them off again would squeeze the text.
        if (isEmbeddedEdit(w))
            return opt->rect;
        if (qobject_cast<const QLineEdit*>(w))
            return visualRect(opt->direction, opt->rect, contentsRect(fieldBox(w, opt->state), opt->rect));
        break;
    case SE_ShapedFrameContents:
    case SE_FrameContents:
        // The resting box is used whatever the focus, so the viewport is not moved or resized when
        // focus comes and goes.
        if (isTextBox(w))
            return visualRect(opt->direction, opt->rect, contentsRect(restingFieldBox(w), opt->rect));
        if (isTip(w))
            return visualRect(opt->direction, opt->rect, contentsRect(tipBox(), opt->rect));
        break;
    case SE_FrameLayoutItem:
    case SE_ComboBoxLayoutItem:
    case SE_SpinBoxLayoutItem:
        if (isField(w))
            return {};
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(se, opt, w);
}

QRect TalvixStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                                  const QWidget* w) const {
    switch (cc) {
    case CC_ComboBox:
        if (const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(opt)) {
            const Box b = fieldBox(w, opt->state);
            switch (sc) {
            case SC_ComboBoxFrame:
                return opt->rect;
            case SC_ComboBoxEditField:
                return visualRect(opt->direction, opt->rect, contentsRect(b, opt->rect));
            case SC_ComboBoxArrow: {
                const QRect padding =
                    opt->rect.marginsRemoved(QMargins(b.border, b.border, b.border, b.border));
                // right() is the last pixel inside, hence the + 1. In a resting box 200 wide the
                // inner area is 1 to 198 and the strip 169 to 198; the edit field, 13 + 31 pixels
                // narrower than the box, ends at 168 just before it.
                return visualRect(opt->direction, opt->rect,
                                  QRect(padding.right() - 30 + 1, padding.top(), 30, padding.height()));
            }
            case SC_ComboBoxListBoxPopup:
                // The list opens from the full box, padding and arrow included.
                return cb->rect;
            default:
                break;
            }
        }
        break;
    case CC_SpinBox:
        if (const auto* sb = qstyleoption_cast<const QStyleOptionSpinBox*>(opt)) {
            const Box b = fieldBox(w, opt->state);
            switch (sc) {
            case SC_SpinBoxFrame:
                return opt->rect;
            case SC_SpinBoxEditField:
                return visualRect(opt->direction, opt->rect, contentsRect(b, opt->rect));
            case SC_SpinBoxUp:
            case SC_SpinBoxDown:
                // With buttons, the base style places them; without, an empty rectangle keeps them
                // from being hit.
                if (sb->buttonSymbols == QAbstractSpinBox::NoButtons)
                    return {};
                break;
            default:
                break;
            }
        }
        break;
    case CC_ScrollBar:
        if (const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt)) {
            const QRect groove = barGroove(opt->rect);
            const bool horizontal = sb->orientation == Qt::Horizontal;
            const int maxlen = horizontal ? groove.width() : groove.height();
            switch (sc) {
            case SC_ScrollBarGroove:
                return groove;
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine:
                // There are no arrow buttons, so the handle and the two page areas share the whole
                // groove.
                return {};
            case SC_ScrollBarSlider:
            case SC_ScrollBarAddPage:
            case SC_ScrollBarSubPage: {
                // With nothing to scroll the handle fills the groove.
                int len = maxlen;
                if (sb->maximum != sb->minimum) {
                    const qint64 range = qint64(sb->maximum) - sb->minimum;
                    // The handle's share of the groove is the page's share of the whole: a page of
                    // 100 over a range of 300 in a groove of 196 gives 100 * 196 / 400 = 49. The
                    // product is taken in 64 bits.
                    len = int(qint64(sb->pageStep) * maxlen / (range + sb->pageStep));
                    if (len < kHandleMin || range > INT_MAX / 2)
                        len = kHandleMin;
                    // A groove shorter than 24 would otherwise get a handle longer than itself and
                    // a negative way to travel.
                    len = std::min(len, maxlen);
                }
                // The handle travels over what it leaves free: 196 - 49 = 147 pixels in the
                // example, so the last position puts its start 147 past the groove's. upsideDown
                // reverses the direction.
                const int start = (horizontal ? groove.left() : groove.top()) +
                                  sliderPositionFromValue(sb->minimum, sb->maximum, sb->sliderPosition,
                                                          maxlen - len, sb->upsideDown);
                const QRect slider = horizontal ? QRect(start, groove.top(), len, groove.height())
                                                : QRect(groove.left(), start, groove.width(), len);
                if (sc == SC_ScrollBarSlider)
                    return visualRect(opt->direction, groove, slider);
                // The areas before and after the handle. With the handle at the start of a groove
                // from 2 to 197 it covers 2 to 50; the page before it is empty, and the one after
                // starts at 51 and is 197 - 50 = 147 long, so the three add up to 196.
                QRect page;
                if (sc == SC_ScrollBarSubPage)
                    page = horizontal
                               ? QRect(groove.left(), groove.top(), start - groove.left(), groove.height())
                               : QRect(groove.left(), groove.top(), groove.width(), start - groove.top());
                else
                    page = horizontal ? QRect(slider.right() + 1, groove.top(),
                                              groove.right() - slider.right(), groove.height())
                                      : QRect(groove.left(), slider.bottom() + 1, groove.width(),
                                              groove.bottom() - slider.bottom());
                // Mirrored within the groove as the handle is, so that the areas stay next to it.
                return visualRect(opt->direction, groove, page);
            }
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
    return QProxyStyle::subControlRect(cc, opt, sc, w);
}

QStyle::SubControl TalvixStyle::hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt,
                                                      const QPoint& pos, const QWidget* w) const {
    // Tests the rectangles given above, so a click meets what is painted. The margin of 2 pixels
    // around the groove belongs to none of them and gives SC_None.
    if (cc == CC_ScrollBar) {
        for (SubControl sc : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(cc, opt, sc, w).contains(pos))
                return sc;
        return SC_None;
    }
    return QProxyStyle::hitTestComplexControl(cc, opt, pos, w);
}

// Adds the box around contents that the widget has measured; subElementRect() and subControlRect()
// take the same box off again.
QSize TalvixStyle::sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                                    const QWidget* w) const {
    switch (ct) {
    case CT_PushButton:
        if (isButton(w))
            return boxSize(buttonFace(w, opt->state).box, size);
        break;
    case CT_LineEdit:
        if (isEmbeddedEdit(w))
            return size;
        if (qobject_cast<const QLineEdit*>(w))
            return boxSize(fieldBox(w, opt->state), size);
        break;
    case CT_SpinBox:
        if (isField(w))
            return boxSize(fieldBox(w, opt->state), size);
        break;
    case CT_ComboBox:
        // Room for the drop-down beside the padding that holds its arrow.
        if (isField(w))
            return boxSize(fieldBox(w, opt->state), size) + QSize(32, 0);
        break;
    case CT_MenuItem:
        if (isMenu(w)) {
            if (const auto* m = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
                // One pixel of line and 4 above and below, as drawControl() takes them off.
                if (m->menuItemType == QStyleOptionMenuItem::Separator)
                    return QSize(size.width(), 1 + 8);
                QSize s = size;
                // Keeps the text and its shortcut apart; the tab itself is not drawn.
                if (m->text.contains(QLatin1Char('\t')))
                    s.rwidth() += 12;
                // Makes room for the column that drawControl() shifts the text by, with 4 pixels
                // to spare. The branches follow the menu's widest icon, so an item without an icon
                // of its own is widened as well and its text is not cut off.
                if (!m->icon.isNull()) {
                    const int small = pixelMetric(PM_SmallIconSize, opt, w);
                    const QSize icon = m->icon.actualSize(QSize(small, small));
                    s.rwidth() += std::max(m->maxIconWidth, icon.width()) + 4;
                } else if (m->menuHasCheckableItems) {
                    s.rwidth() += std::max(m->maxIconWidth, pixelMetric(PM_IndicatorWidth, opt, w)) + 4;
                } else {
                    s.rwidth() += m->maxIconWidth;
                }
                return boxSize(menuItemBox(w, false), s);
            }
        }
        break;
    case CT_ProgressBar:
        // Limits the height alone to 4, the same as kBarHeight; the base style's width passes
        // through.
        return QProxyStyle::sizeFromContents(ct, opt, size, w).boundedTo(QSize(QWIDGETSIZE_MAX, 4));
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(ct, opt, size, w);
}

int TalvixStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const {
    switch (pm) {
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        if (isButton(w))
            return 0;
        break;
    case PM_DefaultFrameWidth:
        // The frame a text box keeps around its viewport: 1, or 0 for a bare look. It stays the
        // resting width, so focus does not change the layout.
        if (isTextBox(w))
            return restingFieldBox(w).border;
        // The other fields count their border in fieldBox() already; a frame width here would add
        // it a second time.
        if (isField(w))
            return 0;
        break;
    case PM_MenuPanelWidth:
        // The width of the border in menuBox().
        if (isMenu(w))
            return 1;
        break;
    case PM_MenuHMargin:
        if (isMenu(w))
            return menuBox(w).padding.left();
        break;
    case PM_MenuVMargin:
        if (isMenu(w))
            return menuBox(w).padding.top();
        break;
    case PM_ScrollBarExtent:
        // Holds for every scroll bar, and barGroove() takes its margins out of it.
        return kBarThickness;
    case PM_ScrollBarSliderMin:
        return kHandleMin;
    case PM_ToolTipLabelFrameWidth:
        // The label's margin, inside the frame: as wide again as the border and side padding.
        return tipBox().border + tipBox().padding.left();
    default:
        break;
    }
    return QProxyStyle::pixelMetric(pm, opt, w);
}

int TalvixStyle::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                           QStyleHintReturn* data) const {
    switch (hint) {
    case SH_ComboBox_Popup:
        // Opens the list as a drop-down below the box and not as a menu laid over it.
        return 0;
    case SH_LineEdit_PasswordCharacter:
        // The character's code; 0 means that the look sets none, and the base style's own is used.
        if (const int c = lookOf(w).passwordCharacter)
            return c;
        break;
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, opt, w, data);
}

} // namespace talvix
