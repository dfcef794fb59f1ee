// The smart-home page's views on their own: the network picker, the spectrum chart painted
// offscreen in both themes, and the Wi-Fi analyser card in its states.

#include "card_test_support.h"
#include "features/smarthome/device_list.h"
#include "features/smarthome/network_picker.h"
#include "features/smarthome/signal_level.h"
#include "features/smarthome/smarthome_views.h"
#include "features/smarthome/wifi_analyzer.h"
#include "features/smarthome/wifi_channel_chart.h"
#include "kit/app_theme.h"
#include "kit/feature_card.h"
#include "kit/icon_view.h"
#include "kit/pause_when_hidden.h"
#include "kit/segmented_switch.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cstdlib>

using namespace talvix;
using namespace talvix::smarthome;
using talvix::test::texts;

namespace {

// The name is the id in capitals, so id "b" is expected to show as "B". The connected and home
// flags keep their defaults here; a test that needs them sets them on the returned value.
KnownNetwork known(QString id, bool inRange, std::optional<qint64> signal = std::nullopt,
                   bool wired = false) {
    KnownNetwork n;
    n.id = id;
    n.name = id.toUpper();
    n.inRange = inRange;
    n.signal = signal;
    n.wired = wired;
    return n;
}

// Leaving out bssid does not give an entry without one: it becomes the ssid plus "-ap". So two
// entries with the same ssid share a bssid unless the caller passes different ones, and a test
// that needs none must call reset() on the result.
SpectrumEntry spot(QString ssid, QString band, int channel, double dbm, bool mine = false, bool yours = false,
                   std::optional<QString> bssid = std::nullopt) {
    SpectrumEntry e;
    e.ssid = ssid;
    e.band = band;
    e.channel = channel;
    e.dbm = dbm;
    e.mine = mine;
    e.yours = yours;
    e.bssid = bssid ? bssid : std::optional<QString>(ssid + QStringLiteral("-ap"));
    return e;
}

const QString k24 = QStringLiteral("2.4 GHz");
const QString k5 = QStringLiteral("5 GHz");
const QString k6 = QStringLiteral("6 GHz");

// Mine on 6 (quality "good": peak -64.6), a stronger neighbour on 6, and a long name on 1.
QList<SpectrumEntry> fixture24() {
    // The user's network comes first in the list but must be painted last, which
    // chartHoverLabelsAndThemes checks. The neighbour on channel 6 is stronger (-58 against -70),
    // so its hill rises above the user's on the same centre.
    return {spot("Miller Home", k24, 6, -70, true), spot("TP-Link", k24, 6, -58),
            spot("A very long network name for the label", k24, 1, -62), spot("Far", k24, 11, -88)};
}

// A chart starts growing as soon as it gets its inputs, and hover, label and colour checks need
// the final shape. The extra processEvents() lets events still queued at the end of the animation
// run before the caller measures.
void waitGrown(WifiSpectrumChart* chart) {
    QTRY_VERIFY_WITH_TIMEOUT(!chart->growing(), 3000);
    QCoreApplication::processEvents();
}

} // namespace

// Lets a list of spectrum entries be held in a QVariant, which is how the "networks" column of
// chartLabelsNeverOverlap_data stores it. The macro has to stand outside any namespace, hence the
// full type name.
Q_DECLARE_METATYPE(QList<talvix::smarthome::SpectrumEntry>)

class SmarthomeViewsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Animations run here as in a focused window.
        PauseWhenHidden::setKeepAnimatingForTests(true);
    }

    // The "More" menu opens under its button, right edges aligned, inside the window at each
    // size the app is used at.
    void pickerMoreMenuStaysInTheWindow_data() {
        // QTest runs the function ending in _data first and then the test of the same name once
        // for each row. QFETCH looks a column up by its name, so the variable there must match the
        // string here, in type as well.
        QTest::addColumn<QSize>("size");
        QTest::newRow("1240x800") << QSize(1240, 800);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
        QTest::newRow("1000x660") << QSize(1000, 660);
    }
    void pickerMoreMenuStaysInTheWindow() {
        QFETCH(QSize, size);
        // The window is on the stack and owns what is put in its layout: adding the picker makes
        // it a child of the window, so the plain new needs no delete. The other tests with a
        // window rely on the same ownership.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        auto* picker = new NetworkPicker;
        column->addWidget(picker);
        column->addStretch(1);
        window.resize(size);
        window.show();
        // The checks below compare screen coordinates from mapToGlobal(), which mean something
        // only once the window has its place on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The last argument goes with the "More" button: true leaves it enabled, false disables
        // it, as pickerEntriesAndField shows. A disabled button would ignore the click below and
        // the menu would never open.
        picker->setData({known("a", true)}, QStringLiteral("a"), true);
        QTest::mouseClick(picker->moreButton(), Qt::LeftButton);
        QMenu* menu = picker->moreMenu();
        QTRY_VERIFY(menu->isVisible());
        // Where the picker puts it (the test screen is smaller than these windows, so Qt's own
        // clamp to the screen would move the menu itself).
        const QRect shown(picker->moreMenuPosition(menu->size()), menu->size());
        // The menu, the window and the button are all turned into screen coordinates first,
        // because the menu is a window of its own and shares no parent coordinates with the
        // others.
        const QRect inside(window.mapToGlobal(QPoint()), window.size());
        const QRect button(picker->moreButton()->mapToGlobal(QPoint()), picker->moreButton()->size());
        QVERIFY2(inside.contains(shown), qPrintable(QStringLiteral("menu %1,%2 %3x%4 in window %5x%6")
                                                        .arg(shown.x())
                                                        .arg(shown.y())
                                                        .arg(shown.width())
                                                        .arg(shown.height())
                                                        .arg(inside.width())
                                                        .arg(inside.height())));
        QCOMPARE(shown.right(), button.right());
        // QRect::bottom() is the last row inside the rectangle, so the 1 steps to the first row
        // below the button and 6 is the gap. A button at y 24 with height 32 has bottom() 55, and
        // the menu starts at 62.
        QCOMPARE(shown.top(), button.bottom() + 1 + 6);
        menu->close();
    }

    void pickerEntriesAndField() {
        NetworkPicker picker;
        picker.resize(700, 56);
        picker.show();
        QList<KnownNetwork> networks = {known("a", false), known("b", true, 55), known("c", true),
                                        known("d", false)};
        // Index 1 is "b", the network also chosen below. These two flags are what put the badges
        // "My network" and "Connected" on its row.
        networks[1].connected = true;
        networks[1].home = true;
        picker.setData(networks, QStringLiteral("b"), true);
        QCOMPARE(picker.fieldText(), "B");
        QVERIFY(picker.moreButton()->isEnabled());
        const QList<PickerEntry> entries = pickerEntries(networks, QStringLiteral("b"));
        // Four networks and two headings make six. Networks in range come first although the list
        // starts with "a", which is out of range; inside a group the given order stays: b, c and
        // then a, d.
        QCOMPARE(entries.size(), 6);
        QCOMPARE(entries[0].heading, "In range now · 2");
        // An entry is either a heading or a network: here the heading is empty and the id is set.
        // Only the chosen id is highlighted.
        QCOMPARE(entries[1], (PickerEntry{{}, "b", true}));
        QCOMPARE(entries[2], (PickerEntry{{}, "c", false}));
        QCOMPARE(entries[3].heading, "Saved on this PC · 2");
        QCOMPARE(entries[4].id, "a");
        QCOMPARE(entries[5].id, "d");
        // The field shows the row of the chosen network with its badges.
        auto* row = picker.field()->findChild<PickerNetworkRow*>();
        QVERIFY(row);
        QCOMPARE(row->badges(), (QStringList{"My network", "Connected"}));
        // The signal of 55 falls in the range 40 to 69, which has the two-bar glyph.
        QCOMPARE(row->iconName(), "network_wifi_2_bar");

        // The menu: headings cannot be picked; an item reports its id, also the chosen one.
        QMenu* menu = picker.openMenu();
        QCOMPARE(menu->actions().size(), 6);
        QVERIFY(!menu->actions()[0]->isEnabled());
        QCOMPARE(menu->actions()[1]->data().toString(), "b");
        QString picked;
        connect(&picker, &NetworkPicker::networkPicked, this, [&](const QString& id) { picked = id; });
        // pick() is called directly in place of a click on a menu row. The signal arrives during
        // the call, so the result can be read on the next line. Picking the network already chosen
        // must still be reported and not be dropped as no change.
        picker.pick(QStringLiteral("b"));
        QCOMPARE(picked, "b");

        // An unknown id: no network shown, none highlighted, no forget.
        picker.setData(networks, QStringLiteral("zzz"), false);
        QCOMPARE(picker.fieldText(), "Not connected to a network");
        QVERIFY(!picker.moreButton()->isEnabled());
        for (const PickerEntry& e : pickerEntries(networks, QStringLiteral("zzz")))
            QVERIFY(!e.highlighted);
        QVERIFY(texts(picker.field()).contains("Not connected to a network"));

        // Only networks out of range, and none at all.
        const QList<PickerEntry> saved = pickerEntries({known("a", false)}, std::nullopt);
        // One heading and one network. A group without networks gets no heading, so nothing says
        // "In range now · 0", and an empty list gives no entries at all.
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved[0].heading, "Saved on this PC · 1");
        QVERIFY(pickerEntries({}, std::nullopt).isEmpty());
        picker.setData({}, std::nullopt, false);
        QCOMPARE(picker.openMenu()->actions().size(), 0);
    }

    // The hover colour is a faint tint: a pointed-at menu row or field keeps its text readable,
    // in both themes.
    void pickerHoverIsFaint_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void pickerHoverIsFaint() {
        QFETCH(bool, dark);
        // AppTheme is one instance shared by the whole test program, so this choice reaches the
        // other tests too. The end of this test switches back to dark.
        AppTheme::instance().setDark(dark, false);
        NetworkPicker picker;
        picker.resize(700, 56);
        picker.show();
        picker.setData({known("a", true), known("b", true)}, QStringLiteral("a"), false);
        QMenu* menu = picker.openMenu();
        // The menu is really opened, not just built, so that its rows have their laid-out size
        // before they are grabbed.
        menu->popup(QPoint(0, 80));
        QTRY_VERIFY(menu->isVisible());
        // Action 0 is the heading, 1 is "a", the chosen network with its highlight, and 2 is "b".
        // The plain row is measured, so the highlight of the chosen one does not mix with the
        // hover colour.
        auto* item = qobject_cast<QWidgetAction*>(menu->actions().value(2));
        QVERIFY(item && item->defaultWidget());
        // Grabs the widget twice, with the under-mouse attribute off and on, and returns the
        // largest change in one colour channel. From (30, 30, 34) to (44, 44, 50) the changes are
        // 14, 14 and 16, so the result is 16, within the limit of 24. Setting the attribute by
        // hand makes the result independent of where the real pointer is.
        const auto shift = [](QWidget* w) {
            w->setAttribute(Qt::WA_UnderMouse, false);
            const QColor rest = w->grab().toImage().pixelColor(350, 8);
            w->setAttribute(Qt::WA_UnderMouse, true);
            const QColor pointed = w->grab().toImage().pixelColor(350, 8);
            w->setAttribute(Qt::WA_UnderMouse, false);
            return std::max({std::abs(rest.red() - pointed.red()), std::abs(rest.green() - pointed.green()),
                             std::abs(rest.blue() - pointed.blue())});
        };
        QVERIFY2(shift(item->defaultWidget()) <= 24, "menu row");
        QVERIFY2(shift(picker.field()) <= 24, "field");
        menu->close();
        AppTheme::instance().setDark(true, false);
    }

    void pickerIcons_data() {
        QTest::addColumn<std::optional<qint64>>("signal");
        QTest::addColumn<bool>("wired");
        QTest::addColumn<QString>("icon");
        // The rows stand on both sides of the limits: 39 is the last value with one bar, 40 the
        // first with two, 69 the last with two and 70 the first with the full glyph. A missing
        // signal also gives the full glyph, not the weakest one.
        QTest::newRow("no signal") << std::optional<qint64>() << false << "wifi";
        QTest::newRow("39") << std::optional<qint64>(39) << false << "network_wifi_1_bar";
        QTest::newRow("40") << std::optional<qint64>(40) << false << "network_wifi_2_bar";
        QTest::newRow("69") << std::optional<qint64>(69) << false << "network_wifi_2_bar";
        QTest::newRow("70") << std::optional<qint64>(70) << false << "wifi";
        // The cable wins over the signal: 20 alone would give one bar.
        QTest::newRow("wired with a signal") << std::optional<qint64>(20) << true << "lan";
    }
    void pickerIcons() {
        QFETCH(std::optional<qint64>, signal);
        QFETCH(bool, wired);
        QFETCH(QString, icon);
        QCOMPARE(pickerIcon(known("x", true, signal, wired)), icon);
    }

    // Every icon a network row can show is painted, in the accent colour while connected (the
    // bar glyphs exist in one of the two icon sets only).
    void pickerRowsShowTheirIcon_data() {
        QTest::addColumn<std::optional<qint64>>("signal");
        QTest::addColumn<bool>("wired");
        QTest::newRow("one bar") << std::optional<qint64>(39) << false;
        QTest::newRow("two bars") << std::optional<qint64>(55) << false;
        QTest::newRow("full") << std::optional<qint64>(80) << false;
        QTest::newRow("wired") << std::optional<qint64>() << true;
    }
    void pickerRowsShowTheirIcon() {
        QFETCH(std::optional<qint64>, signal);
        QFETCH(bool, wired);
        KnownNetwork n = known("a", true, signal, wired);
        n.connected = true;
        NetworkPicker picker;
        picker.resize(700, 56);
        picker.show();
        picker.setData({n}, QStringLiteral("a"), false);
        QCoreApplication::processEvents();
        auto* row = picker.field()->findChild<PickerNetworkRow*>();
        QVERIFY(row);
        auto* icon = row->findChild<IconView*>();
        // A hidden or collapsed icon would make the pixel count below fail for another reason, so
        // its visibility and size are checked first.
        QVERIFY(icon && icon->isVisibleTo(row) && icon->width() >= 16);
        const QImage shot = picker.field()->grab().toImage();
        // The picture is of the field, so the icon's rectangle is moved into the field's
        // coordinates before its pixels are read. QRect's right() and bottom() are still inside
        // the rectangle, which is why the loops run with <=.
        const QRect r(icon->mapTo(picker.field(), QPoint(0, 0)), icon->size());
        const QColor accent = shield().accent;
        int inked = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The comparison is worked out before the addition, so a pixel adds 1 when its
                // three channel differences sum to less than 60, and 0 otherwise. With accent (0,
                // 120, 212), a pixel (10, 130, 220) differs by 10 + 10 + 8 = 28 and counts. The
                // tolerance lets in the softened edges of the glyph.
                inked += qAbs(c.red() - accent.red()) + qAbs(c.green() - accent.green()) +
                             qAbs(c.blue() - accent.blue()) <
                         60;
            }
        QVERIFY2(inked > 20, qPrintable(QStringLiteral("%1 accent pixels").arg(inked)));
    }

    void chartHoverLabelsAndThemes() {
        QWidget window;
        auto* chart = new WifiSpectrumChart;
        (new QVBoxLayout(&window))->addWidget(chart);
        window.resize(900, 400);
        window.show();
        chart->setInputs(fixture24(), k24, 11, QStringLiteral("good"));
        // Checked before any events run: the growth has to start within setInputs(), not at the
        // first paint.
        QVERIFY(chart->growing());
        QVERIFY(!chart->rangeButton()->isVisibleTo(chart)); // no ranges on 2.4 GHz
        // The legend names only what the chart holds. No entry in the fixture has the yours flag,
        // so "Your router's other networks" is missing. "Best channel" appears because 11 differs
        // from the user's channel 6.
        QCOMPARE(chart->legendTexts(), (QStringList{"Your network", "Neighbours' networks", "Best channel"}));
        waitGrown(chart);
        SpectrumPlot* plot = chart->plot();
        QCOMPARE(plot->height(), 290);
        QCOMPARE(plot->inputs().best, std::optional<int>(11));

        // Mine is painted last, over the stronger neighbour on the same channel.
        const QList<SpectrumEntry> order = plot->painted();
        QVERIFY(order.last().mine);
        QCOMPARE(plot->colourOf(int(order.size()) - 1), shield().brand);
        const SpectrumScale s = plot->scale();
        // Four pixels above the baseline in the middle of channel 6, the point lies inside both
        // hills there. The one painted last has to win the pointer, which is the user's.
        const QPoint low(int(s.x(6)), int(s.base() - 4));
        QTest::mouseMove(plot, low);
        QTRY_VERIFY(plot->hovered().has_value());
        QVERIFY(order.at(*plot->hovered()).mine);
        QCOMPARE(plot->detailLines().at(1), "Your network, the one this PC uses");
        // The text keeps the measured -70 dBm, although the quality "good" lifts the drawn peak to
        // -64.6.
        QCOMPARE(plot->detailLines().at(2), "Good signal here (-70 dBm)");
        QCOMPARE(plot->detailLines().at(3), "Channel 6, 20 MHz wide");
        // Above mine's peak only the neighbour holds the pointer.
        QTest::mouseMove(plot, QPoint(int(s.x(6)), int(s.y(-60))));
        QTRY_VERIFY(plot->hovered() && !order.at(*plot->hovered()).mine);
        QCOMPARE(plot->detailLines().at(1), "A neighbour's network");
        QVERIFY(plot->detailBox().right() <= plot->width() - 4);

        // Labels: the one over channel 1 would cross the left axis and starts at x 82.
        const QList<QRectF> labels = plot->labelRects();
        QCOMPARE(labels.size(), 4);
        // A start value far beyond any coordinate in the plot, so the first label replaces it.
        double leftmost = 1e9;
        for (const QRectF& r : labels)
            leftmost = std::min(leftmost, r.left());
        QCOMPARE(leftmost, 82.0);

        // Painted in both themes; a theme change repaints.
        AppTheme::instance().setDark(true, false);
        const QImage dark = plot->grab().toImage();
        // Read after the dark picture and before the theme change, because grab() itself paints.
        // If it were read earlier, the grab would raise the count and the wait below would pass
        // without a repaint caused by the theme.
        const int before = plot->paints();
        AppTheme::instance().setDark(false, false);
        QTRY_VERIFY(plot->paints() > before);
        const QImage light = plot->grab().toImage();
        QVERIFY(dark != light);
        // The user's hill is drawn in the brand colour.
        const QColor peak = light.pixelColor(int(s.x(6)), int(s.y(-64.6)) + 1);
        QVERIFY2(peak.alpha() > 0, "the user's hill outline is painted");
        AppTheme::instance().setDark(true, false);
        // Moves the pointer off the plot to the corner of the window, so the hover ends before the
        // test does.
        QTest::mouseMove(&window, QPoint(5, 5));
    }

    // Every hill's detail box holds its four lines one under the other: 16, 14, 14 and 14 px
    // with 3 px after each, 86 px with the box's padding.
    void chartDetailBoxHasFourLines() {
        QWidget window;
        auto* chart = new WifiSpectrumChart;
        (new QVBoxLayout(&window))->addWidget(chart);
        window.resize(900, 400);
        window.show();
        chart->setInputs(fixture24(), k24, 11, QStringLiteral("good"));
        waitGrown(chart);
        SpectrumPlot* plot = chart->plot();
        const SpectrumScale s = plot->scale();
        for (const SpectrumEntry& e : plot->painted()) {
            // Two pixels above the baseline a low hill, such as the one at -88 dBm, is hit as well
            // as a tall one.
            QTest::mouseMove(plot, QPoint(int(s.x(e.channel)), int(s.base() - 2)));
            QTRY_VERIFY(plot->hovered().has_value());
            // The lines take 16 + 3 × 14 = 58 px and the gaps after them 4 × 3 = 12 px, which
            // leaves 16 px of the 86 for the padding. Another line, or a taller one, has to change
            // this number as well.
            QCOMPARE(plot->detailBox().height(), 86.0);
            const QList<double> baselines = plot->detailBaselines();
            QCOMPARE(baselines.size(), 4);
            // Starts at the second line, since each baseline is compared with the one before it. A
            // step under 14 px, the height of the smaller lines, would let the text of two lines
            // run into each other.
            for (int i = 1; i < 4; ++i)
                QVERIFY2(baselines[i] - baselines[i - 1] >= 14,
                         qPrintable(QStringLiteral("line %1 at %2, line %3 at %4")
                                        .arg(i)
                                        .arg(baselines[i - 1])
                                        .arg(i + 1)
                                        .arg(baselines[i])));
            QVERIFY(baselines.last() < plot->detailBox().bottom());
        }
        QTest::mouseMove(&window, QPoint(5, 5));
    }

    // Names that would print over each other: the user's label always stays where it is; the
    // others move up or are left out, so no two drawn labels meet.
    void chartLabelsNeverOverlap_data() {
        QTest::addColumn<QList<SpectrumEntry>>("networks");
        QTest::addColumn<QString>("band");
        QTest::addColumn<int>("width");
        const SpectrumEntry mine = spot("Miller Home", k24, 6, -52, true);
        // Same channel and same level, so both hills have their peak at one point and unmoved
        // labels would lie on top of each other.
        QTest::newRow("same channel and level as mine")
            << QList<SpectrumEntry>{mine, spot("TP-Link_88C0", k24, 6, -52)} << k24 << 900;
        // One name on two access points: b1 and b2 are passed because the default bssid comes from
        // the name and would be the same for both. The third name sits half a dBm away, so three
        // labels compete for almost one spot.
        QTest::newRow("two on channel 11")
            << QList<SpectrumEntry>{mine, spot("Bean There", k24, 11, -60, false, false, QString("b1")),
                                    spot("Bean There", k24, 11, -61, false, false, QString("b2")),
                                    spot("Bean There Guest", k24, 11, -60.5)}
            << k24 << 900;
        // The narrow plot and the long names on channels 1 and 2 push both labels against the left
        // limit, so they cannot avoid each other sideways.
        QTest::newRow("one at the left edge")
            << QList<SpectrumEntry>{mine, spot("Corner Shop Free WiFi", k24, 1, -52),
                                    spot("Corner Shop Staff", k24, 2, -52)}
            << k24 << 640;
        QTest::newRow("5 GHz neighbours")
            << QList<SpectrumEntry>{spot("Miller Home 5G", k5, 100, -50, true),
                                    spot("Upstairs", k5, 108, -58), spot("Eir-99F0-5G", k5, 112, -58),
                                    spot("Eir-99F0-Guest", k5, 112, -58.5)}
            << k5 << 900;
    }
    void chartLabelsNeverOverlap() {
        QFETCH(QList<SpectrumEntry>, networks);
        QFETCH(QString, band);
        QFETCH(int, width);
        // The plot is used without its chart and is never shown, so the size comes from resize()
        // and the inputs are built by hand. The span has to be known first, because visibleIn()
        // picks the networks by it.
        SpectrumPlot plot;
        plot.resize(width, SpectrumPlot::kHeight);
        SpectrumInputs in;
        in.span = spanOf(band, std::nullopt, networks);
        in.visible = visibleIn(networks, in.span);
        in.band24 = band == k24;
        // 1 means fully grown, so the labels can be read at once with no animation to wait for.
        in.grow = 1;
        plot.setInputs(in);
        // A label names its network by its index in this paint order, not in the list passed in.
        // The order must therefore come from the same inputs as the labels.
        const QList<SpectrumEntry> order = plot.painted();
        const QList<SpectrumPlot::Label> labels = plot.labels();
        QVERIFY(!labels.isEmpty());
        bool mineDrawn = false;
        for (const SpectrumPlot::Label& l : labels) {
            if (order.at(l.paintIndex).mine) {
                mineDrawn = true;
                // Where its hill puts it, unmoved.
                const SpectrumScale s = plot.scale();
                const SpectrumEntry& e = order.at(l.paintIndex);
                // The drawn rectangle is 16 px wider and 8 px taller than its text, and
                // labelRect() takes the text size, so the margin is taken off first: 96 × 24 goes
                // in as 80 × 16. The peak is asked for without a quality because none was set in
                // these inputs.
                QCOMPARE(l.rect, labelRect(l.rect.size() - QSizeF(16, 8), s.x(e.channel),
                                           s.y(peakDbm(e, std::nullopt)), s));
            }
            QVERIFY(l.rect.top() >= SpectrumScale::kTop);
            QVERIFY(l.rect.left() >= 82);
            QVERIFY(l.rect.right() <= plot.scale().w() + SpectrumScale::kLeft);
        }
        // The loop cannot notice a label that is missing, so this makes sure the user's was drawn
        // and not left out to avoid a clash.
        QVERIFY(mineDrawn);
        // Starting j after i visits each pair once and never compares a label with itself; four
        // labels give six pairs. Rectangles that only touch at an edge do not count as
        // intersecting.
        for (qsizetype i = 0; i < labels.size(); ++i)
            for (qsizetype j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!labels[i].rect.intersects(labels[j].rect),
                         qPrintable(networkName(order.at(labels[i].paintIndex)) + " meets " +
                                    networkName(order.at(labels[j].paintIndex))));
    }

    void chartBandsAndRanges() {
        WifiSpectrumChart chart;
        chart.resize(900, 360);
        chart.show();
        const QList<SpectrumEntry> fives = {spot("Mine", k5, 100, -60, true), spot("Near", k5, 88, -70),
                                            spot("Out", k5, 87, -70),
                                            spot("Other", k5, 36, -61, false, true)};
        chart.setInputs(fives, k5, 100, std::nullopt);
        // With no range chosen, the chart shows the one holding the user's own channel 100,
        // although the three other networks lie below it.
        QCOMPARE(chart.span(), (Span{96, 144}));
        QVERIFY(chart.rangeButton()->isVisibleTo(&chart));
        QCOMPARE(chart.rangeButton()->label(), "96–144");
        QCOMPARE(chart.rangeButton()->toolTip(), "Show other channels");
        // The three choices are 32–68, 96–144 and 149–177, so index 1 is the range shown now and
        // carries the check mark even though it was chosen automatically.
        QCOMPARE(chart.rangeMenu()->actions().size(), 3);
        QVERIFY(chart.rangeMenu()->actions()[1]->isChecked());
        QCOMPARE(chart.rangeMenu()->actions()[2]->text(), "Channels 149–177");
        // 88 lies 8 below the range and is drawn by its flank only; 87 is left out.
        QList<int> drawn;
        for (const SpectrumEntry& e : chart.plot()->painted())
            drawn << e.channel;
        // The paint order depends on signal and ownership, so the channels are sorted before they
        // are compared.
        std::sort(drawn.begin(), drawn.end());
        QCOMPARE(drawn, (QList<int>{88, 100}));
        // The recommended channel is the user's own: no best line.
        QCOMPARE(chart.plot()->inputs().best, std::optional<int>());
        waitGrown(&chart);
        // Two networks are drawn but only one has a label: channel 88 shows just its flank, and
        // its peak lies outside the range.
        QCOMPARE(chart.plot()->labelRects().size(), 1);

        // A range choice replays the grow.
        chart.rangeMenu()->actions()[0]->trigger();
        QCOMPARE(chart.rangeIndex(), std::optional<int>(0));
        // In this range only channel 36 is left: 87 and 88 are more than 8 above 68, and the
        // user's own network on 100 is out as well. That is why the legend below has a single
        // entry.
        QCOMPARE(chart.span(), (Span{32, 68}));
        QVERIFY(chart.growing());
        // The growth must be over before the next data arrives; otherwise the check that new data
        // does not start it again would see the old animation still running.
        waitGrown(&chart);
        QCOMPARE(chart.legendTexts(), (QStringList{"Your router's other networks"}));

        // New data on the same band keeps the range and does not replay.
        QList<SpectrumEntry> more = fives;
        // Channel 44 lies in the chosen range 32–68, so the neighbours' entry joins the legend
        // while the range stays.
        more << spot("New", k5, 44, -80);
        chart.setInputs(more, k5, 100, std::nullopt);
        QCOMPARE(chart.rangeIndex(), std::optional<int>(0));
        QVERIFY(!chart.growing());
        QCOMPARE(chart.legendTexts(), (QStringList{"Your router's other networks", "Neighbours' networks"}));

        // Another band: back to automatic, and the grow plays again.
        chart.setInputs({spot("Six", k6, 197, -70)}, k6, std::nullopt, std::nullopt);
        QCOMPARE(chart.rangeIndex(), std::optional<int>());
        QVERIFY(chart.growing());
        // The user has no network in this list, and the automatic choice still finds the range
        // around channel 197.
        QCOMPARE(chart.span(), (Span{193, 233}));
        QCOMPARE(chart.rangeButton()->label(), "193–233");
    }

    void chartColoursWithoutBssid() {
        SpectrumPlot plot;
        plot.resize(900, 290);
        SpectrumInputs in;
        // Two neighbours share one bssid; two have none and keep their own colours.
        in.visible = {spot("a", k24, 1, -60, false, false, QString("x")),
                      spot("b", k24, 4, -70, false, false, QString("x")), spot("c", k24, 8, -80),
                      spot("d", k24, 11, -50)};
        // spot() fills in a bssid even when none is passed, so the entries without one have to be
        // cleared afterwards.
        in.visible[2].bssid.reset();
        in.visible[3].bssid.reset();
        plot.setInputs(in);
        const QList<SpectrumEntry> order = plot.painted(); // c, b, a, d by signal
        QCOMPARE(order[0].ssid, std::optional<QString>("c"));
        // The weakest is painted first, so "c" at -80 is index 0 and "d" at -50 is index 3, and
        // the palette is checked at those same positions. If two missing bssids counted as the
        // same one, "c" and "d" would share a colour, which the last check rules out.
        QCOMPARE(plot.colourOf(0), neighbourColours()[0]);
        QCOMPARE(plot.colourOf(1), neighbourColours()[1]);
        QCOMPARE(plot.colourOf(3), neighbourColours()[3]);
        QVERIFY(plot.colourOf(0) != plot.colourOf(3));
    }

    // The rows' kept measurements follow the width, the folds and new devices: each stays what
    // measuring the row afresh gives.
    void deviceRowsKeptUpToDate() {
        QWidget window;
        auto* model = new DeviceListModel(&window);
        auto* list = new DeviceListView(model);
        (new QVBoxLayout(&window))->addWidget(list);
        window.resize(900, 600);
        window.show();
        const auto device = [](QString name, QString why) {
            HomeDevice d;
            d.name = name;
            // The open state is keyed by address and port, so device "a" with port "23" becomes
            // "a.lan:23" in setOpen() below.
            d.ip = name + QStringLiteral(".lan");
            d.issues << DeviceIssue{
                QStringLiteral("Telnet"),
                QStringLiteral("23"),
                why,
                {QStringLiteral("Open its settings."), QStringLiteral("Switch Telnet off.")},
                std::nullopt};
            return d;
        };
        const QString longWhy = QStringLiteral("anyone on your network can try to log in with the "
                                               "password it came with, and many never change it at all");
        model->setDevices({device("a", longWhy), device("b", QStringLiteral("short"))});
        DeviceRowDelegate* rows = list->rowDelegate();
        // Compares the kept height of each row with one measured afresh at the current width, and
        // then the height of the list with that of its content. The second part catches rows that
        // are right while the view was not resized to fit them.
        const auto agrees = [&] {
            for (int r = 0; r < model->rowCount(); ++r)
                if (rows->rowGeometry(r).height != rows->geometry(model->device(r), rows->rowWidth()).height)
                    return false;
            return list->height() == list->contentHeight();
        };
        QTRY_VERIFY(agrees());
        const int wide = rows->rowGeometry(0).height;

        window.resize(360, 600);
        // Only the new width is waited for. After that the rows must agree at once, without
        // another try, so a kept height from the wide window would show up here.
        QTRY_COMPARE(rows->rowWidth(), list->width());
        QVERIFY(agrees());
        QVERIFY(rows->rowGeometry(0).height > wide); // the long sentence wraps more

        model->setOpen({QStringLiteral("a.lan:23")});
        QVERIFY(agrees());
        // Only the open issue lists its two steps; the same issue on the closed row has none.
        QCOMPARE(rows->rowGeometry(0).issues[0].steps.size(), 2);
        QCOMPARE(rows->rowGeometry(1).issues[0].steps.size(), 0);

        // "c" takes row 0, which was measured with its steps open for "a". Neither that
        // measurement nor the fold may pass to the new device, whose key is "c.lan:23".
        model->setDevices({device("c", QStringLiteral("short"))});
        QVERIFY(agrees());
        QCOMPARE(rows->rowGeometry(0).issues[0].steps.size(), 0);
        QCOMPARE(model->rowCount(), 1);
    }

    // Rows are drawn once and then copied: after a fold, a hover and a theme change the list looks
    // exactly as a list drawn afresh in that state.
    void deviceRowPicturesFollowChanges() {
        const auto device = [](QString name, bool isNew) {
            HomeDevice d;
            d.name = name;
            d.ip = name + QStringLiteral(".lan");
            d.isNew = isNew;
            d.issues << DeviceIssue{
                QStringLiteral("Telnet"),
                QStringLiteral("23"),
                QStringLiteral("anyone on your network can try to log in"),
                {QStringLiteral("Open its settings."), QStringLiteral("Switch Telnet off.")},
                QStringLiteral("http://192.168.1.1/")};
            return d;
        };
        const QList<HomeDevice> devices{device("a", true), device("b", false), device("c", false)};
        // One window with its own model and list, not drawn until shot() is called. That lets a
        // test prepare a list in its final state first, so that its very first painting is the
        // reference for one that changed along the way.
        struct Shown {
            QWidget window;
            DeviceListModel* model;
            DeviceListView* list;
            Shown(const QList<HomeDevice>& devices) {
                model = new DeviceListModel(&window);
                list = new DeviceListView(model);
                (new QVBoxLayout(&window))->addWidget(list);
                window.resize(700, 900);
                model->setDevices(devices);
            }
            QImage shot() {
                window.show();
                // The list has to be as tall as its content before it is grabbed, or the picture
                // would be cut or show an old height.
                if (!QTest::qWaitFor([this] { return list->height() == list->contentHeight(); }, 3000))
                    return {};
                return list->grab().toImage();
            }
        };
        AppTheme::instance().setDark(true, false);
        Shown kept(devices);
        Shown fresh(devices);
        Shown plain(devices);
        const QImage first = kept.shot();

        kept.model->setOpen({QStringLiteral("b.lan:23")});
        kept.list->rowDelegate()->setHover(0, 0, IssueControl::settings);
        AppTheme::instance().setDark(false, false);
        const QImage changed = kept.shot();
        // Makes sure the changes can be seen at all; a list that went on copying its old row
        // pictures would stop here.
        QVERIFY(changed != first);

        fresh.model->setOpen({QStringLiteral("b.lan:23")});
        fresh.list->rowDelegate()->setHover(0, 0, IssueControl::settings);
        QCOMPARE(changed, fresh.shot());

        // Back: the hover goes, the fold closes.
        kept.list->rowDelegate()->setHover(-1, -1, IssueControl::none);
        kept.model->setOpen({});
        // "plain" never had a fold or a hover, and this is the first time it is drawn. The theme
        // is still light, so both pictures are made under the same colours.
        QCOMPARE(kept.shot(), plain.shot());
    }

    void analyzerStates() {
        talvix::test::TestHome home;
        QWidget window;
        // The analyser gets no source and an empty callback: the test hands it answers through
        // setWifi() and checks the card after each one.
        auto* analyzer = new WifiAnalyzer(nullptr, [] {});
        (new QVBoxLayout(&window))->addWidget(analyzer);
        window.resize(1100, 900);
        window.show();

        WifiAnswer off;
        off.supported = false;
        analyzer->setWifi(off);
        QCOMPARE(analyzer->kind(), AnalyzerKind::unavailable);
        QCOMPARE(analyzer->card()->status(),
                 std::optional<QString>("Wi-Fi analysis isn't available on this system"));
        // Only this flag changes, so the card moves on from "not available" to the next reason,
        // the missing connection.
        off.supported = true;
        analyzer->setWifi(off);
        QCOMPARE(analyzer->card()->status(),
                 std::optional<QString>("This PC is not connected to Wi-Fi (it may be using a cable)"));

        WifiAnswer mac;
        mac.connected = true;
        // The connection is set as well, yet the card asks for the location permission: without it
        // the networks' names are hidden, so the full card is not shown.
        mac.needsLocation = true;
        analyzer->setWifi(mac);
        QCOMPARE(analyzer->kind(), AnalyzerKind::location);
        QVERIFY(analyzer->card()->status()->startsWith("macOS hides the names"));

        // Connected with nothing else: the full card with an empty list.
        WifiAnswer bare;
        bare.connected = true;
        bare.band = k24;
        bare.channel = 6;
        analyzer->setWifi(bare);
        QCOMPARE(analyzer->kind(), AnalyzerKind::full);
        QCOMPARE(analyzer->verdict(), "No networks on 2.4 GHz are in range.");
        QVERIFY(texts(analyzer->networkList()).contains("No other networks in range"));
        QVERIFY(texts(analyzer).contains("Wi-Fi"));
        // Without a recommended channel, the current one counts as a good choice, and an empty
        // spectrum does not turn that into an error.
        QCOMPARE(analyzer->card()->status(), std::optional<QString>("Channel 6 is a good choice"));
    }

    void analyzerListAndBands() {
        talvix::test::TestHome home;
        QWidget window;
        auto* analyzer = new WifiAnalyzer(nullptr, [] {});
        (new QVBoxLayout(&window))->addWidget(analyzer);
        window.resize(1200, 900);
        window.show();
        WifiAnswer w;
        w.connected = true;
        w.band = k5;
        w.channel = 36;
        w.quality = QStringLiteral("good");
        // 44 differs from the current channel 36, which brings the advice to switch and the
        // warning colour. The quality "good" does not prevent either.
        w.recommendedChannel = 44;
        w.checks = {{"Encrypted", true, {}}, {"Crowded", false, "Too many neighbours."}};
        w.spectrum << spot("Mine", k5, 36, -80, true);
        // Even numbers go to 5 GHz and odd ones to 2.4 GHz, ten each, with signals falling from
        // -50 to -69. For i = 3 this gives channel 1 + 3 = 4 at -53 dBm; for i = 10 it gives 36 +
        // 4 × 2 = 44 at -60 dBm.
        for (int i = 0; i < 20; ++i)
            w.spectrum << spot(QStringLiteral("n%1").arg(i), i % 2 ? k24 : k5,
                               i % 2 ? 1 + i % 11 : 36 + 4 * (i % 8), -50 - i);
        analyzer->setWifi(w);
        QCOMPARE(analyzer->card()->accent(), std::optional<QColor>(shield().warning));
        QCOMPARE(analyzer->card()->status(), std::optional<QString>("Switch your router to channel 44"));
        QVERIFY(texts(analyzer).contains("Too many neighbours."));
        QVERIFY(texts(analyzer->networkList()).contains("Other networks · 20"));
        const auto others = analyzer->networkList()->findChildren<AnalyzerNetworkRow*>("otherNetworkRow");
        // The heading counts all 20 other networks in both bands, while the list shows 12 rows at
        // first.
        QCOMPARE(others.size(), 12);
        const auto mine = analyzer->networkList()->findChildren<AnalyzerNetworkRow*>("myNetworkRow");
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine[0]->iconName(), "wifi"); // quality "good" wins over -80 dBm
        QVERIFY(texts(mine[0]).contains("Good signal"));
        QCOMPARE(analyzer->bandsOffered(), (QStringList{k24, k5}));
        QVERIFY(analyzer->bandSwitch());
        QCOMPARE(analyzer->bandSwitch()->count(), 2);
        QCOMPARE(analyzer->bandSwitch()->current().toString(), k5);
        QCOMPARE(analyzer->chart()->plot()->inputs().best, std::optional<int>(44));
        QTRY_VERIFY(analyzer->sideBySide());
        checkPanels(analyzer, true);
        QVERIFY(!analyzer->chart()->legendTexts().isEmpty());

        // A band chosen stays across new answers; the chart gets no recommendation there.
        analyzer->bandSwitch()->segment(k24)->tap();
        QCOMPARE(analyzer->bandShown(), k24);
        QVERIFY(analyzer->verdict().endsWith(
            "networks on 2.4 GHz are in range. Your Wi-Fi uses 5 GHz, so they don't slow it down."));
        // The recommended channel 44 belongs to the 5 GHz band of the connection, so it must not
        // be drawn as a line on the 2.4 GHz chart.
        QCOMPARE(analyzer->chart()->plot()->inputs().best, std::optional<int>());
        QVERIFY(texts(analyzer).contains(
            "Each hill is one Wi-Fi network: the taller it is, the stronger its signal "
            "reaches this PC. Hills that overlap share the air and slow each other "
            "down. On 2.4 GHz, only channels 1, 6 and 11 don't overlap."));
        WifiAnswer again = w;
        // Takes away every network of the band being shown. The choice has to survive that;
        // falling back to the band in use would undo what the user picked.
        again.spectrum.removeIf([](const SpectrumEntry& e) { return e.band == k24; });
        analyzer->setWifi(again);
        QCOMPARE(analyzer->bandShown(), k24);
        QCOMPARE(analyzer->verdict(), "No networks on 2.4 GHz are in range.");

        window.resize(700, 900);
        QTRY_VERIFY(!analyzer->sideBySide());
        checkPanels(analyzer, false);
    }

