#pragma once

// What the card and page tests share: a demo engine with a client, a window to show a card or a
// page in, the toasts asked for, and finders for the texts, buttons and the toast on screen.

#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "core/theme/theme_controller.h"
#include "features/settings/settings_page.h"
#include "kit/elided_label.h"
#include "kit/modal_overlay.h"
#include "kit/toast.h"
#include "support/demo_engine_process.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace talvix::test {

struct CardRig {
    std::unique_ptr<DemoEngineProcess> engine;
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<QWidget> window;

    bool start(quint64 seed = 5) {
        engine = std::make_unique<DemoEngineProcess>(0, seed);
        if (!engine->started())
            return false;
        EngineClient::TestOptions options;
        options.port = engine->port();
        client = EngineClient::forTests(options);
        window = std::make_unique<QWidget>();
        window->resize(900, 900);
        new QVBoxLayout(window.get());
        return true;
    }
    // `card` between two buttons, so the Tab order around it can be walked.
    template <typename Card> Card* showBetween(Card* card, QPushButton** before, QPushButton** after) {
        auto* layout = static_cast<QVBoxLayout*>(window->layout());
        *before = new QPushButton(QStringLiteral("before"));
        *after = new QPushButton(QStringLiteral("after"));
        layout->addWidget(*before);
        layout->addWidget(card);
        layout->addWidget(*after);
        layout->addStretch(1);
        window->show();
        return card;
    }
    template <typename Card> Card* show(Card* card) {
        static_cast<QVBoxLayout*>(window->layout())->addWidget(card);
        static_cast<QVBoxLayout*>(window->layout())->addStretch(1);
        window->show();
        return card;
    }
    bool scenario(const QByteArray& name) const {
        return engine->post("/demo/scenario/" + name).status == 200;
    }
    bool failNext(const QString& path, int count = 1, const QString& method = {}) const {
        QJsonObject fault{{"path", path}, {"mode", "error"}, {"count", count}, {"status", 503}};
        if (!method.isEmpty())
            fault.insert("method", method);
        return engine->fault(fault);
    }
    QString toast() const {
        ToastCard* card = ToastHost::of(window.get())->current();
        return card && !card->leaving() ? card->message() : QString();
    }
    ToastKind toastKind() const { return ToastHost::of(window.get())->current()->kind(); }
    // The open dialog; one that is closing does not count.
    ModalOverlay* dialog() const {
        for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>())
            if (!overlay->closed())
                return overlay;
        return nullptr;
    }
    void cleanup() {
        window.reset();
        client.reset();
        engine.reset();
    }
};

// The card rig with the status controller a page is given, and the page shown once it has loaded.
struct PageRig : CardRig {
    std::unique_ptr<StatusController> status;

    bool start(quint64 seed = 5) {
        if (!CardRig::start(seed))
            return false;
        status = std::make_unique<StatusController>(*client);
        return true;
    }
    // `page` in a 1240 x 900 window after its `loaded` signal; null when it never came.
    template <typename Page> Page* open(Page* page) {
        QSignalSpy loaded(page, &Page::loaded);
        show(page);
        window->resize(1240, 900);
        return loaded.wait(5000) ? page : nullptr;
    }
    void cleanup() {
        window.reset(); // the page goes before the controller it holds
        status.reset();
        CardRig::cleanup();
    }
};

// Counts the engine's answers to `method path` from start() on, each held a little (so two quick
// presses overlap as on a slow engine): a "slow" fault with a large count, read back.
struct RequestCount {
    static constexpr int kMany = 100000;
    const DemoEngineProcess& engine;
    QString path;
    QString method;

    bool start(int delayMs = 300) const {
        return engine.fault(
            {{"path", path}, {"method", method}, {"mode", "slow"}, {"delay_ms", delayMs}, {"count", kMany}});
    }
    int counted() const {
        for (const QJsonValue& f : engine.get("/demo/fault").object()["faults"].toArray())
            if (f["path"].toString() == path && f["method"].toString() == method)
                return kMany - f["count"].toInt();
        return kMany; // every one used up
    }
};

// Every toast asked for in a window, in order (also those a newer one replaced at once).
struct ToastSpy {
    explicit ToastSpy(QWidget* window) : spy(ToastHost::of(window), &ToastHost::shown) {}
    QSignalSpy spy;
    QString message(int i) const { return spy.at(i).at(0).toString(); }
    ToastKind kind(int i) const { return spy.at(i).at(1).value<ToastKind>(); }
    QString title(int i) const { return spy.at(i).at(2).toString(); }
    QStringList messages() const {
        QStringList out;
        for (const QList<QVariant>& args : spy)
            out << args.at(0).toString();
        return out;
    }
};

// The settings page against a demo engine in a 1240 x 800 window, with the toasts it showed.
struct SettingsRig {
    DemoEngineProcess engine{0, 3};
    std::unique_ptr<EngineClient> client;
    ThemeController* theme = nullptr;
    QWidget window;
    QPointer<SettingsPage> page;
    QStringList toasts;
    QList<ToastKind> kinds;

