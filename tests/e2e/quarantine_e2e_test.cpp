// The quarantine page as a user reaches it: the real app on a fresh data folder, the sidebar to
// Quarantine, empty and then with two items. Its secondary texts are drawn muted and its empty
// title in the theme's medium title style, from the start and after a theme switch each way.

#include "app/app_shell.h"
#include "app/sidebar.h"
#include "app/talvix_app.h"
#include "core/theme/theme_controller.h"
#include "features/quarantine/quarantine_page.h"
#include "kit/app_theme.h"
#include "support/app_under_test.h"
#include "support/demo_engine_process.h"
#include "support/layout_check.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

int distance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The colour a label's text is drawn in on screen, by the layout check's own sampling.
std::optional<QRgb> inkOf(QLabel* label, const QColor& expected) {
    const QImage shot = label->window()->grab().toImage();
    return talvix::test::inkOf(label, shot, label->window(), expected.rgb());
}

bool drawnIn(QLabel* label, const QColor& colour) {
    if (!label || !label->isVisible())
        return false;
    const std::optional<QRgb> ink = inkOf(label, colour);
    return ink && distance(*ink, colour.rgb()) <= 24;
}

QString inkText(QLabel* label, const QColor& expected) {
    const std::optional<QRgb> ink = label ? inkOf(label, expected) : std::nullopt;
    return label ? (ink ? QColor(*ink).name() : QStringLiteral("hardly drawn")) + QStringLiteral(" for \"") +
                       label->text() + u'"'
                 : QStringLiteral("no label");
}

// `count` files found by a scan and fixed into the quarantine.
bool quarantined(const DemoEngineProcess& engine, int count) {
    QJsonArray paths;
    for (int i = 0; i < count; ++i)
        paths.append(QString("C:\\q%1\\eicar.com").arg(i));
    QJsonObject body;
    body["kind"] = "custom";
    body["paths"] = paths;
    if (engine.post("/scans", body).status != 200 || !engine.advance(60))
        return false;
    for (const QJsonValue& t : QJsonDocument::fromJson(engine.get("/threats").body).array())
        if (engine.post("/threats/" + t.toObject()["id"].toString().toUtf8() + "/quarantine").status != 200)
            return false;
    return QJsonDocument::fromJson(engine.get("/quarantine").body).array().size() == count;
}

// The quarantine page once it has shown its list, reached by a click on its sidebar item.
QuarantinePage* openFromSidebar(AppShell* shell) {
    NavItem* item = shell->sidebar()->item(8);
    if (!item)
        return nullptr;
    QTest::mouseClick(item, Qt::LeftButton);
    QuarantinePage* page = pageOf<QuarantinePage>(shell);
    if (!page ||
        !QTest::qWaitFor([page] { return page->items().has_value() && page->running() == 0; }, 15000))
        return nullptr;
    return page;
}

} // namespace

class QuarantineE2eTest : public QObject {
    Q_OBJECT

private slots:
    void mutedTextsAndTheEmptyTitle() {
        TestHome home;
        DemoEngineProcess engine(engineOnAppPort(4, &home, 0));
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        AppUnderTest run(QSize(1240, 800));
        QVERIFY(run.ready());
        AppShell* shell = run.shell;
        QVERIFY(!AppTheme::instance().changing());

        // What each theme should show; checked once the theme has settled on it.
        const auto check = [](QuarantinePage* page, bool empty) {
            const QColor muted = shield().muted;
            QTRY_VERIFY2_WITH_TIMEOUT(
                drawnIn(page->countLabel(), muted),
                qPrintable(inkText(page->countLabel(), muted) + " is not " + muted.name()), 5000);
            if (!empty)
                return;
            auto* line = page->findChild<QLabel*>("emptyLine");
            QTRY_VERIFY2_WITH_TIMEOUT(drawnIn(line, muted),
                                      qPrintable(inkText(line, muted) + " is not " + muted.name()), 5000);
            auto* title = page->findChild<QLabel*>("emptyTitle");
            QVERIFY(title && title->isVisible());
            QCOMPARE(title->font().family(), AppTheme::instance().current().font().family());
            QCOMPARE(title->font().pixelSize(), 16);
            QCOMPARE(title->font().weight(), QFont::DemiBold);
            QTRY_VERIFY2_WITH_TIMEOUT(drawnIn(title, AppTheme::instance().foreground()),
                                      qPrintable(inkText(title, AppTheme::instance().foreground())), 5000);
        };

        for (int items : {0, 2}) {
            if (items > 0) {
                QVERIFY(quarantined(engine, items));
                QTest::mouseClick(shell->sidebar()->item(0),
                                  Qt::LeftButton); // away, and back for a fresh load
            }
            QuarantinePage* page = openFromSidebar(shell);
            QVERIFY(page);
            QCOMPARE(page->items()->size(), items);
            QTRY_COMPARE_WITH_TIMEOUT(page->emptyPanel()->isVisible(), items == 0, 5000);
            const QString at = QStringLiteral("%1 items").arg(items);
            check(page, items == 0);
            if (QTest::currentTestFailed()) {
                qWarning("with %s, as started", qPrintable(at));
                return;
            }
            for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
                QCoro::waitFor(shell->theme().set(mode));
                QTRY_VERIFY_WITH_TIMEOUT(!AppTheme::instance().changing(), 5000);
                check(page, items == 0);
                if (QTest::currentTestFailed()) {
                    qWarning("with %s, after a switch to %s", qPrintable(at),
                             qPrintable(ThemeController::modeName(mode)));
                    return;
                }
            }
        }
        delete run.app;
    }
};

TALVIX_TEST_MAIN(QuarantineE2eTest)
#include "quarantine_e2e_test.moc"
