/*
 * Builds the Help and About dialogs from small painted widgets and plain labels, and shows them as
 * a card on a modal overlay. showHelp() and showAbout() each make a header and a fill callback;
 * show() puts both into a DialogFrame, opens the overlay and waits until it is closed. The frame
 * keeps its header while setBody() swaps what is under it, which is how About changes to the
 * licences and back. The painted widgets read the theme at each paint, while label colours are set
 * once when a body is built.
 */
#include "features/help/help_dialogs.h"

#include "core/async.h"
#include "core/build_settings.h"
#include "core/licence_notices.h"
#include "core/platform/shell_links.h"
#include "kit/app_theme.h"
#include "kit/brand_tile.h"
#include "kit/card_button.h"
#include "kit/flow_layout.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/shadow.h"
#include "kit/toast.h"
#include "kit/wordmark.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace talvix {

namespace {

// The one source for both the address shown in Help and the text that "Copy email" puts on the
// clipboard, so the two cannot differ.
QString supportEmail() {
    return QStringLiteral(TALVIX_SUPPORT_EMAIL);
}

// The card's width never changes, so its height can be worked out before it is laid out:
// sizeHint() measures the content at this same width.
constexpr int kCardWidth = 600;
constexpr int kWindowReserve = 80;
constexpr int kOpenMs = 260;

bool darkTheme() {
    return AppTheme::instance().isDark();
}

QColor cardColor() {
    return darkTheme() ? QColor::fromRgba(0xFF0F1B2E) : QColor(Qt::white);
}

// Returns a label without a parent; the layout it is added to gives it one. The colour goes into
// the label's own palette at this moment, so it is a copy of the theme's colour and not a link to
// it.
QLabel* label(const QString& text, double px, int weight, const QColor& color, bool wrap = false) {
    auto* l = new QLabel(text);
    // Plain text keeps characters such as "<" and "&" as they are. Otherwise QLabel would guess
    // the format, and a licence paragraph that looks like markup would lose part of its text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    QFont font = AppTheme::instance().current().font();
    setPixelSizeF(font, px);
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// Like label(), but the font comes from AppTheme::brand(), which takes the weight as a number such
// as 650 and not as a QFont::Weight. It does not wrap, so it suits short titles.
QLabel* brandLabel(const QString& text, double weight, double px, const QColor& color) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppTheme::brand(weight, {.size = px}).font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// A square or round tile with a centred icon.
class IconTile : public QWidget {
public:
    // Brand is a filled white icon on the gradient, used for the Help header; Tint is an outlined
    // icon on a pale brand colour, used beside facts and answers.
    enum class Fill { Brand, Tint };
    IconTile(QString icon, double size, double iconSize, Fill fill, QWidget* parent = nullptr)
        : QWidget(parent), m_icon(std::move(icon)), m_iconSize(iconSize), m_fill(fill) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        if (m_fill == Fill::Brand) {
            p.setBrush(c.brandGradient(box));
            // The corner grows with the tile: at 52 pixels wide the radius is 52 * 0.28, about
            // 14.6. The tinted tile below keeps a fixed radius of 10 instead.
            p.drawRoundedRect(box, box.width() * 0.28, box.width() * 0.28);
            paintIcon(p, box, m_icon, Qt::white, IconStyle::Filled, m_iconSize);
        } else {
            p.setBrush(withAlpha(c.brand, 0.16));
            p.drawRoundedRect(box, 10, 10);
            paintIcon(p, box, m_icon, darkTheme() ? c.accent : c.brand, IconStyle::Outlined, m_iconSize);
        }
    }

private:
    QString m_icon;
    double m_iconSize;
    Fill m_fill;
};

// A rounded box in the hover colour, for facts, answers and the contact line.
class SoftBox : public QWidget {
public:
    explicit SoftBox(double radius = 14, QWidget* parent = nullptr) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(shield().divider, 1));
        p.setBrush(shield().hover);
        // A one-pixel pen is centred on its path, so the box is drawn in by half a pixel on each
        // side. Without that, half of the outline would fall outside the widget and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    double m_radius;
};

