/*
 * Offers a chip for each installed browser the engine reports and walks the user through adding
 * the extension. read() fetches the browsers, and rebuild() turns the answer and m_busy into fresh
 * chips, a single line of text or nothing. A pressed chip starts add(), which opens the browser's
 * store page if there is a link, or else has the engine prepare the files and shows a dialog of
 * steps. In the second case m_busy holds the browser's name until that dialog closes, and
 * rebuild() runs at both ends to show and remove the spinner.
 */
#include "features/internet/extension_setup.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_exception.h"
#include "core/platform/browser_start.h"
#include "features/internet/internet_common.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/engine_poll.h"
#include "kit/flow_layout.h"
#include "kit/icon_view.h"
#include "kit/modal_overlay.h"
#include "kit/plain_label.h"
#include "kit/spinner.h"
#include "kit/tab_order.h"
#include "kit/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvix::internet {

namespace {

// A rounded surface in the panel colour.
class Surface : public QWidget {
public:
    explicit Surface(double radius) : m_radius(radius) {
        // The colours are read while painting, so a theme change needs no more than a repaint.
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(box, shield().panel);
        p.setPen(QPen(shield().divider, 1));
        p.drawPath(box);
    }

private:
    double m_radius;
};

// A button whose face is a layout of child widgets on a painted rounded box. It has no button
// text, so both its size and its look are supplied here.
class Chip : public QPushButton {
public:
    Chip() {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }
    // Sized by what it holds, not by a button text it has none of.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset puts the one-pixel outline on whole pixels: at a width of 100 its
        // centre runs from 0.5 to 99.5 and fills the first and last column. Without it the stroke
        // would straddle the edge and be half cut off.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(box, underMouse() && isEnabled() ? shield().hover : shield().panel);
        p.setPen(QPen(shield().divider, 1));
        p.drawPath(box);
    }
};

// A step's number in white on a round disc of the brand colour. The disc is painted here, not
// by a style sheet on the label: that would run the label through a sheet style of its own and
// set the sheet again on every frame of a theme change.
class Badge : public QWidget {
public:
    explicit Badge(int number) {
        setFixedSize(24, 24);
        QLabel* label = plainLabel(QString::number(number), 13, QFont::Bold, Qt::white, false, this);
        label->setAlignment(Qt::AlignCenter);
        // The label is placed by hand, without a layout. This works in the constructor because
        // setFixedSize() has already resized the widget, so rect() is 24 by 24.
        label->setGeometry(rect());
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath disc;
        disc.addEllipse(QRectF(rect()));
        p.fillPath(disc, shield().brand);
    }
};

} // namespace

ExtensionSetup::ExtensionSetup(EngineClient* client, StoreLinks links, QWidget* parent)
    : QWidget(parent), m_client(client), m_links(std::move(links)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_chipBox = new QWidget;
    m_flow = new FlowLayout(m_chipBox, 8, 8);
    m_flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chipBox);
    m_line = muted();
    m_line->setObjectName(QStringLiteral("setupLine"));
    column->addWidget(m_line);
    // Neither part shows until read() has an answer, so the page doesn't claim anything about the
    // browsers too early.
    m_chipBox->hide();
    m_line->hide();
    setMinimumHeight(8); // a small gap before the first answer
    m_readAgain = new ReadAgain(
        *m_client, [this] { spawn(read(), QStringLiteral("extension set-up")); }, this);
    spawn(read(), QStringLiteral("extension set-up"));
}

QCoro::Task<> ExtensionSetup::read() {
    std::optional<ExtensionSetupAnswer> answer;
    bool failed = false;
    try {
        const QJsonObject json = co_await alive(this, m_client->extensionSetup());
        answer = ExtensionSetupAnswer::fromJson(json, m_links);
    } catch (const EngineException&) {
        failed = true;
    }
    if (answer) {
        m_available = answer->available;
        m_browsers = answer->browsers;
        m_readAgain->succeeded();
    } else if (failed) {
        // A failed read says nothing rather than that no browser is installed.
        m_browsers.reset();
        m_readAgain->failed();
    }
    rebuild();
    emit ready();
}

