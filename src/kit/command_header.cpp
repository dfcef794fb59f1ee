/*
 * Draws and runs a window's own title bar: a rounded panel with the brand, the page title, pills
 * and caption buttons, and a thin progress line along its lower edge. New titles, icons and busy
 * states start tweens, whose values are read when painting. The maximise button works the other
 * way round: a click changes the window, and the window's state event, caught by a filter or by
 * changeEvent(), then sets the icon. The shadow lies outside the bar and is painted by a separate
 * back layer, while a ticker moves the progress line as long as it can be seen.
 */
#include "kit/command_header.h"

#include "core/async.h"
#include "core/theme/theme_controller.h"
#include "kit/app_theme.h"
#include "kit/brand_lockup.h"
#include "kit/icons.h"
#include "kit/pressable.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/tween.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QWindow>
#include <cmath>
#include <functional>

namespace talvix {
namespace {

// Bar geometry: space around the bar, its corners, the space after the last caption button.
constexpr int kMarginX = 12, kMarginTop = 10, kMarginBottom = 12, kEndSpace = 12;
constexpr double kRadius = 18;
constexpr int kProgressHeight = 2;
// The bar plus 10 px above and 12 px below. barRect() and paintBack() take the same margins off
// again, which keeps the bar and its shadow in line.
constexpr int kHeaderHeight = kMarginTop + CommandHeader::kBarHeight + kMarginBottom;

// The gutter goes on both sides of a caption button, so two neighbours stand 4 px apart.
constexpr int kCaptionWidth = 40, kCaptionHeight = 34, kCaptionGutter = 2;
constexpr double kCaptionRadius = 10;
constexpr int kCaptionHoverMs = 140, kIconTurnMs = 350, kTooltipDelayMs = 600;
const QColor kCloseHover = QColor::fromRgba(0xFFE5484D);

constexpr double kPillHeight = 34, kPillPadLeft = 10, kPillPadRight = 14, kPillIcon = 18, kPillGap = 7;
constexpr int kPillHoverMs = 180;

Shadow barShadow() {
    return {shield().shadow, QPointF(0, 8), 24};
}

// Starts from the current theme's font, so size and weight are the only things set here. Callers
// ask again at each measuring or painting and so follow a theme change.
QFont textFont(double px, QFont::Weight weight = QFont::Normal) {
    QFont font = AppTheme::instance().current().font();
    setPixelSizeF(font, px);
    font.setWeight(weight);
    return font;
}

// The header's buttons are always enabled, never busy, take no keys and run on release inside.
Pressable::Behaviour headerBehaviour(int hoverMs) {
    return {.hoverMs = hoverMs, .keys = false, .dragCancels = false, .spinner = false};
}

// The state names a role in the palette, not a colour. The result belongs to the theme of the
// moment and has to be fetched again after a theme change, which refreshTint() does.
QColor brandColour(ProtectionState state) {
    return shield().*state.colorRole();
}

// Tooltips of the caption buttons wake after 600 ms (the platform's default is longer).
class TooltipDelayStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kTooltipDelayMs;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// QWidget::setStyle() does not take ownership, so one object can serve several buttons and
// outlives any of them.
QStyle* tooltipDelayStyle() {
    static QStyle* style = new TooltipDelayStyle; // shared by every button, lives for the whole run
    return style;
}

// A vertical rule in the divider colour.
class Rule : public QWidget {
public:
    Rule(int height, QWidget* parent) : QWidget(parent) {
        // Lets a press on the rule reach the widget beneath, so the rule beside the brand does not
        // leave a dead strip in the drag area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(1, height);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), shield().divider);
    }
};

// Both pointers refer to string literals, which live for the whole run. They are read with
// fromLatin1(), so the texts must stay within Latin-1.
struct ThemeLook {
    const char* icon;
    const char* tooltip;
};

// Dark leaves the switch and shares the last return, which also catches a value that has no case
// of its own.
ThemeLook themeLook(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System:
        return {"brightness_auto", "Theme: follow Windows"};
    case ThemeMode::Light:
        return {"light_mode", "Theme: light"};
    case ThemeMode::Dark:
        break;
    }
    return {"dark_mode", "Theme: dark"};
}

} // namespace

