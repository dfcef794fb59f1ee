// The threats page against the demo engine: decisions one by one and in batches, what asks first,
// the selection and its header check, the lists below, and loads that fail.

#include "core/engine/engine_client.h"
#include "core/engine/status_controller.h"
#include "features/threats/threat_list.h"
#include "features/threats/threat_sections.h"
#include "features/threats/threats_header.h"
#include "features/threats/threats_page.h"
#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/gradient_button.h"
#include "kit/icons.h"
#include "kit/modal_overlay.h"
#include "kit/toast.h"
#include "kit/tri_state_check.h"
#include "support/demo_engine_process.h"
#include "support/fake_engine_server.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;
using namespace talvix::test;

namespace {

// Searches all levels below root and compares the whole text, so "Ignore" does not match "Ignore
// 2". Returns nullptr when no button has that text.
QPushButton* threatsPageButtonIn(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// A demo engine that stands still, a client and status controller for it, and a window.
struct ThreatsPageRig {
    // The order of these members matters, as they are destroyed in reverse: the window goes first
    // and takes the page with it, then the status controller the page was given, then the client,
    // and the engine last.
    DemoEngineProcess engine{0, 7};
    std::unique_ptr<EngineClient> client;
    std::unique_ptr<StatusController> status;
    QWidget window;
    // Null until open() is called; afterwards the window owns it as its parent.
    ThreatsPage* page = nullptr;

    // Connects to the engine but makes no page yet, so a test can first bring the engine into the
    // state that the page's first load should find.
    ThreatsPageRig() {
        EngineClient::TestOptions options;
        options.port = engine.port();
        client = EngineClient::forTests(options);
        status = std::make_unique<StatusController>(*client);
        window.resize(1200, 900);
        // The layout installs itself on the window through its parent argument. Without margins
        // the page fills the whole window.
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }

    // Open threats at these paths, found by one custom scan; their ids in the engine's order.
    QStringList threats(const QStringList& paths) {
        // Runs a real scan through the engine's own interface. A refused scan or a failed advance
        // gives an empty list, which is why the tests compare the size or go on to use an id.
        QJsonObject body;
        body["kind"] = "custom";
        body["paths"] = QJsonArray::fromStringList(paths);
        // The engine stands still by itself, so the scan has to be moved on before the threats are
        // read.
        if (engine.post("/scans", body).status != 200 || !engine.advance(60))
            return {};
        QStringList ids;
        const QJsonArray open = QJsonDocument::fromJson(engine.get("/threats").body).array();
        for (const QJsonValue& t : open)
            ids.append(t.toObject().value("id").toString());
        return ids;
    }
    QStringList threeThreats() {
        return threats({"C:\\a\\eicar-one.com", "C:\\b\\eicar-two.com", "C:\\c\\eicar-three.com"});
    }
    QJsonArray list(const QByteArray& path) const {
        return QJsonDocument::fromJson(engine.get(path).body).array();
    }

    // Makes the page last, so threats, decisions and faults set up earlier are part of its first
    // load. False means that the window was not exposed or the load did not end in time; a load
    // that ends in an error still returns true.
    bool open() {
        page = new ThreatsPage(*status, &window);
        window.layout()->addWidget(page);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        return settle();
    }
    // Waits up to 15 seconds for the page's requests to end. It returns at once when none is
    // running, so it belongs after the click that starts them.
    bool settle() {
        return QTest::qWaitFor([this] { return page->running() == 0; }, 15000);
    }
    // The row may not be laid out yet, so this waits for a box that is not empty. If none comes
    // the result is an empty rectangle, as the wait's own result is dropped.
    QRect control(int threat, RowControl c) {
        QRect box;
        (void)QTest::qWaitFor([&] {
            box = page->list()->controlRect(threat, c);
            return !box.isEmpty();
        });
        return box;
    }
    // An item view gets its mouse events on the viewport, and the control's box is used in the
    // viewport's coordinates.
    void press(int threat, RowControl c) {
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, control(threat, c).center());
    }
    // Waits for an overlay that is present and not closed. When time runs out it returns whatever
    // the last look found, possibly null, so the tests check the pointer before use.
    ModalOverlay* dialog() {
        ModalOverlay* overlay = nullptr;
        (void)QTest::qWaitFor([&] {
            overlay = window.findChild<ModalOverlay*>();
            return overlay && !overlay->closed();
        });
        return overlay;
    }
    ToastCard* toast() { return ToastHost::of(&window)->current(); }
};

} // namespace

