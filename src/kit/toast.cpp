/*
 * Shows short messages one at a time in a corner of a window. A request goes to the window's host,
 * which queues it and creates a card when none is on screen. The card slides in, counts down and
 * leaves through dismiss(), whether by timeout, close button or a newer message; its gone() signal
 * then lets the host take the next one. One value, m_shown, drives the card's offset and opacity
 * in both directions, so an exit can start in the middle of an entrance.
 */
#include "kit/toast.h"

#include "kit/app_theme.h"
#include "kit/curves.h"
#include "kit/icons.h"
#include "kit/shadow.h"
#include "kit/tween.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>
#include <cmath>

namespace talvix {
namespace {

constexpr int kToastWidth = 380, kMargin = 24, kNarrowLeft = 16;
constexpr double kToastRadius = 16, kPadLeft = 14, kPadTop = 14, kPadRight = 6, kPadBottom = 16;
constexpr double kIcon = 32, kGap = 12, kClose = 32;

QFont titleFont() {
    QFont f = AppTheme::instance().target().font();
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    return f;
}

QFont messageFont() {
    QFont f = AppTheme::instance().target().font();
    f.setPixelSize(13);
    return f;
}

// Lays out `text` wrapped to `width` with lines `lineHeight` px apart; paints when `painter`
// is given. Returns the height taken.
double wrapText(const QString& text, const QFont& font, double width, double lineHeight, QPainter* painter,
                const QPointF& at) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const double extra = lineHeight > 0 ? (lineHeight - line.height()) / 2 : 0;
        line.setPosition(QPointF(0, y + extra));
        y += lineHeight > 0 ? lineHeight : line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, at);
    return y;
}

const char* kindIcon(ToastKind kind) {
    switch (kind) {
    case ToastKind::success:
        return "check";
    case ToastKind::error:
        return "priority_high";
    case ToastKind::info:
        return "info";
    }
    return "info";
}

} // namespace

void showToast(QWidget* context, const QString& message, ToastKind kind,
               const std::optional<QString>& title) {
    if (!context)
        return;
    if (QWidget* window = context->window())
        ToastHost::of(window)->show(message, kind, title);
}

ToastCard::ToastCard(const QString& message, ToastKind kind, const std::optional<QString>& title,
                     QWidget* window)
    : QWidget(window), m_message(message), m_kind(kind), m_title(title ? *title : defaultToastTitle(kind)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    m_entrance = new Tween(380, curves::outCubic(), this);
    m_exit = new Tween(220, QEasingCurve(QEasingCurve::InCubic), this);
    m_life = new Tween(kLifeMs, QEasingCurve(QEasingCurve::Linear), this, Tween::WhenGated::Hold);
    m_life->setStartValue(0.0);
    m_life->setEndValue(1.0);
    m_back = new BackLayer(this, [this](QPainter& p, const QRectF& box) { paintBack(p, box); });
    // Offset and blur must match the shadow in paintBack(), or the layer's margins no longer fit
    // what is drawn there. The colour may differ.
    const QMargins reach = shadowReach({Qt::black, QPointF(0, 12), 30});
    m_back->setMargins(reach);
    auto moved = [this](const QVariant& v) {
        m_shown = v.toDouble();
        place(); // slides in from 24 px to the right
        update();
        m_back->update();
    };
    connect(m_entrance, &QVariantAnimation::valueChanged, this, moved);
    connect(m_exit, &QVariantAnimation::valueChanged, this, moved);
    connect(m_life, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_life, &QAbstractAnimation::finished, this, &ToastCard::dismiss);
    // gone() goes out while the card still exists, so the host can compare pointers. Deletion is
    // deferred because this runs inside a signal of the card's own child.
    connect(m_exit, &QAbstractAnimation::finished, this, [this] {
        hide();
        emit gone();
        deleteLater();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
        update();
        m_back->update();
    });
}

double ToastCard::remaining() const {
    // A stopped clock means either not started, with the full line, or dismissed, with none. After
    // 1 s of the 4 s it is running at 0.25, which gives 0.75.
    if (m_life->state() == QAbstractAnimation::Stopped)
        return m_leaving ? 0.0 : 1.0;
    return 1.0 - m_life->currentValue().toDouble();
}