// ---------------------------------------------------------------------------------------------

// A 40 × 34 button with a rounded outline that fills on hover; the icon may turn in when it
// changes.
class CommandHeader::CaptionButton : public Pressable {
public:
    CaptionButton(const QString& icon, const QString& tooltip, std::function<void()> onPressed,
                  double iconSize, bool closeStyle, bool animateIcon, QWidget* parent)
        : Pressable(std::move(onPressed), headerBehaviour(kCaptionHoverMs), parent), m_icon(icon),
          m_iconSize(iconSize), m_closeStyle(closeStyle), m_animateIcon(animateIcon) {
        setFixedSize(kCaptionWidth, kCaptionHeight);
        // A click on a caption button leaves the keyboard focus where it was in the page.
        setFocusPolicy(Qt::NoFocus);
        setStyle(tooltipDelayStyle());
        setTooltip(tooltip);
        m_iconTween = new Tween(kIconTurnMs, QEasingCurve(QEasingCurve::Linear), this);
        connect(m_iconTween, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_iconProgress = v.toDouble();
            update();
        });
        // Dropping the old icon is what ends the two-icon drawing in paintEvent().
        connect(m_iconTween, &QAbstractAnimation::finished, this, [this] {
            m_iconProgress = 1;
            m_oldIcon.clear();
            update();
        });
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
        refresh();
    }

    // With `animate` (and animateIcon) the new icon turns in while the old one turns out.
    void setIcon(const QString& icon, double iconSize, bool animate = true) {
        if (icon == m_icon && iconSize == m_iconSize)
            return;
        // The turn needs an icon to turn away from: the theme button is built without one, so its
        // first icon appears at once. A change of size alone does not turn either. A new icon
        // during a turn drops the one that was leaving and starts again from the one that was
        // coming in.
        if (animate && m_animateIcon && icon != m_icon && !m_icon.isEmpty()) {
            m_oldIcon = m_icon;
            m_oldIconSize = m_iconSize;
            m_iconProgress = 0;
            m_icon = icon;
            m_iconSize = iconSize;
            m_iconTween->play(0.0, 1.0);
        } else {
            // stop() does not emit finished(), so the end state that handler would set is set here
            // by hand.
            m_iconTween->stop();
            m_oldIcon.clear();
            m_iconProgress = 1;
            m_icon = icon;
            m_iconSize = iconSize;
        }
        update();
    }

    void setTooltip(const QString& tooltip) {
        setToolTip(tooltip);
        // The button has no text of its own, so its tooltip also serves as its name for screen
        // readers.
        setAccessibleName(tooltip);
    }

    QString icon() const { return m_icon; }
    double iconProgress() const { return m_iconProgress; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(rect());
        const double h = hoverShown();
        const QColor fg = AppTheme::instance().foreground();
        QPainterPath shape;
        shape.addRoundedRect(box, kCaptionRadius, kCaptionRadius);
        // As the fill comes in, the outline below goes out. At h = 0.5 an ordinary button has a 4
        // % fill and half its outline; the close button has its red at half strength.
        const QColor fill = m_closeStyle ? withAlpha(kCloseHover, h) : withAlpha(fg, 0.08 * h);
        if (fill.alpha() > 0)
            p.fillPath(shape, fill);
        const QColor outline = scaleAlpha(shield().divider, 1 - h);
        if (outline.alpha() > 0) {
            p.setPen(QPen(outline, 1));
            p.setBrush(Qt::NoBrush);
            const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
            p.drawRoundedRect(inner, kCaptionRadius - 0.5, kCaptionRadius - 0.5);
        }
        // The close icon turns white in one step when hovered, while the red behind it still fades
        // in.
        const QColor ink = m_closeStyle && hovered() ? QColor(Qt::white) : withAlpha(fg, 0.78);
        // The new icon turns from 0.6 of a circle to a full one, ending upright, and the old one
        // goes back the same way. At t = 0.5 both stand at 0.8 of a circle, 288 degrees, at half
        // opacity.
        const double t = m_iconProgress;
        if (!m_oldIcon.isEmpty() && t < 1)
            paintTurned(p, m_oldIcon, m_oldIconSize, ink, 1 - t, 0.6 + 0.4 * (1 - t));
        paintTurned(p, m_icon, m_iconSize, ink, m_oldIcon.isEmpty() ? 1.0 : t, 0.6 + 0.4 * t);
    }

