/*
 * Holds the list of pages and draws the navigation column: a rounded panel, a scrolling list of
 * items with a highlight sliding beneath them, and a profile card at the bottom. State comes in
 * through setFrame, which gives each widget its part; a click goes out as a page index through the
 * callback given to the constructor. Hover, lit and highlight values are plain doubles that tweens
 * write and the paint code reads. Scrolling and resizing recompute two fade edges, which the items
 * and the highlight share so that both dim alike near a cut-off end of the list.
 */
#include "app/sidebar.h"

#include "kit/app_theme.h"
#include "kit/curves.h"
#include "kit/icons.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "kit/tween.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace talvix {
namespace {

QFont textFont(double px, int weight) {
    QFont font = AppTheme::instance().current().font();
    setPixelSizeF(font, px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The tween writes straight through the pointer on each tick and asks for a repaint, so the value
// and the widget must stay alive as long as the tween can run. The owner is also the connection's
// context, so the link ends with it.
Tween* makeTween(QObject* owner, int ms, double* value, QWidget* repaint) {
    auto* tween = new Tween(ms, curves::outCubic(), owner);
    QObject::connect(tween, &QVariantAnimation::valueChanged, owner, [value, repaint](const QVariant& v) {
        *value = v.toDouble();
        repaint->update();
    });
    return tween;
}

void tweenTo(Tween* tween, double* value, double to) {
    // A tween already on its way to this target is left alone; starting it again would stretch the
    // movement with each repeated call.
    if (tween->state() == QAbstractAnimation::Running && tween->endValue().toDouble() == to)
        return;
    // Stopped before the values are compared: a tween just started from 0 towards 1 may still
    // stand at 0 when 0 is asked for again, and must not run on.
    tween->stop();
    if (*value == to)
        return;
    // Starts from the present value, so a hover left at 0.4 fades from 0.4 to 0 without a jump.
    tween->play(*value, to);
}

// The opacity at the height y of a list whose edges fade out over `reach` px inside top and bottom.
double edgeFade(double y, double top, double bottom, double reach) {
    // With top 0, bottom 100 and reach 20, y = 5 gives 0.25, y = 50 gives 1 and y = 95 gives 0.25.
    // At or beyond either edge the result is 0.
    return std::clamp((y - top) / reach, 0.0, 1.0) * std::clamp((bottom - y) / reach, 0.0, 1.0);
}

// Paints `paint` into a layer of `size` and fades it along its height by `fade` (local y), so the
// panel below shows through as it would without it.
void paintFaded(QPainter& painter, const QRectF& box, qreal dpr, const std::function<double(double)>& fade,
                const std::function<void(QPainter&)>& paint) {
    // The layer is sized in device pixels, so it stays sharp on scaled screens: a box of 100 by 40
    // at a ratio of 1.5 gets an image of 150 by 60. Drawing into it still uses logical units.
    QImage layer((box.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // The inner painter ends with this block, so the layer is complete before it is drawn
        // below.
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.setRenderHint(QPainter::TextAntialiasing);
        paint(inner);
        // This mode keeps what is already painted and multiplies it by the mask's alpha; the
        // mask's black never shows.
        inner.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, box.height());
        constexpr int kStops = 8;
        for (int i = 0; i <= kStops; ++i) {
            const double t = double(i) / kStops;
            // Nine stops follow the fade, with straight lines between them. A box 40 px high is
            // sampled every 5 px.
            mask.setColorAt(t, QColor(0, 0, 0, int(std::lround(255 * fade(t * box.height())))));
        }
        inner.fillRect(QRectF(QPointF(), box.size()), mask);
    }
    painter.drawImage(box.topLeft(), layer);
}

constexpr double kCaptionGap = 12;
constexpr double kPadding = 14;
constexpr double kPaddingTop = 18;
constexpr int kListGap = 8; // least space between the list and the profile card

// The scrolled part of the list: the items over the sliding highlight.
class ListContent : public QWidget {
public:
    // The items are children of this widget, and Qt paints a parent before its children, so
    // whatever the callback draws lies beneath them.
    explicit ListContent(std::function<void(QPainter&)> paint) : m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

} // namespace

// The position in this list is the page index. AppShell::createPage, the shell's hooks and
// Sidebar::setFrame use those numbers directly, for example 1 for Scan and 7 for Threats, so
// moving or inserting an entry means changing them as well.
const QList<Destination>& destinations() {
    static const QList<Destination> list = {
        {"shield", "shield", "Protection", "Your device security at a glance"},
        {"radar", "radar", "Scan", "Check your computer for viruses, ransomware and other threats"},
        {"language", "language", "Internet Security", "Safe browsing, firewall, Wi-Fi and password checks"},
        {"fingerprint", "fingerprint", "Privacy", "Scams, data leaks, remote access, camera and extensions"},
        {"home", "home", "Smart Home", "Your home Wi-Fi and the devices on it"},
        {"cleaning_services", "cleaning_services", "Cleanup",
         "Junk files, big and duplicate files, and apps you no longer need"},
        {"speed", "speed", "Performance", "Start faster, run smoother, and keep your apps up to date"},
        {"bug_report", "bug_report", "Threats", "What Talvix found, and what to do with each one"},
        {"inventory_2", "inventory_2", "Quarantine", "Isolated files, encrypted so they cannot run"},
        {"home_repair_service", "home_repair_service", "Recovery",
         "Get files back from this PC, USB sticks, memory cards and USB disks"},
        {"tune", "tune", "Settings", "Choose how Talvix protects this computer"},
    };
    return list;
}

// --- NavItem ---

NavItem::NavItem(Destination destination, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_destination(std::move(destination)), m_onTap(std::move(onTap)),
      m_hoverTween(makeTween(this, 160, &m_hover, this)), m_spinner(new Spinner(14, 2, this)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(m_destination.label);
    m_spinner->hide();
    // Colours and fonts are looked up while painting, so a theme change needs no more than a
    // repaint.
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

QString NavItem::icon() const {
    return m_selected ? m_destination.filledIcon : m_destination.outlineIcon;
}

bool NavItem::spinning() const {
    // isHidden tells whether the spinner itself was hidden. isVisible would also be false while
    // the window is not shown yet, and setSpinning would then misjudge the current state.
    return !m_spinner->isHidden();
}

void NavItem::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    // A selected item drops its hover wash, since the highlight already marks it. If it loses the
    // selection with the pointer still over it, the wash comes back.
    tweenTo(m_hoverTween, &m_hover, m_hovered && !m_selected ? 1 : 0);
    update();
}

void NavItem::setSpinning(bool spinning) {
    if (spinning == this->spinning())
        return;
    m_spinner->setVisible(spinning);
    placeSpinner();
    update();
}

void NavItem::setBadge(int count) {
    // Negative counts become 0, which means no badge.
    count = std::max(count, 0);
    if (m_badge == count)
        return;
    m_badge = count;
    placeSpinner();
    update();
}

void NavItem::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    tweenTo(m_hoverTween, &m_hover, m_hovered && !m_selected ? 1 : 0);
    update();
}

void NavItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void NavItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void NavItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (m_onTap)
        m_onTap(); // on the press, not the release
}

void NavItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSpinner();
}

void NavItem::placeSpinner() {
    // In an item 200 wide the spinner covers x from 172 to 186, which leaves the usual padding at
    // the right.
    m_spinner->setGeometry(width() - int(kPadding) - 14, (height() - 14) / 2, 14, 14);
}

QRectF NavItem::badgeRect() const {
    // An empty rectangle stands for "no badge"; paintItem tests for it.
    if (m_badge < 1)
        return {};
    const QFontMetricsF metrics(textFont(11.5, 700));
    const double w = metrics.horizontalAdvance(QString::number(m_badge)) + 14;
    const double h = metrics.height() + 4;
    double right = width() - kPadding;
    // Makes room for the spinner and a gap of 8. In an item 200 wide the badge's right edge moves
    // from 186 to 164, and the spinner starts at 172.
    if (spinning())
        right -= 14 + 8;
    // The badge is never narrower than it is high, so with its rounded ends a single digit gets at
    // least a full circle.
    return QRectF(right - std::max(w, h), (height() - h) / 2, std::max(w, h), h);
}

// The edges are given in the item's own coordinates, so they change as the list scrolls even
// though the item keeps its place in it.
void NavItem::setFade(double top, double bottom, double reach) {
    if (m_fadeTop == top && m_fadeBottom == bottom && m_fadeReach == reach)
        return;
    m_fadeTop = top;
    m_fadeBottom = bottom;
    // edgeFade divides by the reach, so it is kept at 1 or more.
    m_fadeReach = std::max(1.0, reach);
    update();
}

double NavItem::fadeAt(double y) const {
    return edgeFade(y, m_fadeTop, m_fadeBottom, m_fadeReach);
}

void NavItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fade rises from the top edge and falls towards the bottom one, so full opacity at both
    // ends means full opacity in between. The item is then painted directly, without the cost of a
    // layer.
    if (fadeAt(0) >= 1 && fadeAt(height()) >= 1) {
        paintItem(painter);
        return;
    }
    paintFaded(
        painter, QRectF(rect()), devicePixelRatioF(), [this](double y) { return fadeAt(y); },
        [this](QPainter& inner) { paintItem(inner); });
}

