// The app against the demo engine, end to end: a protection switch turned off on the settings page
// shows off on the dashboard, the Light tile re-themes the app and is kept in "ui.json", and do
// not disturb for an hour is confirmed and described; a path pattern excluded through its two
// questions shows as a rule and goes again with its remove button.

#include "app/app_shell.h"
#include "app/talvix_app.h"
#include "core/engine/status_controller.h"
#include "core/theme/theme_controller.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/dashboard_tiles.h"
#include "features/settings/settings_page.h"
#include "features/settings/settings_views.h"
#include "kit/app_theme.h"
#include "kit/choice_chips.h"
#include "kit/modal_overlay.h"
#include "kit/talvix_switch.h"
#include "kit/toast.h"
#include "support/app_under_test.h"
#include "support/e2e_views.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

SettingsPage* openSettings(AppShell* shell) {
    shell->select(AppShell::kSettingsPage);
    SettingsPage* page = pageOf<SettingsPage>(shell);
    if (page && !QTest::qWaitFor([page] { return page->loaded(); }, 15000))
        return nullptr;
    return page;
}

// The question on screen once it has come in, or none.
ModalOverlay* question(QWidget* window) {
    ModalOverlay* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (ModalOverlay* o : window->findChildren<ModalOverlay*>())
                if (!o->closed() && o->content()->isVisible())
                    found = o;
            return found != nullptr;
        },
        5000);
    return found;
}

} // namespace

class SettingsE2eTest : public QObject {
    Q_OBJECT

private slots:
    void settingsReachTheRestOfTheApp() {
        TestHome home;
        AppUnderTest run;
        QVERIFY(run.ready());
        AppShell* shell = run.shell;

        // "Scan USB drives" off here is off on the dashboard's tile.
        SettingsPage* page = openSettings(shell);
        QVERIFY(page);
        QVERIFY(!page->loadError());
        TalvixSwitch* usb = page->switchFor("usb_autoscan");
        QVERIFY(usb->value());
        usb->toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!usb->value(), 10000);
        shell->select(0);
        auto* dashboard = pageOf<DashboardPage>(shell);
        QVERIFY(dashboard);
        awaitTask(shell->status().refresh());
        QTRY_VERIFY_WITH_TIMEOUT(tileTitled(dashboard, "USB auto-scan"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(tileTitled(dashboard, "USB auto-scan")->data().value,
                                  std::optional<bool>(false), 10000);

        // Light re-themes the whole app and is written to the data folder.
        page = openSettings(shell);
        QVERIFY(page);
        QVERIFY(AppTheme::instance().isDark());
        settings::ThemeTile* light = page->themeTiles().value(0);
        QVERIFY(light && light->label() == "Light");
        QTest::mouseClick(light, Qt::LeftButton);
        QTRY_VERIFY(!AppTheme::instance().isDark());
        QCOMPARE(shell->theme().mode(), ThemeMode::Light);
        QTRY_VERIFY(light->selected());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(home.file("ui.json"));
                return file.open(QIODevice::ReadOnly) &&
                       QJsonDocument::fromJson(file.readAll()).object()["theme"].toString() == "light";
            }(),
            5000);

        // Do not disturb for an hour: its toast and its subtitle.
        page->choiceFor("dnd")->chip("For 1 hour")->tap();
        QTRY_COMPARE_WITH_TIMEOUT(toastOn(&run.window),
                                  QString("Do not disturb is on. Talvix keeps protecting you quietly."),
                                  10000);
        QVERIFY(page->rowFor("dnd")->subtitle().startsWith("On until "));
        QVERIFY(page->rowFor("dnd")->subtitle().endsWith(". Emergencies still get through."));
        QCOMPARE(page->choiceFor("dnd")->selectedIndex(), 1);

        awaitTask(shell->theme().set(ThemeMode::Dark));
        delete run.app;
        endEngine(home);
    }

    void excludeAPathPatternAndRemoveIt() {
        TestHome home;
        EngineEndsWithTest endsEngine(home);
        AppUnderTest run({1240, 800});
        QVERIFY(run.ready());
        SettingsPage* page = openSettings(run.shell);
        QVERIFY(page);
        QPushButton* pattern = page->exclusionButtons().value(5);
        QVERIFY(pattern && pattern->text() == "Path pattern");
        const int before = page->exclusionList()->count();

        QTest::mouseClick(pattern, Qt::LeftButton);
        ModalOverlay* asked = question(&run.window);
        QVERIFY(asked);
        auto* field = asked->content()->findChild<QLineEdit*>("answer");
        QVERIFY(field);
        QTest::keyClicks(field, "C:\\Games\\*");
        QTest::keyClick(field, Qt::Key_Return);
        asked = question(&run.window);
        QVERIFY(asked && asked->content()->findChild<QWidget*>("all"));
        QTest::mouseClick(asked->content()->findChild<QWidget*>("all"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            toastOn(&run.window),
            QString("Excluded. Talvix won't warn about it in scans and real-time protection."), 10000);
        settings::ExclusionList* list = page->exclusionList();
        QCOMPARE(list->count(), before + 1);
        const ExclusionRow& row = list->rows().last();
        QCOMPARE(row.title, QString("*"));
        QCOMPARE(row.subtitle, QString("Pattern · In scans and real-time protection\nC:\\Games\\*"));
        QVERIFY(list->isVisible());

        QTest::mouseClick(list, Qt::LeftButton, {}, list->removeRect(list->count() - 1).center());
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), before, 10000);
        for (const ExclusionRow& r : list->rows())
            QVERIFY(r.title != "*");
        delete run.app;
    }
};

TALVIX_TEST_MAIN(SettingsE2eTest)
#include "settings_e2e_test.moc"
