// How the protection pages line up, read off their pixels in both themes: the scan-kind cards'
// square, description and button on one left edge; a clear gap between each header button's icon
// and its label; and threat and quarantine rows drawn as cards without an outline.

#include "core/engine/engine_client.h"
#include "core/engine/scan_controller.h"
#include "core/engine/status_controller.h"
#include "features/quarantine/quarantine_list.h"
#include "features/quarantine/quarantine_page.h"
#include "features/scan/scan_page.h"
#include "features/scan/scan_parts.h"
#include "features/threats/threat_list.h"
#include "features/threats/threat_sections.h"
#include "features/threats/threats_header.h"
#include "features/threats/threats_page.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/gradient_button.h"
#include "support/demo_engine_process.h"
#include "support/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::test;

namespace {

// Shows real pages, fed by a demo engine process, and measures where things are drawn. Every data
// row sets the theme, builds its own rig, puts a page in the rig's window and waits for it before
// measuring. Scan cards are compared by widget coordinates, while buttons and list rows are
// grabbed as images and read by iconGap and outlineOf. Both rest on this distance, the largest
// difference in any one colour channel, held against limits of 60 and 6.
int protectionGeometryDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The gap at the start of a button's content: between the first cluster of drawn columns
// (the icon) and the next (the label). Columns count as drawn where a pixel of the middle band
// stands out from the face above it; clusters a column or two apart are one (parts of a glyph).
int iconGap(QWidget* button) {
    const QImage shot = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int h = shot.height();
    QList<bool> drawn;
    for (int x = 0; x < shot.width(); ++x) {
        // Row 3 of the same column gives the face colour, so a gradient running across the button
        // is not taken for drawing. Icon and label must stay clear of that row.
        const QRgb face = shot.pixel(x, 3);
        bool any = false;
        // Thirteen rows around the middle: a height of 40 reads rows 14 to 26. The button must be
        // tall enough for all of them to lie inside the image.
        for (int y = h / 2 - 6; y <= h / 2 + 6 && !any; ++y)
            any = protectionGeometryDistance(shot.pixel(x, y), face) > 60;
        drawn << any;
    }
    // Left padding is skipped first, so the first blank run counted lies after the icon. With
    // nothing drawn, x reaches the end here and the result is -1.
    int x = 0;
    while (x < drawn.size() && !drawn[x])
        ++x;
    while (x < drawn.size()) {
        if (drawn[x]) {
            ++x;
            continue;
        }
        // An icon in columns 12 to 27 and a label from 38 give a blank of 10: returned as 10 at a
        // device ratio of 1, as 5 at a ratio of 2.
        int blank = 0;
        while (x + blank < drawn.size() && !drawn[x + blank])
            ++blank;
        if (x + blank >= drawn.size())
            return -1; // nothing after the icon
        // The limit of 2 is in device pixels, before the division. The cast rounds down, so at a
        // ratio of 2 a blank of 17 gives 8 and 15 gives 7.
        if (blank > 2)
            return int(blank / shot.devicePixelRatio());
        x += blank;
    }
    return -1;
}

// Whether a card drawn at `card` in `widget` has a line along its top and left edges: its edge
// pixels differ from the fill just inside.
QString outlineOf(QWidget* widget, const QRect& card) {
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double dpr = shot.devicePixelRatio();
    // Callers pass the card in logical coordinates, but the image is in device pixels: at a ratio
    // of 1.5, x 10 is read at column 15.
    const auto px = [&](int x, int y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
    QStringList found;
    // Stays 30 px off both corners. A card with top 100 and height 80 has bottom 179, so rows 130,
    // 137 and 144 are read; one under 62 px tall gets no sample on this edge.
    for (int y = card.top() + 30; y < card.bottom() - 30; y += 7)
        if (protectionGeometryDistance(px(card.left(), y), px(card.left() + 4, y)) > 6)
            found << QStringLiteral("left edge at y %1: %2 on %3")
                         .arg(y)
                         .arg(QColor(px(card.left(), y)).name(), QColor(px(card.left() + 4, y)).name());
    for (int x = card.left() + 40; x < card.right() - 40; x += 23)
        if (protectionGeometryDistance(px(x, card.top()), px(x, card.top() + 3)) > 6)
            found << QStringLiteral("top edge at x %1: %2 on %3")
                         .arg(x)
                         .arg(QColor(px(x, card.top())).name(), QColor(px(x, card.top() + 3)).name());
    return found.join(u'\n');
}

// A demo engine with one trusted file, one quarantined file and one open threat.
struct ProtectionGeometryRig {
    // Member order matters, because destruction runs backwards: the window goes first with the
    // pages in it, then the controllers, then the client they were built on, and the engine
    // process last.
    DemoEngineProcess engine{0, 9};
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<StatusController> status;
    std::unique_ptr<ScanController> scans;
    QWidget window;

    ProtectionGeometryRig() {
        EngineClient::TestOptions options;
        options.port = engine.port();
        client = EngineClient::forTests(options);
        status = std::make_unique<StatusController>(*client);
        scans = std::make_unique<ScanController>(*client);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Leaves the three threats in three states: the first one listed is allowed, the second
    // quarantined, the third left open. The order is that of the engine's list, not of the paths
    // sent.
    bool threeThreats() {
        QJsonObject body;
        body["kind"] = "custom";
        body["paths"] =
            QJsonArray{"C:\\a\\eicar-trusted.com", "C:\\b\\eicar-locked.com", "C:\\c\\eicar-open.com"};
        if (engine.post("/scans", body).status != 200 || !engine.advance(60))
            return false;
        const QJsonArray open = QJsonDocument::fromJson(engine.get("/threats").body).array();
        if (open.size() != 3)
            return false;
        const auto id = [&open](int i) { return open[i].toObject()["id"].toString().toUtf8(); };
        // Both ids come from the list read before, so allowing the first does not shift the index
        // of the second.
        return engine.post("/threats/" + id(0) + "/allow").status == 200 &&
               engine.post("/threats/" + id(1) + "/quarantine").status == 200;
    }
    // Adding the page to the layout makes the window its parent and owner. Null means the window
    // was not exposed in time.
    template <class Page> Page* show(Page* page, QSize size) {
        window.layout()->addWidget(page);
        window.resize(size);
        window.show();
        return QTest::qWaitForWindowExposed(&window) ? page : nullptr;
    }
};

} // namespace

class ProtectionGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().install(qApp); }
    void cleanup() { AppTheme::instance().setDark(true, false); }

