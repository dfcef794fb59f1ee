/*
 * Builds the settings page and keeps its controls in step with the engine. A load reads the
 * settings and autostart, builds the sections once, then reads do not disturb and the exclusions.
 * A changed control sends its change through one of three queues, and the engine's answer, not the
 * click, updates the stored values that apply() writes back to the controls. Exclusions run side
 * by side instead, with numbers that keep late answers out. Theme and mascot go straight to the
 * theme controller. Sections register their controls by key in shared maps, which must be filled
 * before apply() runs.
 */
#include "features/settings/settings_page.h"

#include "core/alive.h"
#include "core/async.h"
#include "core/build_settings.h"
#include "core/engine/engine_client.h"
#include "core/format/format.h"
#include "core/now.h"
#include "core/theme/theme_controller.h"
#include "core/validation.h"
#include "features/settings/settings_views.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/choice_chips.h"
#include "kit/engine_poll.h"
#include "kit/file_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/permissions_panel.h"
#include "kit/plain_label.h"
#include "kit/scenes/mongoose_icon.h"
#include "kit/spinner.h"
#include "kit/talvix_mark.h"
#include "kit/talvix_style.h"
#include "kit/talvix_switch.h"
#include "kit/theme_icon.h"
#include "kit/toast.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>
#include <optional>

