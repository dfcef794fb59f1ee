/*
 * Tests the small parts an entry form is built from, a coloured pill and a text field, by driving
 * real widgets and reading back their colours, sizes, text and signals. The field tests that
 * depend on layout put the field in a shown window, change it, let the event loop run, and only
 * then measure, because wrapping and heights are settled by queued layout work. The theme is state
 * shared by the whole program: it is installed once and put back to dark before each test, so a
 * test may switch it freely. Fields given to the window belong to it and are freed with it.
 */
#include "kit/app_theme.h"
#include "kit/entry_field.h"
#include "kit/pill_label.h"
#include "support/test_main.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;

namespace {

// A shown window holding `child` at `width`, so layouts and wrapping run as on screen.
struct Host {
    QWidget window;
    // The layout makes `child` a child of the window, so it must be created with new and not
    // deleted by the test. The stretch takes the spare height, leaving the child at the height it
    // asks for instead of being pulled to 600.
    explicit Host(QWidget* child, int width = 360) {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(child);
        column->addStretch();
        window.resize(width, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    // Runs the event loop for 30 ms so that queued layout and resize events are delivered.
    // Measuring straight after a change could read the old geometry.
    static void settle() { QTest::qWait(30); }
};

QString lines(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("line %1").arg(i);
    return out.join(u'\n');
}

// Asks for the height the text needs at the label's present width, not the height it has. The
// division rounds down, so extra pixels short of a whole line don't count: 50 px at a spacing of
// 16 is 3 lines.
int labelLines(QLabel* label) {
    return label->heightForWidth(label->width()) / QFontMetrics(label->font()).lineSpacing();
}

} // namespace

class EntryPiecesTest : public QObject {
    Q_OBJECT
private slots:
    // The app's own styles: the fields' borders and padding are part of what is measured.
    void initTestCase() { AppTheme::instance().install(qApp); }
    // Runs before each data row too, so a test that ends in the light theme can't affect the next.
    void init() { AppTheme::instance().setDark(true, false); }

    void pillFollowsTheThemeAndKeepsAFixedColour() {
        PillLabel themed(QStringLiteral("3 installed"), &ShieldColors::warning);
        PillLabel fixed(QStringLiteral("NEW"), QColor(Qt::red));
        const QColor darkWarning = themed.color();
        QCOMPARE(darkWarning, AppTheme::dark().colors.warning);
        QVERIFY(qAbs(themed.fill().alphaF() - PillLabel::kDefaultTint) < 0.01);
        // rgb() leaves alpha out, so this compares the hue alone; the tint was checked on the line
        // before.
        QCOMPARE(themed.fill().rgb(), darkWarning.rgb());

        AppTheme::instance().setDark(false, false);
        QCOMPARE(themed.color(), AppTheme::light().colors.warning);
        QCOMPARE(fixed.color(), QColor(Qt::red));

        themed.setColor(Qt::blue); // a fixed colour stops following
        // A pill still following the theme would take the dark warning colour here.
        AppTheme::instance().setDark(true, false);
        QCOMPARE(themed.color(), QColor(Qt::blue));
        themed.setTint(0.15);
        QVERIFY(qAbs(themed.fill().alphaF() - 0.15) < 0.01);
    }

    void pillSizesToItsTextAndIconAndElidesWhenSqueezed() {
        PillLabel pill(QStringLiteral("2 with full access"), &ShieldColors::warning);
        const QSize plain = pill.sizeHint();
        pill.setIcon(QStringLiteral("link"), 14);
        // More than the icon's own 14 px, since there must also be a gap between it and the text.
        QVERIFY(pill.sizeHint().width() > plain.width() + 14);
        pill.setTextStyle(12.5, QFont::DemiBold);
        // The hint is read again after the icon and text style, as both change the room the text
        // needs.
        pill.resize(pill.sizeHint());
        QCOMPARE(pill.shownText(), QStringLiteral("2 with full access"));
        QVERIFY(pill.minimumSizeHint().width() < pill.sizeHint().width());
        pill.resize(pill.sizeHint().width() / 2, pill.sizeHint().height());
        QVERIFY(pill.shownText().endsWith(QStringLiteral("…")));

        // Outside text stays one plain line.
        PillLabel tag(QStringLiteral("<b>evil</b>\nsite.example"), &ShieldColors::muted);
        tag.resize(tag.sizeHint());
        // The tags show as typed rather than as bold text, and the line break becomes a space.
        QCOMPARE(tag.shownText(), QStringLiteral("<b>evil</b> site.example"));
    }

