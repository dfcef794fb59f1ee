// The app's style: a look a widget asks for while it is on screen measures it again, and a
// password field writes its characters as bullets.

#include "kit/app_theme.h"
#include "kit/entry_field.h"
#include "kit/talvix_style.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace talvix;

namespace {

enum class Made { button, field, textBox };

QWidget* make(Made kind) {
    switch (kind) {
    case Made::button:
        return new QPushButton(QStringLiteral("Review all"));
    case Made::field:
        return new QLineEdit(QStringLiteral("Typed"));
    case Made::textBox:
        return new QPlainTextEdit(QStringLiteral("Logged"));
    }
    return nullptr;
}

// Where a widget's contents start: the text box's viewport, else the size it asks for.
QSize measure(QWidget* w) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(w))
        return QSize(box->viewport()->geometry().left(), box->viewport()->geometry().top());
    return w->sizeHint();
}

} // namespace

Q_DECLARE_METATYPE(Made)

class TalvixStyleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppTheme::instance().install(qApp);
        AppTheme::instance().setDark(true, false);
    }

    // The size a widget asked for before stays cached unless the look's new padding or font is
    // told to it: its page would lay it out at the old size.
    void aLookSetWhileShownMeasuresAgain_data() {
        QTest::addColumn<Made>("kind");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QSize>("grows");
        QTest::newRow("button padding") << Made::button << 30 << 0 << QSize(24, 42);
        QTest::newRow("button font") << Made::button << -1 << 30 << QSize(0, 1);
        QTest::newRow("field padding") << Made::field << 2 << 0 << QSize(-20, -12);
        QTest::newRow("text box padding") << Made::textBox << 20 << 0 << QSize(8, 12);
    }
    void aLookSetWhileShownMeasuresAgain() {
        QFETCH(Made, kind);
        QFETCH(int, padding);
        QFETCH(int, pixelSize);
        QFETCH(QSize, grows);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* w = make(kind);
        w->setFocusPolicy(Qt::NoFocus); // a focused field's border is wider than its padding's change
        layout->addWidget(w);
        layout->addStretch();
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize before = measure(w);
        WidgetLook look;
        if (padding >= 0)
            look.padding = QMargins(padding, padding, padding, padding);
        look.pixelSize = pixelSize;
        TalvixStyle::setLook(w, look);
        if (pixelSize > 0) {
            // A larger font: taller, and wider by more than nothing.
            QTRY_VERIFY(w->sizeHint().height() >= before.height() + 10);
            QVERIFY(w->sizeHint().width() > before.width());
            QTRY_COMPARE(w->height(), w->sizeHint().height());
            return;
        }
        QTRY_COMPARE(measure(w), before + grows);
        if (kind != Made::textBox)
            QTRY_COMPARE(w->height(), w->sizeHint().height());
    }

    // A secret is shown in bullets (the base style's large dots read as a different font).
    void secretsAreWrittenInBullets() {
        EntryField field(QStringLiteral("Password"));
        field.setKeyboard(EntryField::Keyboard::Secret);
        field.setText(QStringLiteral("abc"));
        QCOMPARE(field.line()->displayText(), QString(3, QChar(0x2022)));
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QCOMPARE(field.line()->displayText(), QString(3, QChar(0x2022)));
    }
};

TALVIX_TEST_MAIN(TalvixStyleTest)
#include "talvix_style_test.moc"
