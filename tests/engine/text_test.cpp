/*
 * Checks the engine's conversions between text and numbers. Parsing gives an empty optional unless
 * the complete text is a plain number that fits the type, so the tests pair each text with a value
 * or with nullopt. Formatting has to give the shortest text that reads back as the same float:
 * tables check the exact text, and a long pseudo-random run checks the reading back.
 */
#include "engine/core/text.hpp"

#include "support/case_name.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

struct Int32Case {
    const char* text;
    std::optional<std::int32_t> expected;
};

// Converting to std::string makes gtest print the quoted text alone; for a const char* it would
// add the pointer's address.
void PrintTo(const Int32Case& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
}

class ParseInt32Test : public testing::TestWithParam<Int32Case> {};

TEST_P(ParseInt32Test, ParsesOnlyPlainDecimal) {
    EXPECT_EQ(engine::parseInt32(GetParam().text), GetParam().expected)
        << "text: '" << GetParam().text << "'";
}

// The two ends of the range are accepted, and one step beyond either is refused, not wrapped or
// clamped. Leading zeros and "-0" pass. Refusal covers the whole text: "1 " and "1.0" do not give
// 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseInt32Test,
    testing::Values(Int32Case{"0", 0}, Int32Case{"-0", 0}, Int32Case{"42", 42},
                    Int32Case{"-17", -17}, Int32Case{"007", 7}, Int32Case{"2147483647", 2147483647},
                    Int32Case{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                    Int32Case{"2147483648", std::nullopt}, Int32Case{"-2147483649", std::nullopt},
                    Int32Case{"99999999999999999999", std::nullopt}, Int32Case{"", std::nullopt},
                    Int32Case{"-", std::nullopt}, Int32Case{"+1", std::nullopt},
                    Int32Case{" 1", std::nullopt}, Int32Case{"1 ", std::nullopt},
                    Int32Case{"1.0", std::nullopt}, Int32Case{"1e3", std::nullopt},
                    Int32Case{"0x10", std::nullopt}, Int32Case{"--1", std::nullopt},
                    Int32Case{"1,000", std::nullopt},
                    // Arabic-Indic digit one: only ASCII digits count.
                    Int32Case{"\xd9\xa1", std::nullopt}),
    [](const auto& param) {
        const auto& c = param.param;
        // Test names may hold only letters, digits and underscores and must differ within a suite,
        // so the raw text cannot serve as a name.
        return testsupport::literalName(c.text);
    });

