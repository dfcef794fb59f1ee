// The advisor card against the demo engine: its checks and summary, the fine checks folded
// away, a fix with its toast and reload, a failed fix, and the retried first load.

#include "card_test_support.h"
#include "features/dashboard/advisor_card.h"
#include "kit/spinner.h"

#include <QSignalSpy>
#include <QToolButton>

using namespace talvix;
using namespace talvix::test;

class AdvisorCardTest : public QObject {
    Q_OBJECT

    CardRig m_rig;

    AdvisorCard* loadedCard() {
        auto* c = new AdvisorCard(m_rig.client.get());
        c->setDelaysForTests(50, 10);
        m_rig.show(c);
        QSignalSpy loaded(c, &AdvisorCard::loaded);
        return loaded.wait(5000) ? c : nullptr;
    }
    static int rows(const QWidget* c, const char* name) {
        QCoreApplication::processEvents();
        int n = 0;
        for (QWidget* w : c->findChildren<QWidget*>(name))
            n += w->isVisibleTo(c) ? 1 : 0;
        return n;
    }

private slots:
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.cleanup(); }

    void listsIssuesAndFoldsWhatIsFine() {
        AdvisorCard* c = loadedCard();
        QVERIFY(c);
        QVERIFY(c->shown());
        QCOMPARE(c->summary(), "3 Windows settings leave your PC open.");
        QVERIFY(texts(c).contains("Security advisor"));
        QVERIFY(texts(c).contains("SmartScreen is off"));
        QCOMPARE(rows(c, "issueRow"), 3);
        QCOMPARE(rows(c, "fineRow"), 0);
        // The info check has no fix of its own here, but every issue with one has its button.
        QVERIFY(buttonWithText(c, "Turn on"));
        QVERIFY(buttonWithText(c, "Open settings"));
        QPushButton* toggle = buttonWithText(c, "3 settings are fine");
        QVERIFY(toggle);
        toggle->click();
        QCOMPARE(rows(c, "fineRow"), 3);
        QVERIFY(buttonWithText(c, "Hide what's fine"));
        QVERIFY(c->showFine());
    }

    void fixShowsItsMessageAndReloads() {
        AdvisorCard* c = loadedCard();
        QVERIFY(c);
        QSignalSpy ended(c, &AdvisorCard::fixEnded);
        buttonWithText(c, "Protect it")->click(); // needs a restart, and Windows' approval
        QVERIFY(c->fixing("lsa_protection"));
        QVERIFY(!buttonWithText(c, "Protect it")->isEnabled());
        QVERIFY(ended.wait(5000));
        QTRY_COMPARE(m_rig.toast(), "Done. Restart your PC to finish.");
        QCOMPARE(ToastHost::of(m_rig.window.get())->current()->title(), "Fixed");
        QVERIFY(!c->fixing("lsa_protection"));
        QCOMPARE(c->summary(), "2 Windows settings leave your PC open.");
        QVERIFY(!buttonWithText(c, "Protect it"));
    }

    // While a fix runs its button shows a turning spinner where the icon was; once the engine has
    // answered (here refusing it) the icon is back.
    void aRunningFixSpinsInTheIconsPlace() {
        AdvisorCard* c = loadedCard();
        QVERIFY(c);
        // A late refusal, so the check and its button stay once it has answered.
        QVERIFY(m_rig.engine->fault(QJsonObject{{"path", "/advisor/smartscreen/fix"},
                                                {"mode", "error"},
                                                {"status", 503},
                                                {"count", 1},
                                                {"delay_ms", 3000}}));
        QSignalSpy ended(c, &AdvisorCard::fixEnded);
        const auto iconBox = [c]() -> QImage {
            QPushButton* b = buttonWithText(c, "Turn on");
            if (!b)
                return {};
            // The icon, 16 px, or the 14 px spinner in its middle: centred with the label.
            const int text = b->fontMetrics().horizontalAdvance(b->text());
            const int left = (b->width() - (16 + 8 + text)) / 2;
            return b->grab(QRect(left + 1, (b->height() - 14) / 2, 14, 14)).toImage();
        };
        const QImage idle = iconBox();
        QVERIFY(!idle.isNull());
        buttonWithText(c, "Turn on")->click();
        QVERIFY(c->fixing("smartscreen"));
        const QImage first = iconBox();
        QVERIFY(first != idle);
        // The spinner turns there: shown in the icon's place, with its clock running.
        auto* spinner = buttonWithText(c, "Turn on")->findChild<Spinner*>();
        QVERIFY(spinner && spinner->isVisible());
        QCOMPARE(spinner->size(), QSize(14, 14));
        QVERIFY(spinner->ticker()->active());
        QVERIFY(ended.wait(15000));
        QVERIFY(buttonWithText(c, "Turn on")->isEnabled());
        QCOMPARE(iconBox(), idle);
    }

    void failedFixShowsTheSentenceAndKeepsTheButton() {
        AdvisorCard* c = loadedCard();
        QVERIFY(c);
        QVERIFY(m_rig.failNext("/advisor/smartscreen/fix"));
        QSignalSpy ended(c, &AdvisorCard::fixEnded);
        QSignalSpy loaded(c, &AdvisorCard::loaded);
        buttonWithText(c, "Turn on")->click();
        QVERIFY(ended.wait(5000));
        QTRY_VERIFY(!m_rig.toast().isEmpty());
        QCOMPARE(m_rig.toastKind(), ToastKind::error);
        QCOMPARE(loaded.count(), 0); // no reload after a failure
        QVERIFY(buttonWithText(c, "Turn on")->isEnabled());
    }

    void firstLoadIsRetriedLaterFailuresKeepTheData() {
        QVERIFY(m_rig.failNext("/advisor", 2));
        auto* c = new AdvisorCard(m_rig.client.get());
        c->setDelaysForTests(50, 10);
        m_rig.show(c);
        QSignalSpy failed(c, &AdvisorCard::loadFailed);
        QSignalSpy loaded(c, &AdvisorCard::loaded);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(failed.count(), 2);
        const QJsonObject data = *c->data();

        QVERIFY(m_rig.failNext("/advisor"));
        c->findChild<QToolButton*>("checkAgain")->click();
        QVERIFY(failed.wait(5000));
        QCOMPARE(*c->data(), data);
        QVERIFY(texts(c).contains("Security advisor"));
        QCOMPARE(m_rig.toast(), QString());
    }

    void fixMessage_data() {
        QTest::addColumn<QJsonObject>("check");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("message");
        const QJsonObject admin{{"admin", true}, {"fix", "Open settings"}};
        const QJsonObject settings{{"fix", "Open settings"}};
        QTest::newRow("restart wins over admin") << admin << true << "Done. Restart your PC to finish.";
        QTest::newRow("admin wins over settings") << admin << false << "Done once you said yes to Windows.";
        QTest::newRow("open settings")
            << settings << false << "System Settings is open on the right page. Come back when you're done.";
        QTest::newRow("plain") << QJsonObject{{"fix", "Turn on"}} << false << "Done.";
    }
    void fixMessage() {
        QFETCH(QJsonObject, check);
        QFETCH(bool, restart);
        QFETCH(QString, message);
        QCOMPARE(AdvisorCard::fixMessage(check, QJsonObject{{"restart", restart}}), message);
    }
};

QTEST_MAIN(AdvisorCardTest)

#include "advisor_card_test.moc"