    void oneLineFieldSubmitsOnEnterAndDropsItsErrorOnEdit() {
        auto* field = new EntryField(QStringLiteral("name@example.com"));
        field->setKeyboard(EntryField::Keyboard::Email);
        Host host(field);
        QSignalSpy submitted(field, &EntryField::submitted);
        QSignalSpy typed(field, &EntryField::textEdited);

        field->setText(QStringLiteral("someone@example"));
        QCOMPARE(typed.count(), 0); // set by the program, not typed
        field->setError(QStringLiteral("That doesn't look like an email address."));
        Host::settle();
        QVERIFY(field->findChild<QLabel*>()->isVisible());
        QCOMPARE(field->shownError(), QStringLiteral("That doesn't look like an email address."));

        field->line()->setFocus();
        QTest::keyClick(field->line(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(field->error(),
                 QStringLiteral("That doesn't look like an email address.")); // Enter edits nothing

        QTest::keyClick(field->line(), Qt::Key_Left); // the cursor moves: the error goes
        QVERIFY(field->error().isEmpty());
        // isVisibleTo asks whether the label itself is hidden within the field, whatever the state
        // of the window.
        QVERIFY(!field->findChild<QLabel*>()->isVisibleTo(field));

        field->setError(QStringLiteral("Type an email address to check."));
        QTest::keyClicks(field->line(), QStringLiteral(".com"));
        QVERIFY(field->error().isEmpty());
        QCOMPARE(typed.count(), 4);
        // The cursor stood at the end, 15, and Left moved it to 14, so ".com" lands before the
        // last "e". Its four keys give the four signals counted above.
        QCOMPARE(field->text(), QStringLiteral("someone@exampl.come"));
    }

    void secretFieldHidesItsCharacters() {
        EntryField field(QStringLiteral("Password"));
        field.setKeyboard(EntryField::Keyboard::Secret);
        QCOMPARE(field.line()->echoMode(), QLineEdit::Password);
        QVERIFY(field.line()->inputMethodHints() & Qt::ImhSensitiveData);
        field.setKeyboard(EntryField::Keyboard::Text);
        QCOMPARE(field.line()->echoMode(), QLineEdit::Normal);
    }

    void errorIsCutToItsLines_data() {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        // The width is the window's; the field gets a little less, inside the layout's margins.
        QTest::newRow("short, wide") << 6 << 360 << false;
        QTest::newRow("long, wide") << 120 << 360 << true;
        QTest::newRow("long, narrow") << 40 << 240 << true;
    }
    void errorIsCutToItsLines() {
        QFETCH(int, words);
        QFETCH(int, width);
        QFETCH(bool, cut);
        QStringList text;
        for (int i = 0; i < words; ++i)
            text << QStringLiteral("word%1").arg(i);
        auto* field = new EntryField;
        Host host(field, width);
        field->setError(text.join(u' '));
        Host::settle();
        auto* label = field->findChild<QLabel*>();
        QVERIFY(labelLines(label) <= 3);
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), // nothing clipped
                 qPrintable(QStringLiteral("%1 < %2 at %3: %4")
                                .arg(label->height())
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->width())
                                .arg(label->text())));
        // Only the shown text is cut and given the ellipsis; error() keeps the whole message,
        // which lets a wider field show more of it later.
        QCOMPARE(field->shownError().endsWith(QStringLiteral("…")), cut);
        if (!cut)
            QCOMPARE(field->shownError(), field->error());

        // A wider field shows more of the same error.
        const qsizetype before = field->shownError().size();
        host.window.resize(width * 4, 600);
        Host::settle();
        // Equal is allowed because the short error was already shown whole.
        QVERIFY(field->shownError().size() >= before);
        QVERIFY(labelLines(label) <= 3);
    }

    void growingFieldGrowsToItsMostLinesThenScrolls() {
        auto* field = new EntryField(QStringLiteral("Paste the message here…"), 3, 8);
        Host host(field);
        QCOMPARE(field->box()->placeholderText(), QStringLiteral("Paste the message here…"));
        QCOMPARE(field->shownLines(), 3);
        const int least = field->box()->height();

        struct Case {
            int lines;
            int shown;
        };
        // Below 3 lines the box stays at its least, from 3 to 8 it follows the text, and above
        // that it stays at 8: 20 lines show 8 and scroll.
        for (const Case c : {Case{1, 3}, Case{3, 3}, Case{5, 5}, Case{8, 8}, Case{20, 8}}) {
            field->setText(lines(c.lines));
            Host::settle();
            QCOMPARE(field->shownLines(), c.shown);
            // Every shown line fits the box: it scrolls only once the text is longer.
            QScrollBar* bar = field->box()->verticalScrollBar();
            if (c.lines <= 8)
                QVERIFY2(bar->maximum() == 0, qPrintable(QString::number(c.lines)));
            else
                QVERIFY(bar->maximum() > 0);
        }
        // The last case left the box at its full 8 lines, so it must be taller than the 3 it began
        // with.
        QVERIFY(field->box()->height() > least);

        field->clear();
        Host::settle();
        QCOMPARE(field->shownLines(), 3);
        // Shrinking must return to the very same height, not just to the same count of lines.
        QCOMPARE(field->box()->height(), least);

        // One long paragraph wraps into lines too.
        field->setText(
            QString(400, u'x').replace(QRegularExpression(QStringLiteral("(x{9})")), QStringLiteral("\\1 ")));
        Host::settle();
        // The 400 letters became 44 words of nine and one of four, with no line break among them,
        // so more than 3 lines can only come from wrapping.
        QVERIFY(field->shownLines() > 3);
    }

    void growingFieldTakesEnterAsANewLine() {
        auto* field = new EntryField({}, 3, 8);
        Host host(field);
        QSignalSpy submitted(field, &EntryField::submitted);
        QSignalSpy typed(field, &EntryField::textEdited);
        field->box()->setFocus();
        QTest::keyClicks(field->box(), QStringLiteral("a"));
        QTest::keyClick(field->box(), Qt::Key_Return);
        QTest::keyClicks(field->box(), QStringLiteral("b"));
        QCOMPARE(field->text(), QStringLiteral("a\nb"));
        QCOMPARE(submitted.count(), 0);
        // A lower bound: at least one signal for each of the three keys.
        QVERIFY(typed.count() >= 3);
        field->setError(QStringLiteral("Paste or type a message to check."));
        // The cursor stood after "b", so this really moves it; as in the one-line field, a move
        // without an edit is enough to drop the error.
        field->box()->moveCursor(QTextCursor::Start);
        QVERIFY(field->error().isEmpty());
    }
};

TALVIX_TEST_MAIN(EntryPiecesTest)
#include "entry_pieces_test.moc"