void NavItem::paintItem(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ShieldColors& c = shield();
    if (m_hover > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(scaleAlpha(c.hover, m_hover));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    QColor text = AppTheme::instance().foreground();
    if (!m_selected)
        text = scaleAlpha(text, m_hovered ? 0.9 : 0.62);
    const double h = height();
    paintIcon(painter, QRectF(kPadding, (h - 21) / 2, 21, 21), icon(), m_selected ? c.accent : text,
              m_selected ? IconStyle::Filled : IconStyle::Outlined, 21);
    const double labelLeft = kPadding + 21 + 14;
    double labelRight = width() - kPadding;
    const QRectF badge = badgeRect();
    // badgeRect has already allowed for the spinner, so its width is taken off here only when
    // there is no badge. In an item 200 wide the label then ends at 164 instead of 186.
    if (!badge.isNull())
        labelRight = badge.left() - 8;
    else if (spinning())
        labelRight -= 14 + 8;
    const QFont font = textFont(14.5, m_selected ? 600 : 500);
    painter.setFont(font);
    painter.setPen(text);
    const QString label = QFontMetricsF(font).elidedText(m_destination.label, Qt::ElideRight,
                                                         std::max(0.0, labelRight - labelLeft));
    painter.drawText(QRectF(labelLeft, 0, std::max(0.0, labelRight - labelLeft), h),
                     Qt::AlignVCenter | Qt::AlignLeft, label);
    if (!badge.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.danger);
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setFont(textFont(11.5, 700));
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, QString::number(m_badge));
    }
}