private:
    void paintTurned(QPainter& p, const QString& icon, double size, const QColor& ink, double opacity,
                     double turns) {
        if (opacity <= 0)
            return;
        p.save();
        p.setOpacity(opacity);
        // With the origin in the middle of the button the icon turns about its own centre; a 17 px
        // icon then reaches from -8.5 to 8.5. The save and restore around it keep the shift and
        // the turn from adding up over two calls.
        p.translate(QRectF(rect()).center());
        p.rotate(360.0 * turns);
        paintIcon(p, QRectF(-size / 2, -size / 2, size, size), icon, ink, IconStyle::Outlined, size);
        p.restore();
    }

    QString m_icon;
    double m_iconSize;
    // Empty unless a turn is running.
    QString m_oldIcon;
    double m_oldIconSize = 0;
    bool m_closeStyle;
    bool m_animateIcon;
    // 0 at the start of a turn, 1 at its end and at rest.
    double m_iconProgress = 1;
    Tween* m_iconTween;
};

// ---------------------------------------------------------------------------------------------

// The header's Help and About buttons: a soft brand-to-accent pill with an icon and a label.
class CommandHeader::HeaderPill : public Pressable {
public:
    HeaderPill(const QString& icon, const QString& label, std::function<void()> onPressed, QWidget* parent)
        : Pressable(std::move(onPressed), headerBehaviour(kPillHoverMs), parent), m_icon(icon),
          m_label(label) {
        setFixedHeight(int(kPillHeight));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(label);
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
            // The label's width depends on the theme's font, so the layout has to ask for the size
            // again before the repaint.
            updateGeometry();
            update();
        });
        refresh();
    }

    QSize sizeHint() const override {
        const double label = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
        // A label 30.2 px wide gives 10 + 18 + 7 + 30.2 + 14 = 79.2, rounded up to 80.
        return QSize(int(std::ceil(kPillPadLeft + kPillIcon + kPillGap + label + kPillPadRight)),
                     int(kPillHeight));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(rect());
        const double h = hoverShown();
        const QColor fg = AppTheme::instance().foreground();
        QLinearGradient fill(box.topLeft(), box.topRight());
        // Hovering strengthens both ends: the brand from 18 to 32 %, the accent from 8 to 18 %.
        // Halfway they are at 25 and 13 %.
        fill.setColorAt(0, withAlpha(shield().brand, 0.18 + (0.32 - 0.18) * h));
        fill.setColorAt(1, withAlpha(shield().accent, 0.08 + (0.18 - 0.08) * h));
        QPainterPath shape;
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(shape, fill);
        const QRectF iconBox(kPillPadLeft, (box.height() - kPillIcon) / 2, kPillIcon, kPillIcon);
        paintIcon(p, iconBox, m_icon, withAlpha(fg, 0.85), IconStyle::Outlined, kPillIcon);
        p.setFont(labelFont());
        p.setPen(fg);
        const double x = kPillPadLeft + kPillIcon + kPillGap;
        p.drawText(QRectF(x, 0, box.width() - x, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    }

private:
    static QFont labelFont() { return textFont(13, QFont::DemiBold); }

    QString m_icon;
    QString m_label;
};

// ---------------------------------------------------------------------------------------------

// The page's title over its hint. A new title slides up into place from a quarter of the
// block's height below while the old one slides down and fades; both stay stacked meanwhile.
class CommandHeader::TitleBlock : public QWidget {
public:
    TitleBlock(const QString& title, const QString& subtitle, QWidget* parent)
        : QWidget(parent), m_current{title, subtitle} {
        // The title covers most of the drag area's free width, so presses on it must pass through
        // for the window to be dragged there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_change = new Tween(kTitleChangeMs, QEasingCurve(QEasingCurve::Linear), this);
        connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toDouble();
            update();
        });
        connect(m_change, &QAbstractAnimation::finished, this, [this] {
            m_progress = 1;
            m_previous.reset();
            update();
        });
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
            // The block's height comes from the fonts, which a theme change may replace.
            updateGeometry();
            update();
        });
    }

    void setTitle(const QString& title) {
        if (title == m_current.title)
            return;
        // The old title leaves together with the hint it had. For a page change, set the title
        // before the hint: the other way round, this copy would already hold the new hint and both
        // blocks would show it. A second title during a change drops the first of the three and
        // starts again at 0.
        m_previous = m_current;
        m_current.title = title;
        m_progress = 0;
        m_change->play(0.0, 1.0);
        update();
    }

    void setSubtitle(const QString& subtitle) {
        if (subtitle == m_current.subtitle)
            return;
        // A new hint alone is swapped without movement. During a title change it goes to the
        // incoming lines, and the leaving ones keep theirs.
        m_current.subtitle = subtitle;
        update();
    }

    bool changing() const { return m_change->state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return QSize(160, int(std::ceil(blockHeight()))); }
    // The width may shrink to nothing, since both lines are shortened with an ellipsis; the height
    // may not.
    QSize minimumSizeHint() const override { return QSize(0, int(std::ceil(blockHeight()))); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double h = blockHeight();
        const double top = (height() - h) / 2;
        const double t = m_progress;
        // With a 40 px block the path is 10 px long. At t = 0.25 the old lines are 2.5 px down at
        // 75 % opacity and the new ones 7.5 px down at 25 %.
        if (m_previous)
            paintLines(p, *m_previous, top + t * h / 4, 1 - t);
        paintLines(p, m_current, top + (1 - t) * h / 4, m_previous ? t : 1.0);
    }

