// The sign-in dialog, the account page, About and Help: the first frame after opening, one
// keystroke in a field, CPU at rest with each shown, and resident memory over 20 opens and closes.
// The account service points at a port where nothing listens: nothing here sends a request.
#include "core/platform/protector.h"
#include "core/secure_store.h"
#include "event_loop.h"
#include "features/account/account_fields.h"
#include "features/account/account_page.h"
#include "features/account/account_service.h"
#include "features/account/sign_in_dialog.h"
#include "features/help/help_dialogs.h"
#include "kit/app_theme.h"
#include "kit/modal_overlay.h"
#include "kit/pause_when_hidden.h"
#include "page_rig.h"
#include "window_reading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

using namespace talvix;

namespace {

enum Kind { signIn = 0, accountPage = 1, about = 2, help = 3 };

struct Rig : bench::PageWindow {
    QTemporaryDir home;
    AccountService* account = nullptr;
    // What is open now: a dialog's task, or the page.
    std::optional<QCoro::Task<std::optional<QString>>> signInTask;
    std::optional<QCoro::Task<>> shown;
    AccountPage* page = nullptr;

    Rig() {
        qputenv("TALVIX_HOME", home.path().toUtf8());
        AccountService::TestOptions options;
        options.baseUrl = QStringLiteral("http://127.0.0.1:9");
        const QString store = home.filePath(QStringLiteral("store"));
        options.store = std::make_shared<SecureStore>(store, userProtector(store));
        account = bench::await(AccountService::loadForTests(options));
    }
    ~Rig() { delete account; }

    // Opens `kind` and paints the window once: the first frame.
    void open(Kind kind) {
        switch (kind) {
        case signIn:
            signInTask.emplace(showSignIn(window.get(), *account));
            break;
        case accountPage:
            page = new AccountPage(*account, window.get());
            window->layout()->addWidget(page);
            break;
        case about:
            shown.emplace(showAbout(window.get(), QStringLiteral("2.4.1")));
            break;
        case help:
            shown.emplace(showHelp(window.get()));
            break;
        }
        window->repaint();
    }
    void close() {
        if (page) {
            delete page;
            page = nullptr;
        }
        for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>())
            overlay->close(0);
        bench::pump(ModalOverlay::kDurationMs + 120); // the fade-out, then the overlay goes
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        signInTask.reset();
        shown.reset();
    }
    QLineEdit* typingField() const {
        if (auto* form = window->findChild<SignInForm*>())
            return form->emailField()->edit();
        return nullptr;
    }
};

void BM_FirstFrame(benchmark::State& state) {
    Rig rig;
    const Kind kind = Kind(state.range(0));
    rig.open(kind); // fonts, icons and glyphs made once
    rig.close();
    bench::timeFirstFrames(
        state, [&] { rig.open(kind); }, [&] { rig.close(); });
}

// One character typed into the sign-in form's e-mail field, handled and repainted.
void BM_SignInKeystroke(benchmark::State& state) {
    Rig rig;
    rig.open(signIn);
    bench::pump(ModalOverlay::kDurationMs + 200);
    QLineEdit* field = rig.typingField();
    field->setFocus();
    bench::Timings keys;
    for (auto _ : state) {
        if (field->text().size() > 40)
            field->clear();
        keys.time([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(field, &release);
            field->repaint();
        });
    }
    keys.report(state, "keystroke");
    keys.reportCpu(state, "keystroke");
}

void BM_AtRest(benchmark::State& state) {
    Rig rig;
    rig.open(Kind(state.range(0)));
    bench::pump(1200); // the entrance
    for (auto _ : state)
        bench::report(state, bench::measureWindow(rig.window.get(), &rig.gate, bench::WindowState::shown, 5));
}

// Resident memory after one open and close against after 20 more.
void BM_OpensAndCloses(benchmark::State& state) {
    Rig rig;
    const Kind kind = Kind(state.range(0));
    rig.open(kind);
    bench::pump(300);
    rig.close();
    malloc_trim(0);
    const double afterOne = bench::residentMb();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            rig.open(kind);
            bench::pump(60);
            rig.close();
        }
    }
    bench::pump(300);
    malloc_trim(0);
    state.counters["twenty_opens_growth_mb"] = bench::residentMb() - afterOne;
}

BENCHMARK(BM_FirstFrame)->DenseRange(0, 3)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInKeystroke)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtRest)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpensAndCloses)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::instance().install(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