// --- ProfileCard ---

namespace {
constexpr double kCardPadding = 12;
constexpr double kAvatar = 36;
constexpr double kRowGap = 10;

// True for a missing text and for one made of white space alone.
bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}
} // namespace

ProfileCard::ProfileCard(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_litTween(makeTween(this, 180, &m_lit, this)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

QSize ProfileCard::sizeHint() const {
    const double second = QFontMetricsF(textFont(11.5, 600)).height();
    return QSize(200, int(std::ceil(kCardPadding * 2 + kAvatar + kRowGap + second)));
}

void ProfileCard::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    retarget();
}

void ProfileCard::setEmail(const std::optional<QString>& email) {
    // Stored trimmed, with blank text as no value at all. initial() and name() can therefore count
    // on a present address having at least one character.
    const std::optional<QString> shown = blank(email) ? std::nullopt : std::optional(email->trimmed());
    if (m_email == shown)
        return;
    m_email = shown;
    setAccessibleName(name());
    update();
}

void ProfileCard::setState(const QColor& color, const QString& text) {
    if (m_stateColor == color && m_stateText == text)
        return;
    m_stateColor = color;
    m_stateText = text;
    update();
}

QString ProfileCard::initial() const {
    return m_email ? m_email->left(1).toUpper() : QString();
}

QString ProfileCard::name() const {
    return m_email ? *m_email : QStringLiteral("My account");
}

void ProfileCard::retarget() {
    // Unlike a list item, the card stays lit while selected, as no highlight slides beneath it.
    tweenTo(m_litTween, &m_lit, m_selected || m_hovered ? 1 : 0);
}

void ProfileCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    retarget();
}

void ProfileCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    // Leaving the card also drops a press that has not been released yet.
    m_pressed = false;
    retarget();
}

void ProfileCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
    }
}

void ProfileCard::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs a left press that began on the card and a left release inside it, so dragging
    // off the card cancels it. The press is forgotten before the callback runs.
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap && m_onTap)
        m_onTap();
}

void ProfileCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ShieldColors& c = shield();
    const QRectF box = QRectF(rect());
    painter.setPen(Qt::NoPen);
    // m_lit runs from 0 to 1 and blends the plain card colour into the faint brand tint.
    painter.setBrush(mixColor(c.hover, withAlpha(c.brand, 0.16), m_lit));
    painter.drawRoundedRect(box, 14, 14);

    // First row: avatar, name, chevron.
    const QRectF avatar(kCardPadding, kCardPadding, kAvatar, kAvatar);
    painter.setBrush(c.brandGradient(avatar));
    painter.drawEllipse(avatar);
    if (m_email) {
        const TextStyle style = AppTheme::brand(650, {.color = Qt::white, .size = 15});
        painter.setFont(style.font);
        painter.setPen(Qt::white);
        painter.drawText(avatar, Qt::AlignCenter, initial());
    } else {
        paintIcon(painter, avatar, u"person", Qt::white, IconStyle::Filled, 20);
    }
    const double chevronLeft = box.width() - kCardPadding - 20;
    paintIcon(painter, QRectF(chevronLeft, kCardPadding + (kAvatar - 20) / 2, 20, 20), u"chevron_right",
              c.muted, IconStyle::Outlined, 20);
    const double nameLeft = avatar.right() + 10;
    // On a card 200 wide the chevron starts at 168 and the name at 58, which leaves 168 - 4 - 58 =
    // 106 for the name before it is elided.
    const double nameWidth = std::max(0.0, chevronLeft - 4 - nameLeft);
    const QFont nameFont = textFont(13, 600);
    painter.setFont(nameFont);
    painter.setPen(AppTheme::instance().foreground());
    painter.drawText(QRectF(nameLeft, avatar.top(), nameWidth, kAvatar), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(nameFont).elidedText(name(), Qt::ElideRight, nameWidth));

    // Second row: the state dot with its glow, and the state's words.
    const QFont stateFont = textFont(11.5, 600);
    const double rowTop = avatar.bottom() + kRowGap;
    const double rowHeight = QFontMetricsF(stateFont).height();
    const QRectF dot(kCardPadding, rowTop + (rowHeight - 7) / 2, 7, 7);
    // The glow is painted first, so the solid dot lies on top of it.
    paintShadow(painter, dot, 3.5, Shadow{withAlpha(m_stateColor, 0.7), QPointF(), 6});
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_stateColor);
    painter.drawEllipse(dot);
    painter.setFont(stateFont);
    painter.setPen(m_stateColor);
    const double textLeft = dot.right() + 8;
    painter.drawText(QRectF(textLeft, rowTop, box.width() - kCardPadding - textLeft, rowHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, m_stateText);
}

// --- Sidebar ---

Sidebar::Sidebar(std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_scroll(new QScrollArea(this)),
      m_content(new ListContent([this](QPainter& painter) { paintHighlight(painter); })),
      m_profile(new ProfileCard([this] { m_onSelect(99); }, this)) {
    setFixedWidth(kMargin + kPanelWidth);
    // Both tweens belong to the sidebar but repaint the list content, because that is where the
    // highlight is drawn.
    m_topTween = makeTween(this, 160, &m_top, m_content);
    m_opacityTween = makeTween(this, 200, &m_opacity, m_content);
    // Wheel and keyboard scroll the list; no scroll bar shows, and the panel shows through.
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::TabFocus);
    // Two single steps move the list by one item.
    m_scroll->verticalScrollBar()->setSingleStep(kPitch / 2);
    // The scroll area takes ownership of the content here. It is not told to resize its widget, so
    // place() sets the content's size itself.
    m_scroll->setWidget(m_content);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateFade(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateFade(); });
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false); // setWidget turned it on
    for (int i = 0; i < destinations().size(); ++i)
        m_items << new NavItem(
            destinations().at(i), [this, i] { m_onSelect(i); }, m_content);
    // The shadow reaches beyond the column; a layer below it paints it.
    const Shadow shadow{QColor(), QPointF(0, 8), 24};
    auto* back = new BackLayer(this, [](QPainter& painter, const QRectF& owner) {
        const QRectF panel(owner.left() + kMargin, owner.top(), kPanelWidth,
                           std::max(0.0, owner.height() - kMargin));
        paintShadow(painter, panel, 18, Shadow{shield().shadow, QPointF(0, 8), 24});
    });
    back->setMargins(shadowReach(shadow));
    // The content and the shadow layer are widgets of their own, so each is asked to repaint along
    // with the sidebar.
    connect(&AppTheme::instance(), &AppTheme::changed, this, [this, back] {
        update();
        m_content->update();
        back->update();
    });
}

