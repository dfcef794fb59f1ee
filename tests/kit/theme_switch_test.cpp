// A theme switch while the app runs paints every standard widget as a window made in that theme
// does: no button, field, bar or menu keeps a colour of the theme before.

#include "kit/app_theme.h"
#include "kit/card_button.h"
#include "kit/talvix_style.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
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
    auto* disabledText = new QPushButton(QStringLiteral("Disabled text"));
    disabledText->setProperty("kind", QStringLiteral("text"));
    disabledText->setEnabled(false);
    layout->addWidget(disabledText);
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
        auto* own = new QPushButton(QStringLiteral("Own look"));
        WidgetLook look;
        look.text = Qt::red;
        TalvixStyle::setLook(own, look);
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
        look.text = Qt::blue;
        TalvixStyle::setLook(own, look);
        QTest::qWait(50);
        QCOMPARE(requests.count, 0);

        const int height = own->height();
        look.pixelSize = 30;
        TalvixStyle::setLook(own, look);
        QTRY_VERIFY(own->height() > height);
    }

    // A disabled text button shows its label, and a disabled filled or danger button its face, at
    // 45 % of the enabled colour, in both themes, also when it was made in the other theme and
    // switched (the kind's colour used to win over the disabled one, so it looked as if it still
    // took clicks).
    void disabledButtonsFade_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("switched");
        for (const char* kind : {"text", "filled", "danger"}) {
            QTest::addRow("%s, dark", kind) << QString(kind) << true << false;
            QTest::addRow("%s, light", kind) << QString(kind) << false << false;
            QTest::addRow("%s, switched to dark", kind) << QString(kind) << true << true;
            QTest::addRow("%s, switched to light", kind) << QString(kind) << false << true;
        }
    }
    void disabledButtonsFade() {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        QFETCH(bool, switched);
        AppTheme::instance().setDark(switched ? !dark : dark, false);
        QWidget window;
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        QPushButton* buttons[2];
        for (QPushButton*& b : buttons) {
            b = new QPushButton(QStringLiteral("Cancel all"));
            b->setProperty("kind", kind);
            layout->addWidget(b);
        }
        buttons[1]->setEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        (void)shot(&window);
        AppTheme::instance().setDark(dark, false);
        const QImage image = shot(&window);
        const QImage on = image.copy(buttons[0]->geometry());
        const QImage off = image.copy(buttons[1]->geometry());
        QCOMPARE(on.size(), off.size());

        const QColor back = AppTheme::instance().current().colors.background;
        QCOMPARE(QColor(image.pixel(1, 1)).name(), back.name());
        auto distance = [&back](QRgb p) {
            return std::abs(qRed(p) - back.red()) + std::abs(qGreen(p) - back.green()) +
                   std::abs(qBlue(p) - back.blue());
        };
        QPoint probe(8, on.height() / 2); // a filled face, left of the label
        if (kind == QLatin1String("text")) {
            // The label's most covered pixel: there the enabled one shows the text button colour.
            probe = QPoint();
            for (int y = 0; y < on.height(); ++y)
                for (int x = 0; x < on.width(); ++x)
                    if (distance(on.pixel(x, y)) > distance(on.pixel(probe)))
                        probe = QPoint(x, y);
            const QColor text = AppTheme::instance().current().textButton;
            const QColor enabled(on.pixel(probe));
            QVERIFY2(distance(enabled.rgb()) > distance(text.rgb()) * 3 / 4,
                     qPrintable(enabled.name() + QStringLiteral(" for ") + text.name()));
        }
        const QColor enabled(on.pixel(probe));
        QVERIFY2(distance(enabled.rgb()) > 60, qPrintable(enabled.name()));
        // Disabled: the same pixel 45 % of the way from the background to the enabled one.
        const QColor disabled(off.pixel(probe));
        const QColor expected = mixColor(back, enabled, 0.45);
        const int offBy = std::abs(disabled.red() - expected.red()) +
                          std::abs(disabled.green() - expected.green()) +
                          std::abs(disabled.blue() - expected.blue());
        QVERIFY2(offBy <= 9, qPrintable(QStringLiteral("%1 disabled, %2 expected, %3 enabled")
                                            .arg(disabled.name(), expected.name(), enabled.name())));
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

TALVIX_TEST_MAIN(ThemeSwitchTest)
#include "theme_switch_test.moc"