void ExtensionSetup::rebuild() {
    // The chips are made anew around a set-up: the focused one hands the focus to its successor
    // before it goes, or the focus would pass on down the page (and scroll it there).
    QString focused;
    // The focus is remembered by object name because the new chip is a different widget. The name
    // holds the browser's name, which stays the same across a rebuild.
    for (QWidget* chip : std::as_const(m_chips))
        if (chip->hasFocus())
            focused = chip->objectName();
    QList<QWidget*> old;
    // takeAt() hands over the layout item but leaves the widget alive as a child of the box. The
    // item is deleted here, while the widget waits in the old list until the focus has moved on.
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        if (QWidget* w = item->widget())
            old.append(w);
        delete item;
    }
    m_chips.clear();
    // There are three outcomes: chips when there are browsers to offer, a line when the engine
    // answered but there are none or set-up isn't available, and nothing at all when there is no
    // answer.
    if (m_browsers && m_available && !m_browsers->isEmpty()) {
        for (const SetupBrowser& b : *m_browsers) {
            QWidget* chip = link(b);
            m_flow->addWidget(chip);
            m_chips.append(chip);
        }
        // Made after the window was shown: Qt would put them last in its Tab order.
        placeInTabOrder(m_chipBox, m_chips);
        m_chipBox->show();
        m_line->hide();
        for (QWidget* chip : std::as_const(m_chips)) {
            // If no chip had the focus, the remembered name is empty and matches nothing, since
            // every chip's name starts with "chip:".
            if (chip->objectName() == focused) {
                // Busy, it stays enabled to keep the focus; its press waits (see link()).
                chip->setEnabled(true);
                chip->show(); // the layout would show it only later, and a hidden one takes no focus
                chip->setFocus(Qt::OtherFocusReason);
            }
        }
    } else if (m_browsers) {
        m_line->setText(setupLine(m_available));
        m_line->show();
        m_chipBox->hide();
    } else {
        m_chipBox->hide();
        m_line->hide();
    }
    // The old chips are hidden at once but deleted later. add() runs up to its first wait inside
    // the click, so this rebuild can happen while the pressed chip is still emitting clicked(),
    // and deleting it here would destroy the sender.
    for (QWidget* w : std::as_const(old)) {
        w->hide();
        w->deleteLater();
    }
}

