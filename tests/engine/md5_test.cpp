/*
 * Hashes each input with engine::md5Hex and compares the result with a known hex digest. Both
 * parameter lists feed the one test body, so a new case is only a new Md5Case entry, and the
 * lambda beside each list turns the input into the case's name.
 */
#include "engine/core/md5.hpp"

#include "support/case_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Md5Case {
    // Held as std::string because an input may contain zero bytes; such a literal needs its length
    // spelled out, or it would end at the first zero.
    std::string input;
    const char* digest;
};

void PrintTo(const Md5Case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

class Md5Test : public testing::TestWithParam<Md5Case> {};

TEST_P(Md5Test, MatchesKnownDigest) {
    EXPECT_EQ(engine::md5Hex(GetParam().input), GetParam().digest);
}

// The test suite of RFC 1321, appendix A.5.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Test,
    testing::Values(
        Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
        Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "d174ab98d277d9f5a5611c2c9f419d9f"},
        Md5Case{"1234567890123456789012345678901234567890123456789012345678901234567890123456"
                "7890",
                "57edf4a22be3c955ac49da2e2107b67a"}),
    [](const auto& param) {
        const auto& c = param.param;
        // Only the first 32 bytes go into the name, so the 62-character input is cut while shorter
        // ones stay whole.
        return testsupport::caseName(c.input.substr(0, 32));
    });

// Bytes past the ASCII range and embedded zero bytes are hashed as they are.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Md5Test,
    testing::Values(Md5Case{"h\xc3\xa9llo w\xc3\xb6rld", "ed0c22cc110ede12327851863c078138"},
                    Md5Case{std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"}),
    [](const auto& param) {
        const auto& c = param.param;
        return testsupport::caseName(c.input.substr(0, 32));
    });

} // namespace
