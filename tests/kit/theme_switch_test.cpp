// A theme switch while the app runs paints every standard widget as a window made in that theme
// does: no button, field, bar or menu keeps a colour of the theme before.

#include "kit/app_theme.h"
#include "kit/card_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace talvix;

namespace {

// A window of the widgets the app's style sheet styles, each in a state that shows its colours.
std::unique_ptr<QWidget> sampler() {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("sampler"));
    window->setAutoFillBackground(true);
    window->resize(520, 560);
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(new QPushButton(QStringLiteral("Plain")));
    for (const char* kind : {"filled", "danger", "text", "chip", "outlined"}) {
        auto* b = new QPushButton(QString::fromLatin1(kind));
        b->setProperty("kind", QString::fromLatin1(kind));
        layout->addWidget(b);
    }
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    layout->addWidget(
        new CardButton(CardButtonLook::outlined, QStringLiteral("Card"), QStringLiteral("refresh")));
    auto* remove =
        new CardButton(CardButtonLook::filled, QStringLiteral("Remove 0"), QStringLiteral("delete"));
    remove->setTint(&ShieldColors::danger);
    remove->setAvailable(false);
    layout->addWidget(remove);
    auto* field = new QLineEdit(QStringLiteral("Typed text"));
    layout->addWidget(field);
    auto* empty = new QLineEdit;
    empty->setPlaceholderText(QStringLiteral("A hint"));
    layout->addWidget(empty);
    auto* bar = new QProgressBar;
    bar->setValue(40);
    layout->addWidget(bar);
    auto* area = new QScrollArea;
    auto* tall = new QWidget;
    tall->setMinimumSize(200, 900);
    area->setWidget(tall);
    area->setFixedHeight(80);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(area);
    return window;
}

QImage shot(QWidget* window) {
    QCoreApplication::processEvents();
    return window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The first pixel where two shots differ, for the message.
QString firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("%1,%2: %3 after the switch, %4 made in the theme")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(a.pixel(x, y)).name(), QColor(b.pixel(x, y)).name());
    return {};
}

// Counts the layout requests that reach the watched widgets.
struct LayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

} // namespace

class ThemeSwitchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppTheme::instance().install(qApp);
        AppTheme::instance().setDark(true, false);
    }
    void cleanup() { AppTheme::instance().setDark(true, false); }

    void switchedLooksAsMadeInTheTheme_data() {
        QTest::addColumn<bool>("toDark");
        QTest::newRow("dark to light") << false;
        QTest::newRow("light to dark") << true;
    }
    void switchedLooksAsMadeInTheTheme() {
        QFETCH(bool, toDark);
        AppTheme::instance().setDark(!toDark, false);
        auto before = sampler();
        before->show();
        QVERIFY(QTest::qWaitForWindowExposed(before.get()));
        (void)shot(before.get());
        AppTheme::instance().setDark(toDark, false);
        const QImage switched = shot(before.get());

        auto fresh = sampler();
        fresh->show();
        QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
        const QImage made = shot(fresh.get());
        QVERIFY2(switched == made, qPrintable(firstDifference(switched, made)));
    }

    // Views that redo their colours once a change is over hear of its end, also when its last
    // frame already showed the new theme.
    void theEndOfAChangeIsTold() {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<bool> changing;
        const QMetaObject::Connection c = connect(&AppTheme::instance(), &AppTheme::changed, this,
                                                  [&] { changing << AppTheme::instance().changing(); });
        AppTheme::instance().setDark(false, true);
        QTRY_VERIFY_WITH_TIMEOUT(!AppTheme::instance().changing(), 3000);
        QCoreApplication::processEvents();
        disconnect(c);
        QVERIFY(!changing.isEmpty());
        QVERIFY(!changing.last());
        QCOMPARE(AppTheme::instance().current(), AppTheme::light());
    }

    // Restyling changes colours only: no layout is done again (one pass per level of the window
    // per frame made every frame of a change on a long page cost a full layout). A restyle that
    // does change the font still resizes the widget.
    void restylingKeepsTheLayouts() {
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        auto* box = new QWidget;
        auto* inner = new QVBoxLayout(box);
        auto* filled = new QPushButton(QStringLiteral("Filled"));
        filled->setProperty("kind", QStringLiteral("filled"));
        auto* own = new QPushButton(QStringLiteral("Own sheet"));
        own->setStyleSheet(QStringLiteral("QPushButton{color:red;font-weight:600;}"));
        inner->addWidget(filled);
        inner->addWidget(own);
        inner->addWidget(new QLineEdit(QStringLiteral("Typed")));
        inner->addWidget(
            new CardButton(CardButtonLook::filled, QStringLiteral("Card"), QStringLiteral("refresh")));
        auto* tinted =
            new CardButton(CardButtonLook::text, QStringLiteral("Tinted"), QStringLiteral("delete"));
        tinted->setTint(&ShieldColors::danger);
        inner->addWidget(tinted);
        outer->addWidget(box);
        outer->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        LayoutRequests requests;
        window.installEventFilter(&requests);
        box->installEventFilter(&requests);
        AppTheme::instance().setDark(false, false);
        restyleInPlace(
            own, [own] { own->setStyleSheet(QStringLiteral("QPushButton{color:blue;font-weight:600;}")); });
        QTest::qWait(50);
        QCOMPARE(requests.count, 0);

        const int height = own->height();
        restyleInPlace(own, [own] { own->setStyleSheet(QStringLiteral("QPushButton{font-size:30px;}")); });
        QTRY_VERIFY(own->height() > height);
    }

    // A menu made before the switch, and one without a parent, shown after it.
    void menusFollowTheSwitch() {
        auto window = sampler();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QMenu child(window.get());
        child.addAction(QStringLiteral("Open"));
        child.addAction(QStringLiteral("Remove"));
        child.ensurePolished();
        AppTheme::instance().setDark(false, false);
        QMenu alone;
        alone.addAction(QStringLiteral("Open"));
        alone.addAction(QStringLiteral("Remove"));
        child.popup(QPoint(10, 10));
        alone.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&child));
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        const QImage a = child.grab().toImage();
        const QImage b = alone.grab().toImage();
        const QColor surface = AppTheme::light().surface;
        // The middle of the menu's left edge, inside its border: the light surface in both.
        for (const QImage& image : {a, b})
            QCOMPARE(QColor(image.pixel(3, image.height() / 2)).name(), surface.name());
    }
};

QTEST_MAIN(ThemeSwitchTest)
#include "theme_switch_test.moc"
