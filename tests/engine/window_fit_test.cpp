// The desktop window's first size: the asked-for size when the display has room for
// it, else the same shape shrunk into the display's usable area.

#include "engine/platform/window.hpp"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char* name;
    int wantedW, wantedH, usableW, usableH;
    int width, height;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowFitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitting, KeepsTheShapeAndStaysInsideTheUsableArea) {
    const FitCase c = GetParam();
    const engine::WindowFit fit = engine::fitWindow(c.wantedW, c.wantedH, c.usableW, c.usableH, 40);
    EXPECT_EQ(fit.width, c.width);
    EXPECT_EQ(fit.height, c.height);
    EXPECT_LE(fit.height + 40, std::max(c.usableH, 200));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, WindowFitting,
    ::testing::Values(FitCase{"RoomEnough", 540, 960, 1920, 1050, 540, 960},
                      // A laptop 720 high with a panel: 540x960 would run off the bottom.
                      FitCase{"LowScreen", 540, 960, 1280, 690, 365, 650},
                      FitCase{"NarrowScreen", 1280, 720, 800, 1200, 800, 450},
                      FitCase{"ExactlyFits", 540, 960, 540, 1000, 540, 960},
                      FitCase{"NeverBelowTheSmallestWindow", 540, 960, 1280, 200, 160, 160}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