private:
    struct Lines {
        QString title;
        QString subtitle;
    };

    static QFont titleFont() { return AppTheme::brand(600, {.letterSpacing = -0.2, .size = 16}).font; }
    static QFont subtitleFont() { return textFont(12); }
    static constexpr double kGap = 2;

    // Used for the size hints and for painting alike, so the room asked for matches the lines
    // drawn.
    static double blockHeight() {
        return QFontMetricsF(titleFont()).height() + kGap + QFontMetricsF(subtitleFont()).height();
    }

    void paintLines(QPainter& p, const Lines& lines, double y, double opacity) {
        if (opacity <= 0)
            return;
        p.save();
        p.setOpacity(opacity);
        const double w = width();
        const QFont title = titleFont();
        const QFontMetricsF titleMetrics(title);
        p.setFont(title);
        p.setPen(AppTheme::instance().foreground());
        const QString titleLine = titleMetrics.elidedText(lines.title, Qt::ElideRight, w);
        p.drawText(QRectF(0, y, w, titleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, titleLine);
        const QFont subtitle = subtitleFont();
        const QFontMetricsF subtitleMetrics(subtitle);
        p.setFont(subtitle);
        p.setPen(shield().muted);
        QString hint = lines.subtitle;
        // The block has height for one hint line, so line breaks become spaces before the text is
        // measured and shortened.
        hint.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString hintLine = subtitleMetrics.elidedText(hint, Qt::ElideRight, w);
        p.drawText(QRectF(0, y + titleMetrics.height() + kGap, w, subtitleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, hintLine);
        p.restore();
    }

    Lines m_current;
    // Holds the leaving lines during a change and is empty at rest, when the current lines are
    // painted at full opacity.
    std::optional<Lines> m_previous;
    double m_progress = 1;
    Tween* m_change;
};

// ---------------------------------------------------------------------------------------------

// The bar's free area. Dragging it moves the window; a double-click maximises or restores.
// The move starts only once the pointer has travelled the drag distance, so the presses of a
// double-click never hand the pointer to the window system.
class CommandHeader::DragArea : public QWidget {
public:
    explicit DragArea(CommandHeader* header) : QWidget(header), m_header(header) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Other buttons are ignored, which passes the event on to the parent widget.
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        m_armed = true;
        m_moving = false;
        // Kept in screen coordinates: positions inside the widget would shift as the window moves
        // under the pointer.
        m_pressAt = event->globalPosition().toPoint();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Not armed means that no left press began here or that the drag has already been handed
        // over or given up.
        if (!m_armed || !(event->buttons() & Qt::LeftButton)) {
            event->ignore();
            return;
        }
        const QPoint at = event->globalPosition().toPoint();
        QWidget* window = this->window();
        if (!m_moving) {
            if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
                return;
            // Disarmed before the hand-over, because the window system may keep the release to
            // itself; later moves are then ignored instead of starting a second drag.
            m_armed = false;
            if (window->windowHandle() && window->windowHandle()->startSystemMove())
                return;
            // A maximised or full-screen window is not moved by hand. The area stays disarmed, so
            // the rest of this drag has no effect.
            if (window->isMaximized() || window->isFullScreen())
                return;
            // The platform cannot move the window itself: it follows the pointer.
            m_armed = true;
            m_moving = true;
            // The offset of the press from the window's corner, which the move below keeps
            // constant. With the window at (100, 50) and a press at (300, 70) it is (200, 20); the
            // pointer at (310, 75) then puts the window at (110, 55).
            m_grab = m_pressAt - window->pos();
        }
        window->move(at - m_grab);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        m_armed = false;
        m_moving = false;
    }

    // Qt delivers the second press of a double-click as this event alone: one toggle.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Disarmed, so moving the pointer before the second release does not drag the window that
        // has just changed its size.
        m_armed = false;
        m_moving = false;
        m_header->toggleMaximize();
    }