// Tests that use the rig build their own, so decisions, faults and selections do not carry over
// from one to the next. The theme is shared by the whole application and does carry over.
class ThreatsPageTest : public QObject {
    Q_OBJECT

private slots:
    // The all-clear stat pills take the colours of the theme shown now, also after a switch.
    void theHeaderPillsFollowTheTheme() {
        // Starts in dark and notes its colours. The loop below then switches to light and back to
        // dark, so the pills live through two changes after being made.
        AppTheme::instance().setDark(true, false);
        const QColor darkSafe = shield().safe, darkAccent = shield().accent;
        ThreatsHeader header({});
        // The frame names no open threats, which leaves the header in its all-clear state with
        // both pills filled.
        header.setFrame({.history = 3, .trusted = 1});
        header.resize(900, 220);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // The pill's tint at its left end, where only its fill lies.
        const auto tint = [](ThreatStat* stat) {
            // Drawing the children alone on a transparent image keeps the background out.
            // Converting from premultiplied format restores the colour of a translucent fill: 200
            // at alpha 51 is stored as 40 and comes back as 200. The alpha is then dropped.
            QImage image(stat->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            stat->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // the pill alone
            const QRgb px = image.convertToFormat(QImage::Format_ARGB32).pixel(4, image.height() / 2);
            return QColor(qRed(px), qGreen(px), qBlue(px));
        };
        // The tolerance covers rounding in the premultiplied image. At alpha 51 one stored step is
        // already 5 steps after conversion, so exact equality would fail on correct pills.
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 10 && std::abs(a.green() - b.green()) <= 10 &&
                   std::abs(a.blue() - b.blue()) <= 10;
        };
        for (bool dark : {false, true}) {
            AppTheme::instance().setDark(dark, false);
            // Lets queued reactions to the theme change run before the colours are read and the
            // pills drawn.
            QCoreApplication::processEvents();
            // Checks the colour the pill reports; the two checks after these look at what is
            // really painted.
            QCOMPARE(header.stoppedStat()->color(), shield().safe);
            QCOMPARE(header.trustedStat()->color(), shield().accent);
            QVERIFY2(near(tint(header.stoppedStat()), shield().safe), dark ? "dark" : "light");
            QVERIFY2(near(tint(header.trustedStat()), shield().accent), dark ? "dark" : "light");
            // Proves that the themes differ in at least one of the two colours. Otherwise pills
            // that kept their old colours would pass too. The dark pass is skipped because it has
            // the same colours as the start.
            if (!dark)
                QVERIFY(shield().safe != darkSafe || shield().accent != darkAccent);
        }
    }

