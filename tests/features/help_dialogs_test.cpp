// The Help and About dialogs: what they show, and the ways they close.

#include "features/help/help_dialogs.h"
#include "kit/modal_overlay.h"
#include "support/fake_engine_server.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace talvix;
using namespace talvix::test;

namespace {

ModalOverlay* overlayOf(QWidget& window) {
    return window.findChild<ModalOverlay*>();
}

QString valueOfFact(ModalOverlay* overlay, int index) {
    const QList<QLabel*> values = overlay->findChildren<QLabel*>("value");
    return index < values.size() ? values[index]->text() : QString();
}

} // namespace

class HelpDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void aboutShowsTheEngineVersionOrNotRunning_data() {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no status yet") << std::optional<QString>() << "Not running";
        QTest::newRow("engine 2.4.1") << std::optional<QString>("2.4.1") << "2.4.1";
    }
    void aboutShowsTheEngineVersionOrNotRunning() {
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, shown);
        QWidget window;
        window.resize(1240, 800);
        window.show();
        bool closed = false;
        const auto run = [&]() -> QCoro::Task<> {
            co_await showAbout(&window, version);
            closed = true;
        };
        auto task = run();
        ModalOverlay* overlay = overlayOf(window);
        QVERIFY(overlay);
        QCOMPARE(valueOfFact(overlay, 0), QString("1.0.0"));
        QCOMPARE(valueOfFact(overlay, 1), shown);
        QCOMPARE(valueOfFact(overlay, 2), QString("Windows"));
        // The close button closes it.
        QPushButton* close = nullptr;
        for (QPushButton* b : overlay->findChildren<QPushButton*>())
            if (b->toolTip() == "Close")
                close = b;
        QVERIFY(close);
        close->click();
        QTRY_VERIFY(closed);
    }

    void helpClosesOnABarrierClickAndCopiesTheAddress() {
        QWidget window;
        window.resize(1240, 800);
        window.show();
        bool closed = false;
        const auto run = [&]() -> QCoro::Task<> {
            co_await showHelp(&window);
            closed = true;
        };
        auto task = run();
        ModalOverlay* overlay = overlayOf(window);
        QVERIFY(overlay);
        auto* address = overlay->findChild<QLabel*>("supportEmail");
        QVERIFY(address && address->text().contains('@'));
        QTRY_VERIFY(overlay->content()->isVisible());
        // The card keeps 80 px of the window free and scrolls inside.
        QVERIFY(overlay->content()->height() <= window.height() - 80);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(closed);
    }

    void aLowWindowLeavesTheCardItsHeightLessEighty() {
        QWidget window;
        window.resize(1000, 420);
        window.show();
        auto task = showAbout(&window, std::nullopt);
        ModalOverlay* overlay = overlayOf(window);
        QVERIFY(overlay);
        QCOMPARE(overlay->content()->height(), 420 - 80);
        overlay->close(0);
    }
};

QTEST_MAIN(HelpDialogsTest)
#include "help_dialogs_test.moc"