private:
    CommandHeader* m_header;
    // A left press may still become a drag, or is one that this widget carries out itself.
    bool m_armed = false;
    bool m_moving = false;
    QPoint m_pressAt;
    QPoint m_grab;
};

// ---------------------------------------------------------------------------------------------

CommandHeader::CommandHeader(double brandWidth, const QString& title, const QString& subtitle,
                             ProtectionState state, std::optional<QString> engineVersion, bool busy,
                             ThemeController* theme, QWidget* parent)
    : QWidget(parent), m_brandWidth(brandWidth), m_title(title), m_subtitle(subtitle), m_state(state),
      m_engineVersion(std::move(engineVersion)), m_busy(busy) {
    setFixedHeight(kHeaderHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Brand, rule and title are children of the drag area, while the pills and caption buttons are
    // its neighbours, so pressing those never starts a drag.
    m_dragArea = new DragArea(this);
    m_dragArea->setFixedHeight(kBarHeight);
    auto* dragRow = new QHBoxLayout(m_dragArea);
    dragRow->setContentsMargins(0, 0, 0, 0);
    dragRow->setSpacing(0);
    m_brandArea = new QWidget(m_dragArea);
    // This covers the lockup inside as well, so the brand can be used to drag the window.
    m_brandArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_brandArea->setFixedWidth(int(std::lround(brandWidth)));
    auto* brandRow = new QHBoxLayout(m_brandArea);
    brandRow->setContentsMargins(14, 0, 0, 0);
    brandRow->setSpacing(0);
    m_brand = new BrandLockup(brandColour(state), 1.18, m_brandArea);
    brandRow->addWidget(m_brand, 0, Qt::AlignVCenter);
    brandRow->addStretch(1);
    dragRow->addWidget(m_brandArea);
    dragRow->addWidget(new Rule(30, m_dragArea), 0, Qt::AlignVCenter);
    dragRow->addSpacing(20);
    m_titleBlock = new TitleBlock(title, subtitle, m_dragArea);
    // The title is the one item here with a stretch factor and takes the width the others leave.
    dragRow->addWidget(m_titleBlock, 1);

    // The callback is looked up when the pill is pressed, so setActions() may be called after
    // construction or more than once.
    m_help = new HeaderPill(
        QStringLiteral("help_outline"), QStringLiteral("Help"),
        [this] {
            if (m_onHelp)
                m_onHelp();
        },
        this);
    m_about = new HeaderPill(
        QStringLiteral("info"), QStringLiteral("About"),
        [this] {
            if (m_onAbout)
                m_onAbout();
        },
        this);
    // Built without icon and tooltip, which refreshThemeButton() fills in. A click just asks the
    // controller for the next mode; the icon turns when the controller reports the change.
    m_themeButton = new CaptionButton(
        {}, {},
        [this] {
            if (m_theme)
                spawn(m_theme->cycle(), QStringLiteral("theme"));
        },
        17, false, true, this);
    m_minimize = new CaptionButton(
        QStringLiteral("remove"), QStringLiteral("Minimise"), [this] { window()->showMinimized(); }, 17,
        false, false, this);
    m_maximize = new CaptionButton(
        QStringLiteral("crop_square"), QStringLiteral("Maximise"), [this] { toggleMaximize(); }, 16, false,
        false, this);
    // close() sends the window a close event first, so the window can still refuse or hide
    // instead.
    m_close = new CaptionButton(
        QStringLiteral("close"), QStringLiteral("Close"), [this] { window()->close(); }, 17, true, false,
        this);

    auto* row = new QHBoxLayout(this);
    // The right side gets the 12 px outside the bar and another 12 px inside it, after the last
    // button.
    row->setContentsMargins(kMarginX, kMarginTop, kMarginX + kEndSpace, kMarginBottom);
    row->setSpacing(0);
    row->addWidget(m_dragArea, 1);
    row->addSpacing(10);
    row->addWidget(m_help, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    row->addWidget(m_about, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    auto addCaption = [row](QWidget* button) {
        row->addSpacing(kCaptionGutter);
        row->addWidget(button, 0, Qt::AlignVCenter);
        row->addSpacing(kCaptionGutter);
    };
    addCaption(m_themeButton);
    row->addSpacing(8);
    row->addWidget(new Rule(26, this), 0, Qt::AlignVCenter);
    row->addSpacing(8);
    addCaption(m_minimize);
    addCaption(m_maximize);
    addCaption(m_close);

    // A header built busy shows its line at once, without a fade.
    m_progressOpacity = busy ? 1.0 : 0.0;
    m_progressFade = new Tween(kProgressFadeMs, QEasingCurve(QEasingCurve::Linear), this);
    connect(m_progressFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progressOpacity = v.toDouble();
        update(progressRect());
    });
    // After a fade-out the ticker is still running; this is where it stops, as the line is now
    // neither busy nor visible.
    connect(m_progressFade, &QAbstractAnimation::finished, this, &CommandHeader::syncProgressTicker);
    m_progressTicker = new SpinnerTicker(this);
    // A tick repaints just the line's own strip, not the whole bar.
    connect(m_progressTicker, &SpinnerTicker::tick, this, [this] { update(progressRect()); });

    m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintBack(p, box); });
    // The offset and blur are those of barShadow(). Change both together, since the layer's room
    // around the header is worked out from these numbers.
    m_back->setMargins(shadowReach({Qt::black, QPointF(0, 8), 24}));

    // The brand holds a finished colour and needs the new theme's one. The back layer is a
    // separate widget, so updating the header does not repaint the shadow.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        refreshTint();
        update();
        m_back->update();
    });

    // These calls reach the theme and maximise buttons, so they must come after both have been
    // made.
    setTheme(theme);
    refreshThemeButton(false);
    watchWindow();
}