    void linesUp_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("dark");
        // Four cases in two themes make eight rows. linesUp() picks its branch by these texts, so
        // a renamed case has to be renamed there as well; the last one is what remains when no
        // other branch matches.
        for (const char* what : {"scan cards in three columns", "scan cards in one column",
                                 "threats header buttons", "threat and quarantine rows"})
            for (bool dark : {true, false})
                QTest::addRow("%s, %s", what, dark ? "dark" : "light") << QString(what) << dark;
    }
    void linesUp() {
        QFETCH(QString, what);
        QFETCH(bool, dark);
        // Set before the rig, so the widgets are built in the theme under test.
        AppTheme::instance().setDark(dark, false);
        ProtectionGeometryRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));

        if (what.startsWith("scan cards")) {
            const bool three = what.contains("three");
            ScanPage* page = rig.show(new ScanPage(*rig.scans), QSize(three ? 1100 : 640, 900));
            QVERIFY(page);
            QCOMPARE(page->cardViews().size(), 3);
            QTRY_VERIFY(page->cardViews()[0]->isVisible());
            // The cards' rows: three side by side or one above the other.
            const auto cards = page->cardViews();
            // Equal tops of the first two cards mean one row. This has to match the wanted
            // arrangement, true at 1100 px and false at 640 px, and is retried until the layout
            // has caught up.
            QTRY_VERIFY2((cards[0]->mapTo(page, QPoint()).y() == cards[1]->mapTo(page, QPoint()).y()) ==
                             three,
                         qPrintable(QStringLiteral("cards %1 px wide in a page %2 px wide")
                                        .arg(cards[0]->width())
                                        .arg(page->width())));
            for (scan::ScanType* card : cards) {
                auto* tile = card->findChild<QWidget*>("iconTile");
                auto* description = card->findChild<QLabel*>("description");
                QVERIFY(tile && description);
                const int square = tile->mapTo(card, QPoint()).x();
                const int text = description->mapTo(card, QPoint(description->contentsRect().left(), 0)).x();
                const int button = card->button()->mapTo(card, QPoint()).x();
                QVERIFY2(square == text && text == button,
                         qPrintable(QStringLiteral("%1: square at %2, description at %3, button at %4")
                                        .arg(card->title())
                                        .arg(square)
                                        .arg(text)
                                        .arg(button)));
                // The square fills its box: no room is kept around it for the shadow.
                QCOMPARE(tile->size(), QSize(40, 40));
            }
            return;
        }

        QVERIFY(rig.threeThreats());
        if (what == "threats header buttons") {
            ThreatsPage* page = rig.show(new ThreatsPage(*rig.status), QSize(1240, 900));
            QVERIFY(page);
            QTRY_VERIFY_WITH_TIMEOUT(page->threats() && page->running() == 0, 15000);
            // The threat allowed in threeThreats() is the one trusted row; without this wait,
            // first() below could meet an empty list.
            QTRY_COMPARE(page->sections()->trustedRows().size(), 1);
            ThreatsHeader* header = page->header();
            const QList<std::pair<QString, QWidget*>> buttons = {
                {"Fix all", header->fixButton()},
                {"Ignore all", header->ignoreButton()},
                {"Check again", header->checkAgainButton()},
                {"Untrust", page->sections()->trustedRows().first()->untrustButton()},
            };
            for (const auto& [name, button] : buttons) {
                QVERIFY2(button && button->isVisible(), qPrintable(name));
                const int gap = iconGap(button);
                QVERIFY2(gap >= 8,
                         qPrintable(QStringLiteral("%1: %2 px between icon and label").arg(name).arg(gap)));
            }
            return;
        }

        auto* row = new QWidget;
        auto* both = new QHBoxLayout(row);
        both->setContentsMargins(0, 0, 0, 0);
        auto* threats = new ThreatsPage(*rig.status);
        auto* quarantine = new QuarantinePage(*rig.client);
        both->addWidget(threats);
        both->addWidget(quarantine);
        QVERIFY(rig.show(row, QSize(1600, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(
            threats->threats() && threats->threats()->size() == 1 && threats->running() == 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            quarantine->items() && quarantine->items()->size() == 1 && quarantine->running() == 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!quarantine->list()->entering(), 5000);
        ThreatListView* threatList = threats->list();
        // visualRect() answers in viewport coordinates, which is why the viewport and not the list
        // is grabbed below.
        const QRect threatItem =
            threatList->visualRect(threatList->model()->index(FramedListModel::rowOf(0), 0));
        const QRect threatCard = threatList->rowDelegate()->geometry(0, threatItem).panel;
        // An empty rectangle would give outlineOf() nothing to sample, and its empty answer would
        // pass as a card without an outline.
        QVERIFY(!threatCard.isEmpty());
        const QString threatLine = outlineOf(threatList->viewport(), threatCard);
        QVERIFY2(threatLine.isEmpty(), qPrintable("threat row:\n" + threatLine));
        QuarantineListView* quarantineList = quarantine->list();
        const QRect quarantineItem =
            quarantineList->visualRect(quarantineList->model()->index(FramedListModel::rowOf(0), 0));
        const QRect quarantineCard = quarantineList->rowDelegate()->panelRect(0, quarantineItem);
        QVERIFY(!quarantineCard.isEmpty());
        const QString quarantineLine = outlineOf(quarantineList->viewport(), quarantineCard);
        QVERIFY2(quarantineLine.isEmpty(), qPrintable("quarantine row:\n" + quarantineLine));
    }
};

TALVIX_TEST_MAIN(ProtectionGeometryTest)
#include "protection_geometry_test.moc"
