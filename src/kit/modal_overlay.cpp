#include "kit/modal_overlay.h"

#include "kit/app_theme.h"
#include "kit/curves.h"
#include "kit/entry_field.h"
#include "kit/focus_ring.h"
#include "kit/icons.h"
#include "kit/plain_label.h"
#include "kit/pressable.h"
#include "kit/segmented_switch.h"
#include "kit/tween.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <coroutine>
#include <memory>

namespace talvix {

DialogCard::DialogCard(QWidget* parent) : QWidget(parent) {
    connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
}

void DialogCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(shield().divider, 1));
    p.setBrush(AppTheme::instance().current().surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

namespace {

QLabel* text(const QString& value, int px, bool strong, const QColor& color) {
    auto* label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(px);
    if (strong)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Waits for the overlay's answer. The waiting coroutine resumes from the event loop, never inside
// the overlay's own teardown, and also when the overlay goes away without an answer.
struct Answer {
    QPointer<ModalOverlay> overlay;
    int result = 0;
    QMetaObject::Connection connection;

    bool await_ready() const noexcept { return !overlay || overlay->closed(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        connection = QObject::connect(overlay.data(), &ModalOverlay::finished, [this, waiting](int value) {
            QObject::disconnect(connection);
            result = value;
            QMetaObject::invokeMethod(
                qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        });
    }
    int await_resume() const noexcept { return result; }
};

// Where the focus starts when the dialog opens: where the content sends it, else "Cancel" in a
// dialog that destroys (so Enter never confirms what the user has not moved to), else the default
// button, else the content itself.
QWidget* firstFocus(QWidget* content) {
    if (content->focusProxy())
        return content;
    const QList<QPushButton*> buttons = content->findChildren<QPushButton*>();
    const auto visible = [content](const QPushButton* b) {
        return b->isVisibleTo(content) && b->isEnabled();
    };
    const bool destroys = std::any_of(buttons.begin(), buttons.end(), [&](const QPushButton* b) {
        return visible(b) && b->property("kind").toString() == QLatin1String("danger");
    });
    if (destroys) {
        for (QPushButton* b : buttons) {
            if (visible(b) && b->text() == QLatin1String("Cancel"))
                return b;
        }
    }
    for (QPushButton* b : buttons) {
        if (visible(b) && b->isDefault())
            return b;
    }
    return content;
}

// A field that answers Enter itself (its own submit), which the dialog leaves alone.
bool takesEnter(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || w->inherits("QPlainTextEdit") || w->inherits("QTextEdit");
}

} // namespace

ModalOverlay::ModalOverlay(QWidget* window, QWidget* content, bool dismissible, int durationMs, int reserve)
    : QWidget(window), m_content(content), m_dismissible(dismissible), m_reserve(reserve) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    window->installEventFilter(this);
    // Escape reaches the dialog first, whichever of its controls has the focus.
    qApp->installEventFilter(this);
    m_tween = new Tween(durationMs, curves::outCubic(), this);
    connect(m_tween, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setShown(v.toDouble()); });
    connect(m_tween, &QAbstractAnimation::finished, this, [this] {
        if (m_closed) {
            deleteLater();
            return;
        }
        m_snapshot = QPixmap();
        m_content->show();
        focus_ring::focusFromKeyboard(firstFocus(m_content));
        update();
    });
}

ModalOverlay* ModalOverlay::open(QWidget* context, QWidget* content, bool dismissible, int durationMs,
                                 int reserve) {
    QWidget* window = context->window();
    auto* overlay = new ModalOverlay(window, content, dismissible, durationMs, reserve);
    if (QWidget* focused = QApplication::focusWidget(); focused && window->isAncestorOf(focused))
        overlay->m_focusBefore = focused;
    overlay->place();
    if (QLayout* layout = content->layout())
        layout->activate();
    overlay->show();
    overlay->raise();
    overlay->setFocus();
    // The entrance paints a snapshot of the content; the content itself appears at the end.
    overlay->m_snapshot = content->grab();
    content->hide();
    overlay->m_tween->play(0.0, 1.0);
    return overlay;
}

ModalOverlay::~ModalOverlay() {
    // Whoever waits must not wait for ever when the window goes away first.
    if (!m_closed) {
        m_closed = true;
        emit finished(0);
    }
}

void ModalOverlay::close(int result) {
    if (m_closed)
        return;
    m_closed = true;
    // The fade-out only shows; input goes to the window at once, focus back where it was.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // With nothing to go back to, the focus is dropped rather than left on the content: hiding a
    // focused widget passes the focus on along the chain, which scrolls the page to wherever it
    // lands. A button that waits for the focus (CardButton::setAvailable) takes it back later.
    if (m_focusBefore)
        m_focusBefore->setFocus();
    else if (QWidget* focused = QApplication::focusWidget();
             focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
    emit finished(result);
    m_snapshot = m_content->grab();
    m_content->hide();
    m_tween->play(m_shown, 0.0);
}

void ModalOverlay::place() {
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    const QSize hint = m_content->sizeHint();
    // The height is asked for the width the card will really have: a wrapped label's hint can
    // lie outside the card's own width limits.
    const int w = std::clamp(std::min(hint.width(), std::max(0, width() - 48)), m_content->minimumWidth(),
                             m_content->maximumWidth());
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : hint.height();
    const int shown = std::max(0, std::min(h, height() - m_reserve));
    m_content->setGeometry(QRect((width() - w) / 2, (height() - shown) / 2, w, shown));
}

void ModalOverlay::setShown(double shown) {
    m_shown = shown;
    update();
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (event->type() == QEvent::KeyPress && !m_closed && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* target = static_cast<QWidget*>(watched);
        const bool inside = target == this || isAncestorOf(target);
        if (inside && key == Qt::Key_Escape) {
            if (!m_held && m_escapeCloses)
                close(0);
            return true;
        }
        // Held busy, Enter presses nothing (a default button would press itself).
        if (inside && m_held && (key == Qt::Key_Return || key == Qt::Key_Enter))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), withAlpha(Qt::black, 0.45 * m_shown));
    if (m_snapshot.isNull())
        return;
    const QRectF box(m_content->geometry());
    const double scale = 0.96 + 0.04 * m_shown;
    p.setOpacity(m_shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    p.drawPixmap(box.topLeft(), m_snapshot);
}

bool ModalOverlay::focusNextPrevChild(bool next) {
    // Tab and Backtab go round the dialog's own controls, never to the page under it. A widget
    // that hands its focus to another (a spin box's own line) is no stop of its own: going to
    // it would put the focus back where it was.
    QList<QWidget*> chain;
    QWidget* w = m_content;
    do {
        if (w != m_content && m_content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy() && w->isVisible() && w->isEnabled())
            chain.append(w);
        w = w->nextInFocusChain();
    } while (w && w != m_content);
    if (chain.isEmpty() || m_closed)
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
    if (!m_content->geometry().contains(event->position().toPoint()) && m_dismissible && !m_held)
        close(0);
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        if (!m_held && m_escapeCloses)
            close(0);
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_closed) {
        // Outside a QDialog a push button's default does nothing: Enter presses the focused
        // button, else the default one. A held (busy) dialog takes no press.
        if (m_held)
            return;
        QWidget* focused = QApplication::focusWidget();
        QAbstractButton* press = nullptr;
        if (focused && m_content->isAncestorOf(focused) && !takesEnter(focused))
            press = qobject_cast<QAbstractButton*>(focused);
        if (!press && !(focused && takesEnter(focused))) {
            for (QPushButton* b : m_content->findChildren<QPushButton*>()) {
                if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                    press = b;
                    break;
                }
            }
        }
        if (press && press->isEnabled()) {
            press->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<int> closedWith(ModalOverlay* overlay) {
    Answer answer{overlay, 0, {}};
    const int result = co_await answer;
    co_return result;
}

QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString action, bool destructive,
                          QString icon) {
    auto* card = new DialogCard;
    card->setObjectName(QStringLiteral("talvixConfirm"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    const Theme& theme = AppTheme::instance().target();
    column->addWidget(text(title, 18, true, theme.onSurface));
    column->addWidget(text(message, 14, false, theme.colors.muted));
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setProperty("kind", QStringLiteral("text"));
    cancel->setCursor(Qt::PointingHandCursor);
    auto* yes = new QPushButton(action);
    yes->setProperty("kind", destructive ? QStringLiteral("danger") : QStringLiteral("filled"));
    yes->setCursor(Qt::PointingHandCursor);
    yes->setDefault(true);
    if (!icon.isEmpty()) {
        // The face is a filled colour in either theme: the icon is white like the text.
        yes->setIcon(QIcon(iconPixmap(icon, 18, Qt::white, IconStyle::Outlined, yes->devicePixelRatioF())));
        yes->setIconSize(QSize(18, 18));
    }
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    card->setMinimumWidth(360);
    card->setMaximumWidth(460);
    card->resize(card->sizeHint().expandedTo(QSize(420, 0)));

    // A destructive action starts on "Cancel": Enter never confirms it untouched.
    card->setFocusProxy(destructive ? cancel : yes);
    ModalOverlay* overlay = ModalOverlay::open(context, card, true);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(0); });
    QObject::connect(yes, &QPushButton::clicked, overlay, [overlay] { overlay->close(1); });
    Answer answer{overlay, 0, {}}; // a named awaiter: GCC 12 destroys some awaited temporaries twice
    const int result = co_await answer;
    co_return result == 1;
}

namespace {

// A part of the clock from `minimum` to `maximum`, wrapping past the ends: minutes with two digits
// ("07"), hours of the 12-hour clock as the en_US clock writes them ("7").
class ClockBox : public QSpinBox {
public:
    ClockBox(int minimum, int maximum, int value, bool twoDigits) : m_twoDigits(twoDigits) {
        setRange(minimum, maximum);
        setWrapping(true);
        setValue(value);
        setAlignment(Qt::AlignCenter);
        setButtonSymbols(QAbstractSpinBox::NoButtons); // arrows of our own above and below
        QFont f = font();
        setPixelSizeF(f, 28);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setMinimumSize(96, 60);
    }

protected:
    QString textFromValue(int value) const override {
        return m_twoDigits ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'))
                           : QString::number(value);
    }

private:
    bool m_twoDigits;
};

} // namespace

QCoro::Task<std::optional<QTime>> askTime(QWidget* context, QString title, QTime initial) {
    if (!initial.isValid())
        initial = QTime(0, 0);
    auto* card = new DialogCard;
    card->setObjectName(QStringLiteral("talvixTimePicker"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    const Theme& theme = AppTheme::instance().target();
    column->addWidget(text(title, 18, true, theme.onSurface));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    // The 12-hour clock with AM and PM, as the app's only locale (en_US) writes times.
    const int hourOfPeriod = initial.hour() % 12 == 0 ? 12 : initial.hour() % 12;
    auto* hour = new ClockBox(1, 12, hourOfPeriod, false);
    hour->setObjectName(QStringLiteral("hour"));
    hour->setAccessibleName(QStringLiteral("Hour"));
    auto* minute = new ClockBox(0, 59, initial.minute(), true);
    minute->setObjectName(QStringLiteral("minute"));
    minute->setAccessibleName(QStringLiteral("Minute"));
    // A field with a step button above (later) and below (earlier).
    const auto stepper = [&theme](QSpinBox* box, const QString& name) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        const auto arrow = [&](const QString& icon, const QString& what, int step) {
            auto* button = new QPushButton;
            button->setProperty("kind", QStringLiteral("text"));
            button->setCursor(Qt::PointingHandCursor);
            button->setIcon(QIcon(
                iconPixmap(icon, 22, theme.textButton, IconStyle::Outlined, button->devicePixelRatioF())));
            button->setIconSize(QSize(22, 22));
            button->setAccessibleName(what);
            button->setFocusPolicy(Qt::NoFocus);
            QObject::connect(button, &QPushButton::clicked, box, [box, step] { box->stepBy(step); });
            return button;
        };
        column->addWidget(arrow(QStringLiteral("expand_less"), name + QStringLiteral(" up"), 1), 0,
                          Qt::AlignHCenter);
        column->addWidget(box);
        column->addWidget(arrow(QStringLiteral("expand_more"), name + QStringLiteral(" down"), -1), 0,
                          Qt::AlignHCenter);
        return column;
    };
    fields->addStretch(1);
    fields->addLayout(stepper(hour, QStringLiteral("Hour")));
    fields->addWidget(text(QStringLiteral(":"), 28, true, theme.onSurface));
    fields->addLayout(stepper(minute, QStringLiteral("Minute")));
    fields->addSpacing(8);
    // The switch changes only when its owner says so: a pick is taken at once.
    auto periodRef = std::make_shared<QPointer<SegmentedSwitch>>();
    SegmentedSwitch* period = SegmentedSwitch::ofTexts(
        {{QStringLiteral("AM"), QStringLiteral("AM")}, {QStringLiteral("PM"), QStringLiteral("PM")}},
        initial.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"), [periodRef](const QString& value) {
            if (*periodRef)
                (*periodRef)->setCurrent(value);
        });
    *periodRef = period;
    period->setObjectName(QStringLiteral("period"));
    period->setAccessibleName(QStringLiteral("AM or PM"));
    fields->addWidget(period, 0, Qt::AlignVCenter);
    fields->addStretch(1);
    column->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setProperty("kind", QStringLiteral("text"));
    cancel->setCursor(Qt::PointingHandCursor);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setProperty("kind", QStringLiteral("filled"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    card->setMinimumWidth(320);
    card->resize(card->sizeHint().expandedTo(QSize(340, 0)));
    card->setFocusProxy(hour); // the dialog opens on the hours; Enter there answers OK

    ModalOverlay* overlay = ModalOverlay::open(context, card, true);
    // The fields are read when OK is pressed: the card goes with the overlay once it has faded.
    auto picked = std::make_shared<QTime>();
    QObject::connect(ok, &QPushButton::clicked, overlay, [picked, hour, minute, period, overlay] {
        const bool pm = period->current().toString() == QLatin1String("PM");
        *picked = QTime(hour->value() % 12 + (pm ? 12 : 0), minute->value());
        overlay->close(1);
    });
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(0); });
    Answer answer{overlay, 0, {}};
    const int result = co_await answer;
    if (result != 1 || !picked->isValid())
        co_return std::nullopt;
    co_return *picked;
}

namespace {

// The card of askText() and askChoice(): title and optional help text, themed as they follow the
// app's theme while the dialog is open.
DialogCard* askCard(const QString& name, const QString& title, const QString& help, QVBoxLayout** column) {
    auto* card = new DialogCard;
    card->setObjectName(name);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(24, 22, 24, 18);
    (*column)->setSpacing(10);
    QLabel* heading = plainLabel(title, 18, QFont::DemiBold, {}, true);
    heading->setObjectName(QStringLiteral("title"));
    followForeground(heading);
    (*column)->addWidget(heading);
    if (!help.isEmpty()) {
        QLabel* helpText = themedLabel(help, 13, QFont::Normal, &ShieldColors::muted, true);
        helpText->setObjectName(QStringLiteral("help"));
        (*column)->addWidget(helpText);
    }
    return card;
}

// A row of askChoice(): title over explanation and a hover wash.
class ChoiceRow : public Pressable {
public:
    ChoiceRow(const ChoiceOption& option, std::function<void()> onPressed)
        : Pressable(std::move(onPressed), behaviour(), nullptr) {
        setObjectName(option.value);
        setFocusPolicy(Qt::StrongFocus);
        focus_ring::setRadius(this, 12);
        setAccessibleName(option.title);
        setAccessibleDescription(option.explanation);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(2);
        QLabel* title = plainLabel(option.title, 14.5, QFont::DemiBold, {}, true);
        followForeground(title);
        column->addWidget(title);
        if (!option.explanation.isEmpty())
            column->addWidget(themedLabel(option.explanation, 13, QFont::Normal, &ShieldColors::muted, true));
        for (QLabel* label : findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&AppTheme::instance(), &AppTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    // Up and Down move between the choices (Space and Enter pick, as a tap does).
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down) {
            Pressable::keyPressEvent(event);
            return;
        }
        const QList<ChoiceRow*> rows = parentWidget()->findChildren<ChoiceRow*>(Qt::FindDirectChildrenOnly);
        const qsizetype at = rows.indexOf(this) + (key == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && at < rows.size())
            rows[at]->setFocus(key == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ShieldColors& c = shield();
        const QRectF box = QRectF(rect());
        p.setPen(Qt::NoPen);
        // The chips' hover fill at rest, washed with the brand colour under the pointer.
        const QColor lit = alphaBlend(withAlpha(c.brand, 0.14), c.hover);
        p.setBrush(mixColor(c.hover, lit, std::max(hoverShown(), pressed() ? 1.0 : 0.0)));
        p.drawRoundedRect(box, 12, 12);
    }

private:
    static Behaviour behaviour() {
        Behaviour b;
        b.hoverMs = 120;
        b.spinner = false;
        return b;
    }
};

} // namespace

QCoro::Task<std::optional<QString>> askText(QWidget* context, QString title, QString help, QString hint,
                                            QString action) {
    QVBoxLayout* column = nullptr;
    DialogCard* card = askCard(QStringLiteral("talvixAskText"), title, help, &column);
    auto* entry = new EntryField(hint);
    QLineEdit* field = entry->line();
    field->setObjectName(QStringLiteral("answer"));
    field->setAccessibleName(title);
    column->addSpacing(4);
    column->addWidget(entry);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setProperty("kind", QStringLiteral("text"));
    cancel->setCursor(Qt::PointingHandCursor);
    auto* next = new QPushButton(action);
    next->setProperty("kind", QStringLiteral("filled"));
    next->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(cancel);
    buttons->addWidget(next);
    column->addLayout(buttons);
    // The overlay focuses its content once shown: that is the field.
    card->setFocusProxy(field);
    card->setMinimumWidth(380);
    card->setMaximumWidth(480);
    card->resize(card->sizeHint().expandedTo(QSize(440, 0)));

    ModalOverlay* overlay = ModalOverlay::open(context, card, true);
    // The text is taken when answered: the card goes with the overlay once it has faded.
    auto typed = std::make_shared<QString>();
    const auto answer = [typed, field, overlay] {
        *typed = field->text();
        overlay->close(1);
    };
    QObject::connect(next, &QPushButton::clicked, overlay, answer);
    QObject::connect(entry, &EntryField::submitted, overlay, answer);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->close(0); });
    field->setFocus();
    Answer waiting{overlay, 0, {}};
    const int result = co_await waiting;
    if (result != 1)
        co_return std::nullopt;
    co_return *typed;
}

QCoro::Task<std::optional<QString>> askChoice(QWidget* context, QString title, QList<ChoiceOption> options) {
    QVBoxLayout* column = nullptr;
    DialogCard* card = askCard(QStringLiteral("talvixAskChoice"), title, QString(), &column);
    column->setContentsMargins(24, 22, 24, 22);
    column->addSpacing(4);
    auto picked = std::make_shared<int>(-1);
    QList<ChoiceRow*> rows;
    for (const ChoiceOption& option : options) {
        rows.append(new ChoiceRow(option, {}));
        column->addWidget(rows.last());
    }
    if (!rows.isEmpty())
        card->setFocusProxy(rows.first());
    card->setMinimumWidth(360);
    card->setMaximumWidth(460);
    card->resize(card->sizeHint().expandedTo(QSize(420, 0)));

    ModalOverlay* overlay = ModalOverlay::open(context, card, true);
    QPointer<ModalOverlay> guard(overlay);
    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setOnPressed([picked, i, guard] {
            *picked = i;
            if (guard)
                guard->close(1);
        });
    Answer waiting{overlay, 0, {}};
    const int result = co_await waiting;
    if (result != 1 || *picked < 0 || *picked >= options.size())
        co_return std::nullopt;
    co_return options[*picked].value;
}

} // namespace talvix