QRect ToastCard::placement(const QSize& window, int height) {
    const int w = window.width();
    // A window 1000 px wide gives left 596 and width 380. One 400 px wide is too narrow for that,
    // so the card starts at 16 and takes 360. Below 40 px the width is held at 0.
    const int left = w > kToastWidth + 2 * kMargin ? w - kToastWidth - kMargin : kNarrowLeft;
    return QRect(left, window.height() - kMargin - height, std::max(0, w - left - kMargin), height);
}

void ToastCard::layoutTexts(int width, double* titleHeight, double* messageHeight) const {
    // The room between the icon and the close button: a card 380 px wide leaves 284. paintEvent()
    // computes the same column; if the two differ, the texts wrap differently from the measured
    // height.
    const double column = width - kPadLeft - kIcon - kGap - kClose - kPadRight;
    *titleHeight = wrapText(m_title, titleFont(), column, 0, nullptr, {});
    *messageHeight = wrapText(m_message, messageFont(), column, 13 * 1.4, nullptr, {});
}

int ToastCard::heightForWidth(int width) const {
    double title = 0, message = 0;
    layoutTexts(width, &title, &message);
    // 1 px above the title and 3 px between the texts, as painted. A title of 17 and a message of
    // 18.2 make 39.2, so the card is 70 px high after rounding up. The icon sets the minimum of
    // 62.
    const double content = std::max(kIcon, 1 + title + 3 + message);
    return int(std::ceil(kPadTop + content + kPadBottom));
}

QRect ToastCard::closeButtonRect() const {
    return QRect(int(width() - kPadRight - kClose), int(kPadTop - 6), int(kClose), int(kClose));
}

void ToastCard::place() {
    QWidget* window = parentWidget();
    if (!window)
        return;
    // The height depends on how the texts wrap, so the width is found first with a dummy height of
    // 0.
    const int w = placement(window->size(), 0).width();
    const QRect spot = placement(window->size(), heightForWidth(w));
    // At m_shown 0.5 the card is 12 px right of its final place.
    setGeometry(spot.translated(int(std::lround(24 * (1 - m_shown))), 0));
    raise();
}

void ToastCard::enter() {
    // Placed before it is shown, so the first frame is already at the starting offset.
    place();
    show();
    raise();
    m_entrance->play(0.0, 1.0);
    // The clock starts together with the entrance, so the slide in counts towards the 4 s.
    m_life->play();
}

void ToastCard::dismiss() {
    // Timeout, close button and a newer toast can all call this; the guard keeps it to one exit
    // and one gone().
    if (m_leaving)
        return;
    m_leaving = true;
    // Stopped first, since entrance and exit both write m_shown and would pull the card two ways.
    m_entrance->stop();
    m_life->stop();
    // Starts from the current value: a card dismissed at 0.5 fades from there without a jump.
    m_exit->play(m_shown, 0.0); // ends at once while the gate is closed
}

QColor ToastCard::kindColor() const {
    switch (m_kind) {
    case ToastKind::success:
        return shield().safe;
    case ToastKind::error:
        return shield().danger;
    case ToastKind::info:
        return shield().accent;
    }
    return shield().accent;
}

void ToastCard::paintBack(QPainter& p, const QRectF& box) {
    const bool dark = AppTheme::instance().isDark();
    p.setOpacity(m_shown);
    paintShadow(p, box, kToastRadius, {withAlpha(Qt::black, dark ? 0.45 : 0.14), QPointF(0, 12), 30});
}

void ToastCard::paintEvent(QPaintEvent*) {
    const bool dark = AppTheme::instance().isDark();
    const ShieldColors& c = shield();
    const QColor kind = kindColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_shown);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, kToastRadius, kToastRadius);
    // The clip lets the plain rectangles below, the wash and the countdown line, follow the
    // rounded corners.
    p.setClipPath(shape);
    p.fillRect(box, dark ? QColor::fromRgba(0xFF0F1E33) : QColor(Qt::white));
    // The tint fades out at the middle of the card; beyond that the gradient stays transparent.
    QLinearGradient wash(box.topLeft(), QPointF(box.center().x(), box.top()));
    wash.setColorAt(0, withAlpha(kind, 0.14));
    wash.setColorAt(1, withAlpha(kind, 0));
    p.fillRect(box, wash);

    const QRectF circle(kPadLeft, kPadTop, kIcon, kIcon);
    paintShadow(p, circle, kIcon / 2, {withAlpha(kind, 0.45), QPointF(0, 0), 12});
    p.setPen(Qt::NoPen);
    p.setBrush(kind);
    p.drawEllipse(circle);
    paintIcon(p, circle, QString::fromLatin1(kindIcon(m_kind)), Qt::white, IconStyle::Filled, 19);

    const double x = kPadLeft + kIcon + kGap;
    const double column = box.width() - x - kClose - kPadRight;
    p.setPen(AppTheme::instance().foreground());
    const double titleHeight = wrapText(m_title, titleFont(), column, 0, &p, QPointF(x, kPadTop + 1));
    p.setPen(c.muted);
    // The message starts below the title's real height, so a title that wraps pushes it down.
    wrapText(m_message, messageFont(), column, 13 * 1.4, &p, QPointF(x, kPadTop + 1 + titleHeight + 3));

    const QRectF close(closeButtonRect());
    if (m_closeHover) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.hover);
        p.drawEllipse(close);
    }
    paintIcon(p, close, u"close", c.muted, IconStyle::Filled, 18);

    const double left = remaining();
    // Shrinks towards the left edge: half the time left on a 380 px card draws 190 px.
    if (left > 0)
        p.fillRect(QRectF(0, box.height() - 3, box.width() * left, 3), withAlpha(kind, 0.7));
}

