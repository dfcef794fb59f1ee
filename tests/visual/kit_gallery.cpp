// Every kit view in one window. Options: --light, --toast KIND, --confirm, --reduced, and
// --card-buttons: the card buttons alone, each look idle, disabled and busy, on a card.
#include "kit/app_theme.h"
#include "kit/brand_lockup.h"
#include "kit/brand_tile.h"
#include "kit/card_button.h"
#include "kit/elided_label.h"
#include "kit/entrance_fade.h"
#include "kit/flow_layout.h"
#include "kit/glass_panel.h"
#include "kit/gradient_button.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/motion.h"
#include "kit/pattern_background.h"
#include "kit/pause_when_hidden.h"
#include "kit/pill_button.h"
#include "kit/spinner.h"
#include "kit/state_shield.h"
#include "kit/talvix_mark.h"
#include "kit/talvix_switch.h"
#include "kit/talvix_switch_tile.h"
#include "kit/toast.h"
#include "kit/wordmark.h"

#include "core/async.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace talvix;

namespace {

// A small bold heading in the theme's muted colour. The colour is set once by hand for the current
// theme and again on each changed signal, since a palette colour set here does not follow the
// theme by itself.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    label->setFont(f);
    // The label is the connection's context, so the connection ends with the label and the lambda
    // never touches a deleted one.
    QObject::connect(&AppTheme::instance(), &AppTheme::changed, label, [label] {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, shield().muted);
        label->setPalette(p);
    });
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, shield().muted);
    label->setPalette(p);
    return label;
}

// Stacks the widgets from the top; the stretch at the end takes the spare height. Adding them to
// the layout makes the box their parent, and the box itself has no parent until the caller places
// it. AlignLeft keeps each widget at its own width instead of stretching it across the column.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing = 10) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return box;
}

