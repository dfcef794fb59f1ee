// The whole app against the demo engine and the stand-in account service, filling the screen, then
// driven by clicks into a state nobody reaches by starting it, for screenshots (tools/shoot).
//
//   app_shots [--light] [--page N] [--scenario NAME] [--fault JSON]... [--signed-in]
//             [--click TEXT]... [--press NAME]... [--press-at NAME X Y]... [--type NAME TEXT]...
//             [--show NAME]... [--key NAME KEY]... [--advance SECONDS] [--answer PATHS]...
//             [--menu TEXT]... [--account-fault JSON]... [--switch-theme]... [--tab N]...
//             [--go N]... [--space]...
//
// Each --click presses the last visible button (or link, or big gradient button) whose text is TEXT, after
// the one before it has had a second to settle; "help" and "about" press the header's buttons. Each --answer
// is what the next file or folder dialog chooses: paths joined with "|", or an empty text for a cancel. A
// dialog that opens with no answer waiting is cancelled.
// --menu picks the entry of the open pop-up menu whose text is TEXT; --account-fault sends the
// stand-in account service a fault (slow, failing) for its next answers. --switch-theme switches
// to the other theme on the open page, as the header's theme button does. --tab presses Tab N
// times from the page's first control (Backtab for a negative N), to show the focus ring; --space
// presses Space on the focused control and --go N opens page N.
#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/async.h"
#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "core/platform/protector.h"
#include "core/secure_store.h"
#include "core/theme/theme_controller.h"
#include "features/account/account_service.h"
#include "features/help/help_dialogs.h"
#include "kit/app_theme.h"
#include "kit/file_dialogs.h"
#include "kit/gradient_button.h"
#include "press_named.h"
#include "support/account_demo_process.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <cstdio>
#include <deque>

using namespace talvix;
using namespace talvix::test;

namespace {

// The last match: a dialog's buttons come after those of the page under it.
QAbstractButton* buttonWithText(const QString& text) {
    QAbstractButton* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (auto* button : top->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text().remove(QLatin1Char('&')) == text)
                found = button;
        }
    }
    return found;
}