namespace talvix {

using settings::ExclusionList;
using settings::Row;
using settings::Section;
using settings::ThemeTile;

namespace {

// One queued save's answer; an engine failure becomes an error toast and gives none.
template <class T>
QCoro::Task<std::optional<T>> answerOrToast(QCoro::Task<T> request, QPointer<ToastHost> toasts) {
    // The message is carried out of the handler and shown below it. Only engine failures are
    // turned into a toast; another exception passes through to the queue, which records it and
    // goes on with the next job.
    std::optional<QString> failure;
    try {
        co_return co_await std::move(request);
    } catch (const EngineException& e) {
        failure = e.message();
    }
    // The job may run after the window has closed, and then there is no host left to show the
    // message.
    if (toasts)
        toasts->show(*failure, ToastKind::error, std::nullopt);
    co_return std::nullopt;
}

// The switch rows of the Protection section, after start with Windows.
struct SwitchRow {
    // The setting's name in the engine's document. toggle() reads and saves the value under it and
    // files the switch and the row under it, so it must match the engine's spelling and differ
    // from the keys of the other rows.
    const char* key;
    const char* icon;
    const char* title;
    const char* subtitle;
};

const SwitchRow kProtectionRows[] = {
    {"realtime_on_start", "bolt", "Real-time protection",
     "Checks new files in Downloads, on the Desktop and in email attachments as they arrive, and each new "
     "program "
     "the first time it starts"},
    {"startup_watch", "rocket_launch", "Startup watch",
     "Tell me when something sets itself up to start with this computer"},
    {"ransomware_shield", "lock", "Ransomware shield",
     "Watches Documents, Pictures and Desktop for files being encrypted"},
    {"ransomware_auto_kill", "back_hand", "Stop ransomware on its own",
     "Ends the program that sets off the shield, without asking first"},
    {"usb_autoscan", "usb", "Scan USB drives", "Checks removable drives as soon as you plug them in"},
    {"auto_quarantine", "inventory_2", "Quarantine threats automatically",
     "Dangerous files are locked away; suspicious ones wait for you"},
    {"detect_pup", "gpp_maybe", "Find unwanted programs",
     "Adware, browser hijackers and scareware \"cleaners\""},
    {"scan_archives", "folder_zip", "Look inside archives",
     "ZIP, 7z and RAR files, including archives inside archives"},
    {"web_protection", "travel_explore", "Web protection",
     "Blocks phishing and malware sites in your browser"},
};

// The first text of a pair is what setDnd() sends to the engine and what dndToast() is given; the
// second is the chip's label.
const QList<std::pair<QString, QString>> kDndChoices = {
    {QStringLiteral("off"), QStringLiteral("Off")},
    {QStringLiteral("1h"), QStringLiteral("For 1 hour")},
    {QStringLiteral("tomorrow"), QStringLiteral("Until tomorrow")},
    {QStringLiteral("always"), QStringLiteral("Until I turn it off")},
};

} // namespace

SettingsPage::SettingsPage(EngineClient& client, ThemeController& theme, QWidget* parent)
    : QWidget(parent), m_client(client), m_theme(theme) {
    // The waiting page goes in first and so has index 0, which showState() uses to bring it up.
    // The settings themselves join the stack later, in build().
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new Spinner(36, 3.5), 0, Qt::AlignCenter);
    m_errorLabel = themedLabel(QString(), 14, 400, &ShieldColors::muted, true);
    m_errorLabel->setObjectName(QStringLiteral("settingsError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setContentsMargins(40, 0, 40, 0);
    m_stack->addWidget(waiting);
    m_stack->addWidget(m_errorLabel);

    // Runs out when do not disturb does, so the chips and the text go back without a new answer
    // from the engine. applyDnd() sets it anew each time.
    m_dndEnd = new QTimer(this);
    m_dndEnd->setSingleShot(true);
    connect(m_dndEnd, &QTimer::timeout, this, [this] { applyDnd(); });
    connect(&m_theme, &ThemeController::changed, this, [this] { applyTheme(); });
    // Made before the first load is started, because load() reports its success or failure to it.
    m_readAgain = new ReadAgain(
        client, [this] { spawn(load(), QStringLiteral("settings")); }, this);
    spawn(load(), QStringLiteral("settings"));
}

SettingsPage::~SettingsPage() = default;

// Counts the jobs of the three queues. Exclusion requests don't go through a queue and have their
// own counter, m_exclusionsPending.
int SettingsPage::savesPending() const {
    return m_settingsQueue.pending() + m_autostartQueue.pending() + m_dndQueue.pending();
}

// Looks at direct children only, as the layout makes the sections children of the scrolled widget
// itself. Before the page is built the list is empty.
QList<Section*> SettingsPage::sections() const {
    return m_scroll ? m_scroll->widget()->findChildren<Section*>(Qt::FindDirectChildrenOnly)
                    : QList<Section*>();
}

// Runs at the start and again whenever m_readAgain asks for it, so each step must also work on a
// page that is already built. A failed read of the settings, autostart or exclusions ends in the
// same handler; do not disturb is read on its own and can't cause that.
QCoro::Task<> SettingsPage::load() {
    try {
        // Kept in a local until autostart has been read too. If the second read fails, the members
        // still hold what they held before, not half of a new state.
        QJsonObject document = co_await alive(this, m_client.settings());
        const bool autostart = co_await alive(this, m_client.autostart());
        m_settings = std::move(document);
        m_values = SettingsValues::fromJson(*m_settings);
        m_autostart = autostart;
        m_loadError.reset();
        m_readAgain->succeeded();
        showState();
        // Started without waiting for it, so a slow status answer doesn't hold up the exclusions.
        // The sections exist by now, as showState() has just built them.
        spawn(loadDnd(), QStringLiteral("settings"));
        // The number is taken before the request goes out, so an add or remove sent while this
        // read is under way counts as newer.
        const quint64 sent = ++m_exclusionsSent;
        QList<QJsonObject> rules = co_await alive(this, m_client.exclusions());
        // Set before the list is shown, because showExclusions() lets the "No exclusions" row
        // appear only once this is true.
        m_exclusionsRead = true;
        takeExclusions(sent, rules);
    } catch (const EngineException& e) {
        m_loadError = e.message();
        // Hands the retry to m_readAgain, which calls load() again; a later success clears the
        // error and brings the sections back.
        m_readAgain->failed();
        showState();
    }
    m_loadDone = true;
    if (!m_autostart)
        m_dndDone = true; // the read of do not disturb never started
}

// A failed status read leaves m_dnd as it was and still marks the read as done, so whoever waits
// for m_dndDone isn't kept waiting by an engine error.
QCoro::Task<> SettingsPage::loadDnd() {
    std::optional<QJsonObject> dnd;
    try {
        const EngineStatus status = co_await alive(this, m_client.status());
        dnd = status.dnd;
    } catch (const EngineException&) {
        // Shown as off; a choice still works.
    }
    if (dnd)
        m_dnd = DndState::fromJson(*dnd);
    m_dndDone = true;
    if (m_scroll)
        applyDnd();
}

// Takes just the changed keys, such as {"detect_pup": true}, not the whole document. The job holds
// guarded pointers instead of this because it may run after the page is gone, and the toast host
// is looked up now, while the page still sits in its window.
void SettingsPage::save(QJsonObject changes) {
    QPointer<ToastHost> toasts = ToastHost::of(window());
    QPointer self(this);
    QPointer<EngineClient> client(&m_client);
    m_settingsQueue.push([self, client, toasts, changes] { return sendSave(self, client, toasts, changes); });
}

// Static, with its arguments taken by value, so the coroutine owns what it needs while it waits
// and touches the page only through self.
QCoro::Task<> SettingsPage::sendSave(QPointer<SettingsPage> self, QPointer<EngineClient> client,
                                     QPointer<ToastHost> toasts, QJsonObject changes) {
    if (!client)
        co_return;
    auto request = answerOrToast(client->saveSettings(changes), toasts);
    const std::optional<QJsonObject> answer = co_await std::move(request);
    // The page is checked only after the answer is in. A change made just before the page was left
    // is therefore still sent; there is simply nothing left to update.
    if (!answer || !self)
        co_return;
    self->showDocument(*answer);
}

// The answer is the full document and replaces the old one, so a value the engine corrected shows
// up as well. As the queue sends one save at a time, the last answer holds all the saves before
// it.
void SettingsPage::showDocument(const QJsonObject& document) {
    m_settings = document;
    m_values = SettingsValues::fromJson(document);
    apply();
}

// Autostart has its own engine call and isn't part of the settings document, so it gets its own
// queue and doesn't wait behind other saves.
void SettingsPage::setAutostart(bool enabled) {
    QPointer<ToastHost> toasts = ToastHost::of(window());
    QPointer self(this);
    QPointer<EngineClient> client(&m_client);
    m_autostartQueue.push(
        [self, client, toasts, enabled] { return sendAutostart(self, client, toasts, enabled); });
}

QCoro::Task<> SettingsPage::sendAutostart(QPointer<SettingsPage> self, QPointer<EngineClient> client,
                                          QPointer<ToastHost> toasts, bool enabled) {
    if (!client)
        co_return;
    auto request = answerOrToast(client->setAutostart(enabled), toasts);
    const std::optional<bool> answer = co_await std::move(request);
    if (!answer || !self)
        co_return;
    // Takes the state the engine reports, which need not be the one asked for; apply() then sets
    // the switch to it.
    self->m_autostart = answer;
    self->apply();
}

// A queue of its own keeps quick clicks in order: after "For 1 hour" and then "Off", the engine
// gets "off" last and the page ends on that answer.
void SettingsPage::setDnd(const QString& choice) {
    QPointer<ToastHost> toasts = ToastHost::of(window());
    QPointer self(this);
    QPointer<EngineClient> client(&m_client);
    m_dndQueue.push([self, client, toasts, choice] { return sendDnd(self, client, toasts, choice); });
}

QCoro::Task<> SettingsPage::sendDnd(QPointer<SettingsPage> self, QPointer<EngineClient> client,
                                    QPointer<ToastHost> toasts, QString choice) {
    if (!client)
        co_return;
    auto request = answerOrToast(client->setDoNotDisturb(choice), toasts);
    const std::optional<QJsonObject> answer = co_await std::move(request);
    if (!answer)
        co_return;
    if (!self)
        co_return;
    // The answer carries the new end time, so applyDnd() must run after this line to start the
    // timer for the right moment.
    self->m_dnd = DndState::fromJson(*answer);
    self->applyDnd();
    if (toasts)
        toasts->show(SettingsTexts::dndToast(choice), ToastKind::success, std::nullopt);
}

// Cancelling the dialog saves nothing. A picked time is shown once the save is answered, through
// showDocument(), so the chip doesn't run ahead of the engine.
QCoro::Task<> SettingsPage::pickTime() {
    const QTime start = SettingsTexts::pickerStart(m_values.scanTime);
    auto asking = askTime(this, QStringLiteral("Select time"), start);
    const std::optional<QTime> picked = co_await alive(this, std::move(asking));
    if (!picked)
        co_return;
    save({{QStringLiteral("scheduled_scan_time"), SettingsTexts::scanTimeText(*picked)}});
}

// The order of the checks decides what wins: an error covers the page even if settings were read
// earlier, then comes the waiting page, then the sections. load() clears m_loadError before
// calling this after a success.
void SettingsPage::showState() {
    if (m_loadError) {
        m_errorLabel->setText(*m_loadError);
        m_stack->setCurrentWidget(m_errorLabel);
        return;
    }
    if (!m_settings) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // m_scroll doubles as the mark that the page has been built. Building twice would add a second
    // set of widgets and leave the maps pointing at the new ones only.
    if (!m_scroll)
        build();
    // Runs before the page is raised, so the first view already has the current values, also for
    // parts that build() leaves blank, such as the scan time chip.
    apply();
    m_stack->setCurrentWidget(m_scroll);
}

// Needs m_settings and m_values to be filled, as the sections read their starting values from
// them. The sections may be reordered freely, but apply() looks up several rows and choices by key
// without a null test, so taking one out means taking out its line there too.
void SettingsPage::build() {
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(24, 4, 24, 28);
    m_list->setSpacing(16);
    m_list->addWidget(permissionsSection());
    m_list->addWidget(appearanceSection());
    m_list->addWidget(protectionSection());
    m_list->addWidget(scansSection());
    m_list->addWidget(exclusionsSection());
    m_list->addWidget(alertsSection());
    // Relative to the spacing set above: 10 - 16 gives -6, and a change of that spacing changes
    // this number with it.
    m_list->addSpacing(10 - m_list->spacing());
    m_list->addWidget(footer());
    m_list->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget() turns it on, and it would paint over the sections' surfaces below it.
    content->setAutoFillBackground(false);
    // Adding it doesn't raise it, since the stack already has a current page; showState() does
    // that after apply().
    m_stack->addWidget(m_scroll);
}

// For plain on/off settings whose key is the same in the document, the switch map, the row map and
// the object name. A switch made here needs no line in apply(), which falls back to reading its
// key from m_values.
QWidget* SettingsPage::toggle(const QString& icon, const QString& key, const QString& title,
                              const QString& subtitle, QWidget* leading) {
    auto* sw = new TalvixSwitch(m_values.on(key), [this, key](bool on) { save({{key, on}}); });
    sw->setAccessibleName(title);
    m_switches.insert(key, sw);
    auto* row = new Row(icon, leading, title, subtitle, {sw});
    row->setObjectName(key);
    m_rows.insert(key, row);
    return row;
}

Section* SettingsPage::permissionsSection() {
    auto* section =
        new Section(QStringLiteral("verified_user"), QStringLiteral("Permissions"),
                    QStringLiteral("What Windows lets Talvix do. Turn on anything that's off for full "
                                   "protection."));
    section->addRow(new PermissionsPanel(&m_client, std::nullopt, false));
    return section;
}

// Two ways of saving meet here. The theme tiles and the mascot switch call the theme controller
// and come back through its changed signal, while the taskbar mongoose and animated alerts are
// engine settings and go through save().
Section* SettingsPage::appearanceSection() {
    auto* section = new Section(QStringLiteral("palette"), QStringLiteral("Appearance"),
                                QStringLiteral("How Talvix looks. Notifications follow the same choice."));
    auto* tiles = new QWidget;
    auto* flow = new FlowLayout(tiles, 14, 14);
    const std::pair<ThemeMode, QString> modes[] = {{ThemeMode::Light, QStringLiteral("Light")},
                                                   {ThemeMode::Dark, QStringLiteral("Dark")},
                                                   {ThemeMode::System, QStringLiteral("Same as Windows")}};
    for (const auto& [mode, label] : modes) {
        // The capture is spelled out because a structured binding can't be captured by its plain
        // name before C++20.
        auto* tile = new ThemeTile(mode, label, m_theme.mode() == mode, [this, mode = mode] {
            spawn(m_theme.set(mode), QStringLiteral("settings"));
        });
        m_tiles.append(tile);
        flow->addWidget(tile);
    }
    section->addRow(tiles);
    section->addSpace(10);

    auto* mascot = new TalvixSwitch(
        m_theme.mascot(), [this](bool on) { spawn(m_theme.setMascot(on), QStringLiteral("settings")); });
    mascot->setAccessibleName(QStringLiteral("Walking mongoose"));
    m_switches.insert(QStringLiteral("mascot"), mascot);
    auto* mascotRow =
        new Row(QString(), new MongooseIcon(24, false, true), QStringLiteral("Walking mongoose"),
                QStringLiteral("A little mongoose patrols the bottom of the window while Talvix "
                               "scans or works"),
                {mascot});
    m_rows.insert(QStringLiteral("mascot"), mascotRow);
    section->addRow(mascotRow);

    // Stored as the text "working" or "off", not as true or false, so it can't be made with
    // toggle() and has its own branch in apply().
    auto* pet = new TalvixSwitch(m_values.taskbarPet, [this](bool on) {
        save({{QStringLiteral("taskbar_pet"), on ? QStringLiteral("working") : QStringLiteral("off")}});
    });
    pet->setAccessibleName(QStringLiteral("Mongoose on the taskbar"));
    m_switches.insert(QStringLiteral("taskbar_pet"), pet);
    auto* petRow =
        new Row(QString(), new MongooseIcon(24, true, false), QStringLiteral("Mongoose on the taskbar"),
                QStringLiteral("Walks along the top of the Windows taskbar and sniffs around while "
                               "Talvix scans, updates or speeds up your PC"),
                {pet});
    m_rows.insert(QStringLiteral("taskbar_pet"), petRow);
    section->addRow(petRow);

    section->addRow(
        toggle(QString(), QStringLiteral("alert_animation"), QStringLiteral("Animated alerts"),
               QStringLiteral("Alerts above the taskbar slide and fade in; turn off to show them at once"),
               new settings::MotionBellIcon));
    return section;
}

Section* SettingsPage::protectionSection() {
    auto* section = new Section(QStringLiteral("shield"), QStringLiteral("Protection"),
                                QStringLiteral("What Talvix watches while you use your PC."));
    // The value is empty until the first load has read it, and counts as off then. The switch is
    // entered in the map by hand below, because its click goes to setAutostart() and not to
    // save().
    auto* autostart = new TalvixSwitch(m_autostart.value_or(false), [this](bool on) { setAutostart(on); });
    autostart->setAccessibleName(QStringLiteral("Start protection with Windows"));
    m_switches.insert(QStringLiteral("autostart"), autostart);
    auto* autostartRow = new Row(
        QStringLiteral("power_settings_new"), nullptr, QStringLiteral("Start protection with Windows"),
        QStringLiteral("Talvix runs in the tray from the moment you sign in"), {autostart});
    m_rows.insert(QStringLiteral("autostart"), autostartRow);
    section->addRow(autostartRow);
    for (const SwitchRow& r : kProtectionRows)
        section->addRow(toggle(QLatin1String(r.icon), QLatin1String(r.key), QString::fromUtf8(r.title),
                               QString::fromUtf8(r.subtitle)));
    return section;
}

Section* SettingsPage::scansSection() {
    auto* section =
        new Section(QStringLiteral("event_repeat"), QStringLiteral("Scans and updates"),
                    QStringLiteral("When Talvix checks your PC and refreshes its virus database."));
    // Starts without a text; apply() fills in the time and hides the chip while no daily scan is
    // set.
    m_scanChip = new QPushButton;
    m_scanChip->setObjectName(QStringLiteral("scanTimeChip"));
    m_scanChip->setProperty("kind", QStringLiteral("chip"));
    m_scanChip->setCursor(Qt::PointingHandCursor);
    m_scanChip->setIconSize(QSize(18, 18));
    // In the theme being changed to, at once, as the app's buttons.
    auto recolourChip = [chip = m_scanChip] {
        const Theme& theme = AppTheme::instance().target();
        const ShieldColors& c = theme.colors;
        WidgetLook look;
        look.face = c.hover;
        // The brand colour at 16 percent laid over the normal face, so the hover tint follows both
        // colours of whichever theme is on.
        look.faceHover = alphaBlend(withAlpha(c.brand, 0.16), c.hover);
        look.text = theme.onSurface;
        look.radius = 15;
        look.padding = QMargins(12, 6, 12, 6);
        look.weight = QFont::DemiBold;
        TalvixStyle::setLook(chip, look);
    };
    m_scanChip->setIcon(themeIcon(QStringLiteral("edit_calendar"), 18, &Theme::secondary));
    // Called once by hand, because the signal connected next reports later changes only.
    recolourChip();
    // The chip is the receiver, so the connection ends with it and the pointer captured above
    // can't outlive the widget.
    connect(&AppTheme::instance(), &AppTheme::changed, m_scanChip, recolourChip);
    connect(m_scanChip, &QPushButton::clicked, this,
            [this] { spawn(pickTime(), QStringLiteral("settings")); });
    // The switch has no stored value of its own: it is on when a scan time exists. Turning it on
    // asks for 13:00 whatever the time was before it was turned off, and the chip beside it then
    // picks another.
    auto* scanSwitch = new TalvixSwitch(m_values.scanTime.has_value(), [this](bool on) {
        save({{QStringLiteral("scheduled_scan_time"), on ? QStringLiteral("13:00") : QString()}});
    });
    scanSwitch->setAccessibleName(QStringLiteral("Daily quick scan"));
    m_switches.insert(QStringLiteral("scheduled_scan_time"), scanSwitch);
    auto* scanRow = new Row(QStringLiteral("schedule"), nullptr, QStringLiteral("Daily quick scan"),
                            SettingsTexts::scanSubtitle(m_values.scanTime), {m_scanChip, scanSwitch});
    m_rows.insert(QStringLiteral("scheduled_scan_time"), scanRow);
    section->addRow(scanRow);

    // The numbers are the hours saved under auto_update_hours, so "Every 4 hours" saves 4; 0 is
    // the value for "Never", not a very short interval.
    auto* updates = ChoiceChips::ofNumbers({{1, QStringLiteral("Hourly")},
                                            {4, QStringLiteral("Every 4 hours")},
                                            {24, QStringLiteral("Daily")},
                                            {0, QStringLiteral("Never")}},
                                           m_values.updateHours, [this](qint64 v) {
                                               save({{QStringLiteral("auto_update_hours"), v}});
                                           });
    m_choices.insert(QStringLiteral("auto_update_hours"), updates);
    auto* updatesRow =
        new Row(QStringLiteral("cloud_sync"), nullptr, QStringLiteral("Virus database updates"),
                QStringLiteral("How often Talvix downloads new threat definitions"), {}, updates);
    m_rows.insert(QStringLiteral("auto_update_hours"), updatesRow);
    section->addRow(updatesRow);

    // The scale runs downwards: a lower threshold flags more. Choosing "Strict" saves 40, while
    // "Relaxed" saves 80.
    auto* heuristic = ChoiceChips::ofNumbers(
        {{80, QStringLiteral("Relaxed")}, {60, QStringLiteral("Balanced")}, {40, QStringLiteral("Strict")}},
        m_values.heuristicThreshold, [this](qint64 v) {
            save({{QStringLiteral("heuristic_threshold"), v}});
        });
    m_choices.insert(QStringLiteral("heuristic_threshold"), heuristic);
    auto* heuristicRow = new Row(
        QStringLiteral("tune"), nullptr, QStringLiteral("Heuristic sensitivity"),
        QStringLiteral("Higher catches more new, unknown threats, but flags more safe files"), {}, heuristic);
    m_rows.insert(QStringLiteral("heuristic_threshold"), heuristicRow);
    section->addRow(heuristicRow);
    return section;
}

// The list and the "No exclusions" row both start hidden, so the section claims nothing before the
// engine has answered. showExclusions() then shows one of them.
Section* SettingsPage::exclusionsSection() {
    auto* section =
        new Section(QStringLiteral("verified_user"), QStringLiteral("Exclusions"),
                    QStringLiteral("Things you know are safe: files, folders, file types, programs and "
                                   "detection names. Talvix won't warn about them."));
    section->setObjectName(QStringLiteral("exclusions"));
    m_rules = new ExclusionList;
    m_rules->hide();
    // The signal carries a row's position, which removeExclusionAt() uses as an index into
    // m_exclusions. That holds because showExclusions() fills the rows in the same order.
    connect(m_rules, &ExclusionList::removeRequested, this, &SettingsPage::removeExclusionAt);
    section->addRow(m_rules);
    m_noExclusions =
        new Row(QStringLiteral("info"), nullptr, QStringLiteral("No exclusions"),
                QStringLiteral("Add a game, a developer tool or anything else you trust that Talvix keeps "
                               "flagging"));
    m_noExclusions->setObjectName(QStringLiteral("noExclusions"));
    m_noExclusions->hide(); // until the list has been read
    section->addRow(m_noExclusions);
    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("exclusionButtons"));
    auto* flow = new FlowLayout(buttons, 10, 8);
    for (const ExclusionButton& b : ExclusionTexts::buttons()) {
        QPushButton* button = cardButton(CardButtonLook::outlined, b.label, QString());
        button->setIcon(themeIcon(b.icon, 18, &Theme::onSurface));
        button->setIconSize(QSize(18, 18));
        connect(button, &QPushButton::clicked, this,
                [this, kind = b.kind] { spawn(addExclusion(kind), QStringLiteral("settings")); });
        m_addButtons.append(button);
        flow->addWidget(button);
    }
    // The theme can report a change without this colour being another one, so the last colour is
    // kept in the lambda and the buttons are repainted only when it differs. It starts as an
    // invalid colour, which lets the first report through.
    connect(&AppTheme::instance(), &AppTheme::changed, buttons, [this, shown = QColor()]() mutable {
        const QColor text = AppTheme::instance().target().onSurface;
        if (text == shown)
            return;
        shown = text;
        for (QPushButton* button : std::as_const(m_addButtons))
            button->update();
    });
    section->addRow(buttons);
    return section;
}

// The rules are stored even if there is no list widget yet. One row is made for each rule, in
// order, because a remove click is matched to its rule by position.
void SettingsPage::showExclusions(const QList<QJsonObject>& rules) {
    m_exclusions = rules;
    if (!m_rules)
        return;
    QList<ExclusionRow> rows;
    rows.reserve(rules.size());
    // The folder test runs here, once per answer; nothing else reads the disk.
    for (const QJsonObject& rule : rules)
        rows.append(ExclusionRow::fromRule(rule, folderExists));
    // Focus and the old row count are read before setRows() replaces the rows; afterwards there
    // would be nothing left to compare with.
    const bool focused = m_rules->hasFocus();
    const bool fewer = rows.size() < m_rules->count();
    m_rules->setRows(std::move(rows));
    m_rules->setVisible(!rules.isEmpty());
    // An add or remove may be answered before the first full read. Until that read is in, an empty
    // answer doesn't bring up the "No exclusions" row.
    m_noExclusions->setVisible(m_exclusionsRead && rules.isEmpty());
    // A rule went with the focus on the list, which sits on the next rule's remove: the first add
    // button takes it, so one more Space removes nothing (and an emptied list takes none).
    if (focused && (fewer || rules.isEmpty()) && !m_addButtons.isEmpty())
        m_addButtons.first()->setFocus(Qt::OtherFocusReason);
}

// Rules are compared as whole JSON objects, so a second click on a rule whose removal is under way
// does nothing. The rule is copied out first, since a new answer may replace m_exclusions while
// the request runs.
void SettingsPage::removeExclusionAt(int index) {
    if (index < 0 || index >= m_exclusions.size())
        return;
    const QJsonObject rule = m_exclusions[index];
    if (m_removing.contains(rule))
        return;
    // Entered before the request starts and taken out by removeExclusion() after success and
    // engine failure alike.
    m_removing.append(rule);
    spawn(removeExclusion(rule), QStringLiteral("settings"));
}

void SettingsPage::takeExclusions(quint64 sent, const QList<QJsonObject>& rules) {
    // Requests run side by side; an answer older than the one shown would bring a removed rule back.
    if (sent < m_exclusionsShown)
        return;
    // Say a removal goes out as number 5 and an add as number 6, and 6 is answered first. This
    // becomes 6, so the late answer 5 is dropped. An answer with the number already shown is let
    // through.
    m_exclusionsShown = sent;
    showExclusions(rules);
}

// An empty result means the dialog was cancelled. Programs are picked as files; typeFor() later
// gives them their own type.
QCoro::Task<std::optional<QString>> SettingsPage::askExclusionValue(ExclusionKind kind) {
    const QString confirm = QStringLiteral("Exclude");
    if (kind == ExclusionKind::folder)
        co_return co_await chooseFolder(this, confirm);
    if (kind == ExclusionKind::file || kind == ExclusionKind::process)
        co_return co_await openFile(this, confirm);
    const ExclusionQuestion q = ExclusionTexts::question(kind);
    co_return co_await askText(this, q.title, q.help, q.hint);
}

// Asks for the value, then for the scope, and sends the rule only when both are there; cancelling
// either dialog leaves everything as it was. The toast host and client are held in guarded
// pointers from the start, as the dialogs can stay open for long.
QCoro::Task<> SettingsPage::addExclusion(ExclusionKind kind) {
    QPointer<ToastHost> toasts = ToastHost::of(window());
    QPointer<EngineClient> client(&m_client);
    const std::optional<QString> asked = co_await alive(this, askExclusionValue(kind));
    if (!asked)
        co_return;
    // A pasted pattern may come in its quotes; the other texts are only trimmed.
    const QString value = kind == ExclusionKind::path ? cleanPath(*asked) : asked->trimmed();
    // A value of spaces alone is empty after trimming and ends here, without a message and before
    // the scope is asked.
    if (value.isEmpty())
        co_return;
    auto choosing = askChoice(this, QStringLiteral("Where should this apply?"), ExclusionTexts::scopes(kind));
    const std::optional<QString> scope = co_await alive(this, std::move(choosing));
    if (!scope || !client)
        co_return;
    // The failure's toast goes out also once the page is gone.
    QPointer self(this);
    // Numbered when the request is sent, not when the button is pressed. While the dialogs were
    // open another removal may have been sent and answered, and an older number would make
    // takeExclusions() drop this newer list.
    const quint64 sent = ++m_exclusionsSent;
    ++m_exclusionsPending;
    std::optional<QString> failure;
    QList<QJsonObject> rules;
    try {
        rules = co_await client->addExclusion(ExclusionTexts::typeFor(kind), value, *scope);
    } catch (const EngineException& e) {
        failure = e.message();
    }
    // Counted down before the failure check, so both outcomes leave the counter right.
    if (self)
        --m_exclusionsPending;
    // Comes before the test for the page, so an exclusion that didn't get through is reported as
    // long as the window's toast host exists.
    if (failure) {
        if (toasts)
            toasts->show(*failure, ToastKind::error, std::nullopt);
        co_return;
    }
    if (!self)
        co_return;
    // The list is updated before the toast, so the new row is there when the message says it was
    // added.
    takeExclusions(sent, rules);
    if (toasts)
        toasts->show(ExclusionTexts::addedToast(*scope), ToastKind::success, std::nullopt);
}

// The rule is taken by value, as the coroutine needs it after the wait to find its entry in
// m_removing, and by then m_exclusions may hold another list.
QCoro::Task<> SettingsPage::removeExclusion(QJsonObject rule) {
    QPointer self(this);
    QPointer<ToastHost> toasts = ToastHost::of(window());
    QPointer<EngineClient> client(&m_client);
    const quint64 sent = ++m_exclusionsSent;
    ++m_exclusionsPending;
    std::optional<QString> failure;
    QList<QJsonObject> rules;
    try {
        rules = co_await client->removeExclusion(rule);
    } catch (const EngineException& e) {
        failure = e.message();
    }
    if (self) {
        --m_exclusionsPending;
        // Released after a failure too; otherwise the rule's remove button would stay without
        // effect until the page is opened again.
        m_removing.removeOne(rule);
    }
    if (failure) {
        if (toasts)
            toasts->show(*failure, ToastKind::error, std::nullopt);
        co_return;
    }
    if (self)
        takeExclusions(sent, rules);
}

Section* SettingsPage::alertsSection() {
    auto* section = new Section(QStringLiteral("speed"), QStringLiteral("Performance and alerts"),
                                QStringLiteral("How Talvix behaves while you work, play and present."));
    auto* level = ChoiceChips::ofTexts({{QStringLiteral("all"), QStringLiteral("Everything")},
                                        {QStringLiteral("warnings"), QStringLiteral("Warnings and critical")},
                                        {QStringLiteral("critical"), QStringLiteral("Critical only")}},
                                       m_values.alertLevel, [this](const QString& v) {
                                           save({{QStringLiteral("alert_level"), v}});
                                       });
    m_choices.insert(QStringLiteral("alert_level"), level);
    auto* levelRow =
        new Row(QStringLiteral("notifications_active"), nullptr, QStringLiteral("Alerts to show"),
                SettingsTexts::alertSubtitle(m_values.alertLevel), {}, level);
    m_rows.insert(QStringLiteral("alert_level"), levelRow);
    section->addRow(levelRow);

    // One moment serves both the chosen chip and the text, so the two can't disagree when do not
    // disturb ends between two readings of the clock. On the first build m_dnd isn't read yet, and
    // loadDnd() brings both up to date.
    const QDateTime at = now();
    auto* dnd = ChoiceChips::ofTexts(kDndChoices, SettingsTexts::dndChoice(m_dnd, at),
                                     [this](const QString& choice) { setDnd(choice); });
    m_choices.insert(QStringLiteral("dnd"), dnd);
    auto* dndRow = new Row(QStringLiteral("do_not_disturb_on"), nullptr, QStringLiteral("Do not disturb"),
                           SettingsTexts::dndText(m_dnd, at), {}, dnd);
    m_rows.insert(QStringLiteral("dnd"), dndRow);
    section->addRow(dndRow);

    section->addRow(
        toggle(QStringLiteral("bedtime"), QStringLiteral("quiet_mode"), QStringLiteral("Quiet mode"),
               QStringLiteral("Holds back alerts and scans during games, films and presentations, and "
                              "on battery")));
    section->addRow(toggle(QStringLiteral("cleaning_services"), QStringLiteral("auto_clean"),
                           QStringLiteral("Weekly clean-up"),
                           QStringLiteral("Removes junk files once a week, when you're not busy")));
    return section;
}

QWidget* SettingsPage::footer() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("settingsFooter"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new TalvixMark(34), 0, Qt::AlignHCenter);
    QLabel* name = plainLabel(QStringLiteral("Talvix Antivirus by Talvix Labs"), 14, 600);
    followForeground(name);
    column->addWidget(name, 0, Qt::AlignHCenter);
    QLabel* email = themedLabel(QStringLiteral(TALVIX_SUPPORT_EMAIL), 12.5, 400, &ShieldColors::muted);
    email->setObjectName(QStringLiteral("supportEmail"));
    column->addWidget(email, 0, Qt::AlignHCenter);
    return box;
}

