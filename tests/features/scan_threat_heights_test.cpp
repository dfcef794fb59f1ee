// The threat list keeps each row's measured height until that row changes: its height for a
// width stays the sum of the rows' heights as the list grows, changes in place and is reset.
#include "core/engine/models.h"
#include "features/scan/scan_parts.h"
#include "kit/app_theme.h"
#include "support/test_main.h"

#include <QTest>

using namespace talvix;
using namespace talvix::scan;

namespace {

Threat threat(int i, const QString& sentence) {
    Threat t;
    t.path = QStringLiteral("C:\\Users\\Sam\\Downloads\\file-%1.exe").arg(i);
    t.verdict = i % 2 ? QStringLiteral("suspicious") : QStringLiteral("malicious");
    t.threatName = QStringLiteral("PUA.Win32.Bundler");
    t.explanation = sentence;
    return t;
}

const QString kShort = QStringLiteral("A toolbar nobody asked for.");
const QString kLong =
    QStringLiteral("This installer also puts programs on your computer that you did not ask for, such as "
                   "toolbars, and changes the start page of your browser so that it shows advertising.");

} // namespace

class ScanThreatHeightsTest : public QObject {
    Q_OBJECT

    // The height as measured row by row, with nothing remembered.
    static int measured(const ThreatList& list, int width) {
        ThreatDelegate fresh;
        int total = 0;
        for (const Threat& t : list.threats()->threats())
            total += fresh.rowHeight(t, width);
        return total;
    }

private slots:
    void initTestCase() { AppTheme::instance().setDark(true, false); }

    void heightsFollowTheRows() {
        ThreatList list;
        QList<Threat> threats;
        for (int i = 0; i < 20; ++i)
            threats << threat(i, i % 3 ? kShort : kLong);
        list.setThreats(threats.mid(0, 10));
        for (int width : {300, 700})
            QCOMPARE(list.heightForWidth(width), measured(list, width));

        // Grown: the new rows are measured.
        list.setThreats(threats);
        for (int width : {300, 700})
            QCOMPARE(list.heightForWidth(width), measured(list, width));

        // Changed in place: a long sentence where a short one was, and a quarantined row (its
        // pill, and so its text column, changes).
        threats[4].explanation = kLong;
        threats[7].quarantineId = QStringLiteral("q-7");
        list.setThreats(threats);
        for (int width : {300, 700})
            QCOMPARE(list.heightForWidth(width), measured(list, width));

        // Shown afresh: fewer rows, other sentences.
        QList<Threat> other;
        for (int i = 0; i < 5; ++i)
            other << threat(i, kLong);
        list.setThreats(other);
        for (int width : {300, 700})
            QCOMPARE(list.heightForWidth(width), measured(list, width));

        list.setThreats({});
        QCOMPARE(list.heightForWidth(700), 0);
    }

    void aLongSentenceWrapsIntoATallerRow() {
        ThreatDelegate delegate;
        QVERIFY(delegate.rowHeight(threat(0, kLong), 300) > delegate.rowHeight(threat(0, kShort), 300));
        QVERIFY(delegate.rowHeight(threat(0, kLong), 300) > delegate.rowHeight(threat(0, kLong), 1200));
    }
};

TALVIX_TEST_MAIN(ScanThreatHeightsTest)
#include "scan_threat_heights_test.moc"
