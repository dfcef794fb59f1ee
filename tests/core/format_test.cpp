/*
 * Checks the functions that turn byte counts, moments, dates and clock strings into display text,
 * plus the byte sum that stops at the ends of qint64. Qt Test runs a slot ending in _data first,
 * then calls the slot with the same base name once per row, where QFETCH reads the columns by
 * name. The clock is replaced around each run, so relative times are measured from one fixed
 * moment.
 */
#include "core/format/format.h"
#include "core/now.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimeZone>
#include <limits>

using namespace talvix;

namespace {
// A local time, as no zone is given. The ago rows are offsets from it, so moving it changes
// expected dates such as 3 Feb 2025 for seven days before.
const QDateTime kNow(QDate(2025, 2, 10), QTime(10, 0));
}

// The slots share their names with the functions under test. Inside the class the member hides the
// namespace function, so the calls are written with talvix:: in front; without it the name would
// find the slot, which takes no arguments.
class FormatTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each data row,
    // so no row inherits a clock.
    void init() {
        setNowForTests([] { return kNow; });
    }
    void cleanup() { setNowForTests({}); }

    void formatBytes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 KB";
        QTest::newRow("511 rounds down") << qint64(511) << "0 KB";
        QTest::newRow("512 rounds half up") << qint64(512) << "1 KB";
        QTest::newRow("1.5 KiB") << qint64(1536) << "2 KB";
        // The unit is chosen from the raw count, before rounding: 1048575 / 1024 is 1023.999,
        // which rounds to 1024 but stays in KB. One byte more moves to MB.
        QTest::newRow("last KB") << qint64(1048575) << "1024 KB";
        QTest::newRow("first MB") << qint64(1048576) << "1 MB";
        QTest::newRow("1.5 MiB") << qint64(1572864) << "2 MB";
        QTest::newRow("last MB") << qint64(1073741823) << "1024 MB";
        QTest::newRow("first GB") << qint64(1073741824) << "1.0 GB";
        QTest::newRow("1.5 GiB") << qint64(1610612736) << "1.5 GB";
        // 1.25 is exact in binary, so this is a true tie. Rounding half to even would give 1.2.
        QTest::newRow("1.25 GiB rounds half away") << qint64(1342177280) << "1.3 GB";
        QTest::newRow("3 GiB") << qint64(3221225472) << "3.0 GB";
        QTest::newRow("no grouping") << qint64(12345) * 1073741824 << "12345.0 GB";
        QTest::newRow("negative away from zero") << qint64(-512) << "-1 KB";
        // A negative count is below the MB limit whatever its size, so -5242880 / 1024 is shown as
        // -5120 KB.
        QTest::newRow("negative stays in KB") << qint64(-5 * 1048576) << "-5120 KB";
    }
    void formatBytes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(talvix::formatBytes(bytes), expected);
    }

    void addBytes_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("more");
        QTest::addColumn<qint64>("sum");
        constexpr qint64 top = std::numeric_limits<qint64>::max();
        constexpr qint64 bottom = std::numeric_limits<qint64>::min();
        QTest::newRow("plain") << qint64(40) << qint64(2) << qint64(42);
        QTest::newRow("up to the largest") << top - 1 << qint64(1) << top;
        // The true sum is about 1.28e19, above the qint64 maximum of about 9.22e18. Signed
        // overflow is undefined in C++, so the limit has to be detected before adding, not from
        // the result.
        QTest::newRow("past the largest")
            << qint64(6'417'285'003'149'677'770) << qint64(6'417'285'000'000'000'000) << top;
        QTest::newRow("past the smallest") << bottom + 5 << qint64(-6) << bottom;
        QTest::newRow("the largest less some") << top << qint64(-7) << top - 7;
    }
    void addBytes() {
        QFETCH(qint64, total);
        QFETCH(qint64, more);
        QFETCH(qint64, sum);
        QCOMPARE(talvix::addBytes(total, more), sum);
    }

    void ago_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        const auto before = [](qint64 secs) { return kNow.addSecs(-secs); };
        QTest::newRow("future") << kNow.addSecs(300) << "just now";
        QTest::newRow("now") << kNow << "just now";
        QTest::newRow("59 s") << before(59) << "just now";
        QTest::newRow("60 s") << before(60) << "1 min ago";
        QTest::newRow("59 min 59 s") << before(3599) << "59 min ago";
        QTest::newRow("61 min") << before(61 * 60) << "1 h ago";
        QTest::newRow("23 h 59 min") << before(24 * 3600 - 60) << "23 h ago";
        QTest::newRow("24 h") << before(24 * 3600) << "yesterday";
        QTest::newRow("47 h") << before(47 * 3600) << "yesterday";
        QTest::newRow("48 h") << before(48 * 3600) << "2 days ago";
        QTest::newRow("6 days 23 h") << before(7 * 86400 - 3600) << "6 days ago";
        QTest::newRow("7 days") << before(7 * 86400) << "3 Feb 2025";
        QTest::newRow("last year") << QDateTime(QDate(2024, 12, 25), QTime(8, 0)) << "25 Dec 2024";
        // Elapsed 24-hour periods, not calendar days.
        QTest::newRow("30 h, previous day") << QDateTime(QDate(2025, 2, 9), QTime(4, 0)) << "yesterday";
        // Both moments fall on 9 Feb, but 14:00 is 20 h before kNow, while 04:00 is 30 h before it
        // and past the 24 h mark.
        QTest::newRow("20 h, previous day") << QDateTime(QDate(2025, 2, 9), QTime(14, 0)) << "20 h ago";
        // The date is read in the time's own zone.
        QTest::newRow("own zone") << QDateTime(QDate(2025, 1, 1), QTime(23, 30), QTimeZone(-5 * 3600))
                                  << "1 Jan 2025";
    }
    void ago() {
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        QCOMPARE(talvix::ago(time), expected);
    }

    void clock_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("midnight") << QTime(0, 5) << "12:05 AM";
        QTest::newRow("one") << QTime(1, 0) << "1:00 AM";
        QTest::newRow("before noon") << QTime(11, 59) << "11:59 AM";
        QTest::newRow("noon") << QTime(12, 0) << "12:00 PM";
        QTest::newRow("afternoon") << QTime(13, 5) << "1:05 PM";
        QTest::newRow("last minute") << QTime(23, 59) << "11:59 PM";
    }
    void clock() {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(talvix::clock(QDateTime(QDate(2025, 2, 10), time)), expected);
    }

    void dateText_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day without zero") << QDate(2026, 3, 7) << "7 Mar 2026";
        QTest::newRow("december") << QDate(2025, 12, 31) << "31 Dec 2025";
        QTest::newRow("invalid") << QDate() << "";
    }
    void dateText() {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(talvix::dateText(date), expected);
    }

    void clockOf_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading zero") << "07:05"
                                      << "7:05 AM";
        QTest::newRow("evening") << "19:30"
                                 << "7:30 PM";
        QTest::newRow("single digits") << "0:0"
                                       << "12:00 AM";
        // Hours and minutes join into one count that wraps at a day: 25 * 60 + 70 = 1570, less
        // 1440 leaves 130, or 2:10. In the next row -60 wraps up to 1380, or 23:00.
        QTest::newRow("rolls over") << "25:70"
                                    << "2:10 AM";
        QTest::newRow("rolls back") << "-1:00"
                                    << "11:00 PM";
        // The hours are a multiple of 24, so 61 minutes remain. The total of 1.44e14 minutes needs
        // 64 bits.
        QTest::newRow("huge but whole") << "2400000000000:61"
                                        << "1:01 AM";
        // From here on the text is not two whole ASCII numbers around one colon, and it comes back
        // unchanged.
        QTest::newRow("one part") << "7"
                                  << "7";
        QTest::newRow("three parts") << "7:05:30"
                                     << "7:05:30";
        QTest::newRow("letters") << "aa:bb"
                                 << "aa:bb";
        QTest::newRow("empty part") << ":05"
                                    << ":05";
        QTest::newRow("decimal") << "7.5:00"
                                 << "7.5:00";
        QTest::newRow("too large to be a number") << "99999999999999999999:00"
                                                  << "99999999999999999999:00";
        QTest::newRow("non-ascii digits") << QString::fromUtf8("٧:05") << QString::fromUtf8("٧:05");
        QTest::newRow("empty") << ""
                               << "";
    }
    void clockOf() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(talvix::clockOf(text), expected);
    }
};

// The moc include that follows holds the meta-object code for the class above; a Q_OBJECT class
// declared in a .cpp file needs it to link.
TALVIX_TEST_GUILESS_MAIN(FormatTest)
#include "format_test.moc"
