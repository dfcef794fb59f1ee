// Protection for the current user: what goes in comes out, and a damaged blob fails cleanly.
#include "check.h"
#include "support.h"

#include "core/platform/win32/dpapi.h"

using namespace talvix;
using namespace talvix::test;

TEST_CASE(protectedBytesComeBackUnchanged) {
    std::string binary;
    for (int i = 0; i < 256; ++i) {
        binary.push_back(char(i));
    }
    const std::string session = R"({"token":"t0k3n","email":"zoë@example.com","name":"Zoë"})";
    // Covers empty input, a single byte, UTF-8 text, every byte value including zero, and a block
    // larger than 64 KiB.
    const std::string cases[] = {std::string(), std::string("x"), session, binary, std::string(70000, 'a')};
    for (const std::string& plain : cases) {
        const std::optional<std::string> blob = win32::protectForUser(plain);
        REQUIRE(blob.has_value());
        CHECK(blob->size() > plain.size());
        // Short inputs are left out: a lone "x" could turn up in the blob by chance, and an empty
        // string is found in anything.
        if (plain.size() >= 8) {
            CHECK(blob->find(plain.substr(0, 8)) == std::string::npos);
        }
        CHECK_EQ(win32::unprotectForUser(*blob), std::optional<std::string>(plain));
    }
}

TEST_CASE(aDamagedBlobFailsCleanly) {
    const std::string plain = "{\"token\":\"secret\"}";
    const std::optional<std::string> blob = win32::protectForUser(plain);
    REQUIRE(blob.has_value());
    // Makes sure that the cuts and flipped bits below fall within a blob of real length.
    REQUIRE(blob->size() > 40);

    std::string flippedMiddle = *blob;
    // Changes a single bit, the smallest damage that has to be noticed.
    flippedMiddle[flippedMiddle.size() / 2] ^= 0x01;
    std::string flippedLast = *blob;
    flippedLast.back() ^= 0x80;
    const std::string damaged[] = {
        flippedMiddle,   flippedLast,   blob->substr(0, blob->size() - 1), blob->substr(0, blob->size() / 2),
        *blob + "extra", std::string(), std::string(200, '\x5a'),
    };
    // Follows the order of the array, where 4 is the blob with "extra" appended. An entry inserted
    // before that one changes the number the check below must name.
    int index = 0;
    for (const std::string& bad : damaged) {
        const std::optional<std::string> result = win32::unprotectForUser(bad);
        if (result && *result == plain) {
            // Trailing bytes are outside the blob's own length; only they may pass unnoticed.
            CHECK_EQ(index, 4);
        } else {
            // Damage must give no value at all, not altered or partial text.
            CHECK_EQ(result, std::optional<std::string>());
        }
        ++index;
    }
    // The good blob still opens after the failed attempts.
    CHECK_EQ(win32::unprotectForUser(*blob), std::optional<std::string>(plain));
}

int wmain() {
    return runCases("dpapi");
}