CommandHeader::~CommandHeader() {
    // When the header is its own window it has no filter on itself, so there is none to remove.
    if (m_watched && m_watched != this)
        m_watched->removeEventFilter(this);
}

void CommandHeader::setBrandWidth(double brandWidth) {
    if (brandWidth == m_brandWidth)
        return;
    m_brandWidth = brandWidth;
    m_brandArea->setFixedWidth(int(std::lround(brandWidth)));
}

void CommandHeader::setTitle(const QString& title) {
    if (title == m_title)
        return;
    m_title = title;
    m_titleBlock->setTitle(title);
}

void CommandHeader::setSubtitle(const QString& subtitle) {
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    m_titleBlock->setSubtitle(subtitle);
}

void CommandHeader::setState(ProtectionState state) {
    if (state == m_state)
        return;
    m_state = state;
    refreshTint();
}

void CommandHeader::setEngineVersion(std::optional<QString> engineVersion) {
    m_engineVersion = std::move(engineVersion);
}

// Replaces both callbacks together; an empty one leaves its pill in place but without effect.
void CommandHeader::setActions(std::function<void()> onHelp, std::function<void()> onAbout) {
    m_onHelp = std::move(onHelp);
    m_onAbout = std::move(onAbout);
}

void CommandHeader::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        syncProgressTicker(); // the line moves from the first frame of its fade
    // Fades from the opacity shown now, so work that ends when the line is at 0.6 fades out from
    // 0.6. The ticker goes on during the fade-out, and the line does not freeze before it is gone.
    m_progressFade->play(m_progressOpacity, busy ? 1.0 : 0.0);
    update(progressRect());
}

