#include "kit_test_support.h"

#include "kit/app_theme.h"
#include "kit/backdrop_cache.h"
#include "kit/glass_panel.h"
#include "kit/mesh_image.h"
#include "kit/pattern_background.h"
#include "kit/shadow.h"
#include "kit/spinner.h"
#include "support/image_compare.h"
#include "support/test_main.h"

#include <QLabel>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <functional>
#include <memory>

using namespace talvix;
using talvix::test::ManualAnimationDriver;

namespace {

// A widget that keeps a picture of what lies under it, with a translucent mark of its own.
struct Probe : QWidget {
    BackdropCache* cache;
    int paints = 0;
    explicit Probe(QWidget* parent) : QWidget(parent), cache(new BackdropCache(this)) { resize(60, 40); }
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        QPainter p(this);
        cache->paint(p, event->region());
        p.fillRect(10, 10, 20, 20, QColor(255, 255, 255, 120));
    }
};

// A parent with a face of its own that counts its paints.
struct Face : QWidget {
    QColor color = QColor(40, 160, 90, 90);
    int paints = 0;
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), color);
    }
};

// The window's backdrop with its state glow, checkers over part of it, and a card panel holding
// a face holding the probe.
struct Stage {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PatternBackground* background = new PatternBackground(QColor(0x2E, 0xC2, 0x7E), window.get());
    test::Checkers* checkers = new test::Checkers(window.get());
    GlassPanel* panel;
    Face* face = new Face;
    Probe* probe = new Probe(face);

    Stage() {
        window->resize(420, 300);
        background->setGeometry(0, 0, 420, 300);
        checkers->setGeometry(0, 0, 120, 300);
        face->setMinimumSize(200, 120);
        probe->move(30, 30);
        panel = new GlassPanel(face, QMargins(20, 20, 20, 20), window.get());
        panel->setGeometry(60, 60, 260, 170);
        checkers->lower();
        background->lower();
        window->show();
    }
    // Shown, with the backdrop's mesh made (it comes a little after the first frame) and the
    // picture taken.
    bool ready() {
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        QTest::qWait(MeshImage::kSettleMs + 200);
        return QTest::qWaitFor([&] { return probe->cache->holds(); });
    }
    // The probe's box, and `around` pixels about it (where the backdrop paints around it).
    QRect box(int around = 0) const {
        return QRect(probe->mapTo(window.get(), QPoint()), probe->size())
            .adjusted(-around, -around, around, around);
    }
    QImage shown(int around = 0) const { return window->grab(box(around)).toImage(); }
    // What the window shows there with the probe see-through (the picture comes back later).
    QImage seeThrough(int around = 0) const {
        probe->cache->drop();
        return window->grab(box(around)).toImage();
    }
    // Whether it shows now what it shows see-through (in that order: the second drops the picture).
    bool showsWhatLiesUnder(int tolerance = 2, int around = 0) const {
        const QImage now = shown(around);
        return test::nearlySame(now, seeThrough(around), tolerance);
    }
};

// A translucent mark that counts its paints: a scene's frames.
struct Mark : QWidget {
    int paints = 0;
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect().adjusted(30, 30, -30, -30), QColor(255, 210, 60, 110));
    }
};

// A box that lays out what it holds and says it paints nothing (a card's wrapper).
struct Wrapper : QWidget {
    explicit Wrapper(QWidget* parent = nullptr) : QWidget(parent) { setPaintsNothing(this); }
};

// A scene as the dashboard's hero shows one: its owner sits in a wrapper in a card panel near the
// card's edge, and its spill layer, reaching over the edge, carries the frames and keeps a
// picture of what lies under its middle: the backdrop, the card's shadow and surface, and the
// plain boxes of the page and the card.
struct SceneStage {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PatternBackground* background = new PatternBackground(QColor(0x2E, 0xC2, 0x7E), window.get());
    QWidget* page = new QWidget(window.get());
    QWidget* content = new QWidget;
    Wrapper* wrapper = new Wrapper(content);
    QWidget* owner = new QWidget(wrapper);
    QLabel* hidden = new QLabel(QStringLiteral("Later"), content);
    GlassPanel* panel = nullptr;
    BackLayer* stage = nullptr;
    Mark* scene = nullptr;
    QLabel* added = nullptr;