// The same as column() from left to right: the widgets are centred on one line and the stretch at
// the end keeps them together on the left.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 14) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    AppTheme::instance().install(&app);
    AppTheme::instance().setDark(!args.contains(QStringLiteral("--light")), false);
    if (args.contains(QStringLiteral("--reduced")))
        Motion::instance().setReducedMotion(true);

    // The theme is chosen above because shield() is read while the views are being built, here and
    // further down; colours passed to a constructor are those of the theme at that moment.
    auto* window = new PatternBackground(shield().safe);
    window->setWindowTitle(QStringLiteral("Talvix kit gallery"));
    window->resize(1240, 800);
    // Lives on main's stack, so it goes on watching the window until the event loop has ended.
    PauseWhenHidden gate;
    gate.watch(window);

    auto* page = new QVBoxLayout(window);
    page->setContentsMargins(28, 22, 28, 22);
    page->setSpacing(18);

    // This mode builds its own grid and runs its own event loop, so the rest of the gallery is not
    // made and --toast and --confirm do nothing with it.
    if (args.contains(QStringLiteral("--card-buttons"))) {
        auto* grid = new QWidget;
        auto* cells = new QGridLayout(grid);
        cells->setSpacing(14);
        const std::pair<CardButtonLook, const char*> looks[] = {{CardButtonLook::text, "TEXT"},
                                                                {CardButtonLook::tonal, "TONAL"},
                                                                {CardButtonLook::filled, "FILLED"},
                                                                {CardButtonLook::outlined, "OUTLINED"}};
        // One grid row for each look: the caption in column 0, the four states in columns 1 to 4,
        // the two free-standing buttons in columns 5 and 6.
        int r = 0;
        for (const auto& [look, name] : looks) {
            cells->addWidget(caption(QString::fromLatin1(name)), r, 0);
            // State 0 is idle, 1 unavailable, 2 busy and 3 idle without an icon. The busy one,
            // state 2, therefore lands in column 3.
            for (int state = 0; state < 4; ++state) {
                auto* b = new CardButton(
                    look, state == 3 ? QStringLiteral("No icon") : QStringLiteral("Check again"),
                    state == 3 ? QString() : QStringLiteral("refresh"));
                if (state == 1)
                    b->setAvailable(false);
                if (state == 2)
                    b->setBusy(true, QStringLiteral("Checking…"));
                cells->addWidget(b, r, state + 1, Qt::AlignLeft);
            }
            // The free-standing kind the cards build with cardButton().
            auto* plain = cardButton(look, QStringLiteral("Manage account"), QStringLiteral("open_in_new"));
            // This kind is switched off with the plain setEnabled, where the CardButton above uses
            // setAvailable.
            auto* plainOff = cardButton(look, QStringLiteral("Disabled"), QStringLiteral("refresh"));
            plainOff->setEnabled(false);
            cells->addWidget(plain, r, 5, Qt::AlignLeft);
            cells->addWidget(plainOff, r, 6, Qt::AlignLeft);
            ++r;
        }
        page->addWidget(new GlassPanel(grid, QMargins(20, 20, 20, 20)));
        page->addStretch(1);
        window->show();
        return app.exec();
    }

    // Brand row.
    auto* lockup = new BrandLockup(shield().safe, 1.18);
    page->addWidget(row({lockup, new Wordmark(1.3), new TalvixMark(52), new BrandTile(72)}, 40));

    // State shields.
    auto* shields = new QHBoxLayout;
    shields->setSpacing(6);
    // Goes through values(), so a state added there gets its shield and caption here without a
    // change. The last argument is true for protected_ alone.
    for (ProtectionState s : ProtectionState::values()) {
        auto* shieldView = new StateShield(s, 84, s == ProtectionState::protected_);
        shields->addWidget(column({shieldView, caption(s.label().toUpper())}, 0));
    }
    shields->addStretch(1);
    page->addLayout(shields);

    // Panels with controls.
    auto* panels = new QHBoxLayout;
    panels->setSpacing(18);

    // The lambdas inside the list are called on the spot: a button that needs setters after its
    // constructor is made, set up and returned as one list element. The last button is given no
    // callback.
    auto* buttons =
        column({caption(QStringLiteral("GRADIENT BUTTONS")),
                new GradientButton(QStringLiteral("Scan now"), QStringLiteral("radar"), [] {}),
                [] {
                    auto* b =
                        new GradientButton(QStringLiteral("Smart scan"), QStringLiteral("shield"), [] {});
                    b->setLarge(true);
                    return b;
                }(),
                [] {
                    auto* b = new GradientButton(QStringLiteral("Scanning"), QStringLiteral("radar"), [] {});
                    b->setBusy(true);
                    return b;
                }(),
                new GradientButton(QStringLiteral("Not now"), QStringLiteral("block"))});
    auto* first = new GlassPanel(buttons, QMargins(20, 20, 20, 20));
    first->setLift(true);
    // The empty handler lets the panel take a tap without anything happening.
    first->setOnTap([] {});
    panels->addWidget(first);

    auto* pills =
        column({caption(QStringLiteral("PILL BUTTONS")),
                [] {
                    auto* b = new PillButton(QStringLiteral("Sign in"), QStringLiteral("login"), [] {});
                    b->setExpand(true);
                    return b;
                }(),
                [] {
                    auto* b = new PillButton(QStringLiteral("Create account"), {}, [] {});
                    b->setSecondary(true);
                    b->setExpand(true);
                    return b;
                }(),
                [] {
                    auto* b = new PillButton(QStringLiteral("Signing in"), QStringLiteral("login"), [] {});
                    b->setBusy(true);
                    b->setExpand(true);
                    return b;
                }(),
                [] {
                    // Unlike the other buttons of this column it gets no callback, and no other
                    // call here turns it off.
                    auto* b = new PillButton(QStringLiteral("Disabled"), QStringLiteral("lock"));
                    b->setExpand(true);
                    return b;
                }()});
    // Keeps the column at least this wide, whatever width the labels ask for.
    pills->setMinimumWidth(230);
    auto* second = new GlassPanel(pills, QMargins(20, 20, 20, 20));
    second->setGlow(shield().brand);
    panels->addWidget(second);

    auto* on = new TalvixSwitch(true);
    // The handler receives the new value and sets it on the switch itself. The two switches made
    // directly in the row below have no handler, so nothing here sets a value on them.
    on->setOnChanged([on](bool v) { on->setValue(v); });
    auto* off = new TalvixSwitch(false);
    off->setOnChanged([off](bool v) { off->setValue(v); });
    auto* tile = new TalvixSwitchTile(QStringLiteral("Real-time protection"),
                                      QStringLiteral("Checks files as they are opened"), true);
    tile->setOnChanged([tile](bool v) { tile->setValue(v); });
    auto* elided = new ElidedLabel(
        QStringLiteral("C:\\Users\\someone\\Downloads\\a-very-long-file-name-that-goes-on.exe"));
    // Narrower than the long path needs, so that the label has something to shorten.
    elided->setMaximumWidth(240);
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 8, 8);
    for (const char* name : {"Downloads", "Desktop", "Documents", "Pictures", "Music", "Videos"}) {
        auto* chip = new QPushButton(QString::fromLatin1(name));
        chip->setProperty("kind", QStringLiteral("chip"));
        flow->addWidget(chip);
    }
    // The limit leaves too little room for six chips side by side, which makes the flow layout
    // wrap them.
    chips->setMaximumWidth(280);
    auto* spinners = row({new Spinner(18, 2.2), new Spinner(28, 3)});
    auto* line = new LinearProgress(3);
    line->setMinimumWidth(240);
    auto* switches = column(
        {caption(QStringLiteral("SWITCHES")), row({on, off, new TalvixSwitch(true), new TalvixSwitch(false)}),
         tile, caption(QStringLiteral("SPINNERS, LABELS, FLOW")), spinners, line, elided, chips});
    panels->addWidget(new GlassPanel(switches, QMargins(16, 18, 16, 18)));

    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("name@example.com"));
    auto* confirmButton = new QPushButton(QStringLiteral("Delete forever…"));
    confirmButton->setProperty("kind", QStringLiteral("danger"));
    auto* themeButton = new QPushButton(QStringLiteral("Switch theme"));
    themeButton->setProperty("kind", QStringLiteral("filled"));
    // The theme is read at the moment of the click, so each press goes to the other one. The
    // captions recolour through their own connection to the changed signal.
    QObject::connect(themeButton, &QPushButton::clicked,
                     [] { AppTheme::instance().setDark(!AppTheme::instance().isDark()); });
    auto* toastButtons = new QWidget;
    auto* toastRow = new FlowLayout(toastButtons, 8, 8);
    for (int k = 0; k < 3; ++k) {
        // The index picks both the text and the ToastKind, so this list has to keep the order of
        // the enum: k = 1 is labelled "Error" and shows ToastKind(1).
        auto* b = new QPushButton(QStringList{"Success", "Error", "Info"}[k]);
        b->setProperty("kind", QStringLiteral("text"));
        QObject::connect(b, &QPushButton::clicked, [b, k] {
            showToast(b, QStringLiteral("The scan finished without finding threats."), ToastKind(k));
        });
        toastRow->addWidget(b);
    }
    auto* misc = column({caption(QStringLiteral("FIELDS AND DIALOG")), field, confirmButton, themeButton,
                         caption(QStringLiteral("TOASTS")), toastButtons});
    misc->setMinimumWidth(220);
    auto* fading = new EntranceFade(new GlassPanel(misc, QMargins(20, 20, 20, 20)), 300);
    panels->addWidget(fading);
    panels->addStretch(1);
    // The panels take the height that the rows above leave over.
    page->addLayout(panels, 1);

    QObject::connect(confirmButton, &QPushButton::clicked, [confirmButton] {
        // The coroutine gets the button as a parameter and captures nothing. Parameters are copied
        // into the coroutine's frame, while captures stay in the lambda object, which is gone at
        // the end of this statement, long before the user answers.
        spawn([](QWidget* w) -> QCoro::Task<> {
            const bool yes = co_await confirm(w, QStringLiteral("Delete this file?"),
                                              QStringLiteral("It is removed from the quarantine for good."),
                                              QStringLiteral("Delete"), true);
            // The answer only chooses the toast; no file is touched.
            showToast(w,
                      yes ? QStringLiteral("The file was deleted.") : QStringLiteral("Nothing was deleted."),
                      yes ? ToastKind::success : ToastKind::info);
        }(confirmButton));
    });

    window->show();
    const int toast = args.indexOf(QStringLiteral("--toast"));
    // With --toast as the last argument there is no kind to read, and no toast is shown.
    if (toast >= 0 && toast + 1 < args.size()) {
        const QString kind = args[toast + 1];
        // The timer fires once the event loop runs, after this block has ended, so the kind is
        // captured by copy. A kind other than "error" or "info" shows a success toast, a misspelt
        // one included.
        QTimer::singleShot(200, window, [window, kind] {
            showToast(window,
                      QStringLiteral("Real-time protection is on again. Talvix checks every file you open."),
                      kind == QLatin1String("error")  ? ToastKind::error
                      : kind == QLatin1String("info") ? ToastKind::info
                                                      : ToastKind::success);
        });
    }
    // Clicks the real button, so the dialog opens the way it does for a user. With both options
    // the toast is due first, at 200 ms, and the dialog at 300 ms.
    if (args.contains(QStringLiteral("--confirm")))
        QTimer::singleShot(300, confirmButton, &QPushButton::click);
    return app.exec();
}
