/*
 * Draws the dashboard's feature tiles, the strip of four facts and the banner for open threats.
 * Data comes in as plain values: a tile keeps its TileData and writes it into its child widgets in
 * apply(), the strip turns a status into facts and hands them to its cells, and the banner takes a
 * count. Feeding the same data again restarts neither a colour change nor a turning icon, so the
 * owner may do it on every status change. The grid and the strip choose their number of columns
 * from the width and place their children again on resize. Colours are read from the theme again
 * when it changes.
 */
#include "features/dashboard/dashboard_tiles.h"

#include "core/engine/protection_state.h"
#include "features/dashboard/paragraph.h"
#include "features/dashboard/status_hero.h"
#include "kit/app_theme.h"
#include "kit/elided_label.h"
#include "kit/entrance_fade.h"
#include "kit/glass_panel.h"
#include "kit/icon_view.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/shadow.h"
#include "kit/talvix_style.h"
#include "kit/talvix_switch.h"
#include "kit/tween.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <algorithm>

namespace talvix {
namespace {

// "1 item", "3 items": a fact's count reads as a sentence would.
QString counted(qint64 n, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so zero gives "0 items".
    return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

constexpr int kColorMs = 300;

// A plain function, so that its address can be given to labels as their colour source and called
// again after a theme change.
QColor mutedColor() {
    return shield().muted;
}

// A label whose colour follows the theme.
QLabel* themedLabel(const QString& text, const QFont& font, QColor (*color)()) {
    // Plain text is set so that Qt does not interpret markup in the text. A null colour function
    // means the theme's foreground colour.
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    const auto recolour = [l, color] {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color ? color() : AppTheme::instance().foreground());
        l->setPalette(p);
    };
    recolour();
    // With the label as context, the connection is dropped when the label is deleted, before the
    // captured pointer could go stale.
    QObject::connect(&AppTheme::instance(), &AppTheme::changed, l, recolour);
    return l;
}

} // namespace

// --- ActionButton ---

ActionButton::ActionButton(const QString& text, const QString& icon, std::function<void()> onPressed,
                           QWidget* parent)
    : QPushButton(text, parent), m_icon(icon) {
    setProperty("kind", QStringLiteral("text"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    connect(&AppTheme::instance(), &AppTheme::changed, this, &ActionButton::refreshIcon);
    setOnPressed(std::move(onPressed));
    refreshIcon();
}

// Having a function and being enabled are one and the same here: an empty function greys the
// button out. The icon is drawn again because its colour depends on the enabled state.
void ActionButton::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    setEnabled(bool(m_onPressed));
    refreshIcon();
}

void ActionButton::setIconName(const QString& icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    refreshIcon();
}

// Hides the QPushButton method of the same name, so the pixel size used for drawing the pixmap and
// Qt's own icon size stay equal.
void ActionButton::setIconSize(int px) {
    m_iconPx = px;
    QPushButton::setIconSize(QSize(px, px));
    refreshIcon();
}

void ActionButton::setSpinning(bool spinning) {
    // The spinner's existence is the state. An unchanged request returns here, so repeated feeding
    // does not throw the icon back to its starting angle.
    if (spinning == (m_spinner != nullptr))
        return;
    if (spinning) {
        // The turning icon stands in the icon's slot, which stays empty.
        m_spinner = new Spinning(m_icon, m_iconPx, this);
        // Clicks pass through the turning icon to the button beneath it.
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->show();
        placeSpinner();
    } else {
        delete m_spinner;
        m_spinner = nullptr;
    }
    refreshIcon();
}

void ActionButton::refreshIcon() {
    if (m_icon.isEmpty()) {
        setIcon(QIcon());
        return;
    }
    // The pixmap has its colour baked in, so this must run again after a change of theme, icon,
    // size, enabled state or spinner.
    QColor color = AppTheme::instance().current().textButton;
    if (!isEnabled())
        color = scaleAlpha(color, 0.45);
    // A transparent pixmap of the same size keeps the slot, so the text does not shift when the
    // spinner appears or goes.
    if (m_spinner)
        color = Qt::transparent;
    setIcon(QIcon(iconPixmap(m_icon, m_iconPx, color, IconStyle::Outlined, devicePixelRatioF())));
    QPushButton::setIconSize(QSize(m_iconPx, m_iconPx));
}

void ActionButton::placeSpinner() {
    if (!m_spinner)
        return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // Rebuilds the position at which the style draws the icon: icon, a 4 px gap and the text,
    // centred as one block. With an 18 px icon, 70 px of text and the centre at 100, the block is
    // 92 px wide and starts at 100 - 46 = 54.
    const int all = m_iconPx + 4 + fontMetrics().horizontalAdvance(text());
    const int x = content.center().x() - all / 2;
    m_spinner->move(x, content.center().y() - m_iconPx / 2 + 1);
}

// The spinner is in no layout, so it has to be moved by hand when the button's size changes.
void ActionButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeSpinner();
}

// --- Spinning ---

Spinning::Spinning(const QString& icon, int size, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_size(size) {
    // The turn runs evenly from 0 to 360 degrees and loops without end. Both ends look the same,
    // so the restart is not visible.
    setFixedSize(size, size);
    m_turn = new Tween(kTurnMs, QEasingCurve(QEasingCurve::Linear), this, Tween::WhenGated::Hold);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setLoopCount(-1);
    // update() has several overloads; qOverload<>() picks the one without arguments.
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_turn->play();
}

double Spinning::angle() const {
    return m_turn->currentValue().toDouble();
}

void Spinning::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre before the rotation, and the icon is drawn around it from
    // -size/2 to size/2. Rotating first would swing it around the corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle());
    // An unset colour falls back to the theme's button colour, read at each paint, so the next
    // frame follows a theme change.
    const QColor color = m_color.isValid() ? m_color : AppTheme::instance().current().textButton;
    paintIcon(p, QRectF(-m_size / 2.0, -m_size / 2.0, m_size, m_size), m_icon, color, IconStyle::Outlined,
              m_size);
}

// --- FeatureTile ---

QColor TileData::color() const {
    const ShieldColors& c = shield();
    // A switch that is off gives the warning colour whatever the flag says. A tile without a
    // switch has no value, which does not compare equal to false, so the flag decides there.
    if (value == false)
        return c.warning;
    return warn ? c.warning : c.safe;
}

// The 40 px icon box; its colour moves to a new one over 300 ms.
class TileIcon : public QWidget {
public:
    TileIcon(QString icon, QColor color) : m_icon(std::move(icon)), m_to(color), m_from(color) {
        setFixedSize(40, 40);
        m_tween = new Tween(kColorMs, QEasingCurve(QEasingCurve::InOutCubic), this);
        m_tween->setStartValue(0.0);
        m_tween->setEndValue(1.0);
        connect(m_tween, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    void set(const QString& icon, const QColor& color) {
        m_icon = icon;
        // Compared with the target and not with the colour on screen, so feeding the same colour
        // during a change lets it run on.
        if (color != m_to) {
            // The colour on screen must be taken before the target is overwritten. A change that
            // comes halfway then starts from the mixed colour and does not jump.
            m_from = shown();
            m_to = color;
            m_tween->play();
        }
        update();
    }
    // Mixes the two colours while the animation runs; at rest the target is the answer, so the
    // last frame's rounding does not matter.
    QColor shown() const {
        const bool running = m_tween->state() == QAbstractAnimation::Running;
        return running ? mixColor(m_from, m_to, m_tween->currentValue().toDouble()) : m_to;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = shown();
        QLinearGradient fill(0, 0, width(), 0);
        fill.setColorAt(0, withAlpha(color, 0.28));
        fill.setColorAt(1, withAlpha(color, 0.08));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        paintIcon(p, QRectF(rect()), m_icon, color, IconStyle::Outlined, 21);
    }

private:
    QString m_icon;
    QColor m_to;
    QColor m_from;
    Tween* m_tween;
};

FeatureTile::FeatureTile(TileData data, QWidget* parent) : QWidget(parent), m_data(std::move(data)) {
    auto* content = new QWidget;
    // The fixed height makes a tile with no button or a one-line subtitle as tall as the others,
    // so the rows line up.
    content->setFixedHeight(kContentHeight);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    m_icon = new TileIcon(m_data.icon, m_data.color());
    top->addWidget(m_icon);
    top->addStretch(1);
    // Switch and button are created for each tile, needed or not; apply() shows or hides them, so
    // new data never has to change the layout's structure.
    m_switch = new TalvixSwitch(m_data.value.value_or(false));
    top->addWidget(m_switch, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addSpacing(12);

    QFont titleFont = pixelFont(16, 600);
    m_title = themedLabel(m_data.title, titleFont, nullptr);
    column->addWidget(m_title);
    column->addSpacing(3);
    m_subtitle = new Paragraph(m_data.subtitle);
    m_subtitle->setTextFont(pixelFont(13, 400));
    m_subtitle->setLineHeight(1.35);
    m_subtitle->setMaxLines(2);
    m_subtitle->setColorRole(&mutedColor);
    column->addWidget(m_subtitle);
    // Pushes the button to the bottom edge whatever the length of the subtitle.
    column->addStretch(1);

    m_action = new ActionButton({}, {});
    column->addWidget(m_action, 0, Qt::AlignRight);

    m_panel = new GlassPanel(content, QMargins(18, 16, 14, 12));
    m_panel->setLift(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    apply();
}

void FeatureTile::setData(TileData data) {
    m_data = std::move(data);
    apply();
}

QColor FeatureTile::colorShown() const {
    return m_icon->shown();
}

// Writes all of m_data into the children. The switch takes its value from the data on each feed,
// so after a failed action it goes back to what the status says.
void FeatureTile::apply() {
    m_icon->set(m_data.icon, m_data.color());
    m_switch->setVisible(m_data.value.has_value());
    m_switch->setValue(m_data.value.value_or(false));
    m_switch->setOnChanged(m_data.onChanged);
    m_title->setText(m_data.title);
    m_subtitle->setText(m_data.subtitle);
    // No label means no button. A label without a function leaves the button visible but disabled,
    // which is how a busy page blocks it.
    m_action->setVisible(!m_data.actionLabel.isEmpty());
    m_action->setText(m_data.actionLabel);
    // Text and icon come before the spinner, because a new spinner copies the icon name and is
    // placed by the width of the text.
    m_action->setIconName(m_data.actionIcon);
    m_action->setSpinning(m_data.actionSpinning);
    m_action->setOnPressed(m_data.onAction);
}

// --- TileGrid ---

TileGrid::TileGrid(QList<FeatureTile*> tiles, QWidget* parent) : QWidget(parent), m_tiles(std::move(tiles)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent layout that the height depends on the width; without it heightForWidth()
    // would not be asked.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < m_tiles.size(); ++i) {
        // The start value grows by 45 per tile, so they appear one after another: 140 for the
        // first, 185 for the second, 635 for the twelfth.
        auto* fade = new EntranceFade(m_tiles[i], 140 + i * 45, this);
        m_fades << fade;
    }
}

int TileGrid::columnsFor(int width, int count) {
    // Width sets the first choice and the count may lower it by one. At 1400 px, 9 tiles would
    // leave one alone in the third row (9 % 4 = 1), so three full columns are used; 12 tiles keep
    // their four.
    int columns = width >= 1400 ? 4 : width >= 860 ? 3 : width >= 560 ? 2 : 1;
    // No row of a single tile when three or more columns would leave one.
    if (columns >= 3 && count % columns == 1)
        --columns;
    return columns;
}

// The tallest tile sets the height for all rows. A widget whose height does not depend on its
// width reports -1, and its size hint is used instead.
static int tileHeight(const QList<FeatureTile*>& tiles, int tileWidth) {
    int h = 0;
    for (FeatureTile* tile : tiles)
        h = std::max(h, tile->heightForWidth(tileWidth) > 0 ? tile->heightForWidth(tileWidth)
                                                            : tile->sizeHint().height());
    return h;
}

int TileGrid::heightForWidth(int width) const {
    if (m_tiles.isEmpty())
        return 0;
    const int columns = columnsFor(width, int(m_tiles.size()));
    // There is one gap fewer than there are columns. The division drops the remainder, so a few
    // pixels may stay free at the right.
    const int tileWidth = (width - (columns * kGap - kGap)) / columns;
    // Rounds up, so a partly filled last row counts in full: 12 tiles in 3 columns make 4 rows, 11
    // tiles also make 4.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return rows * tileHeight(m_tiles, tileWidth) + (rows - 1) * kGap;
}

QSize TileGrid::sizeHint() const {
    return QSize(900, heightForWidth(900));
}

QSize TileGrid::minimumSizeHint() const {
    return QSize(200, 0);
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Places the fades, which wrap the tiles, without a layout. The sums must agree with
// heightForWidth(), or the last row would be cut off or leave a gap. With 3 columns, index 7 lands
// in row 2, column 1, both counted from 0.
void TileGrid::place() {
    if (m_tiles.isEmpty())
        return;
    const int columns = this->columns();
    const int tileWidth = (width() - (columns * kGap - kGap)) / columns;
    const int h = tileHeight(m_tiles, tileWidth);
    for (int i = 0; i < m_fades.size(); ++i) {
        const int row = i / columns;
        const int col = i % columns;
        m_fades[i]->setGeometry(col * (tileWidth + kGap), row * (h + kGap), tileWidth, h);
    }
    // When the height given does not fit this width, the parent layout is asked to measure again.
    // The test avoids asking on each resize, which could otherwise keep the two calling each
    // other.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

// --- FactsStrip ---

QList<Fact> FactsStrip::factsFor(const EngineStatus& status) {
    // Returns four facts in a fixed order, matching the four cells that setStatus() fills by
    // index.
    QList<Fact> facts;
    Fact last{QStringLiteral("history"), QStringLiteral("Last scan"), QStringLiteral("Never"), std::nullopt};
    if (status.lastScan) {
        const ScanRecord& scan = *status.lastScan;
        // A scan without an end time is shown by its start time.
        last.value = shortTime(scan.finishedAt.value_or(scan.startedAt));
        // For 1200 files this gives "1200 files, clean" without threats and "1200 files, 1 threat"
        // with one.
        last.detail = counted(scan.filesScanned, "file", "files") + QStringLiteral(", ") +
                      (scan.threatsFound != 0 ? counted(scan.threatsFound, "threat", "threats")
                                              : QStringLiteral("clean"));
    }
    facts << last;
    facts << Fact{QStringLiteral("update"), QStringLiteral("Database"),
                  status.lastUpdate ? shortTime(*status.lastUpdate) : QStringLiteral("Never updated"),
                  ProtectionState::databaseStale(status) ? QStringLiteral("Out of date")
                                                         : QStringLiteral("Up to date")};
    facts << Fact{QStringLiteral("inventory_2"), QStringLiteral("Quarantine"),
                  counted(status.quarantineCount, "item", "items"), std::nullopt};
    facts << Fact{QStringLiteral("schedule"), QStringLiteral("Next scan"),
                  status.nextScan ? shortTime(*status.nextScan) : QStringLiteral("Not scheduled"),
                  std::nullopt};
    return facts;
}

namespace {

// One fact: icon, capitalised label, value and the optional detail.
class FactCell : public QWidget {
public:
    FactCell() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 6, 14, 6);
        row->setSpacing(12);
        m_icon = new QWidget;
        m_icon->setFixedSize(20, 20);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        QFont labelFont = pixelFont(10.5, 600);
        labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
        m_label = themedLabel({}, labelFont, &mutedColor);
        column->addWidget(m_label);
        column->addSpacing(2);
        m_value = new ElidedLabel;
        m_value->setFont(pixelFont(14, 600));
        column->addWidget(m_value);
        m_detail = new ElidedLabel;
        m_detail->setFont(pixelFont(12, 400));
        column->addWidget(m_detail);
        row->addLayout(column, 1);
        // The icon is a bare widget painted from eventFilter(), which saves a class of its own.
        // The filter has to be in place before the first paint.
        m_icon->installEventFilter(this);
        connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { recolour(); });
        recolour();
    }
    void set(const Fact& fact) {
        m_iconName = fact.icon;
        m_label->setText(fact.label.toUpper());
        m_value->setText(fact.value);
        // A fact without a detail hides the line, so it takes no height in the column.
        m_detail->setVisible(fact.detail.has_value());
        m_detail->setText(fact.detail.value_or(QString()));
        m_icon->update();
    }
    QString value() const { return m_value->text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_icon && event->type() == QEvent::Paint) {
            QPainter p(m_icon);
            paintIcon(p, QRectF(m_icon->rect()), m_iconName, shield().accent, IconStyle::Outlined, 20);
            // Returning true stops the event here; the widget's own paint handler must not run
            // after the icon is drawn.
            return true;
        }
        return false;
    }

private:
    void recolour() {
        m_value->setColor(AppTheme::instance().foreground());
        m_detail->setColor(shield().muted);
    }
    QWidget* m_icon;
    QString m_iconName;
    QLabel* m_label;
    ElidedLabel* m_value;
    ElidedLabel* m_detail;
};

} // namespace

FactsStrip::FactsStrip(const EngineStatus& status, QWidget* parent) : QWidget(parent) {
    passShadowsThrough(this); // its card's shadow paints in our parent, uncut
    m_area = new QWidget;
    m_grid = new QGridLayout(m_area);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    for (int i = 0; i < 4; ++i)
        m_cells << new FactCell;
    m_panel = new GlassPanel(m_area, QMargins(8, 14, 8, 14));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    place(4);
    setStatus(status);
}

void FactsStrip::setStatus(const EngineStatus& status) {
    m_facts = factsFor(status);
    // The list holds plain widgets because FactCell is local to this source. The cast holds as
    // long as the constructor fills the list with nothing else.
    for (int i = 0; i < m_cells.size() && i < m_facts.size(); ++i)
        static_cast<FactCell*>(m_cells[i])->set(m_facts[i]);
}

void FactsStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The 16 px are the panel's left and right margins of 8 each, so the columns are chosen by the
    // room the cells really have.
    place(columnsFor(width() - 16));
}

void FactsStrip::place(int columns) {
    // Resizing sends many events with the same column count, and those need no new layout.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget* cell : m_cells)
        m_grid->removeWidget(cell);
    // A QGridLayout keeps its old columns even when they are empty. Setting their stretch to 0
    // stops them from taking a share of the width after a change from four columns to two.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int i = 0; i < m_cells.size(); ++i)
        m_grid->addWidget(m_cells[i], i / columns, i % columns);
}

// --- ThreatsBanner ---

ThreatsBanner::ThreatsBanner(int count, std::function<void()> onReview, QWidget* parent)
    : QWidget(parent), m_onReview(std::move(onReview)) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new IconView(QStringLiteral("gpp_bad"), 30, &ShieldColors::danger));
    row->addSpacing(14);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_headline = themedLabel({}, pixelFont(16, 700), nullptr);
    column->addWidget(m_headline);
    auto* sub = themedLabel(QStringLiteral("See what each one is, then fix, ignore or trust it."),
                            pixelFont(13, 400), &mutedColor);
    sub->setWordWrap(true);
    column->addWidget(sub);
    row->addLayout(column, 1);
    row->addSpacing(12);

    m_review = new QPushButton(QStringLiteral("Review threats"));
    m_review->setCursor(Qt::PointingHandCursor);
    // Look and icon are set together and again on each theme change, because the danger colour is
    // copied into the look.
    const auto style = [this] {
        const QColor danger = shield().danger;
        WidgetLook look;
        look.face = danger;
        look.faceHover = danger.lighter(112);
        look.text = Qt::white;
        look.padding = QMargins(18, 10, 18, 10);
        TalvixStyle::setLook(m_review, look);
        m_review->setIcon(QIcon(iconPixmap(u"arrow_forward", 18, Qt::white)));
    };
    style();
    connect(&AppTheme::instance(), &AppTheme::changed, m_review, style);
    connect(m_review, &QPushButton::clicked, this, [this] {
        if (m_onReview)
            m_onReview();
    });
    row->addWidget(m_review, 0, Qt::AlignVCenter);

    m_panel = new GlassPanel(content, QMargins(22, 16, 18, 16));
    m_panel->setLift(true);
    // A tap on the card does the same as the button, so the whole banner leads to the review.
    m_panel->setOnTap([this] {
        if (m_onReview)
            m_onReview();
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    setCount(count);
}

// Noun and verb change together: "1 threat needs your decision", "3 threats need your decision".
QString ThreatsBanner::headline(int count) {
    return QString::number(count) + u' ' +
           (count == 1 ? QStringLiteral("threat needs") : QStringLiteral("threats need")) +
           QStringLiteral(" your decision");
}

void ThreatsBanner::setCount(int count) {
    m_count = count;
    m_headline->setText(headline(count));
}

QString ThreatsBanner::headlineShown() const {
    return m_headline->text();
}

} // namespace talvix
