// An action on the dashboard leaves the scroll position and the keyboard focus where the user
// put them: the page never scrolls to another control while cards update.

#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/dashboard/dashboard_page.h"
#include "features/dashboard/status_hero.h"
#include "kit/gradient_button.h"
#include "kit/modal_overlay.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::test;

namespace {

// Finds the first visible button with exactly this text. Plain push buttons are searched before
// gradient buttons, which keep their text in label(). Hidden ones are passed over, and null means
// the button is not there yet.
QWidget* control(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    for (GradientButton* b : root->findChildren<GradientButton*>())
        if (b->isVisible() && b->label() == text)
            return b;
    return nullptr;
}

// A control other than the pressed one that holds the focus. The start-up card hands it on
// itself when a decided entry goes: to "Keep" on the row now in its place, which is no move away.
bool focusMovedToAnother(QWidget* pressed, const QWidget* startupCard) {
    // No focus at all is accepted, since the pressed button may vanish with its card. The pressed
    // pointer is only compared, never followed, so it may already be dangling.
    QWidget* now = QApplication::focusWidget();
    if (!now || now == pressed)
        return false;
    if (auto* b = qobject_cast<QPushButton*>(now);
        b && startupCard && startupCard->isAncestorOf(b) && b->text() == "Keep")
        return false;
    // Focus on something that is not a button, such as the scroll area, does not count as a move.
    return qobject_cast<QPushButton*>(now) || qobject_cast<GradientButton*>(now);
}

// Climbs from the widget itself through its parents. The class is matched by its full name,
// namespace included, so renaming it means changing this string.
const QWidget* startupCardOf(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->inherits("talvix::StartupCard"))
            return w;
    return nullptr;
}

} // namespace

// Each row starts a fresh engine and page, presses one button, then watches scroll position and
// focus while the cards update.
class DashboardStaysPutTest : public QObject {
    Q_OBJECT

    TestHome m_home;

private slots:
    void actionsKeepScrollAndFocus_data() {
        // A path posted to the engine before the page is built, to bring up the card that holds
        // the button. When empty, the demo state already has it.
        QTest::addColumn<QByteArray>("setUp");
        QTest::addColumn<QString>("button");
        QTest::newRow("fix issues") << QByteArray("/realtime/stop") << "Fix issues";
        QTest::newRow("start-up remove") << QByteArray() << "Remove";
        QTest::newRow("start-up keep") << QByteArray() << "Keep";
        QTest::newRow("guards allow") << QByteArray("/demo/scenario/guard-decisions") << "Allow";
        QTest::newRow("alert details") << QByteArray("/demo/scenario/ransomware") << "Details";
        QTest::newRow("advisor turn on") << QByteArray() << "Turn on";
    }
    void actionsKeepScrollAndFocus() {
        QFETCH(QByteArray, setUp);
        QFETCH(QString, button);
        DemoEngineProcess engine(0, 5);
        QVERIFY2(engine.started(), qPrintable(engine.error()));
        if (!setUp.isEmpty())
            QCOMPARE(engine.post(setUp).status, 200);
        EngineClient::TestOptions options;
        options.port = engine.port();
        options.listenerTrusted = [](quint16) { return true; };
        auto client = EngineClient::forTests(options);
        StatusController status(*client);
        awaitTask(status.refresh());
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new DashboardPage(status, {}, {}, {});
        layout->addWidget(page);
        window.resize(1000, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* pressed = nullptr;
        // Cards load their own data after the page shows, so the button can take a while to
        // appear.
        QTRY_VERIFY_WITH_TIMEOUT((pressed = control(page, button)) != nullptr, 8000);
        QTest::qWait(600); // entrance fades
        QScrollArea* scroll = page->scrollArea();
        scroll->ensureWidgetVisible(pressed, 0, 150);
        QTest::qWait(50);
        // Read after the test's own scrolling has settled. Later changes are the page's doing.
        const int at = scroll->verticalScrollBar()->value();
        // Looked up before the click, while the button surely exists. The QPointer turns null if
        // the card is deleted.
        const QPointer<const QWidget> startupCard = startupCardOf(pressed);
        pressed->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(pressed, Qt::LeftButton);
        // Some actions ask first: the answer is given, then the cards update.
        for (int i = 0; i < 30; ++i) {
            // Thirty steps of 100 ms, so position and focus are checked repeatedly for about three
            // seconds. A jump that is later undone can be caught too.
            QTest::qWait(100);
            // A closed overlay can still be a child of the window for a moment and must not be
            // answered again.
            if (ModalOverlay* overlay = window.findChild<ModalOverlay*>(); overlay && !overlay->closed()) {
                for (QPushButton* b : overlay->content()->findChildren<QPushButton*>())
                    if (b->text() != "Cancel") {
                        // The first button that is not "Cancel" is taken as the consent.
                        b->click();
                        break;
                    }
            }
            QCOMPARE(scroll->verticalScrollBar()->value(), at);
            QVERIFY2(!focusMovedToAnother(pressed, startupCard),
                     qPrintable(QApplication::focusWidget()->objectName() + u' ' +
                                QApplication::focusWidget()->metaObject()->className()));
        }
    }
};

TALVIX_TEST_MAIN(DashboardStaysPutTest)

#include "dashboard_stays_put_test.moc"
