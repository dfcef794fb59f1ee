/*
 * Runs tables of inputs through the validators and compares the text each one returns with the
 * text the user should see. A validator hands back an empty optional when it accepts its input,
 * and that is mapped to a marker string, so one column can express both outcomes. Each slot ending
 * in _data fills the table for the slot of the same name, which Qt Test then runs once per row.
 * Rows name their validator by a short key that is looked up in a shared map.
 */
#include "core/validation.h"
#include "support/test_main.h"

#include <QTest>
#include <functional>
#include <map>

using namespace talvix;

namespace {
using Check = std::function<std::optional<QString>(const QString&)>;
// Must differ from every real message, or an accepted input and a refused one would compare equal.
const QString kNone = QStringLiteral("<none>");
const QString kBadEmail =
    QStringLiteral("That doesn't look like an email address. It should look like name@example.com.");
const QString kBadLink =
    QStringLiteral("That doesn't look like a link. It should look like example.com or https://example.com.");
const QString kBadCode = QStringLiteral("The code has 6 digits. Check the email and try again.");
const QString kBadPort = QStringLiteral("Port must be a number from 1 to 65535.");

// The keys are what rows write in their "check" column, so a new validator needs an entry here
// before a row can use it. The map is built on the first call and then reused.
const std::map<QString, Check>& checks() {
    static const std::map<QString, Check> all{
        {"email", emailProblem}, {"account", accountEmailProblem}, {"code", emailCodeProblem},
        {"link", linkProblem},   {"message", messageProblem},      {"port", portProblem},
    };
    return all;
}
} // namespace

class ValidationTest : public QObject {
    Q_OBJECT
private slots:
    void checks_data() {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // kNone when accepted

        // Values must be streamed in the order and with the types of the addColumn calls above,
        // because Qt Test matches them by position.
        const auto row = [](const char* name, const char* check, const QString& input,
                            const QString& expected) {
            QTest::newRow(name) << QString::fromLatin1(check) << input << expected;
        };
        row("email empty", "email", "", "Type an email address to check.");
        row("email blank", "email", " \t ", "Type an email address to check.");
        row("email plain", "email", "ana@example.com", kNone);
        row("email trimmed", "email", "  ana@mail.example.org \n", kNone);
        row("email one label", "email", "ana@example", kBadEmail);
        row("email two at", "email", "ana@@example.com", kBadEmail);
        row("email blank inside", "email", "an a@example.com", kBadEmail);
        // A no-break space counts as a blank inside the address just as the ASCII space in the row
        // above does.
        row("email unicode blank inside", "email", QString::fromUtf8("an\u00a0a@example.com"), kBadEmail);
        row("email empty label", "email", "ana@example..com", kBadEmail);
        row("email trailing dot", "email", "ana@example.com.", kBadEmail);
        row("email no local part", "email", "@example.com", kBadEmail);
        row("account empty", "account", "  ", "Type your email address.");
        row("account good", "account", "Ana.B@Example.COM", kNone);
        row("account bad", "account", "ana.example.com", kBadEmail);

        row("code empty", "code", "   ", "Type the 6-digit code from the email.");
        row("code six", "code", "123456", kNone);
        // Separators are dropped before counting, so "123 456" still has six digits.
        row("code with blank", "code", "123 456", kNone);
        row("code with dashes", "code", " 12-34-56 ", kNone);
        row("code five", "code", "12345", kBadCode);
        row("code seven", "code", "1234567", kBadCode);
        // Without a single digit the input is still not empty, so it gets the format message and
        // not the prompt to type a code.
        row("code letters only", "code", "abcdef", kBadCode);
        row("code non-ascii digits", "code", QString::fromUtf8("١٢٣٤٥٦"), kBadCode);
        // Only ASCII digits count. If the last character counted too, there would be seven digits
        // and the answer would be kBadCode.
        row("code non-ascii digits ignored", "code", QString::fromUtf8("123456١"), kNone);

        row("link empty", "link", "", "Paste or type a link to check.");
        row("link bare domain", "link", "example.com", kNone);
        row("link https with path", "link", "https://shop.example.com/a/b?c=1#d", kNone);
        row("link localhost port", "link", "localhost:8080", kNone);
        row("link ipv6", "link", "http://[::1]:8080/x", kNone);
        row("link trailing dot", "link", "example.com.", kNone);
        row("link trimmed", "link", "  example.com  ", kNone);
        row("link single label", "link", "example", kBadLink);
        row("link blank inside", "link", "exam ple.com", kBadLink);
        row("link dot then label", "link", ".com", kBadLink);
        row("link empty label", "link", "example..com", kBadLink);
        row("link scheme only", "link", "https://", kBadLink);

        row("message empty", "message", " \n\t", "Paste or type a message to check.");
        row("message text", "message", "You won a prize", kNone);

        // An empty port is valid, unlike the empty input of the other checks, which gets a prompt.
        row("port empty", "port", "", kNone);
        row("port blank", "port", "   ", kNone);
        row("port 80", "port", "80", kNone);
        row("port trimmed", "port", " 443 ", kNone);
        row("port leading zero", "port", "080", kNone);
        row("port lowest", "port", "1", kNone);
        row("port highest", "port", "65535", kNone);
        row("port zero", "port", "0", kBadPort);
        row("port above", "port", "65536", kBadPort);
        row("port negative", "port", "-1", kBadPort);
        row("port plus", "port", "+80", kBadPort);
        row("port trailing letter", "port", "80a", kBadPort);
        row("port blank inside", "port", "8 0", kBadPort);
        row("port would overflow", "port", "99999999999999999999", kBadPort);
        // 4294967376 is 2^32 + 80, so a value cut to 32 bits would become 80 and wrongly pass the
        // range check.
        row("port wraps to 80 in 32 bits", "port", "4294967376", kBadPort);
        row("port non-ascii digits", "port", QString::fromUtf8("٨٠"), kBadPort);
    }
    void checks() {
        QFETCH(QString, check);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The leading :: is needed because inside the class the plain name means this slot. A
        // misspelt key makes at() throw instead of adding an empty entry.
        const std::optional<QString> problem = ::checks().at(check)(input);
        QCOMPARE(problem.value_or(kNone), expected);
    }

    void cleanPath_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Blanks go first outside the quotes, then the pair of quotes, then the blanks that were
        // inside them.
        QTest::newRow("quoted with blanks") << "  \" C:\\My Files\\a.txt \"  "
                                            << "C:\\My Files\\a.txt";
        QTest::newRow("plain trimmed") << "\t/home/ana/x \n"
                                       << "/home/ana/x";
        // One character is both first and last here, so it must not be taken for a pair.
        QTest::newRow("lone quote") << "\""
                                    << "\"";
        QTest::newRow("empty quotes") << "\"\""
                                      << "";
        QTest::newRow("leading quote only") << "\"C:\\x"
                                            << "\"C:\\x";
        QTest::newRow("trailing quote only") << "C:\\x\""
                                             << "C:\\x\"";
        // Stripping happens once: two quotes on each side leave one on each side.
        QTest::newRow("one pair removed") << "\"\"C:\\x\"\""
                                          << "\"C:\\x\"";
        QTest::newRow("empty") << ""
                               << "";
    }
    void cleanPath() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(talvix::cleanPath(input), expected);
    }
};

TALVIX_TEST_GUILESS_MAIN(ValidationTest)
#include "validation_test.moc"