private:
    // Side by side: the two panels share their top and height, three fifths and two fifths of the
    // width 14 px apart; stacked: the chart panel first. Either way the legend follows the
    // explanation and stands right above the plot (its own); any room left is below the plot.
    static void checkPanels(WifiAnalyzer* analyzer, bool side) {
        // Lets pending layout work finish, so the positions read below belong to the current
        // width.
        QApplication::processEvents();
        QWidget* chart = analyzer->chartPanel();
        QWidget* list = analyzer->networkList();
        const QRect c(chart->mapTo(analyzer, QPoint()), chart->size());
        const QRect l(list->mapTo(analyzer, QPoint()), list->size());
        if (side) {
            QCOMPARE(c.top(), l.top());
            QCOMPARE(c.height(), l.height());
            // QRect::right() is the last column inside, so 1 more is taken off. A chart panel at 0
            // with width 600 has right() 599, and with the list at 614 the gap is 614 - 599 - 1 =
            // 14.
            QCOMPARE(l.left() - c.right() - 1, 14);
            // Three fifths to two fifths means twice the chart's width equals three times the
            // list's. Whole pixels can miss that by one: 601 and 399 give 1202 - 1197 = 5, which
            // is still allowed.
            QVERIFY2(std::abs(c.width() * 2 - l.width() * 3) <= 5,
                     qPrintable(QStringLiteral("%1 : %2").arg(c.width()).arg(l.width())));
        } else {
            QCOMPARE(l.top() - c.bottom() - 1, 14);
            QCOMPARE(c.width(), l.width());
        }
        SpectrumPlot* plot = analyzer->chart()->plot();
        const QRect p(plot->mapTo(analyzer, QPoint()), plot->size());
        QCOMPARE(p.height(), SpectrumPlot::kHeight);
        // 12 px is the panel's bottom margin. Side by side the panel may be stretched to the
        // height of the list, so more room below the plot is fine there.
        QVERIFY(c.bottom() - p.bottom() >= 12);
        if (!side)
            QCOMPARE(c.bottom() - p.bottom(), 12); // stacked, the panel is as tall as it needs
        QWidget* explain = analyzer->findChild<QWidget*>("explain");
        // Mapping the point at the widget's full height gives the first row below the explanation,
        // so an element right beneath it starts at exactly this value.
        const int explained = explain->mapTo(analyzer, QPoint(0, explain->height())).y();
        QVERIFY(explained <= p.top());
        const QList<QLabel*> legend = analyzer->chart()->findChildren<QLabel*>("legendText");
        for (QLabel* text : legend) {
            const int top = text->mapTo(analyzer, QPoint()).y();
            const int bottom = text->mapTo(analyzer, QPoint(0, text->height())).y();
            // The limit of 16 px on both sides ties the legend to the explanation above it and to
            // the plot below it; a stretched gap in between would break one of the two.
            QVERIFY2(
                top >= explained && top - explained <= 16,
                qPrintable(
                    QStringLiteral("explanation ends at %1, legend starts at %2").arg(explained).arg(top)));
            QVERIFY2(
                bottom <= p.top() && p.top() - bottom <= 16,
                qPrintable(QStringLiteral("legend ends at %1, plot starts at %2").arg(bottom).arg(p.top())));
        }
    }
};

// The class with Q_OBJECT lives in this source file and not in a header, so its generated moc code
// has to be included here, after the class is complete.
TALVIX_TEST_MAIN(SmarthomeViewsTest)
#include "smarthome_views_test.moc"