QRectF Sidebar::panelRect() const {
    // The margin lies at the left and the bottom; the panel touches the column's top and right
    // edges.
    return QRectF(kMargin, 0, kPanelWidth, std::max(0, height() - kMargin));
}

QRectF Sidebar::listRect() const {
    const QRectF panel = panelRect();
    // Measured with the same size and weight as the caption in paintEvent, so the list starts just
    // below what is drawn there.
    const double caption = QFontMetricsF(textFont(10.5, 700)).height();
    const double top = panel.top() + kPaddingTop + caption + kCaptionGap;
    // This is the list's full height, even where less of it is shown. The last item has no gap
    // after it: eleven items take ten pitches plus one item height.
    return QRectF(panel.left() + kPadding, top, panel.width() - 2 * kPadding,
                  kPitch * (m_items.size() - 1) + NavItem::kHeight);
}

void Sidebar::place() {
    const QRectF list = listRect();
    const QRectF panel = panelRect();
    const int cardHeight = m_profile->sizeHint().height();
    // The card is placed first, measured up from the panel's bottom, because the room left for the
    // list depends on where it starts.
    const QRect card = QRectF(panel.left() + kPadding, panel.bottom() - kPadding - cardHeight,
                              panel.width() - 2 * kPadding, cardHeight)
                           .toRect();
    m_profile->setGeometry(card);
    // The card stays whole; the list gets the room above it and scrolls when that is too little.
    const int listHeight = int(list.height());
    const int room = std::max(0, card.top() - kListGap - int(list.top()));
    // With a list 500 high and room for 320, the scroll area becomes 320 high while the content
    // keeps its 500 and scrolls inside it. With room to spare the area is only as high as the
    // list.
    m_scroll->setGeometry(int(list.left()), int(list.top()), int(list.width()), std::min(listHeight, room));
    m_content->resize(int(list.width()), listHeight);
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(0, i * kPitch, int(list.width()), NavItem::kHeight);
    // Comes after the new geometry, which it measures against, and before updateFade, which reads
    // the scroll position it may have moved.
    keepSelectedInView();
    updateFade();
}

bool Sidebar::moreAbove() const {
    return m_scroll->verticalScrollBar()->value() > 0;
}

bool Sidebar::moreBelow() const {
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    return bar->value() < bar->maximum();
}

void Sidebar::updateFade() {
    // The edges in the list's own coordinates; an edge with nothing beyond it does not fade.
    const double shownTop = m_scroll->verticalScrollBar()->value();
    // An edge a billion pixels away gives a factor of 1 for any point in the list, so a list end
    // that is fully in view is not dimmed.
    const double top = moreAbove() ? shownTop : -1e9;
    const double bottom = moreBelow() ? shownTop + m_scroll->viewport()->height() : 1e9;
    m_fadeTop = top;
    m_fadeBottom = bottom;
    for (NavItem* item : m_items)
        item->setFade(top - item->y(), bottom - item->y(), kFadeReach);
    m_content->update();
}

void Sidebar::keepSelectedInView() {
    // An index outside the list leaves the scroll position alone.
    if (m_page >= 0 && m_page < m_items.size())
        m_scroll->ensureWidgetVisible(m_items[m_page], 0, kFadeReach); // clear of the fading edge
}

void Sidebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// May be called with an unchanged frame: the item and card setters return early when their value
// is the same, and tweenTo leaves a running tween with the same target alone.
void Sidebar::setFrame(const Frame& frame) {
    for (int i = 0; i < m_items.size(); ++i) {
        NavItem* item = m_items[i];
        item->setSelected(frame.page == i);
        // Index 1 is Scan, the item with the spinner, and 7 below is Threats, the one with the
        // badge.
        item->setSpinning(i == 1 && frame.scanning);
        item->setBadge(i == 7 ? frame.threatsOpen : 0);
    }
    // 99 is the value of AppShell::kAccountPage, and the same number the card's tap sends to the
    // callback.
    m_profile->setSelected(frame.page == 99);
    m_profile->setEmail(frame.email);
    m_profile->setState(frame.stateColor, frame.stateText);

    // The highlight sits on a listed page and fades out elsewhere (the account page, or the
    // settings page reached through an unlisted index).
    const bool listed = frame.page >= 0 && frame.page < m_items.size();
    // The clamp gives an unlisted page a position inside the list too, so 99 becomes the last
    // item's. It is used only when no earlier position exists.
    const double top = kPitch * std::clamp(frame.page, 0, int(m_items.size()) - 1);
    const double opacity = listed ? 1 : 0;
    if (!m_placed) {
        // The first frame shows the highlight in place.
        m_placed = true;
        m_top = top;
        m_opacity = opacity;
    } else {
        // For an unlisted page the highlight fades out where it stands instead of sliding away. On
        // the way back it slides from that place while fading in.
        if (listed)
            tweenTo(m_topTween, &m_top, top);
        tweenTo(m_opacityTween, &m_opacity, opacity);
    }
    // Keeps the last listed position while an unlisted page is open; a negative value means there
    // has been none so far.
    m_targetTop = listed ? top : m_targetTop < 0 ? top : m_targetTop;
    m_targetOpacity = opacity;
    // Scrolls only when the selected page changes. Frames also arrive for status and activity
    // changes, and those must not pull the list back from where the user has scrolled it. On an
    // unlisted page m_page keeps the last listed one.
    if (listed && frame.page != m_page) {
        m_page = frame.page;
        keepSelectedInView();
    }
    update();
    m_content->update();
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ShieldColors& c = shield();
    const QRectF panel = panelRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.panel);
    painter.drawRoundedRect(panel, 18, 18);

    QFont caption = textFont(10.5, 700);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    painter.setFont(caption);
    painter.setPen(c.muted);
    const QRectF list = listRect();
    // The box is exactly as high as the caption line, since listRect added the same padding and
    // gap around that line.
    painter.drawText(QRectF(list.left() + 14, panel.top() + kPaddingTop, list.width() - 14,
                            list.top() - kCaptionGap - panel.top() - kPaddingTop),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MENU"));
}

void Sidebar::paintHighlight(QPainter& painter) const {
    if (m_opacity <= 0)
        return;
    const ShieldColors& c = shield();
    const QRectF box(0, m_top, m_content->width(), NavItem::kHeight);
    // The target painter and place are parameters because the same drawing goes either straight
    // onto the content or into a layer, whose origin is the highlight's own corner.
    const auto paint = [&](QPainter& to, const QRectF& at) {
        QLinearGradient fill(at.topLeft(), at.topRight());
        fill.setColorAt(0, withAlpha(c.brand, 0.24));
        fill.setColorAt(1, withAlpha(c.accent, 0.10));
        to.setOpacity(m_opacity);
        to.setPen(Qt::NoPen);
        to.setBrush(fill);
        to.drawRoundedRect(at, 12, 12);
    };
    // The fade takes a height within the highlight, and the box's top turns it into a list
    // coordinate. While sliding, the highlight therefore fades by where it is at that moment, not
    // by the item it is heading for.
    const auto fade = [&](double y) { return edgeFade(box.top() + y, m_fadeTop, m_fadeBottom, kFadeReach); };
    if (fade(0) >= 1 && fade(box.height()) >= 1) {
        paint(painter, box);
        return;
    }
    // It fades with the item under it.
    paintFaded(painter, box, m_content->devicePixelRatioF(), fade,
               [&](QPainter& inner) { paint(inner, QRectF(QPointF(), box.size())); });
}

} // namespace talvix
