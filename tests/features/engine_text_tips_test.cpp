// Names, paths and sentences from the engine shown in tool tips read as they are: a file named
// like markup shows its characters, never bold text or a picture.

#include "core/engine/engine_client.h"
#include "features/performance/speed_cards.h"
#include "features/threats/threat_sections.h"
#include "kit/app_theme.h"
#include "support/fake_engine_server.h"
#include "support/test_home.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using namespace talvix;
using namespace talvix::test;

namespace {

// Holds a tag and a bare ampersand. Put unescaped into a tip it would be read as markup and show
// as "x & y", which differs from this text and fails the comparison.
const QString kHostile = QStringLiteral("<b>x</b> & y");

// The text a tool tip shows: Qt takes a tip that looks like markup as rich text.
QString shown(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    // Goes through Qt's own HTML reader, so tags vanish and entities turn back into characters:
    // "&lt;b&gt;" comes out as "<b>".
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The tip of the row's title, the one part carrying the engine's text.
QString titleTip(const SectionRow& row) {
    // Takes the first part that has a tip. If the row gave a tip to another part found earlier,
    // this would return the wrong text; with no tip at all it returns an empty string and the
    // comparison fails.
    for (const QWidget* part : row.findChildren<QWidget*>()) {
        if (!part->toolTip().isEmpty()) {
            return part->toolTip();
        }
    }
    return {};
}

} // namespace

// Both tests hand kHostile to a widget as engine data and compare what its tip would display, not
// the raw tip, so a tip may be plain or escaped rich text.
class EngineTextTipsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }

    void sectionRows_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("guard");
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("tip");
        // The kind travels through the table as an int and is cast back in the test.
        const int blocked = int(SectionRow::Kind::blocked);
        const int history = int(SectionRow::Kind::history);
        // Both halves of the tip come from the engine, the process and the reason, so both carry
        // markup here. They are joined by a colon and a space.
        QTest::newRow("blocked program")
            << blocked << "ransomware" << QJsonObject{{"process", kHostile}, {"why", "wrote <i>fast</i>"}}
            << kHostile + ": wrote <i>fast</i>";
        // With no process or reason in the entry, the tip is the path alone.
        QTest::newRow("blocked staged credential file")
            << blocked << "credential" << QJsonObject{{"kind", "staged"}, {"path", "C:/" + kHostile}}
            << "C:/" + kHostile;
        // The guard stays empty because the history branch never reads it.
        QTest::newRow("history path")
            << history << "" << QJsonObject{{"path", "C:/dl/" + kHostile}} << "C:/dl/" + kHostile;
    }
    void sectionRows() {
        QFETCH(int, kind);
        QFETCH(QString, guard);
        QFETCH(QJsonObject, entry);
        QFETCH(QString, tip);
        // The callback does nothing, as no button of the row is pressed here.
        SectionRow row(SectionRow::Kind(kind), [](const QString&, const QString&) {});
        if (SectionRow::Kind(kind) == SectionRow::Kind::blocked) {
            row.setBlocked(BlockedEntry{guard, entry});
        } else {
            row.setHistory(entry);
        }
        QCOMPARE(shown(titleTip(row)), tip);
    }

    void closingAHeavyApp() {
        TestHome home;
        QFile token(home.file("api.token"));
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("secret");
        // Closing flushes the token to disk before anything else reads the file, although the
        // QFile itself lives on to the end of the test.
        token.close();
        FakeEngineServer server;
        QVERIFY(server.listen());
        const QJsonObject overview{
            {"footprint", QJsonObject{{"memory", 1e6}, {"system_memory_used", 40}, {"system_cpu", 10}}},
            {"heavy", QJsonArray{QJsonObject{{"name", kHostile}, {"count", 1}, {"memory", 5e8}}}}};
        // The startup list is answered with an empty array, and any other request gets the
        // overview object.
        server.setHandler([&](const RecordedRequest& request) {
            return request.target.startsWith("/speed/startup") ? FakeAnswer::json(QJsonArray{})
                                                               : FakeAnswer::json(overview);
        });
        EngineClient::TestOptions options;
        options.port = server.port();
        auto client = EngineClient::forTests(options);
        SpeedCards cards(client.get());
        // The spy is attached before the event loop runs again, so the signal can't slip past
        // between building the cards and waiting.
        QSignalSpy loaded(&cards, &SpeedCards::loaded);
        QVERIFY(loaded.wait(10000));
        // Looked up after loading, because the heavy app it belongs to arrives with the server's
        // answer.
        auto* close = cards.findChild<QToolButton*>("closeApp");
        QVERIFY(close);
        QCOMPARE(shown(close->toolTip()), "Close " + kHostile);
    }
};

TALVIX_TEST_MAIN(EngineTextTipsTest)
#include "engine_text_tips_test.moc"