// Writes the stored values to all the registered controls, whatever changed, so callers need not
// know which ones an answer touches. It does nothing before build(), since the maps are still
// empty then.
void SettingsPage::apply() {
    if (!m_scroll)
        return;
    for (auto it = m_switches.begin(); it != m_switches.end(); ++it) {
        const QString& key = it.key();
        // These four keys have values that aren't plain on/off entries of the document, so they
        // are named one by one. A new switch of that sort needs its own branch, or it would be
        // read with on().
        if (key == u"autostart")
            it.value()->setValue(m_autostart.value_or(false));
        else if (key == u"mascot")
            it.value()->setValue(m_theme.mascot());
        else if (key == u"taskbar_pet")
            it.value()->setValue(m_values.taskbarPet);
        else if (key == u"scheduled_scan_time")
            it.value()->setValue(m_values.scanTime.has_value());
        else
            it.value()->setValue(m_values.on(key));
    }
    // The map gives a null pointer for an unknown key, so this relies on scansSection() having
    // filed the row under exactly this name. The same goes for the choices below.
    m_rows.value(QStringLiteral("scheduled_scan_time"))
        ->setSubtitle(SettingsTexts::scanSubtitle(m_values.scanTime));
    m_scanChip->setVisible(m_values.scanTime.has_value());
    const QString chipText = m_values.scanTime ? clockOf(*m_values.scanTime) : QString();
    if (chipText != m_scanChip->text())
        m_scanChip->setText(chipText);
    m_choices.value(QStringLiteral("auto_update_hours"))->setCurrent(QVariant(m_values.updateHours));
    m_choices.value(QStringLiteral("heuristic_threshold"))->setCurrent(QVariant(m_values.heuristicThreshold));
    m_choices.value(QStringLiteral("alert_level"))->setCurrent(QVariant(m_values.alertLevel));
    m_rows.value(QStringLiteral("alert_level"))
        ->setSubtitle(SettingsTexts::alertSubtitle(m_values.alertLevel));
    applyDnd();
    applyTheme();
}