GradientButton* gradientWithText(const QString& text) {
    GradientButton* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* button : top->findChildren<GradientButton*>())
            if (button->isVisible() && button->label() == text)
                found = button;
    return found;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QElapsedTimer started;
    started.start();
    const QStringList args = app.arguments();
    TestHome home;
    const bool light = args.contains(QStringLiteral("--light"));
    const auto option = [&](const char* name) {
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i < 0 ? QString() : args.value(i + 1);
    };
    if (!option("--page").isEmpty())
        qputenv("TALVIX_START_PAGE", option("--page").toUtf8());
    DemoEngineProcess engine(0, 5);
    AccountDemoProcess demo;
    if (!engine.started() || !demo.started())
        return 1;
    if (!option("--scenario").isEmpty())
        engine.post("/demo/scenario/" + option("--scenario").toUtf8());
    for (int i = 0; i < args.size() - 1; ++i) {
        if (args[i] == QLatin1String("--fault"))
            engine.fault(QJsonDocument::fromJson(args[i + 1].toUtf8()).object());
        if (args[i] == QLatin1String("--account-fault"))
            demo.send("POST", "/demo/fault", args[i + 1].toUtf8());
    }
    // Start-up registers these before the shell is made.
    addLicenceNotices([] {
        QList<LicenceNotice> notices{
            LicenceNotice{QStringLiteral("Stalkerware Indicators (Echap)"), {stalkerwareAttribution()}}};
        return notices + bundledAssetNotices();
    });
    ThemeController* theme = ThemeController::loadNow(&app);
    (void)awaitTask(theme->set(light ? ThemeMode::Light : ThemeMode::Dark));
    AccountService::TestOptions options;
    options.baseUrl = demo.baseUrl();
    options.store = std::make_shared<SecureStore>(home.file("store"), userProtector(home.file("store")));
    AccountService* account = awaitTask(AccountService::loadForTests(options, &app));
    if (args.contains(QStringLiteral("--signed-in")))
        (void)awaitTask(account->signIn(QStringLiteral("demo@talvix.test"), QStringLiteral("demo-password")));
    EngineClient::TestOptions client;
    client.port = engine.port();
    std::deque<QStringList> answers;
    ScopedFileDialogHook dialogs{[&answers](const FileDialogRequest& request, FileDialogAnswer answer) {
        if (answers.empty()) {
            std::fprintf(stderr, "no --answer for the dialog \"%s\"\n", qPrintable(request.confirmText));
            answer({});
            return;
        }
        const QStringList paths = answers.front();
        answers.pop_front();
        answer(paths);
    }};
    QWidget window;
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    auto* talvix = new TalvixAntivirusApp(*theme, *account, &window, EngineClient::forTests(client));
    window.show();
    (void)QTest::qWaitFor([&] { return talvix->shell()->status().status().has_value(); }, 10000);
    QTest::qWait(800);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--advance")) {
            engine.advance(args.value(i + 1).toDouble());
            QTest::qWait(800);
            continue;
        }
        if (args[i] == QLatin1String("--answer")) {
            answers.push_back(args.value(i + 1).split(QLatin1Char('|'), Qt::SkipEmptyParts));
            continue;
        }
        if (args[i] == QLatin1String("--type") && i + 2 < args.size()) {
            // Keys typed into a field by object name (or the line edit inside it).
            QWidget* target = window.findChild<QWidget*>(args.value(i + 1));
            if (auto* edit = target ? target->findChild<QLineEdit*>() : nullptr)
                target = edit;
            if (target) {
                target->setFocus();
                QTest::keyClicks(target, args.value(i + 2));
            }
            QTest::qWait(1000);
            continue;
        }
        if (args[i] == QLatin1String("--key") && i + 2 < args.size()) {
            // A key ("Delete", "Down", "Space") pressed on the visible widget of that object name.
            QWidget* target = shownNamed(&window, args.value(i + 1));
            // A field's key goes to the line edit inside it, as when the user types there.
            if (auto* edit = target ? target->findChild<QLineEdit*>() : nullptr)
                target = edit;
            const QKeyCombination key = QKeySequence::fromString(args.value(i + 2))[0];
            if (target) {
                // No window manager activates the window under the virtual display.
                QApplication::setActiveWindow(target->window());
                target->setFocus(Qt::TabFocusReason);
                QTest::keyClick(target, key.key(), key.keyboardModifiers());
            } else {
                std::fprintf(stderr, "no widget %s\n", qPrintable(args.value(i + 1)));
            }
            QTest::qWait(1000);
            continue;
        }
        if (args[i] == QLatin1String("--switch-theme")) {
            (void)awaitTask(theme->set(AppTheme::instance().isDark() ? ThemeMode::Light : ThemeMode::Dark));
            QTest::qWait(1500);
            continue;
        }
        if (args[i] == QLatin1String("--show")) {
            // Scrolls the page so that the widget of that object name is in view.
            if (QWidget* target = window.findChild<QWidget*>(args.value(i + 1))) {
                for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
                    if (auto* area = qobject_cast<QScrollArea*>(up)) {
                        area->ensureWidgetVisible(target, 0, 0);
                        break;
                    }
                }
            }
            QTest::qWait(600);
            continue;
        }
        if (args[i] == QLatin1String("--go")) {
            // Another page, as its sidebar entry opens it.
            talvix->shell()->select(args.value(i + 1).toInt());
            QTest::qWait(1500);
            continue;
        }
        if (args[i] == QLatin1String("--space")) {
            // Space on the focused control, as a keyboard user presses it.
            if (QWidget* focused = QApplication::focusWidget())
                QTest::keyClick(focused, Qt::Key_Space);
            QTest::qWait(1000);
            continue;
        }
        if (args[i] == QLatin1String("--tab")) {
            // Tab pressed N times from the page's first control (negative: Backtab), as a
            // keyboard user moves; the ring shows on where it lands.
            QApplication::setActiveWindow(&window);
            QWidget* page = talvix->shell()->pageView();
            QWidget* first = page ? page->nextInFocusChain() : nullptr;
            while (
                first && first != page &&
                !(page->isAncestorOf(first) && (first->focusPolicy() & Qt::TabFocus) && first->isVisible()))
                first = first->nextInFocusChain();
            if (first && first != page)
                first->setFocus(Qt::TabFocusReason);
            const int presses = args[i + 1].toInt();
            for (int n = 0; n < std::abs(presses); ++n) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                                presses < 0 ? Qt::Key_Backtab : Qt::Key_Tab);
                QTest::qWait(60);
            }
            QTest::qWait(1000);
            continue;
        }
        if (args[i] == QLatin1String("--menu")) {
            // An entry of the open pop-up menu, as when the user picks it.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QAction* entry = nullptr;
            for (QAction* action : menu ? menu->actions() : QList<QAction*>())
                if (action->text() == args.value(i + 1))
                    entry = action;
            if (entry) {
                entry->trigger();
                menu->hide();
            } else {
                std::fprintf(stderr, "no menu entry \"%s\"\n", qPrintable(args.value(i + 1)));
            }
            QTest::qWait(1000);
            continue;
        }
        if (args[i] == QLatin1String("--press-at") && i + 3 < args.size()) {
            pressNamed(&window, args.value(i + 1), 1000,
                       QPoint(args.value(i + 2).toInt(), args.value(i + 3).toInt()));
            continue;
        }
        if (args[i] == QLatin1String("--press")) {
            pressNamed(&window, args.value(i + 1), 1000);
            continue;
        }
        if (args[i] != QLatin1String("--click"))
            continue;
        const QString text = args.value(i + 1);
        if (text == QLatin1String("help") || text == QLatin1String("about")) {
            spawn(text == QLatin1String("help") ? showHelp(talvix->shell())
                                                : showAbout(talvix->shell(), QStringLiteral("5.2.0")));
        } else if (QAbstractButton* button = buttonWithText(text)) {
            button->click();
        } else if (GradientButton* big = gradientWithText(text)) {
            // The kit's big buttons take a tap as the mouse gives it.
            QTest::mouseClick(big, Qt::LeftButton, {}, big->rect().center());
        } else {
            std::fprintf(stderr, "no button \"%s\"\n", qPrintable(text));
        }
        QTest::qWait(1000);
    }
    // For timing a shot: the screen is in its final state from here.
    std::fprintf(stderr, "steps done after %lld ms\n", qint64(started.elapsed()));
    return app.exec();
}
