// The start-up items card against the demo engine: its title and rows, keep and remove with
// their toasts, a failed decision, silent failed loads, and a report it cannot show.

#include "card_test_support.h"
#include "features/dashboard/startup_items_card.h"
#include "kit/app_theme.h"
#include "kit/could_not_show.h"
#include "kit/icon_view.h"
#include "kit/kit_test_support.h"
#include "support/test_main.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace talvix;
using namespace talvix::test;

namespace {

QString idOf(const QJsonObject& report) {
    return report.value("item").toObject().value("id").toString();
}

} // namespace

class StartupItemsCardTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

    StartupCard* loadedCard() {
        auto* c = m_rig.show(new StartupCard(m_rig.client.get()));
        QSignalSpy loaded(c, &StartupCard::loaded);
        return loaded.wait(5000) ? c : nullptr;
    }
    // The tags from top to bottom as laid out (a row made later must still show in its place).
    static QStringList tags(const QWidget* c) {
        QCoreApplication::processEvents();
        QList<QLabel*> shown;
        for (QLabel* l : c->findChildren<QLabel*>("tag"))
            if (l->isVisibleTo(c))
                shown << l;
        std::sort(shown.begin(), shown.end(), [c](QLabel* a, QLabel* b) {
            return a->mapTo(c, QPoint()).y() < b->mapTo(c, QPoint()).y();
        });
        QStringList out;
        for (QLabel* l : shown)
            out << l->text();
        return out;
    }
    static QWidget* rowOf(const QWidget* c, const QString& id) {
        QCoreApplication::processEvents();
        for (QWidget* w : c->findChildren<QWidget*>("startupRow"))
            if (w->isVisibleTo(c) && w->property("itemId").toString() == id)
                return w;
        return nullptr;
    }