TEST(ParseInt64, TakesTheFullSignedRangeAndNothingBeyond) {
    EXPECT_EQ(engine::parseInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(engine::parseInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // The negative side reaches one further than the positive, so 9223372036854775808 is valid
    // only with a minus sign.
    EXPECT_EQ(engine::parseInt64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(engine::parseInt64("-9223372036854775809"), std::nullopt);
    // A serialized local date-time is a negative number of this size.
    EXPECT_EQ(engine::parseInt64("-8587012345678901234"), -8587012345678901234LL);
    EXPECT_EQ(engine::parseInt64("12a"), std::nullopt);
    EXPECT_EQ(engine::parseInt64(""), std::nullopt);
}

// Whole means that the text is a number from its first character to its last, not that it is an
// integer: "1.5" passes and "1.5x" does not.
TEST(ParseFloat, AcceptsWholeNumbersOnly) {
    EXPECT_EQ(engine::parseFloat("1.5"), 1.5f);
    EXPECT_EQ(engine::parseFloat("-2e3"), -2000.0f);
    EXPECT_EQ(engine::parseFloat("7"), 7.0f);
    EXPECT_EQ(engine::parseFloat(""), std::nullopt);
    EXPECT_EQ(engine::parseFloat("1.5x"), std::nullopt);
    EXPECT_EQ(engine::parseFloat("+1"), std::nullopt);
    EXPECT_EQ(engine::parseFloat("inf"), std::nullopt);
    EXPECT_EQ(engine::parseFloat("nan"), std::nullopt);
    // Far above the largest float, about 3.4e38; the text is refused instead of becoming infinity.
    EXPECT_EQ(engine::parseFloat("1e999"), std::nullopt);
}

struct FloatCase {
    float value;
    const char* text;
};

void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << c.text;
}

class FormatFloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatTest, PrintsShortestText) {
    EXPECT_EQ(engine::formatFloat(GetParam().value), GetParam().text);
}

// Magnitudes from 0.0001 up to, but not including, 1e7 print without an exponent, and both zeros
// print as "0". A third needs all eight digits: "0.3333333" would read back as a different float.
INSTANTIATE_TEST_SUITE_P(
    Fixed, FormatFloatTest,
    testing::Values(FloatCase{0.0f, "0"}, FloatCase{-0.0f, "0"}, FloatCase{1500.0f, "1500"},
                    FloatCase{-0.5f, "-0.5"}, FloatCase{0.1f, "0.1"}, FloatCase{1.0f, "1"},
                    FloatCase{-1.0f, "-1"}, FloatCase{123.456f, "123.456"},
                    FloatCase{9999999.0f, "9999999"}, FloatCase{-1234567.0f, "-1234567"},
                    FloatCase{100.0f, "100"}, FloatCase{0.0001f, "0.0001"},
                    FloatCase{0.00012345f, "0.00012345"}, FloatCase{1.0f / 3.0f, "0.33333334"}),
    [](const auto& param) {
        const auto& c = param.param;
        // 0.0f and -0.0f share the text "0", and two tests may not share a name, so a sign that
        // the text hides is added as "Minus".
        return (std::signbit(c.value) && c.text[0] != '-' ? "Minus" : "") +
               testsupport::literalName(c.text);
    });

// Outside that span the form is a capital E, a sign and at least two exponent digits, as in
// "1E-05". The table includes the largest finite float and the smallest positive one, for which a
// single digit is enough.
INSTANTIATE_TEST_SUITE_P(Exponent, FormatFloatTest,
                         testing::Values(FloatCase{1e7f, "1E+07"}, FloatCase{-1e7f, "-1E+07"},
                                         FloatCase{12345678.0f, "1.2345678E+07"},
                                         FloatCase{1e10f, "1E+10"},
                                         FloatCase{3.4028235e38f, "3.4028235E+38"},
                                         FloatCase{1e-5f, "1E-05"}, FloatCase{-2.5e-7f, "-2.5E-07"},
                                         FloatCase{1.17549435e-38f, "1.1754944E-38"},
                                         FloatCase{1e-45f, "1E-45"}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return (std::signbit(c.value) && c.text[0] != '-' ? "Minus" : "") +
                                    testsupport::literalName(c.text);
                         });

INSTANTIATE_TEST_SUITE_P(
    NonFinite, FormatFloatTest,
    testing::Values(FloatCase{std::numeric_limits<float>::infinity(), "Infinity"},
                    FloatCase{-std::numeric_limits<float>::infinity(), "-Infinity"},
                    FloatCase{std::numeric_limits<float>::quiet_NaN(), "NaN"}),
    [](const auto& param) {
        const auto& c = param.param;
        return (std::signbit(c.value) && c.text[0] != '-' ? "Minus" : "") +
               testsupport::literalName(c.text);
    });

TEST(FormatFloat, ReadsBackAsTheSameFloat) {
    // The standard fixes this generator's output for a given seed, so each run tests the same bit
    // patterns.
    std::mt19937 bits(12345);
    for (int n = 0; n < 100000; ++n) {
        const auto raw = static_cast<std::uint32_t>(bits());
        float value;
        // Drawing raw bits reaches every exponent and both signs, where drawing from an interval
        // would favour large values. memcpy is the well-defined way to view the bits as a float.
        std::memcpy(&value, &raw, sizeof value);
        // NaN does not equal even itself, so the comparison below could not hold for it.
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = engine::formatFloat(value);
        // Reads back with the C library instead of parseFloat, so a fault in the engine's parser
        // cannot hide one in the formatter.
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        if (std::fabs(value) < 1e7f && std::fabs(value) >= 1e-4f) {
            EXPECT_EQ(text.find('E'), std::string::npos) << text;
        }
    }
}

} // namespace