// A pill with an icon and a label; with an action it is a button.
class Chip : public QWidget {
public:
    // An empty action makes the chip a plain label: no hand cursor, no hover colour, and presses
    // pass through it. The feature list in About uses chips in this way.
    Chip(QString icon, QString text, std::function<void()> action = {}, QWidget* parent = nullptr)
        : QWidget(parent), m_icon(std::move(icon)), m_text(std::move(text)), m_action(std::move(action)) {
        QFont font = AppTheme::instance().current().font();
        setPixelSizeF(font, 13);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        // Left margin 12, icon 18, gap 7, the text, then 14 on the right. A text 100 wide gives
        // 151; paintEvent() starts the text at 37 and leaves it 151 - 37 - 12 = 102, two more than
        // it needs. Change these numbers and those in paintEvent() together, or the text is cut.
        const int w = 12 + 18 + 7 + QFontMetrics(font).horizontalAdvance(m_text) + 14;
        setFixedSize(w, 34);
        setAccessibleName(m_text);
        if (m_action) {
            setCursor(Qt::PointingHandCursor);
            // Qt repaints a widget with this attribute when the pointer enters or leaves it.
            // paintEvent() asks underMouse(), so without the attribute the hover colour would not
            // follow the pointer.
            setAttribute(Qt::WA_Hover);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.divider, 1));
        p.setBrush(m_action && underMouse() ? withAlpha(c.brand, 0.16) : c.hover);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        paintIcon(p, QRectF(12, (height() - 18) / 2.0, 18, 18), m_icon, c.accent, IconStyle::Outlined, 18);
        p.setPen(AppTheme::instance().foreground());
        p.drawText(QRectF(37, 0, width() - 37 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }
    // A press on a chip with an action is the chip's: it never reaches the dialog's barrier.
    void mousePressEvent(QMouseEvent* event) override {
        // The base class ignores the press, and Qt then offers an ignored press to the parent
        // widget.
        if (m_action)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The action runs on release and only inside the chip, so a press can be taken back by
        // dragging off it. The action may replace the body that holds this chip, as "Back" does,
        // so the chip has to outlive the call; setBody() sees to that by deleting later.
        if (m_action && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action();
    }

private:
    QString m_icon;
    QString m_text;
    std::function<void()> m_action;
};

// The shared card: a header band on the brand gradient with a close button, then the body,
// scrolling when the window is too low for it.
class DialogFrame : public QWidget {
public:
    // Takes the header into its own band, which becomes its parent. The band and the body stand in
    // one column inside the scroll area, so a long body scrolls the header away with it. There is
    // no body until setBody() is called.
    explicit DialogFrame(QWidget* header) {
        setObjectName(QStringLiteral("talvixDialogCard"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The content takes the width of the viewport, so wrapped texts break at the card's width.
        // The horizontal bar is off, so nothing wider than that could be reached by scrolling.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The viewport and the content both stay unfilled, because the card's colour and the
        // header's gradient are painted by this frame behind them. A filled child would cover
        // that.
        m_scroll->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 24);
        column->setSpacing(16);

        m_band = new QWidget;
        auto* bandRow = new QHBoxLayout(m_band);
        bandRow->setContentsMargins(24, 22, 16, 20);
        bandRow->addWidget(header, 1);
        m_close = new QPushButton;
        m_close->setIcon(
            QIcon(iconPixmap(u"close", 20, shield().muted, IconStyle::Outlined, devicePixelRatioF())));
        m_close->setIconSize(QSize(20, 20));
        m_close->setToolTip(QStringLiteral("Close"));
        m_close->setAccessibleName(QStringLiteral("Close"));
        m_close->setProperty("kind", QStringLiteral("text"));
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setFixedSize(36, 36);
        bandRow->addWidget(m_close, 0, Qt::AlignTop);
        // It opens on "Close" (without a control of its own the focus sat on the card, where no key
        // did anything).
        setFocusProxy(m_close);
        column->addWidget(m_band);
        m_column = column;
        m_scroll->setWidget(content);
        content->setAutoFillBackground(false); // setWidget() turns it on
        outer->addWidget(m_scroll);
        setFixedWidth(kCardWidth);
        // paintEvent() looks up the card, band and outline colours anew, so a repaint is enough
        // for them to follow a change of theme.
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

    QPushButton* closeButton() const { return m_close; }

    // Shows other body views under the same header (the old ones go), from the top, and takes
    // the height they need within the window's limit.
    void setBody(const QList<QWidget*>& views) {
        if (m_body) {
            // Later: the press that asked for the change is still being handled inside it.
            m_body->hide();
            // Hiding has already taken the old body out of the layout's height, since layouts skip
            // hidden widgets. It can therefore wait for the event loop to delete it while the new
            // body takes its place.
            m_body->deleteLater();
        }
        m_body = new QWidget;
        m_body->setObjectName(QStringLiteral("dialogBody"));
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(24, 0, 24, 0);
        column->setSpacing(16);
        for (QWidget* view : views)
            column->addWidget(view);
        // Goes after the band, and makes the scrolled content the new body's parent, so the frame
        // owns it from here.
        m_column->addWidget(m_body);
        m_body->show(); // now, not from the event loop: the height below counts it
        // The first fill happens in show() before the overlay is opened, when there is nothing to
        // refit or scroll yet. The steps below are for a swap inside an open card.
        if (!isVisible())
            return;
        // Works out the layout now instead of on the next event, so that refit() measures the new
        // body and not the one just hidden.
        m_scroll->widget()->layout()->activate();
        m_scroll->verticalScrollBar()->setValue(0);
        // The refit relies on the overlay being the frame's direct parent; with a widget in
        // between, the cast gives null and the card keeps its old height.
        if (auto* overlay = qobject_cast<ModalOverlay*>(parentWidget()))
            overlay->refit();
        update();
    }

    // The body's height at the card's width: its wrapped texts need the width to know it.
    bool hasHeightForWidth() const override { return true; }
    // Asks the scrolled content, not the scroll area, whose own size hint does not stand for the
    // full height of what it scrolls. The width can be passed on unchanged because the outer
    // layout has no margins. Content without a wrapped text has no height for width and gives its
    // plain hint.
    int heightForWidth(int width) const override {
        const QWidget* content = m_scroll->widget();
        return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    }
    QSize sizeHint() const override { return QSize(kCardWidth, heightForWidth(kCardWidth)); }

protected:
    // Paints in layers: the card, the header's tint, then the outline over both. The tint is
    // placed by the scroll position: scrolled down by 50, the content's y is -50 and the band, at
    // 0 within it, is painted from -50, so it moves with the header widgets on top of it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        const QRectF box = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(box, 24, 24);
        p.fillPath(shape, cardColor());
        // The band is a plain rectangle as wide as the card, so without the clip its top corners
        // would stick out past the card's rounded ones.
        p.setClipPath(shape);
        // The band scrolls with the content.
        const QRectF band(0, m_scroll->widget()->y() + m_band->y(), box.width(), m_band->height());
        QLinearGradient tint(band.topLeft(), band.bottomRight());
        tint.setColorAt(0, withAlpha(c.brand, 0.22));
        tint.setColorAt(1, withAlpha(c.accent, 0.10));
        p.fillRect(band, tint);
        p.setClipping(false);
        p.setPen(QPen(c.divider, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    }

private:
    QScrollArea* m_scroll;
    // The band first, then the current body; an old body stays in it, hidden, until it is deleted.
    QVBoxLayout* m_column = nullptr;
    // Null until the first setBody(), then the body on show. A replaced body is no longer
    // reachable from here, even while it waits to be deleted.
    QWidget* m_body = nullptr;
    QWidget* m_band;
    QPushButton* m_close;
};

// One tile of the fact row: a tinted icon, the muted name and the value under it. The value has an
// object name so that it can be told apart from the name, which is a QLabel too.
QWidget* factTile(const QString& icon, const QString& name, const QString& value) {
    auto* box = new SoftBox;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new IconTile(icon, 36, 20, IconTile::Fill::Tint));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(name, 11.5, 600, shield().muted));
    QLabel* shown = label(value, 14, 700, AppTheme::instance().foreground());
    shown->setObjectName(QStringLiteral("value"));
    texts->addWidget(shown);
    row->addLayout(texts, 1);
    return box;
}

QWidget* sectionLabel(const QString& text) {
    QLabel* l = label(text, 11, 700, shield().muted);
    // label() has no setting for letter spacing, so its font is copied, widened by 1.4 pixels a
    // letter and set again; changing the copy alone would do nothing.
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    l->setFont(f);
    return l;
}

// A pill on the brand gradient.
class VersionPill : public QLabel {
public:
    // The margins count towards the label's size hint and the fixed policy holds it to that hint,
    // so the pill is the text plus 20 across and 6 down and does not stretch with the column.
    explicit VersionPill(const QString& text) : QLabel(text) {
        setTextFormat(Qt::PlainText);
        QFont f = AppTheme::instance().current().font();
        setPixelSizeF(f, 12);
        f.setWeight(QFont::Bold);
        setFont(f);
        setContentsMargins(10, 3, 10, 3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    // Draws the text itself and does not call QLabel's painting, which would use the palette's
    // colour instead of white. The base class still supplies the text and the size.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(shield().brandGradient(box));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(box, Qt::AlignCenter, text());
    }
};

QWidget* aboutHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto* tile = new BrandTile(72);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new Wordmark(1.3));
    column->addWidget(label(QStringLiteral("Quiet protection for your devices"), 13, 400, shield().muted));
    column->addWidget(new VersionPill(QStringLiteral("Version " TALVIX_VERSION)));
    row->addLayout(column, 1);
    return header;
}

// Returns the views from top to bottom, without parents: facts, features, threat data and the foot
// with its links. They belong to nobody until setBody() lays them out. `licences` runs when the
// text link is pressed and may replace this whole body.
QList<QWidget*> aboutBody(const std::optional<QString>& engineVersion, std::function<void()> licences) {
    QList<QWidget*> body;
    auto* facts = new QWidget;
    auto* factRow = new QHBoxLayout(facts);
    factRow->setContentsMargins(0, 0, 0, 0);
    factRow->setSpacing(12);
    // Only a missing version reads "Not running"; a version that is present is shown as it stands.
    const QString engine = engineVersion ? *engineVersion : QStringLiteral("Not running");
    // Equal stretch shares the row among the three tiles. Without a scroll bar that is 600 - 48
    // for the body's margins - 24 for two gaps = 528, or 176 a tile, as long as no value needs
    // more.
    factRow->addWidget(
        factTile(QStringLiteral("apps"), QStringLiteral("App"), QStringLiteral(TALVIX_VERSION)), 1);
    factRow->addWidget(factTile(QStringLiteral("memory"), QStringLiteral("Engine"), engine), 1);
    factRow->addWidget(
        factTile(QStringLiteral("computer"), QStringLiteral("System"), QStringLiteral("Windows")), 1);
    body << facts;

    auto* features = new QWidget;
    auto* featureColumn = new QVBoxLayout(features);
    featureColumn->setContentsMargins(0, 0, 0, 0);
    featureColumn->setSpacing(10);
    featureColumn->addWidget(sectionLabel(QStringLiteral("WHAT PROTECTS YOU")));
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Made on the first call and kept, since the dialog and each return from the licences build
    // this body again.
    static const QList<QPair<QString, QString>> kFeatures = {
        {QStringLiteral("bolt"), QStringLiteral("Real-time protection")},
        {QStringLiteral("lock"), QStringLiteral("Ransomware shield")},
        {QStringLiteral("language"), QStringLiteral("Web protection")},
        {QStringLiteral("wifi"), QStringLiteral("Wi-Fi and home network")},
        {QStringLiteral("fingerprint"), QStringLiteral("Privacy guard")},
        {QStringLiteral("rocket_launch"), QStringLiteral("PC speed-up")},
    };
    for (const auto& [icon, name] : kFeatures)
        flow->addWidget(new Chip(icon, name));
    featureColumn->addWidget(chips);
    body << features;

    auto* intel = new SoftBox;
    auto* intelRow = new QHBoxLayout(intel);
    intelRow->setContentsMargins(14, 14, 14, 14);
    intelRow->setSpacing(12);
    intelRow->addWidget(new IconTile(QStringLiteral("hub"), 36, 20, IconTile::Fill::Tint), 0, Qt::AlignTop);
    auto* intelText = new QVBoxLayout;
    intelText->setSpacing(4);
    intelText->addWidget(
        label(QStringLiteral("Threat intelligence"), 14, 600, AppTheme::instance().foreground()));
    // Wrapped, and so the reason this body's height depends on its width:
    // DialogFrame::heightForWidth() has to be asked with the real width to leave room for all the
    // lines.
    intelText->addWidget(label(
        QStringLiteral("Talvix protects you with its own engine and open threat data: YARA-Forge rules, the "
                       "MalwareBazaar, ThreatFox and URLhaus feeds, OpenPhish, Feodo Tracker, Tranco and "
                       "Have I Been Pwned."),
        13, 400, shield().muted, true));
    intelRow->addLayout(intelText, 1);
    body << intel;

    // The author and notice lines on the left, "Licences" as a text link under them (so the three
    // links fit beside them), and the links on the right.
    auto* foot = new QWidget;
    auto* footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(0, 0, 0, 0);
    footRow->setSpacing(8);
    auto* credits = new QVBoxLayout;
    credits->setSpacing(2);
    credits->addWidget(
        label(QStringLiteral("Made by Talvix Labs"), 12.5, 600, AppTheme::instance().foreground()));
    credits->addWidget(
        label(QStringLiteral("© %1 Talvix Labs. All rights reserved.").arg(QDate::currentDate().year()), 11.5,
              400, shield().muted));
    QPushButton* licencesLink =
        cardButton(CardButtonLook::text, QStringLiteral("Licences"), {}, 18, {}, true);
    licencesLink->setObjectName(QStringLiteral("licencesLink"));
    licencesLink->setAccessibleName(QStringLiteral("Licences"));
    QFont linkFont = licencesLink->font();
    setPixelSizeF(linkFont, 11.5);
    licencesLink->setFont(linkFont);
    // The callback is moved into the connection and lives as long as the button. Calling it swaps
    // out the body this button is in, so the button must still exist when the call returns, which
    // the deferred delete in setBody() provides.
    QObject::connect(licencesLink, &QPushButton::clicked, licencesLink, [licences = std::move(licences)] {
        if (licences)
            licences();
    });
    credits->addWidget(licencesLink, 0, Qt::AlignLeft);
    footRow->addLayout(credits);
    footRow->addStretch(1);
    // Makes the action for a link chip. The address is turned into a QString here and owned by the
    // action. A chip's action is a plain call that cannot await, so the task from openLink() is
    // handed to spawn().
    const auto open = [](const char* link) {
        return [url = QString::fromUtf8(link)] { spawn(openLink(url), QStringLiteral("links")); };
    };
    footRow->addWidget(new Chip(QStringLiteral("public"), QStringLiteral("Website"), open(TALVIX_HOME_PAGE)),
                       0, Qt::AlignVCenter);
    footRow->addWidget(
        new Chip(QStringLiteral("privacy_tip"), QStringLiteral("Privacy"), open(TALVIX_PRIVACY_PAGE)), 0,
        Qt::AlignVCenter);
    footRow->addWidget(new Chip(QStringLiteral("gavel"), QStringLiteral("Terms"), open(TALVIX_TERMS_PAGE)), 0,
                       Qt::AlignVCenter);
    body << foot;
    return body;
}

// The registered licence notices: each package's name, then its paragraphs, selectable.
QList<QWidget*> licenceBody(std::function<void()> back) {
    // Built anew each time the licences are opened, with the "Back" row as the first view and one
    // box for each notice after it. Without notices only the "Back" row is left, so there is still
    // a way to return.
    QList<QWidget*> body;
    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(12);
    topRow->addWidget(brandLabel(QStringLiteral("Licences"), 650, 18, AppTheme::instance().foreground()), 1);
    topRow->addWidget(new Chip(QStringLiteral("arrow_back"), QStringLiteral("Back"), std::move(back)));
    body << top;
    for (const LicenceNotice& notice : licenceNotices()) {
        auto* box = new SoftBox;
        box->setObjectName(QStringLiteral("licenceNotice"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(8);
        QLabel* title = label(notice.package, 14, 600, AppTheme::instance().foreground(), true);
        title->setObjectName(QStringLiteral("licenceTitle"));
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(title);
        for (const QString& paragraph : notice.paragraphs) {
            // Wrapping is needed here: the card's width is fixed and it has no horizontal scroll
            // bar, so the end of a long line could not be read.
            QLabel* text = label(paragraph, 12.5, 400, shield().muted, true);
            text->setObjectName(QStringLiteral("licenceParagraph"));
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(text);
        }
        body << box;
    }
    return body;
}

QWidget* helpHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new IconTile(QStringLiteral("help_outline"), 52, 28, IconTile::Fill::Brand), 0,
                   Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(brandLabel(QStringLiteral("Help"), 650, 22, AppTheme::instance().foreground()));
    column->addWidget(label(QStringLiteral("Quick answers, and how to reach us"), 13, 400, shield().muted));
    row->addLayout(column, 1);
    return header;
}

// `context` is used just for the toast after copying the address; the rows themselves get their
// parent from setBody().
QList<QWidget*> helpBody(QWidget* context) {
    struct Answer {
        const char* icon;
        const char* question;
        const char* answer;
    };
    // Each entry becomes one row in this order, so a new question needs only a new entry. The
    // texts are read as UTF-8.
    static const Answer kAnswers[] = {
        {"radar", "Which scan should I run?",
         "Smart Scan checks the places threats usually land in a few minutes. Run a Full scan after removing "
         "a "
         "threat, or once a month."},
        {"inventory_2", "What happens to a quarantined file?",
         "It is encrypted and moved out of reach so it cannot run. Restore it from Quarantine only if you "
         "are sure "
         "it is safe."},
        {"shield", "The shield turned amber or red",
         "Amber means something needs attention, such as protection switched off or an old virus database. "
         "Red "
         "means a threat needs your action. Use Fix issues on Protection."},
        {"travel_explore", "Protect my browser too",
         "Add the Talvix extension from Internet Security to block dangerous and phishing sites in Chrome, "
         "Edge, "
         "Brave and Firefox."},
    };
    QList<QWidget*> body;
    for (const Answer& a : kAnswers) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(14);
        h->addWidget(new IconTile(QString::fromUtf8(a.icon), 36, 20, IconTile::Fill::Tint), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(
            label(QString::fromUtf8(a.question), 14, 600, AppTheme::instance().foreground(), true));
        texts->addWidget(label(QString::fromUtf8(a.answer), 13, 400, shield().muted, true));
        h->addLayout(texts, 1);
        body << row;
    }

    auto* contact = new SoftBox;
    auto* h = new QHBoxLayout(contact);
    h->setContentsMargins(14, 14, 14, 14);
    h->setSpacing(12);
    h->addWidget(new IconTile(QStringLiteral("support_agent"), 36, 20, IconTile::Fill::Tint));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(QStringLiteral("Need a hand?"), 14, 600, AppTheme::instance().foreground()));
    QLabel* address = label(supportEmail(), 13, 400, shield().muted);
    // Lets the address be marked and copied by hand as well as with the button beside it.
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setObjectName(QStringLiteral("supportEmail"));
    texts->addWidget(address);
    h->addLayout(texts, 1);
    // The chip may be pressed long after this function has returned, so the widget is held weakly.
    // If it is gone by then, the address is still copied and only the toast is left out.
    QPointer<QWidget> where(context);
    h->addWidget(new Chip(QStringLiteral("content_copy"), QStringLiteral("Copy email"), [where] {
        QApplication::clipboard()->setText(supportEmail());
        if (where)
            showToast(where, QStringLiteral("Support email copied."), ToastKind::info);
    }));
    h->addWidget(new Chip(QStringLiteral("help_outline"), QStringLiteral("Help centre"), [] {
        spawn(openLink(QStringLiteral(TALVIX_HOME_PAGE)), QStringLiteral("links"));
    }));
    body << contact;
    return body;
}

// The About body and the licences take turns in one card.
void showAboutBody(DialogFrame* frame, const std::optional<QString>& engineVersion);

// Puts the licences into the frame, with a "Back" that builds a new About body, since the old one
// is deleted on the swap. The version is copied into the callback, so About shows the same one
// after a round trip as when it was opened.
void showLicenceBody(DialogFrame* frame, const std::optional<QString>& engineVersion) {
    // The callback ends up inside a chip that the frame itself owns, so it refers to the frame
    // weakly and checks it before use.
    QPointer<DialogFrame> card(frame);
    frame->setBody(licenceBody([card, engineVersion] {
        if (card)
            showAboutBody(card, engineVersion);
    }));
}

// The other half of the pair: its "Licences" link leads to showLicenceBody(), whose "Back" leads
// here again. Each swap makes new callbacks, so the two can alternate without limit and without
// keeping old bodies.
void showAboutBody(DialogFrame* frame, const std::optional<QString>& engineVersion) {
    QPointer<DialogFrame> card(frame);
    frame->setBody(aboutBody(engineVersion, [card, engineVersion] {
        if (card)
            showLicenceBody(card, engineVersion);
    }));
}

// The common path of both dialogs. The frame is filled before the overlay opens, so the overlay
// gets a card that already knows its full height; setBody() sees that it is not visible yet and
// skips the refit.
QCoro::Task<> show(QWidget* context, QWidget* header, std::function<void(DialogFrame*)> fill) {
    auto* frame = new DialogFrame(header);
    fill(frame);
    ModalOverlay* overlay = ModalOverlay::open(context, frame, true, kOpenMs, kWindowReserve);
    QPointer<ModalOverlay> watch(overlay);
    // The overlay is the connection's context, so the connection ends with it.
    QObject::connect(frame->closeButton(), &QPushButton::clicked, overlay, [watch] {
        if (watch)
            watch->close(0);
    });
    // Holds the caller until the overlay is closed, whether by this button or in another way.
    co_await closedWith(overlay);
}

} // namespace

// Without a context no dialog is made and the task completes at once.
QCoro::Task<> showHelp(QWidget* context) {
    if (!context)
        co_return;
    // The plain pointer is enough here, because show() calls fill before it first suspends. What
    // has to last longer, the copy action, takes a QPointer in helpBody().
    std::function<void(DialogFrame*)> fill = [context](DialogFrame* frame) {
        frame->setBody(helpBody(context));
    };
    // QCoro tasks start when they are called, so the dialog is already open after this line and
    // the await below only waits for it to close.
    auto showing = show(context, helpHeader(), std::move(fill));
    co_await std::move(showing);
}

// The version is taken by value because a coroutine keeps its own copy of such a parameter; a
// reference could outlive the caller's string while the dialog is open.
QCoro::Task<> showAbout(QWidget* context, std::optional<QString> engineVersion) {
    if (!context)
        co_return;
    // Built and awaited by name: GCC 12 destroys some temporaries of an awaited expression twice.
    std::function<void(DialogFrame*)> fill = [engineVersion](DialogFrame* frame) {
        showAboutBody(frame, engineVersion);
    };
    auto showing = show(context, aboutHeader(), std::move(fill));
    co_await std::move(showing);
}

} // namespace talvix