    // "files you trust" shows the verified badge, not the shield with a tick of "threats stopped".
    void theTrustedPillShowsTheVerifiedBadge() {
        // Compares shapes and not colours: both pill icons and a freshly painted badge become
        // masks of 16 by 16 bits, so the theme left by an earlier test does not matter.
        ThreatsHeader header({});
        header.setFrame({.history = 3, .trusted = 1});
        header.resize(900, 220);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // Where a pill's 16 px icon is inked at least half way from its tinted fill to its colour.
        const auto glyphOf = [](ThreatStat* stat) {
            QImage image(stat->size(), QImage::Format_ARGB32);
            image.fill(Qt::black);
            stat->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            // The icon's box starts 12 px from the left and is centred in height: in a pill 40 px
            // high it begins at y = 12. The fill is sampled at x = 4, left of that box.
            const QRect box(12, (stat->height() - 16) / 2, 16, 16);
            const QRgb fill = image.pixel(4, image.height() / 2);
            const QRgb ink = stat->color().rgb();
            // The distance of two colours is their largest difference in one channel, so it works
            // for whichever channel the theme's colour differs in most.
            const auto distance = [](QRgb a, QRgb b) {
                return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))});
            };
            QImage mask(box.size(), QImage::Format_Mono);
            // A pixel counts as inked when it is more than half way from fill to ink. With the two
            // 100 apart, a pixel 51 from the fill is set and one 50 away is not. Doubling avoids
            // the rounding of a division.
            for (int y = 0; y < box.height(); ++y)
                for (int x = 0; x < box.width(); ++x)
                    mask.setPixel(
                        x, y,
                        distance(image.pixel(box.x() + x, box.y() + y), fill) * 2 > distance(ink, fill) ? 1
                                                                                                        : 0);
            return mask;
        };
        QImage badge(16, 16, QImage::Format_ARGB32);
        badge.fill(Qt::black);
        {
            // The painter lives in its own block so that it has finished before the image's pixels
            // are read.
            QPainter p(&badge);
            p.setRenderHint(QPainter::Antialiasing);
            // White on black makes the red channel a measure of coverage, so the limit of 127
            // below is the same half-way rule as in the pills' masks.
            paintIcon(p, QRectF(0, 0, 16, 16), u"verified", Qt::white, IconStyle::Outlined, 16);
        }
        QImage expected(16, 16, QImage::Format_Mono);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                expected.setPixel(x, y, qRed(badge.pixel(x, y)) > 127 ? 1 : 0);
        // Counts the pixels whose mask bits differ. Both images must have the same size, here 16
        // by 16, as the loops follow the first one.
        const auto differing = [](const QImage& a, const QImage& b) {
            int n = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    n += a.pixelIndex(x, y) != b.pixelIndex(x, y) ? 1 : 0;
            return n;
        };
        const QImage trusted = glyphOf(header.trustedStat());
        const QImage stopped = glyphOf(header.stoppedStat());
        // Up to 12 of the 256 pixels may differ, because icon edges blend differently over a
        // tinted fill than over black.
        QVERIFY2(differing(trusted, expected) <= 12, "the trusted pill does not show the verified badge");
        // The counter-check: the two pills must differ by more than the first check tolerates, or
        // that check could not tell the badges apart.
        QVERIFY2(differing(trusted, stopped) > 20, "both pills show the same badge");
    }

    // Fix all sends one request per threat in order; the failing second is reported with its
    // sentence, the other two are counted, and the third is still sent.
    void aBatchGoesOnPastAFailure() {
        ThreatsPageRig rig;
        QVERIFY2(rig.engine.started(), qPrintable(rig.engine.error()));
        const QStringList ids = rig.threeThreats();
        QCOMPARE(ids.size(), 3);
        // Makes the engine refuse the quarantine request of the second threat alone, so a failure
        // sits between two successes.
        QJsonObject fault;
        fault["path"] = "/threats/" + ids[1] + "/quarantine";
        fault["mode"] = "error";
        fault["status"] = 409;
        // Two failures are needed: one for the batch, and one for the direct request further down
        // that fetches the sentence to compare with.
        fault["count"] = 2;
        QVERIFY(rig.engine.fault(fault));
        QVERIFY(rig.open());
        QCOMPARE(rig.page->threats()->size(), 3);
        // With nothing ticked the button speaks for the whole list.
        QCOMPARE(rig.page->header()->fixButton()->label(), QString("Fix all"));

        // Recorded as asked for: under load a toast's four seconds can pass before the checks.
        QSignalSpy toasts(ToastHost::of(&rig.window), &ToastHost::shown);
        QTest::mouseClick(rig.page->header()->fixButton(), Qt::LeftButton);
        QVERIFY(!rig.window.findChild<ModalOverlay*>()); // fixing never asks
        // Checked before the event loop runs again, so the page must mark itself busy within the
        // click itself.
        QVERIFY(rig.page->busy());
        QVERIFY(rig.settle());

        // Quarantine numbers show the order: the first threat, then the third.
        const QJsonArray quarantine = rig.list("/quarantine");
        QCOMPARE(quarantine.size(), 2);
        QCOMPARE(quarantine[0].toObject()["original_path"].toString(), QString("C:\\a\\eicar-one.com"));
        QCOMPARE(quarantine[1].toObject()["original_path"].toString(), QString("C:\\c\\eicar-three.com"));
        // The page has loaded its list again: the two fixed threats are gone and the refused one
        // is still open.
        QCOMPARE(rig.page->threats()->size(), 1);
        QCOMPARE(rig.page->threats()->first()["id"].toString(), ids[1]);

        // Sends the same request directly and uses up the second fault. The toast can then be
        // compared with the engine's own sentence instead of a copy of it in this test.
        const std::optional<EngineException> sentence =
            failureOf(rig.client->handleThreat(ids[1], "quarantine"));
        QVERIFY(sentence);
        // One toast sums up the successes and one reports the failure, in that order. The signal's
        // arguments are read as message, kind and title.
        QCOMPARE(toasts.size(), 2);
        QCOMPARE(toasts[0][0].toString(),
                 QString("2 threats are locked away in Quarantine. You can restore from there."));
        QCOMPARE(toasts[0][1].value<ToastKind>(), ToastKind::success);
        QCOMPARE(toasts[0][2].toString(), QString("Fixed"));
        QCOMPARE(toasts[1][0].toString(), sentence->message());
        QCOMPARE(toasts[1][1].value<ToastKind>(), ToastKind::error);

        QVERIFY(!rig.page->busy());
        QVERIFY(rig.page->selected().isEmpty());
        QVERIFY(rig.status->status());
        // The shared status must follow as well: of 3 threats 1 is open and 2 are in quarantine.
        QCOMPARE(rig.status->status()->threatsOpen, 1);
        QCOMPARE(rig.status->status()->quarantineCount, 2);
    }

    // What a row's buttons do: Fix goes straight to the engine; Delete, Ignore and Trust ask,
    // and a dialog closed any way but its action sends nothing.
    void rowDecisions_data() {
        // The control travels through the table as an int and is cast back to RowControl in the
        // test.
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("answer"); // the dialog button, "escape", "barrier" or "" when none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status"); // the history status afterwards, "" when still open
        // An empty answer makes the test insist that no dialog appeared.
        QTest::newRow("fix") << int(RowControl::fix) << ""
                             << ""
                             << "quarantined";
        QTest::newRow("delete") << int(RowControl::remove) << "Delete"
                                << "Delete eicar-one.com?"
                                << "deleted";
        // A dialog closed without its action has an empty status, which below means still open, no
        // history and no toast. Cancel, Escape and a click beside the dialog are each tried on a
        // different decision.
        QTest::newRow("delete cancelled") << int(RowControl::remove) << "Cancel"
                                          << "Delete eicar-one.com?"
                                          << "";
        QTest::newRow("ignore") << int(RowControl::ignore) << "Ignore"
                                << "Ignore eicar-one.com?"
                                << "ignored";
        QTest::newRow("ignore by escape") << int(RowControl::ignore) << "escape"
                                          << "Ignore eicar-one.com?"
                                          << "";
        QTest::newRow("trust") << int(RowControl::safe) << "Trust"
                               << "Trust eicar-one.com?"
                               << "allowed";
        QTest::newRow("trust beside") << int(RowControl::safe) << "barrier"
                                      << "Trust eicar-one.com?"
                                      << "";
    }
    void rowDecisions() {
        QFETCH(int, control);
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(QString, status);
        ThreatsPageRig rig;
        QVERIFY(rig.engine.started());
        QCOMPARE(rig.threats({"C:\\a\\eicar-one.com"}).size(), 1);
        QVERIFY(rig.open());

        rig.press(0, RowControl(control));
        // The safe control opens a menu before there is a dialog. The menu appears after the
        // click, so it is waited for; its first entry leads to the Trust question, and the third
        // carries the threat's name.
        if (RowControl(control) == RowControl::safe) {
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = rig.page->findChild<QMenu*>("threatSafeMenu")));
            QCOMPARE(menu->actions().size(), 3);
            QCOMPARE(menu->actions()[2]->text(), QString("Never report \"EICAR-Test-File\""));
            // Triggers the entry directly, so the test does not depend on where the menu pops up.
            menu->actions()[0]->trigger();
        }
        if (!answer.isEmpty()) {
            ModalOverlay* overlay = rig.dialog();
            QVERIFY(overlay);
            // "escape" and "barrier" are ways to close and not button texts. For the other answers
            // the button has to exist before it is clicked below.
            QVERIFY(threatsPageButtonIn(overlay, answer) || answer == "escape" || answer == "barrier");
            QVERIFY(overlay->findChildren<QLabel*>().size() >= 2);
            // Relies on the title being the first label among the overlay's children; the size
            // check above keeps the index valid.
            QCOMPARE(overlay->findChildren<QLabel*>()[0]->text(), title);
            // The keys and clicks go to the overlay itself. The point (5, 5) lies in its corner,
            // beside the dialog.
            if (answer == "escape")
                QTest::keyClick(overlay, Qt::Key_Escape);
            else if (answer == "barrier")
                QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
            else
                QTest::mouseClick(threatsPageButtonIn(overlay, answer), Qt::LeftButton);
        } else {
            QVERIFY(!rig.window.findChild<ModalOverlay*>());
        }
        QVERIFY(rig.settle());
        const QJsonArray history = rig.list("/threats/history");
        // Asks the engine and not just the page, so a decision sent despite the closed dialog
        // would be seen.
        if (status.isEmpty()) {
            QCOMPARE(rig.list("/threats").size(), 1);
            QCOMPARE(history.size(), 0);
            QVERIFY(!rig.toast());
        } else {
            // A decided threat moves from the open list to the history with its new status. The
            // page then has to follow: no open threats, the all-clear header and one history row.
            QCOMPARE(rig.list("/threats").size(), 0);
            QCOMPARE(history.size(), 1);
            QCOMPARE(history[0].toObject()["status"].toString(), status);
            QTRY_COMPARE(rig.page->threats()->size(), 0);
            QVERIFY(rig.page->header()->allClear());
            QCOMPARE(rig.page->sections()->historyRows().size(), 1);
        }
    }

    // Ticking rows turns the header check to mixed and the buttons to the chosen count; the header
    // check then ticks all, and once more none.
    void theHeaderCheckCyclesMixedAllNone() {
        ThreatsPageRig rig;
        QVERIFY(rig.engine.started());
        QCOMPARE(rig.threeThreats().size(), 3);
        QVERIFY(rig.open());
        ThreatsHeader* header = rig.page->header();
        QCOMPARE(header->title(), QString("3 threats need your decision"));
        QCOMPARE(header->check()->state(), Qt::Unchecked);

        // Two of three rows are ticked, leaving the middle one out, so the check is neither empty
        // nor full.
        rig.press(0, RowControl::check);
        rig.press(2, RowControl::check);
        QCOMPARE(rig.page->selected().size(), 2);
        QCOMPARE(header->check()->state(), Qt::PartiallyChecked);
        QCOMPARE(header->hint(), QString("2 chosen"));
        QCOMPARE(header->fixButton()->label(), QString("Fix 2"));
        QCOMPARE(header->ignoreButton()->text(), QString("Ignore 2"));
        QCOMPARE(header->checkAgainButton()->text(), QString("Check 2 again"));

        // From mixed, the first click completes the selection and does not drop it.
        QTest::mouseClick(header->check(), Qt::LeftButton);
        QCOMPARE(header->check()->state(), Qt::Checked);
        QCOMPARE(rig.page->selected().size(), 3);
        // With every row ticked the label still gives the number; "Fix all" is kept for an empty
        // selection, as the end of this test shows.
        QCOMPARE(header->fixButton()->label(), QString("Fix 3"));

        QTest::mouseClick(header->check(), Qt::LeftButton);
        QCOMPARE(header->check()->state(), Qt::Unchecked);
        QVERIFY(rig.page->selected().isEmpty());
        QCOMPARE(header->fixButton()->label(), QString("Fix all"));
    }

    // A ticked threat that is gone after the next load leaves the selection, and the check sent
    // only the ticked ids.
    void theSelectionIsPrunedAfterAReload() {
        ThreatsPageRig rig;
        QVERIFY(rig.engine.started());
        const QStringList ids = rig.threeThreats();
        QCOMPARE(ids.size(), 3);
        QVERIFY(rig.open());
        // The third threat stays unticked, so the test can tell a check of the selection from a
        // check of the whole list.
        rig.press(0, RowControl::check);
        rig.press(1, RowControl::check);
        QCOMPARE(rig.page->selected().size(), 2);
        // Dealt with elsewhere meanwhile.
        QCOMPARE(rig.engine.post("/threats/" + ids[0].toUtf8() + "/quarantine").status, 200);

        // The page has not loaded since, so it still holds both ids, although the first threat is
        // already in quarantine.
        QTest::mouseClick(rig.page->header()->checkAgainButton(), Qt::LeftButton);
        // Tested before the event loop runs again: the click itself must set the state, change the
        // text and disable the button against a second click.
        QVERIFY(rig.page->checking());
        QCOMPARE(rig.page->header()->checkAgainButton()->text(), QString("Checking…"));
        QVERIFY(!rig.page->header()->checkAgainButton()->isEnabled());
        QVERIFY(rig.settle());
        QVERIFY(rig.toast());
        // The singular sentence means a count of one still open and none resolved. The quarantined
        // id adds to neither, and the unticked third is not counted.
        QCOMPARE(rig.toast()->message(), QString("Checked again: it is still a threat."));
        QCOMPARE(rig.toast()->title(), QString("Checked"));
        // The vanished id leaves the selection while the other stays ticked, so the hint and the
        // button go from 2 to 1.
        QCOMPARE(rig.page->selected(), QSet<QString>{ids[1]});
        QCOMPARE(rig.page->header()->hint(), QString("1 chosen"));
        QCOMPARE(rig.page->header()->checkAgainButton()->text(), QString("Check 1 again"));
        // Of three threats one was quarantined, and checking again removed no other.
        QCOMPARE(rig.list("/threats").size(), 2);
    }

    // The header and the sections take exactly their rows: the header ends where its row ends, the
    // first threat's card starts 16 px below it, and the trusted section follows the last card.
    void theHeaderAndSectionsFitTheirRows() {
        ThreatsPageRig rig;
        QVERIFY(rig.engine.started());
        const QStringList ids = rig.threeThreats();
        QCOMPARE(ids.size(), 3);
        // Trusting one of the three before the page opens leaves two cards and gives the trusted
        // section something to show.
        QCOMPARE(rig.engine.post("/threats/" + ids.first().toUtf8() + "/allow").status, 200);
        QVERIFY(rig.open());
        ThreatListView* list = rig.page->list();
        QCOMPARE(list->threatModel()->threatCount(), 2);
        // Row 0 belongs to the header, so threat 0 is in row 1 and threat 1 in row 2. The delegate
        // takes the threat's index, the model its row.
        const auto rowRect = [list](int row) { return list->visualRect(list->model()->index(row, 0)); };
        // The header is placed over its row after layout, so the match is waited for; the later
        // rectangles depend on that settled state.
        QTRY_COMPARE(rig.page->header()->geometry(), rowRect(0));
        const QRect firstCard = list->rowDelegate()->geometry(0, rowRect(1)).panel;
        // QRect's bottom() is the last pixel inside, hence the extra 1. A header from 0 to 199 and
        // a card at 216 leave 216 - 199 - 1 = 16 px.
        QCOMPARE(firstCard.top() - rig.page->header()->geometry().bottom() - 1, ThreatRowDelegate::kFirstGap);
        const QRect secondCard = list->rowDelegate()->geometry(1, rowRect(2)).panel;
        QCOMPARE(secondCard.top() - firstCard.bottom() - 1, ThreatRowDelegate::kGap);
        const QRect footer = rowRect(list->threatModel()->footerRow());
        QCOMPARE(rig.page->sections()->geometry(), footer);
        // No gap here: the footer begins on the pixel right after the last card, so any spacing
        // has to come from the sections themselves.
        QCOMPARE(footer.top(), secondCard.bottom() + 1);
    }

    // The details open under the row and the row grows; the list stays one scrolling list.
    void detailsOpenAndClose() {
        ThreatsPageRig rig;
        QVERIFY(rig.engine.started());
        QCOMPARE(rig.threats({"C:\\a\\eicar-one.com"}).size(), 1);
        QVERIFY(rig.open());
        // The Fix button lies below the details, so its position tells how far the row has grown.
        const int closed = rig.control(0, RowControl::fix).top();
        rig.press(0, RowControl::details);
        QCOMPARE(rig.page->expanded().size(), 1);
        // More than 3 * 22 = 66 px of movement is asked for, so a small shift does not pass as
        // opened details. The wait gives the row time to grow.
        QTRY_VERIFY(rig.page->list()->controlRect(0, RowControl::fix).top() > closed + 3 * 22);
        rig.press(0, RowControl::details);
        QVERIFY(rig.page->expanded().isEmpty());
        // Closing must bring the button back to exactly the same place, with no leftover height.
        QTRY_COMPARE(rig.page->list()->controlRect(0, RowControl::fix).top(), closed);
    }

    // Trusting by the row adds a trusted file; Untrust asks, then puts the threat back.
    void untrustPutsTheThreatBack() {
        ThreatsPageRig rig;
        QVERIFY(rig.engine.started());
        const QStringList ids = rig.threats({"C:\\a\\eicar-one.com"});
        // Trusts the file through the engine before the page opens, so the trusted list is already
        // part of the first load.
        QCOMPARE(rig.engine.post("/threats/" + ids[0].toUtf8() + "/allow").status, 200);
        QVERIFY(rig.open());
        QCOMPARE(rig.page->trusted().size(), 1);
        QCOMPARE(rig.page->header()->trustedStat()->label(), QString("file you trust"));
        // The section's heading is in the theme's title style, not the brand lettering.
        QLabel* heading = nullptr;
        for (QLabel* l : rig.page->sections()->findChildren<QLabel*>())
            if (l->text() == "Trusted by you")
                heading = l;
        QVERIFY(heading);
        QCOMPARE(heading->font().pixelSize(), 22);
        // Compares the first font family with the theme's; value(0) gives an empty string for an
        // empty list where an index would be out of range.
        QCOMPARE(heading->font().families().value(0),
                 AppTheme::instance().current().font().families().value(0));
        const QList<SectionRow*> rows = rig.page->sections()->trustedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->title(), QString("eicar-one.com"));
        QTest::mouseClick(rows[0]->untrustButton(), Qt::LeftButton);
        ModalOverlay* overlay = rig.dialog();
        QVERIFY(overlay);
        QCOMPARE(overlay->findChildren<QLabel*>()[0]->text(), QString("Stop trusting eicar-one.com?"));
        QTest::mouseClick(threatsPageButtonIn(overlay, "Untrust"), Qt::LeftButton);
        QVERIFY(rig.settle());
        QCOMPARE(rig.toast()->message(), QString("eicar-one.com is no longer trusted."));
        // The engine has put the file back among the threats, and the page has loaded both lists
        // again: none trusted, one open.
        QVERIFY(rig.page->trusted().isEmpty());
        QCOMPARE(rig.page->threats()->size(), 1);
        // isHidden() asks about the section itself. isVisible() would also be false when just a
        // parent was not shown.
        QVERIFY(rig.page->sections()->trustedSection()->isHidden());
    }

    // Clearing the behaviour-protection record does not ask; clearing old threats does.
    void clearingTheLists() {
        ThreatsPageRig rig;
        QVERIFY(rig.engine.started());
        const QStringList ids = rig.threats({"C:\\a\\eicar-one.com"});
        QCOMPARE(rig.engine.post("/threats/" + ids[0].toUtf8() + "/ignore").status, 200);
        QVERIFY(rig.open());
        // The test makes none of these three entries; they come with the demo engine. Its own
        // ignored threat goes to the history instead.
        QCOMPARE(rig.page->blocked().size(), 3);
        QCOMPARE(rig.page->sections()->blockedRows().size(), 3);
        QTest::mouseClick(rig.page->sections()->clearBlockedButton(), Qt::LeftButton);
        QVERIFY(!rig.window.findChild<ModalOverlay*>());
        QVERIFY(rig.settle());
        QCOMPARE(rig.toast()->message(), QString("Cleared 3 entries."));
        QVERIFY(rig.page->blocked().isEmpty());
        QVERIFY(rig.page->sections()->blockedSection()->isHidden());

        // The ignored threat is the one history entry, which explains the count in the toast
        // below.
        QTest::mouseClick(rig.page->sections()->clearHistoryButton(), Qt::LeftButton);
        ModalOverlay* overlay = rig.dialog();
        QVERIFY(overlay);
        QTest::mouseClick(threatsPageButtonIn(overlay, "Clear"), Qt::LeftButton);
        QVERIFY(rig.settle());
        // Waits for the text, as the toast of the first clearing may still be the current one.
        QTRY_COMPARE(rig.toast()->message(), QString("Cleared 1 old entry."));
        QVERIFY(rig.page->history().isEmpty());
    }

    // A failed first read shows its sentence instead of the page; a failed guards read only
    // leaves the behaviour-protection record empty.
    void failedLoads_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("shown");
        // The table splits the reads in two: threats, history and trusted are required, and guards
        // may fail without hiding the page.
        QTest::newRow("threats") << "/threats" << false;
        QTest::newRow("history") << "/threats/history" << false;
        QTest::newRow("trusted") << "/trusted" << false;
        QTest::newRow("guards") << "/guards" << true;
    }
    void failedLoads() {
        QFETCH(QString, path);
        QFETCH(bool, shown);
        ThreatsPageRig rig;
        QVERIFY(rig.engine.started());
        QCOMPARE(rig.threats({"C:\\a\\eicar-one.com"}).size(), 1);
        // Set after the scan on purpose: the helper reads /threats itself and would otherwise run
        // into the fault. Limiting it to GET leaves other requests to the same path alone.
        QJsonObject fault;
        fault["path"] = path;
        fault["method"] = "GET";
        fault["mode"] = "malformed";
        QVERIFY(rig.engine.fault(fault));
        // Succeeds for the failing rows too, because it waits for the load to end and not for it
        // to work.
        QVERIFY(rig.open());
        if (shown) {
            // The other reads still count: the open threat is listed and no error is set.
            QVERIFY(rig.page->threats());
            QCOMPARE(rig.page->threats()->size(), 1);
            QVERIFY(rig.page->blocked().isEmpty());
            QVERIFY(!rig.page->error());
            QVERIFY(rig.page->list()->isVisible());
        } else {
            // The threats stay unset even when it was the history or the trusted files that
            // failed, so no half-loaded page is shown.
            QVERIFY(!rig.page->threats());
            QCOMPARE(rig.page->error(), std::optional<QString>(kCouldNotUnderstand));
            QVERIFY(rig.page->errorLabel()->isVisible());
            QCOMPARE(rig.page->errorLabel()->text(), kCouldNotUnderstand);
        }
    }

    // Ten thousand rows: every one is reachable by scrolling and paints.
    void aLongListScrollsToItsEnd() {
        // Uses a fake server in place of the demo engine, so ten thousand threats can be served
        // without scanning for them.
        FakeEngineServer server;
        QVERIFY(server.listen());
        QJsonArray threats;
        for (int i = 0; i < 10000; ++i) {
            QJsonObject t;
            t["id"] = QString("t%1").arg(i);
            t["path"] = QString("C:\\files\\%1.exe").arg(i);
            t["verdict"] = i % 2 ? "malicious" : "suspicious";
            t["result"] = QJsonObject();
            threats.append(t);
        }
        // Captures the array by reference, so it must live as long as the server answers. Guards
        // are read as an object, the other lists as arrays; a wrong shape could count as a failed
        // load.
        server.setHandler([&](const RecordedRequest& r) {
            if (r.target == "/threats")
                return FakeAnswer::json(threats);
            if (r.target == "/guards")
                return FakeAnswer::json(QJsonObject());
            return FakeAnswer::json(QJsonArray());
        });
        // The token file is written and closed before the client is made, so the client finds it
        // complete at its first request.
        TestHome home;
        QFile token(home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("t0ken");
        token.close();
        EngineClient::TestOptions options;
        options.port = server.port();
        auto client = EngineClient::forTests(options);
        StatusController status(*client);
        QWidget window;
        window.resize(1000, 800);
        auto* page = new ThreatsPage(status, &window);
        // This window has no layout, so the page has to be given its size by hand; the list needs
        // a real viewport for the positions below.
        page->resize(window.size());
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(page->threats().has_value(), 15000);
        QCOMPARE(page->list()->threatModel()->threatCount(), 10000);
        QScrollBar* bar = page->list()->verticalScrollBar();
        // The range must exceed 1,000,000, more than 100 for each row. That shows that the list
        // scrolls by pixels and counts the height of rows not yet seen; scrolling by rows would
        // end near 10,000.
        QTRY_VERIFY(bar->maximum() > 10000 * 100);
        bar->setValue(bar->maximum());
        // Threat 9999 is the last, as they count from 0. Its box may need a layout pass after the
        // jump, so it is waited for.
        QTRY_VERIFY(!page->list()->controlRect(9999, RowControl::fix).isEmpty());
        // A box that is not empty could still lie outside the view, so it must also overlap the
        // visible area.
        QVERIFY(
            page->list()->viewport()->rect().intersects(page->list()->controlRect(9999, RowControl::fix)));
    }
};

// As the test class is declared in this source file, its moc output has to be included after it.
TALVIX_TEST_MAIN(ThreatsPageTest)
#include "threats_page_test.moc"