QWidget* ExtensionSetup::link(const SetupBrowser& browser) {
    auto* chip = new Chip;
    chip->setObjectName(QStringLiteral("chip:") + browser.name);
    chip->setToolTip(chipTooltip(browser.name));
    chip->setEnabled(!m_busy);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // m_busy names the one browser being set up, so that chip alone swaps its logo for a spinner.
    // A browser without a logo of its own gets a general icon.
    if (m_busy && *m_busy == browser.name) {
        row->addWidget(new Spinner(18, 2.2));
    } else if (const QString logo = browserLogo(browser.name); !logo.isEmpty()) {
        auto* image = new QLabel;
        image->setPixmap(QIcon(logo).pixmap(20, 20));
        image->setFixedSize(20, 20);
        row->addWidget(image);
    } else {
        row->addWidget(new IconView(QStringLiteral("public"), 20, &ShieldColors::accent));
    }
    QLabel* name = plainLabel(browser.name, 14, QFont::DemiBold);
    followForeground(name);
    row->addWidget(name);
    row->addWidget(new IconView(QStringLiteral("open_in_new"), 16, &ShieldColors::muted));
    // The icon and labels cover most of the chip. Letting mouse events through them means a press
    // anywhere lands on the button and the pointer counts as over it.
    for (QWidget* child : chip->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The browser is captured by value, because a later read() replaces the list that the
    // reference points into.
    connect(chip, &QPushButton::clicked, this, [this, browser] {
        if (!m_busy)
            spawn(add(browser), QStringLiteral("extension set-up"));
    });
    return chip;
}

QCoro::Task<> ExtensionSetup::add(SetupBrowser browser) {
    if (m_busy)
        co_return;
    // This widget may be destroyed during any wait below, so members are used afterwards only if
    // self is still set. The window is tracked separately: it can outlive this widget, and then
    // the toast still has a place to show.
    QPointer self(this);
    QPointer<QWidget> context(window());
    // The store path never sets m_busy, so the chips stay as they are while the page opens. It
    // also reports added() whether or not the page opened.
    const QString store = m_links.forBrowser(browser.name);
    if (!store.isEmpty()) {
        const bool opened = co_await openInBrowser(browser.exe, store);
        if (context) {
            if (opened)
                showToast(context, storeToast(browser.name));
            else
                showToast(context,
                          QStringLiteral("Talvix couldn't open the store page. Open ") + store +
                              QStringLiteral(" in your browser."),
                          ToastKind::error);
        }
        if (self)
            emit added();
        co_return;
    }
    m_busy = browser.name;
    rebuild();
    // An unexpected exception is held until the chips are usable again and then thrown on to the
    // caller. Rethrowing inside the catch would skip the reset and leave m_busy set, which blocks
    // every later press.
    std::exception_ptr other;
    try {
        const QString pick = co_await m_client->startExtensionSetup(browser.name);
        QGuiApplication::clipboard()->setText(pick);
        // This waits until the user closes the dialog. The path is already on the clipboard by
        // then, which is why the dialog's button says "Copy again".
        if (self)
            co_await showSteps(browser.name, pick);
    } catch (const EngineException& e) {
        if (context)
            showToast(context, e.message(), ToastKind::error);
    } catch (...) {
        other = std::current_exception();
    }
    if (self) {
        m_busy.reset();
        rebuild();
        emit added();
    }
    if (other)
        std::rethrow_exception(other);
}

// Both strings are taken by value so that they live in the coroutine's frame for as long as the
// dialog is open.
QCoro::Task<> ExtensionSetup::showSteps(QString name, QString pick) {
    // The dialog's own card, as every dialog's: the panel colour is see-through in dark.
    auto* box = new DialogCard;
    box->setObjectName(QStringLiteral("stepsDialog"));
    box->setFixedWidth(460);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);
    QLabel* title = brandTitle(stepsTitle(name), 20, 700);
    title->setWordWrap(true);
    column->addWidget(title);
    int number = 1;
    for (const QString& step : steps(name)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new Badge(number++), 0, Qt::AlignTop);
        QLabel* text = plainLabel(step, 14, QFont::Normal, {}, true);
        followForeground(text);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    auto* pathBox = new Surface(10);
    auto* pathRow = new QVBoxLayout(pathBox);
    pathRow->setContentsMargins(12, 10, 12, 10);
    QLabel* path = themedLabel(pick, 13, QFont::Normal, &ShieldColors::accent, true);
    path->setObjectName(QStringLiteral("pick"));
    // A path may contain characters that look like markup. Plain text shows it exactly as it will
    // be pasted.
    path->setTextFormat(Qt::PlainText);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setWordWrap(true);
    pathRow->addWidget(path);
    column->addWidget(pathBox);
    column->addWidget(muted(stepsNote(name)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* copy =
        new CardButton(CardButtonLook::text, QStringLiteral("Copy again"), QStringLiteral("content_copy"));
    copy->setObjectName(QStringLiteral("copyAgain"));
    auto* done = new CardButton(CardButtonLook::filled, QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true); // the dialog opens on it, and Enter closes it
    buttons->addWidget(copy);
    buttons->addWidget(done);
    column->addLayout(buttons);
    connect(copy, &QPushButton::clicked, box, [pick] { QGuiApplication::clipboard()->setText(pick); });
    m_steps = ModalOverlay::open(window(), box);
    connect(done, &QPushButton::clicked, m_steps, [overlay = m_steps] {
        if (overlay)
            overlay->close(1);
    });
    // The task ends when the dialog has closed, by whatever way. The result code is ignored,
    // because add() does the same clean-up in each case.
    co_await closedWith(m_steps);
}

} // namespace talvix::internet