// Runs after a new state, after a settings answer and when its own timer fires, so it works from
// the clock each time and doesn't assume that anything has changed.
void SettingsPage::applyDnd() {
    if (!m_scroll)
        return;
    const QDateTime at = now();
    m_choices.value(QStringLiteral("dnd"))->setCurrent(QVariant(SettingsTexts::dndChoice(m_dnd, at)));
    m_rows.value(QStringLiteral("dnd"))->setSubtitle(SettingsTexts::dndText(m_dnd, at));
    m_dndEnd->stop();
    if (m_dnd && m_dnd->on && !m_dnd->always && m_dnd->until && *m_dnd->until > at) {
        // The extra 200 ms put the wake-up just past the end, so the check then finds it over.
        // With an hour left this gives 3,600,200 ms.
        const qint64 ms = at.msecsTo(*m_dnd->until) + 200;
        // QTimer takes an int, which ends at 2,147,483,647 ms, a little under 25 days. A longer
        // wait is cut to that, and when the timer fires early the end is still ahead and the rest
        // is timed anew.
        m_dndEnd->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    }
}

// Connected in the constructor, so it may run before the page is built; then there are no tiles to
// go through and the lookup gives null, which is why the mascot switch is tested first.
void SettingsPage::applyTheme() {
    for (ThemeTile* tile : m_tiles)
        tile->setSelected(tile->mode() == m_theme.mode());
    if (TalvixSwitch* mascot = m_switches.value(QStringLiteral("mascot")))
        mascot->setValue(m_theme.mascot());
}

} // namespace talvix