private slots:
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() {
        m_rig.cleanup();
        AppTheme::instance().setDark(true, false);
    }

    // The 30 s re-read runs only while the window is on screen.
    void rereadsOnlyWhileOnScreen() {
        ScriptedGate gate;
        auto* c = m_rig.show(new StartupCard(m_rig.client.get()));
        QVERIFY(c->polling());
        gate.close();
        QVERIFY(!c->polling());
        gate.open();
        QVERIFY(c->polling());
    }

    void listsTheReports() {
        StartupCard* c = loadedCard();
        QVERIFY(c);
        QCOMPARE(c->recent().size(), 2);
        QCOMPARE(c->title(), "2 new things start with your PC");
        QVERIFY(texts(c).contains("2 new things start with your PC"));
        QCOMPARE(tags(c), QStringList({"RUN KEY", "CHANGED"}));
        QCOMPARE(c->findChild<IconSquare*>("headerSquare")->iconColor(), shield().warning);
        // Each tag sits 8 px after its item's name, not at the row's far end.
        for (QLabel* tag : c->findChildren<QLabel*>("tag")) {
            auto* name =
                qobject_cast<ElidedLabel*>(tag->parentWidget()->findChildren<ElidedLabel*>().value(0));
            QVERIFY(name);
            QCOMPARE(tag->x() - (name->x() + name->sizeHint().width()), 8);
        }

        QVERIFY(m_rig.scenario("startup-malware"));
        QSignalSpy loaded(c, &StartupCard::loaded);
        c->pollForTests();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(tags(c), QStringList({"MALWARE", "RUN KEY", "CHANGED"}));
        QCOMPARE(c->findChild<IconSquare*>("headerSquare")->iconColor(), shield().danger);
    }

    // A theme switch while the card is shown recolours every part of it: the texts, the tags, the
    // icons and the square take the new theme's colours, as a card built in that theme has.
    void followsARuntimeThemeSwitch_data() {
        QTest::addColumn<bool>("toDark");
        QTest::newRow("dark to light") << false;
        QTest::newRow("light to dark") << true;
    }
    void followsARuntimeThemeSwitch() {
        QFETCH(bool, toDark);
        AppTheme::instance().setDark(!toDark, false);
        QVERIFY(m_rig.scenario("startup-malware"));
        StartupCard* c = loadedCard();
        QVERIFY(c);
        QCOMPARE(tags(c), QStringList({"MALWARE", "RUN KEY", "CHANGED"}));
        AppTheme::instance().setDark(toDark, false);
        QCoreApplication::processEvents();
        const ShieldColors& now = shield();
        QLabel* explanation = nullptr;
        for (QLabel* l : c->findChildren<QLabel*>())
            if (l->text().startsWith("Malware sets itself up"))
                explanation = l;
        QVERIFY(explanation);
        QCOMPARE(explanation->palette().color(QPalette::WindowText), now.muted);
        for (QLabel* tag : c->findChildren<QLabel*>("tag"))
            QCOMPARE(tag->palette().color(QPalette::WindowText),
                     tag->text() == "MALWARE" ? now.danger : now.muted);
        for (ElidedLabel* program : c->findChildren<ElidedLabel*>("program"))
            QCOMPARE(program->color(), now.muted);
        for (QWidget* row : c->findChildren<QWidget*>("startupRow")) {
            const QList<IconView*> icons = row->findChildren<IconView*>();
            QVERIFY(!icons.isEmpty());
            const QColor icon = icons.first()->color();
            QVERIFY2(icon == now.muted || icon == now.danger || icon == now.safe, qPrintable(icon.name()));
        }
        auto* square = c->findChild<IconSquare*>("headerSquare");
        QCOMPARE(square->iconColor(), now.danger);
        QCOMPARE(square->fill(), withAlpha(now.danger, 0.14));
    }

    // Rows stay the same widgets while their entries stay; an entry reported later takes its
    // place in the engine's order, in the layout and in the Tab order, not the last place.
    void rowsStayAndNewOnesTakeTheirPlace() {
        QPushButton* before = nullptr;
        QPushButton* after = nullptr;
        auto* c = m_rig.showBetween(new StartupCard(m_rig.client.get()), &before, &after);
        QSignalSpy loaded(c, &StartupCard::loaded);
        QVERIFY(loaded.wait(5000));
        QVERIFY(QTest::qWaitForWindowActive(m_rig.window.get()));
        QStringList ids;
        QList<QPointer<QWidget>> rows;
        for (const QJsonObject& report : c->recent()) {
            ids << report.value("item").toObject().value("id").toString();
            rows << rowOf(c, ids.last());
        }
        QCOMPARE(ids.size(), 2);

        QVERIFY(m_rig.scenario("startup-malware"));
        c->pollForTests();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(c->recent().size(), 3);
        const QString added = c->recent().at(0).value("item").toObject().value("id").toString();
        QCOMPARE(c->recent().at(1).value("item").toObject().value("id").toString(), ids[0]);
        QVERIFY(rowOf(c, ids[0]) == rows[0]);
        QVERIFY(rowOf(c, ids[1]) == rows[1]);
        QStringList laidOut;
        for (QWidget* row : topToBottom(c, "startupRow"))
            laidOut << row->property("itemId").toString();
        QCOMPARE(laidOut, (QStringList{added, ids[0], ids[1]}));
        QVERIFY(topToBottom(c, "startupRow") == (QList<QWidget*>{rowOf(c, added), rows[0], rows[1]}));
        QCOMPARE(c->findChild<QLabel*>("title")->text(), "3 new things start with your PC");

        QStringList expected;
        for (const QString& id : QStringList{added, ids[0], ids[1]})
            expected << id + " Keep" << id + " Remove";
        QCOMPARE(controlNames(tabWalk(before, after)), expected);
        QVERIFY(QApplication::focusWidget() == after);

        // Keeping one leaves the other rows as they are.
        QSignalSpy ended(c, &StartupCard::decisionEnded);
        QTest::keyClick(buttonWithText(rowOf(c, added), "Keep"), Qt::Key_Space);
        QVERIFY(rowOf(c, added)->findChild<QWidget*>("deciding")->isVisibleTo(c));
        QVERIFY(ended.wait(5000));
        QVERIFY(topToBottom(c, "startupRow") == (QList<QWidget*>{rows[0], rows[1]}));
    }

    void keepAndRemove() {
        StartupCard* c = loadedCard();
        QVERIFY(c);
        const QString first = c->recent().at(0).value("item").toObject().value("id").toString();
        QSignalSpy ended(c, &StartupCard::decisionEnded);
        buttonWithText(rowOf(c, first), "Keep")->click();
        QVERIFY(c->deciding(first));
        QVERIFY(ended.wait(5000));
        QCOMPARE(m_rig.toast(), QString()); // keeping says nothing
        QCOMPARE(c->recent().size(), 1);
        QCOMPARE(c->title(), "Something new starts with your PC");

        const QString second = c->recent().at(0).value("item").toObject().value("id").toString();
        buttonWithText(rowOf(c, second), "Remove")->click();
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(),
                     "Spotify won't start with your PC any more. Its entry is in Quarantine if you "
                     "need it back.");
        QVERIFY(c->recent().isEmpty());
        QCOMPARE(c->sizeHint().height(), 0);
        QVERIFY(m_rig.engine->get("/quarantine").body.contains("Spotify"));
    }

    // The pressed button hides while its decision runs and goes with its row: the focus never
    // passes on along the chain (to the next row's "Remove", or down the page, which scrolled
    // there). It waits in the card, then goes to the row in the removed one's place, on "Keep";
    // past the card once it has gone with its last entry; back to "Remove" after a refusal.
    void focusAfterADecision_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<int>("removed"); // entries removed one after the other, from the top
        QTest::addColumn<bool>("refused");
        QTest::newRow("one, by the keyboard") << false << 1 << false;
        QTest::newRow("one, by the mouse") << true << 1 << false;
        QTest::newRow("the last, by the keyboard") << false << 2 << false;
        QTest::newRow("refused") << false << 1 << true;
    }
    void focusAfterADecision() {
        QFETCH(bool, byMouse);
        QFETCH(int, removed);
        QFETCH(bool, refused);
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* before = new QPushButton(QStringLiteral("before"));
        auto* c = new StartupCard(m_rig.client.get());
        auto* after = new QPushButton(QStringLiteral("after"));
        column->addWidget(before);
        column->addSpacing(400);
        column->addWidget(c);
        column->addWidget(after);
        column->addSpacing(400);
        area->setWidget(content);
        m_rig.window->layout()->addWidget(area);
        m_rig.window->resize(700, 400);
        QSignalSpy loaded(c, &StartupCard::loaded);
        m_rig.window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_rig.window.get()));
        // The first answer may come while the window is being shown.
        QVERIFY(!loaded.isEmpty() || loaded.wait(5000));
        QCOMPARE(c->recent().size(), 2);
        if (refused)
            QVERIFY(m_rig.failNext("/guard/startup/remove"));
        QSignalSpy ended(c, &StartupCard::decisionEnded);
        for (int i = 0; i < removed; ++i) {
            const QString id = idOf(c->recent().first());
            QPushButton* remove = buttonWithText(rowOf(c, id), "Remove");
            QVERIFY(remove);
            area->ensureWidgetVisible(remove);
            QCoreApplication::processEvents();
            const int scrolled = area->verticalScrollBar()->value();
            if (byMouse) {
                QTest::mouseClick(remove, Qt::LeftButton);
            } else {
                remove->setFocus(Qt::TabFocusReason);
                QTest::keyClick(remove, Qt::Key_Space);
            }
            QVERIFY(c->deciding(id));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(c)); // waits in the card
            QVERIFY(ended.wait(5000));
            QCOMPARE(area->verticalScrollBar()->value(), scrolled);
            if (refused) {
                QCOMPARE(QApplication::focusWidget(),
                         static_cast<QWidget*>(buttonWithText(rowOf(c, id), "Remove")));
                return;
            }
        }
        QCOMPARE(c->recent().size(), 2 - removed);
        const QString first = c->recent().isEmpty() ? QString() : idOf(c->recent().first());
        QWidget* expected = first.isEmpty() ? after : buttonWithText(rowOf(c, first), "Keep");
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }

    void failedDecisionGivesTheButtonsBack() {
        StartupCard* c = loadedCard();
        QVERIFY(c);
        QVERIFY(m_rig.failNext("/guard/startup/remove"));
        const QString id = c->recent().at(0).value("item").toObject().value("id").toString();
        QSignalSpy ended(c, &StartupCard::decisionEnded);
        QSignalSpy loaded(c, &StartupCard::loaded);
        buttonWithText(rowOf(c, id), "Remove")->click();
        QVERIFY(ended.wait(5000));
        QTRY_VERIFY(!m_rig.toast().isEmpty());
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(c->recent().size(), 2);
        QVERIFY(buttonWithText(rowOf(c, id), "Remove"));
    }

    void failedLoadsAreSilent() {
        QVERIFY(m_rig.failNext("/guard/startup"));
        auto* c = m_rig.show(new StartupCard(m_rig.client.get()));
        QSignalSpy failed(c, &StartupCard::loadFailed);
        QVERIFY(failed.wait(5000));
        QCOMPARE(c->sizeHint().height(), 0);
        QSignalSpy loaded(c, &StartupCard::loaded);
        c->pollForTests();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(c->recent().size(), 2);

        QVERIFY(m_rig.failNext("/guard/startup"));
        c->pollForTests();
        QVERIFY(failed.wait(5000));
        QCOMPARE(c->recent().size(), 2);
        QCOMPARE(m_rig.toast(), QString());
    }
};

TALVIX_TEST_MAIN(StartupItemsCardTest)

#include "kit/icon_view.h"
#include "startup_items_card_test.moc"
