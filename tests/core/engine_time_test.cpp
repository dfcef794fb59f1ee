/*
 * Runs parseEngineTime over a table of timestamp strings and checks the instant each one yields,
 * or that nothing is returned for malformed text. The process time zone is fixed first, because
 * rows without a zone are expected to be read as local time and their expected values are built
 * through that same zone. Each row then passes through one test body, where an invalid expected
 * QDateTime stands for rejection.
 */
#include "core/format/engine_time.h"
#include "support/test_main.h"

#include <QTest>
#include <ctime>

using namespace talvix;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

} // namespace

class EngineTimeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A zone off UTC by a half hour, so "no zone means local" and offset arithmetic both show.
        qputenv("TZ", "IST-5:30");
        // The C library may keep its old zone until tzset rereads TZ, so this must follow the
        // qputenv. In POSIX notation the sign is inverted: -5:30 means ahead of UTC, hence local
        // 12:00 is 06:30 UTC.
        tzset();
        // Stops the run early if the zone did not take effect, since Qt Test skips the test
        // functions when initTestCase fails.
        QCOMPARE(local(2024, 1, 1, 12, 0).toUTC(), utc(2024, 1, 1, 6, 30));
    }

    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: none

        QTest::newRow("utc") << "2024-03-10T08:30:00Z" << utc(2024, 3, 10, 8, 30);
        QTest::newRow("lower z") << "2024-03-10t08:30:00z" << utc(2024, 3, 10, 8, 30);
        QTest::newRow("one fraction digit") << "2024-03-10T08:30:00.5Z" << utc(2024, 3, 10, 8, 30, 0, 500);
        QTest::newRow("nine fraction digits")
            << "2024-03-10T08:30:00.123456789Z" << utc(2024, 3, 10, 8, 30, 0, 123);
        // Rounding to milliseconds would carry this into 08:31:00.000; the extra digits must
        // simply be dropped.
        QTest::newRow("fraction cut, not rounded")
            << "2024-03-10T08:30:59.9999Z" << utc(2024, 3, 10, 8, 30, 59, 999);
        QTest::newRow("comma fraction") << "2024-03-10T08:30:00,25Z" << utc(2024, 3, 10, 8, 30, 0, 250);
        QTest::newRow("offset with colon") << "2024-03-10T08:30:00+02:00" << utc(2024, 3, 10, 6, 30);
        QTest::newRow("offset without colon") << "2024-03-10T08:30:00+0200" << utc(2024, 3, 10, 6, 30);
        QTest::newRow("offset hours only") << "2024-03-10T08:30:00+02" << utc(2024, 3, 10, 6, 30);
        // UTC is local time minus the offset, so 08:30 minus -05:30 gives 14:00.
        QTest::newRow("negative offset") << "2024-03-10T08:30:00-05:30" << utc(2024, 3, 10, 14, 0);
        QTest::newRow("fraction and offset")
            << "2024-03-10T08:30:00.75+01:00" << utc(2024, 3, 10, 7, 30, 0, 750);
        QTest::newRow("offset crosses a day") << "2024-12-31T23:30:00-01:00" << utc(2025, 1, 1, 0, 30);
        QTest::newRow("no zone is local") << "2024-03-10T08:30:00" << local(2024, 3, 10, 8, 30);
        QTest::newRow("no zone with fraction")
            << "2024-03-10T08:30:00.25" << local(2024, 3, 10, 8, 30, 0, 250);
        QTest::newRow("space separator") << "2024-03-10 08:30:00Z" << utc(2024, 3, 10, 8, 30);
        QTest::newRow("no seconds") << "2024-03-10T08:30Z" << utc(2024, 3, 10, 8, 30);
        // In the zone set above this is 18:30 UTC on 9 March, so reading the date as UTC midnight
        // would fail.
        QTest::newRow("date only is local midnight") << "2024-03-10" << local(2024, 3, 10, 0, 0);
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << utc(2024, 2, 29, 0, 0);
        QTest::newRow("surrounding blanks") << " 2024-03-10T08:30:00Z\n" << utc(2024, 3, 10, 8, 30);

        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("words") << "yesterday" << QDateTime();
        QTest::newRow("a number") << "1710059400" << QDateTime();
        QTest::newRow("month 13") << "2024-13-01T00:00:00Z" << QDateTime();
        QTest::newRow("february 30") << "2024-02-30T00:00:00Z" << QDateTime();
        QTest::newRow("not a leap year") << "2023-02-29T00:00:00Z" << QDateTime();
        QTest::newRow("hour 25") << "2024-03-10T25:00:00Z" << QDateTime();
        // A leap second is refused, not carried over to 08:31:00.
        QTest::newRow("second 60") << "2024-03-10T08:30:60Z" << QDateTime();
        QTest::newRow("offset hour 25") << "2024-03-10T08:30:00+25:00" << QDateTime();
        QTest::newRow("offset minute 60") << "2024-03-10T08:30:00+01:60" << QDateTime();
        QTest::newRow("dot without digits") << "2024-03-10T08:30:00.Z" << QDateTime();
        QTest::newRow("trailing junk") << "2024-03-10T08:30:00Zjunk" << QDateTime();
        QTest::newRow("two-digit year") << "24-03-10T08:30:00Z" << QDateTime();
        QTest::newRow("hour without minutes") << "2024-03-10T08Z" << QDateTime();
    }
    void parses() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseEngineTime(text);
        if (!expected.isValid()) {
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODateWithMs) : QString()));
            return;
        }
        // QVERIFY returns on failure, so the dereferences below only run with a value.
        QVERIFY(parsed);
        QCOMPARE(parsed->toUTC(), expected.toUTC());
        // Comparing in UTC hides the spec, so this separately requires a local-time result, even
        // for input with Z or an offset.
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    }
};

TALVIX_TEST_GUILESS_MAIN(EngineTimeTest)
#include "engine_time_test.moc"