    SceneStage() {
        window->resize(420, 300);
        background->setGeometry(0, 0, 420, 300);
        page->setGeometry(0, 0, 420, 300);
        content->setMinimumSize(220, 140);
        wrapper->setGeometry(0, 20, 120, 100);
        owner->setGeometry(10, 20, 60, 60);
        hidden->move(20, 60);
        hidden->hide();
        panel = new GlassPanel(content, QMargins(20, 20, 20, 20), page);
        panel->setGeometry(80, 60, 260, 180);
        stage = new BackLayer(owner, {});
        stage->setMargins(QMargins(40, 40, 40, 40));
        stage->setSpill(true);
        scene = new Mark(stage);
        scene->resize(140, 140);
        stage->setUnderPicture(QRect(0, 10, 120, 120));
        background->lower();
        window->show();
    }
    QWidget* under() const { return stage->underPicture(); }
    BackdropCache* cache() const { return under()->findChild<BackdropCache*>(); }
    bool ready() {
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        QTest::qWait(MeshImage::kSettleMs + 200);
        return QTest::qWaitFor([&] { return cache()->holds(); });
    }
    QRect box(int around) const {
        return QRect(under()->mapTo(window.get(), QPoint()), under()->size())
            .adjusted(-around, -around, around, around);
    }
    // Whether the window shows there what it shows with the picture let go.
    bool showsWhatLiesUnder(int tolerance = 2, int around = 16) const {
        const QImage now = window->grab(box(around)).toImage();
        cache()->drop();
        return test::nearlySame(now, window->grab(box(around)).toImage(), tolerance);
    }
};

} // namespace

Q_DECLARE_METATYPE(std::function<void(SceneStage&)>)

class BackdropCacheTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }
    void cleanup() { AppTheme::instance().setDark(true, false); }

    // Held, the picture paints what the see-through painting shows, pixel for pixel, and the
    // owner's frames repaint nothing under it.
    void picturePaintsWhatLiesUnderIt() {
        Stage s;
        QVERIFY(s.ready());
        QVERIFY(s.probe->testAttribute(Qt::WA_OpaquePaintEvent));
        const int taken = s.probe->cache->taken();
        const int facePaints = s.face->paints;
        const int probePaints = s.probe->paints;
        for (int i = 0; i < 4; ++i) {
            s.probe->update();
            QTest::qWait(20);
        }
        QVERIFY(s.probe->paints > probePaints);
        QCOMPARE(s.face->paints, facePaints);
        QCOMPARE(s.probe->cache->taken(), taken); // its own frames keep the picture
        QVERIFY(s.probe->cache->holds());
        QVERIFY(s.showsWhatLiesUnder());
        QVERIFY(!s.probe->cache->holds());
        QVERIFY(!s.probe->testAttribute(Qt::WA_OpaquePaintEvent));
        QTRY_VERIFY(s.probe->cache->holds());
    }

    void retakenAfterAChange_data() {
        QTest::addColumn<std::function<void(Stage&)>>("change");
        QTest::addColumn<bool>("atOnce"); // dropped before the loop runs again
        using Change = std::function<void(Stage&)>;
        QTest::newRow("owner moved") << Change([](Stage& s) { s.probe->move(s.probe->pos() + QPoint(7, 5)); })
                                     << true;
        QTest::newRow("owner resized") << Change([](Stage& s) { s.probe->resize(80, 50); }) << true;
        QTest::newRow("panel moved over the checkers")
            << Change([](Stage& s) { s.panel->move(10, 40); }) << true;
        QTest::newRow("parent hidden and shown") << Change([](Stage& s) {
            s.face->hide();
            s.face->show();
        }) << true;
        QTest::newRow("theme changed")
            << Change([](Stage&) { AppTheme::instance().setDark(false, false); }) << true;
        QTest::newRow("parent's face changed") << Change([](Stage& s) {
            s.face->color = QColor(200, 60, 160, 140);
            s.face->update();
        }) << false;
        QTest::newRow("panel's glow") << Change([](Stage& s) { s.panel->setGlow(QColor(Qt::red)); }) << true;
    }

    // Whatever may change what lies under the owner drops the picture; the new one, taken once
    // things stand still, shows the change.
    void retakenAfterAChange() {
        QFETCH(std::function<void(Stage&)>, change);
        QFETCH(bool, atOnce);
        Stage s;
        QVERIFY(s.ready());
        const int taken = s.probe->cache->taken();
        change(s);
        if (atOnce)
            QVERIFY(!s.probe->cache->holds());
        QTRY_VERIFY(s.probe->cache->taken() > taken);
        QTest::qWait(1000); // the glow and lift ease out
        QTRY_VERIFY(s.probe->cache->holds());
        QVERIFY(s.showsWhatLiesUnder());
    }

    // While the window's state glow eases to a new tint no picture is held; it is taken once the
    // glow stands still, in the new colour.
    void stateGlowMovingHoldsNoPicture() {
        Stage s;
        QVERIFY(s.ready());
        ManualAnimationDriver driver;
        const QColor red(0xE5, 0x48, 0x4D);
        s.background->setTint(red);
        QVERIFY(s.background->glowMoving());
        QVERIFY(!s.probe->cache->holds());
        driver.step(450);
        QVERIFY(!s.probe->cache->holds());
        driver.step(500);
        QVERIFY(!s.background->glowMoving());
        QCOMPARE(s.background->glowShown(), red);
        QTRY_VERIFY(s.probe->cache->holds());
        QVERIFY(s.showsWhatLiesUnder());
    }

    // A widget stacked above that covers the owner keeps it see-through until it goes.
    void noPictureWhileCovered() {
        Stage s;
        QVERIFY(s.ready());
        auto* above = new QLabel(QStringLiteral("over it"), s.window.get());
        above->setAutoFillBackground(true);
        above->setGeometry(QRect(s.box().center(), QSize(120, 40)));
        above->show();
        above->raise();
        s.probe->cache->drop();
        QTest::qWait(50);
        QVERIFY(!s.probe->cache->holds());
        QVERIFY(!s.probe->testAttribute(Qt::WA_OpaquePaintEvent));
        above->move(above->pos() + QPoint(200, 0)); // away from it now
        QTRY_VERIFY(s.probe->cache->holds());
        QVERIFY(s.showsWhatLiesUnder());
        QTRY_VERIFY(s.probe->cache->holds());
        // Another one over it, which goes.
        delete above;
        above = new QLabel(QStringLiteral("over it"), s.window.get());
        above->setAutoFillBackground(true);
        above->setGeometry(QRect(s.box().center(), QSize(120, 40)));
        above->show();
        s.probe->cache->drop();
        QTest::qWait(50);
        QVERIFY(!s.probe->cache->holds());
        delete above; // a widget that goes is not hidden first
        QTRY_VERIFY(s.probe->cache->holds());
        QVERIFY(s.showsWhatLiesUnder());
    }

    void widgetsAboveLeftOut_data() {
        QTest::addColumn<bool>("leaveOut");
        QTest::addColumn<bool>("fills");
        QTest::addColumn<bool>("held");
        QTest::newRow("asked, painting only its text") << true << false << true;
        QTest::newRow("asked, filling its background") << true << true << false;
        QTest::newRow("not asked") << false << false << false;
    }

    // Asked to, the owner keeps a picture under a widget stacked above it that paints only in its
    // paint event: the picture holds what lies under both, and the widget paints over the owner
    // as before, whatever it shows later. One that fills its background still keeps it
    // see-through.
    void widgetsAboveLeftOut() {
        QFETCH(bool, leaveOut);
        QFETCH(bool, fills);
        QFETCH(bool, held);
        Stage s;
        s.probe->cache->setLeaveOutAbove(leaveOut);
        auto* above = new QLabel(QStringLiteral("Over it"), s.face);
        above->setAutoFillBackground(fills);
        QPalette palette = above->palette();
        palette.setColor(QPalette::WindowText, QColor(250, 220, 40, 150)); // shows if painted twice
        above->setPalette(palette);
        above->setGeometry(QRect(s.probe->geometry().center() - QPoint(10, 8), QSize(90, 20)));
        above->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QTest::qWait(MeshImage::kSettleMs + 200);
        if (!held) {
            QVERIFY(!s.probe->cache->holds());
            QVERIFY(!s.probe->testAttribute(Qt::WA_OpaquePaintEvent));
            return;
        }
        QTRY_VERIFY(s.probe->cache->holds());
        const int facePaints = s.face->paints;
        s.probe->update();
        QTest::qWait(20);
        QCOMPARE(s.face->paints, facePaints); // nothing under it painted again
        QVERIFY(s.showsWhatLiesUnder(0));
        above->setText(QStringLiteral("Something else"));
        QTest::qWait(30);
        QTRY_VERIFY(s.probe->cache->holds());
        QVERIFY(s.showsWhatLiesUnder(0));
    }

    // Under a scene, the owner is repainted with what lies over and under it on every frame: the
    // backdrop and the layers below leave its box to its picture, and a layer that changes (the
    // shadow and glow of a neighbouring card reaching under it) has the picture taken again.
    void underSceneFollowsTheLayersBelow() {
        Stage s;
        s.checkers->setGeometry(320, 0, 100, 300); // nothing but layers and the backdrop under it
        auto* neighbour =
            new GlassPanel(new QLabel(QStringLiteral("Next door")), QMargins(4, 4, 4, 4), s.window.get());
        neighbour->setGeometry(60, 100, 50, 40);
        neighbour->show();
        neighbour->lower();
        s.background->lower();
        s.probe->cache->setUnderScene(true);
        QVERIFY(s.ready());
        QVERIFY(neighbour->backLayer()->geometry().intersects(s.box()));
        // Around the box, what the backdrop painted meets the picture seamlessly.
        QVERIFY(s.showsWhatLiesUnder(2, 16));
        QTRY_VERIFY(s.probe->cache->holds());
        const int taken = s.probe->cache->taken();
        neighbour->setGlow(QColor(0xE5, 0x48, 0x4D));
        QVERIFY(!s.probe->cache->holds());
        QTest::qWait(1000); // the glow eases in
        QTRY_VERIFY(s.probe->cache->taken() > taken);
        QTRY_VERIFY(s.probe->cache->holds());
        QVERIFY(s.showsWhatLiesUnder(2, 16));
    }

    // Under a scene, a widget below that is neither a parent, the backdrop nor a layer may change
    // unseen: the owner stays see-through over it, and keeps a picture once it moves away.
    void underSceneSeeThroughOverOtherWidgets() {
        Stage s;
        s.probe->cache->setUnderScene(true);
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QTest::qWait(MeshImage::kSettleMs + 200);
        QVERIFY(s.checkers->geometry().intersects(s.box()));
        QVERIFY(!s.probe->cache->holds());
        QVERIFY(!s.probe->testAttribute(Qt::WA_OpaquePaintEvent));
        s.checkers->setGeometry(320, 0, 100, 300);
        QTRY_VERIFY(s.probe->cache->holds());
        QVERIFY(s.showsWhatLiesUnder(2, 16));
    }

    // A layer's picture of what lies under its middle: it reaches over the card's edge, stands
    // on the layer's own box, looks as the see-through painting does 16 px around, and the
    // scene's frames keep it.
    void layerPictureShowsWhatLiesUnder() {
        SceneStage s;
        QVERIFY(s.ready());
        QCOMPARE(s.under()->parentWidget(), s.stage->parentWidget());
        QCOMPARE(s.under()->geometry(), QRect(0, 10, 120, 120).translated(s.stage->pos()));
        QVERIFY(s.under()->testAttribute(Qt::WA_OpaquePaintEvent));
        const QRect card(s.panel->mapTo(s.window.get(), QPoint()), s.panel->size());
        QVERIFY(s.box(0).intersects(card) && !card.contains(s.box(0)));
        const int taken = s.cache()->taken();
        const int paints = s.scene->paints;
        for (int i = 0; i < 4; ++i) {
            s.scene->update();
            QTest::qWait(20);
        }
        QVERIFY(s.scene->paints > paints);
        QCOMPARE(s.cache()->taken(), taken);
        QVERIFY(s.showsWhatLiesUnder());
        QTRY_VERIFY(s.cache()->holds());
        // It follows its layer.
        s.panel->move(s.panel->pos() + QPoint(6, 4));
        QVERIFY(!s.cache()->holds());
        QTRY_VERIFY(s.cache()->holds());
        QCOMPARE(s.under()->geometry(), QRect(0, 10, 120, 120).translated(s.stage->pos()));
        QVERIFY(s.showsWhatLiesUnder());
        s.stage->setUnderPicture(QRect());
        QVERIFY(!s.stage->underPicture());
    }

    void layerPictureSeesWhatComesUnder_data() {
        QTest::addColumn<std::function<void(SceneStage&)>>("change");
        QTest::addColumn<std::function<void(SceneStage&)>>("undo");
        using Step = std::function<void(SceneStage&)>;
        QTest::newRow("a label added under it") << Step([](SceneStage& s) {
            s.added = new QLabel(QStringLiteral("New"), s.content);
            s.added->move(20, 60);
            s.added->show();
        }) << Step([](SceneStage& s) { delete s.added; });
        QTest::newRow("a hidden label shown")
            << Step([](SceneStage& s) { s.hidden->show(); }) << Step([](SceneStage& s) { s.hidden->hide(); });
        QTest::newRow("a wrapper paints for a while")
            << Step([](SceneStage& s) { setPaintsNothing(s.wrapper, false); })
            << Step([](SceneStage& s) { setPaintsNothing(s.wrapper, true); });
    }

    // What comes under the picture unannounced, and may change unseen there, drops it and keeps
    // it see-through until it goes; then a new one shows what lies under it again.
    void layerPictureSeesWhatComesUnder() {
        QFETCH(std::function<void(SceneStage&)>, change);
        QFETCH(std::function<void(SceneStage&)>, undo);
        SceneStage s;
        QVERIFY(s.ready());
        const int taken = s.cache()->taken();
        change(s);
        QTest::qWait(100);
        QVERIFY(!s.cache()->holds());
        QVERIFY(!s.under()->testAttribute(Qt::WA_OpaquePaintEvent));
        undo(s);
        QTRY_VERIFY(s.cache()->taken() > taken);
        QTRY_VERIFY(s.cache()->holds());
        QVERIFY(s.showsWhatLiesUnder());
    }

    // A see-through spinner on a card: its frames paint its box from the picture, looking as
    // they would see-through, and nothing under it is painted again.
    void spinnerFramesPaintTheirBoxAlone() {
        ManualAnimationDriver driver; // the arc stands still between the pictures
        Stage s;
        auto* spinner = new Spinner(18, 2.2, s.face);
        spinner->move(120, 60);
        spinner->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        driver.step(MeshImage::kSettleMs + 100);
        QTRY_VERIFY(spinner->holdsBackdrop());
        QVERIFY(spinner->testAttribute(Qt::WA_OpaquePaintEvent));
        const int facePaints = s.face->paints;
        driver.step(200);
        QVERIFY(spinner->ticker()->active());
        QCOMPARE(s.face->paints, facePaints);
        QVERIFY(spinner->holdsBackdrop());
        const QRect box(spinner->mapTo(s.window.get(), QPoint()), spinner->size());
        const QImage held = s.window->grab(box).toImage();
        QMoveEvent moved(spinner->pos(), spinner->pos());
        QCoreApplication::sendEvent(spinner, &moved); // see-through until the loop runs again
        QVERIFY(!spinner->holdsBackdrop());
        QVERIFY(test::nearlySame(held, s.window->grab(box).toImage()));
        // On a face of one opaque colour it paints that itself and keeps no picture.
        spinner->setBackdrop(QColor(0x1E, 0x9B, 0xF0));
        QTest::qWait(30);
        QVERIFY(!spinner->holdsBackdrop());
        QVERIFY(spinner->testAttribute(Qt::WA_OpaquePaintEvent));
        spinner->setBackdrop(QColor());
        QTRY_VERIFY(spinner->holdsBackdrop());
    }
};

TALVIX_TEST_MAIN(BackdropCacheTest)
#include "backdrop_cache_test.moc"