void CommandHeader::setTheme(ThemeController* theme) {
    // The connection is tested too, so the first call goes through even when it passes null.
    if (theme == m_theme && m_themeConnection)
        return;
    // Without this the former controller would still change the button. On an empty connection the
    // call does nothing but return false, so the first call needs no test.
    disconnect(m_themeConnection);
    m_theme = theme;
    if (theme)
        m_themeConnection =
            connect(theme, &ThemeController::changed, this, [this] { refreshThemeButton(true); });
    refreshThemeButton(false);
}

ThemeController* CommandHeader::theme() const {
    return m_theme;
}

// This and the getters below return plain QWidget pointers, as the widgets' own classes are
// defined in this file alone. The header keeps ownership.
QWidget* CommandHeader::dragArea() const {
    return m_dragArea;
}
QWidget* CommandHeader::minimizeButton() const {
    return m_minimize;
}
QWidget* CommandHeader::maximizeButton() const {
    return m_maximize;
}
QWidget* CommandHeader::closeButton() const {
    return m_close;
}
QWidget* CommandHeader::themeButton() const {
    return m_themeButton;
}
QWidget* CommandHeader::helpPill() const {
    return m_help;
}
QWidget* CommandHeader::aboutPill() const {
    return m_about;
}

bool CommandHeader::titleChanging() const {
    return m_titleBlock->changing();
}

double CommandHeader::themeIconProgress() const {
    return m_themeButton->iconProgress();
}

bool CommandHeader::progressMoving() const {
    return m_progressTicker->active();
}

QSize CommandHeader::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), kHeaderHeight);
}

QRectF CommandHeader::barRect() const {
    return QRectF(kMarginX, kMarginTop, width() - 2 * kMarginX, kBarHeight);
}

// The lowest 2 px of the bar. Ticks and fades repaint this area alone, so whatever the progress
// line draws has to stay within it.
QRect CommandHeader::progressRect() const {
    return QRect(kMarginX, kMarginTop + kBarHeight - kProgressHeight, width() - 2 * kMarginX,
                 kProgressHeight);
}

void CommandHeader::paintBack(QPainter& p, const QRectF& ownerBox) {
    // Takes the margins off the box it is given instead of calling barRect(), because the layer
    // does not paint in the header's coordinates.
    const QRectF bar = ownerBox.adjusted(kMarginX, kMarginTop, -kMarginX, -kMarginBottom);
    paintShadow(p, bar, kRadius, barShadow());
}