    SettingsRig() {
        EngineClient::TestOptions options;
        options.port = engine.port();
        client = EngineClient::forTests(options);
        theme = ThemeController::loadNow(&window);
        window.resize(1240, 800);
        new QVBoxLayout(&window);
        QObject::connect(ToastHost::of(&window), &ToastHost::shown, &window,
                         [this](const QString& message, ToastKind kind, const QString&) {
                             toasts << message;
                             kinds << kind;
                         });
    }
    // Shows the page (after the engine's `scenario`, when given) once it has loaded.
    bool open(const QByteArray& scenario = {}) {
        if (!scenario.isEmpty() && engine.post("/demo/scenario/" + scenario).status != 200)
            return false;
        page = new SettingsPage(*client, *theme, &window);
        window.layout()->addWidget(page);
        window.show();
        return QTest::qWaitForWindowExposed(&window) &&
               QTest::qWaitFor([this] { return page->loaded(); }, 15000);
    }
    // The engine's next `count` answers to `method` on `path` fail (`mode`) or come late.
    bool fault(const QString& path, const QString& mode, const QString& method, int count = 1,
               int delayMs = 0, int status = 503) const {
        QJsonObject f{
            {"path", path}, {"mode", mode}, {"method", method}, {"count", count}, {"status", status}};
        if (delayMs > 0)
            f.insert("delay_ms", delayMs);
        return engine.fault(f);
    }
};

// The texts of the labels below `root` that are not hidden.
inline QStringList texts(const QWidget* root) {
    QCoreApplication::processEvents(); // new rows are shown by a queued call
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

inline QLabel* labelNamed(const QWidget* root, const QString& name) {
    QCoreApplication::processEvents();
    for (QLabel* l : root->findChildren<QLabel*>(name))
        if (l->isVisibleTo(root))
            return l;
    return nullptr;
}

inline QPushButton* buttonWithText(const QWidget* root, const QString& text) {
    QCoreApplication::processEvents();
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}

inline QStringList buttonTexts(const QWidget* root) {
    QCoreApplication::processEvents();
    QStringList out;
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisibleTo(root))
            out << b->text();
    return out;
}

// The texts of the one-line labels below `root` that are not hidden.
inline QStringList lineTexts(const QWidget* root) {
    QCoreApplication::processEvents();
    QStringList out;
    for (const ElidedLabel* l : root->findChildren<ElidedLabel*>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

// A readable name of a control for comparisons: its text or name, after the item id of its row
// or the name of the nearest named widget around it.
inline QString controlName(const QWidget* w) {
    if (!w)
        return QStringLiteral("none");
    QString name = w->objectName();
    if (auto* b = qobject_cast<const QPushButton*>(w))
        name = b->text();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->property("itemId").isValid())
            return p->property("itemId").toString() + u' ' + name;
        if (name.isEmpty() && !p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName() + QStringLiteral(" switch");
    }
    return name;
}

inline QStringList controlNames(const QList<QWidget*>& widgets) {
    QStringList out;
    for (const QWidget* w : widgets)
        out << controlName(w);
    return out;
}

// The controls Tab reaches after `from`, in order, up to `until` (not included).
inline QList<QWidget*> tabWalk(QWidget* from, QWidget* until) {
    QApplication::setActiveWindow(from->window());
    from->setFocus(Qt::TabFocusReason);
    QList<QWidget*> out;
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == until || now == from || out.contains(now))
            break;
        out << now;
    }
    return out;
}

// The visible widgets named `name` below `root`, from top to bottom as laid out.
inline QList<QWidget*> topToBottom(const QWidget* root, const QString& name) {
    QCoreApplication::processEvents();
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisibleTo(root))
            out << w;
    std::sort(out.begin(), out.end(), [root](QWidget* a, QWidget* b) {
        return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
    });
    return out;
}

// The title and the texts of the buttons of an open dialog.
inline QStringList dialogTexts(const ModalOverlay* overlay) {
    return texts(overlay->content()) + buttonTexts(overlay->content());
}

// The colour a label's text is drawn in on screen: of the pixels of its box in a grab of its
// window, the one farthest from the commonest (the background).
inline QColor inkOnScreen(const QWidget* label) {
    const QImage grab = label->window()->grab().toImage();
    const double dpr = grab.devicePixelRatio();
    const QRect box(label->mapTo(label->window(), QPoint()), label->size());
    QHash<QRgb, int> counts;
    for (int y = int(box.top() * dpr); y <= int(box.bottom() * dpr) && y < grab.height(); ++y)
        for (int x = int(box.left() * dpr); x <= int(box.right() * dpr) && x < grab.width(); ++x)
            ++counts[grab.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const auto distance = [](QRgb a, QRgb b) {
        return std::max(
            {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    QRgb ink = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (distance(it.key(), background) > distance(ink, background))
            ink = it.key();
    return QColor(ink);
}

// Whether two colours are within `tolerance` levels in each channel.
inline bool closeColour(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace talvix::test