void ToastCard::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking, set in the constructor, brings these moves without a button held. Cursor and
    // repaint change only on crossing the button's edge.
    const bool hover = closeButtonRect().contains(event->position().toPoint());
    if (hover != m_closeHover) {
        m_closeHover = hover;
        setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void ToastCard::leaveEvent(QEvent* event) {
    m_closeHover = false;
    m_closePressed = false;
    update();
    QWidget::leaveEvent(event);
}

void ToastCard::mousePressEvent(QMouseEvent* event) {
    m_closePressed =
        event->button() == Qt::LeftButton && closeButtonRect().contains(event->position().toPoint());
}

void ToastCard::mouseReleaseEvent(QMouseEvent* event) {
    // Both press and release must be on the button, so dragging off it cancels the click.
    const bool click = m_closePressed && closeButtonRect().contains(event->position().toPoint());
    m_closePressed = false;
    if (click)
        dismiss();
}

bool ToastCard::event(QEvent* event) {
    // The tip belongs to the close button alone. Passing its rectangle makes Qt hide the tip once
    // the cursor leaves it.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (closeButtonRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Dismiss"), this, closeButtonRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

ToastHost::ToastHost(QWidget* window) : QObject(window), m_window(window) {
    // of() finds the host by this name among the window's direct children; a different name here
    // would give the window a new host for every toast.
    setObjectName(QStringLiteral("talvixToastHost"));
    window->installEventFilter(this);
}

// Creates the host on first use. The window is its parent and deletes it.
ToastHost* ToastHost::of(QWidget* window) {
    if (auto* host =
            window->findChild<ToastHost*>(QStringLiteral("talvixToastHost"), Qt::FindDirectChildrenOnly))
        return host;
    return new ToastHost(window);
}

void ToastHost::show(const QString& message, ToastKind kind, const std::optional<QString>& title) {
    m_queue.push_back({message, kind, title});
    emit shown(message, kind, title ? *title : defaultToastTitle(kind));
    if (!m_current) {
        next();
        return;
    }
    // Does nothing if that card is already leaving. When B and C arrive while A is shown, A leaves
    // once, B enters, and C waits until B has left.
    m_current->dismiss(); // the new one enters once this one has left
}

void ToastHost::next() {
    // Safe to call at any time: it does nothing while a card is present or the queue is empty.
    if (m_current || m_queue.empty())
        return;
    const Pending pending = m_queue.front();
    m_queue.pop_front();
    auto* card = new ToastCard(pending.message, pending.kind, pending.title, m_window);
    // Set before enter(), so the host already knows the card when its animations begin.
    m_current = card;
    connect(card, &ToastCard::gone, this, [this, card] {
        // Must be cleared before next(), which returns early while a current card is set.
        if (m_current == card)
            m_current = nullptr;
        // Hiding the window ends the leaving toast at once; the window may be on its way out, so
        // the next one waits until it is shown again.
        if (m_window->isVisible())
            next();
    });
    card->enter();
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the card in its corner as the window changes size.
    if (watched == m_window && event->type() == QEvent::Resize && m_current)
        m_current->place();
    // Picks up toasts that were held back while the window was hidden. The event itself still
    // reaches the window.
    if (watched == m_window && event->type() == QEvent::Show)
        next();
    return QObject::eventFilter(watched, event);
}

} // namespace talvix