void CommandHeader::paintEvent(QPaintEvent*) {
    const ShieldColors& c = shield();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    QPainterPath shape;
    shape.addRoundedRect(bar, kRadius, kRadius);
    p.fillPath(shape, c.panel);
    // Everything after this stops at the rounded corners, including the progress line, whose
    // rectangle runs the full width of the bar.
    p.setClipPath(shape);
    QLinearGradient wash(bar.topLeft(), bar.topRight());
    wash.setColorAt(0, withAlpha(c.brand, 0.26));
    // On a bar 1000 px wide the brand tint fades into a faint accent at 320 px and is gone from
    // 700 px on, which leaves plain panel behind the buttons.
    wash.setColorAt(0.32, withAlpha(c.accent, 0.07));
    wash.setColorAt(0.7, withAlpha(c.accent, 0));
    wash.setColorAt(1, withAlpha(c.accent, 0));
    p.fillRect(bar, wash);
    if (m_progressOpacity > 0) {
        p.setOpacity(m_progressOpacity);
        // The remainder makes the movement repeat: a phase of 4000 ms is drawn like one of 400 ms.
        paintLinearProgress(p, QRectF(progressRect()), m_progressTicker->phaseMs() % 1800, c.accent);
    }
}

bool CommandHeader::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QWidget::event(event);
}

// Watches without taking anything: the event goes on to the window whatever is done here.
bool CommandHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched && event->type() == QEvent::WindowStateChange)
        setMaximized(m_watched->isMaximized());
    return QWidget::eventFilter(watched, event);
}

void CommandHeader::changeEvent(QEvent* event) {
    // Shown on its own, the header is its own window.
    if (event->type() == QEvent::WindowStateChange && m_watched == this)
        setMaximized(isMaximized());
    QWidget::changeEvent(event);
}

void CommandHeader::showEvent(QShowEvent* event) {
    watchWindow(); // an ancestor may have been put into another window since
    syncProgressTicker();
    QWidget::showEvent(event);
}

void CommandHeader::hideEvent(QHideEvent* event) {
    // A hidden header needs no ticks; showEvent() starts them again if it is still busy.
    syncProgressTicker();
    QWidget::hideEvent(event);
}

void CommandHeader::watchWindow() {
    QWidget* window = this->window();
    // Moves the filter from the old window to the new one, so a window the header has left can no
    // longer change its icon. A header that is its own window hears of its state through
    // changeEvent() and installs none.
    if (window != m_watched) {
        if (m_watched && m_watched != this)
            m_watched->removeEventFilter(this);
        m_watched = window;
        if (window != this)
            window->installEventFilter(this);
    }
    // Runs even when the window is the same, to pick up a state that was set before the filter was
    // in place.
    setMaximized(window->isMaximized());
}

// Changes the button alone, never the window. It is called with what the window reports, so the
// icon is also right after the system maximised the window.
void CommandHeader::setMaximized(bool maximized) {
    if (maximized == m_maximized)
        return;
    m_maximized = maximized;
    if (maximized) {
        m_maximize->setIcon(QStringLiteral("filter_none"), 14);
        m_maximize->setTooltip(QStringLiteral("Restore"));
    } else {
        m_maximize->setIcon(QStringLiteral("crop_square"), 16);
        m_maximize->setTooltip(QStringLiteral("Maximise"));
    }
}

void CommandHeader::toggleMaximize() {
    QWidget* window = this->window();
    // Asks the window itself, not m_maximized, and leaves the icon to the state event that
    // follows.
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void CommandHeader::refreshThemeButton(bool animate) {
    // Without a controller the button shows the dark look, and a click on it does nothing.
    const ThemeLook look = themeLook(m_theme ? m_theme->mode() : ThemeMode::Dark);
    m_themeButton->setIcon(QString::fromLatin1(look.icon), 17, animate);
    m_themeButton->setTooltip(QString::fromLatin1(look.tooltip));
}

void CommandHeader::refreshTint() {
    m_brand->setTint(brandColour(m_state));
}

// The ticker runs while the header is visible and the line is busy or still fading. Code that
// changes one of these conditions has to lead back here, as setBusy(), the end of the fade and the
// show and hide events do; otherwise the line stands still or the ticker runs for nothing.
void CommandHeader::syncProgressTicker() {
    m_progressTicker->setActive(isVisible() && (m_busy || m_progressOpacity > 0));
}

} // namespace talvix
