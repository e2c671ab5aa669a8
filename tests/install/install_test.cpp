// An installed game carries everything it needs: `cmake --install` into a fresh
// prefix, the tree moved elsewhere, and the game run from another folder reads its
// assets, level scenes and font from there alone.

#include "engine/render/screenshot.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Shell {
    int code = -1;
    std::string output; // standard output and error
};

Shell shell(const std::string& command) {
    Shell r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        return r;
    }
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) {
        r.output += buf.data();
    }
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("mazewing-install-" + std::to_string(::getpid()));
        fs::remove_all(root);
        const fs::path staged = root / "staged";
        const Shell r = shell(std::string("'") + MAZEWING_CMAKE + "' --install '" +
                              MAZEWING_BUILD_DIR + "' --prefix '" + staged.string() + "'");
        installed = r.code == 0;
        log = r.output;
        // Somewhere else than where it was installed: nothing may point back.
        if (installed) {
            fs::rename(staged, root / "moved");
        }
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override { ASSERT_TRUE(installed) << log; }

    static fs::path prefix() { return root / "moved"; }

    // The installed game, started from an empty folder with no asset variables set.
    static Shell game(const std::string& args) {
        const fs::path cwd = root / "elsewhere";
        fs::create_directories(cwd);
        return shell("cd '" + cwd.string() + "' && env -u MAZEWING_ASSETS -u MAZEWING_GENERATED '" +
                     (prefix() / "bin" / "mazewing").string() + "' --data-dir '" +
                     (root / "data").string() + "' " + args);
    }

    static inline fs::path root;
    static inline bool installed = false;
    static inline std::string log;
};

TEST_F(Installed, TheGameRunsSixtyFramesFromTheInstalledTree) {
    const fs::path dump = root / "scene.json";
    const Shell r = game("--headless --frames 60 --dump-scene '" + dump.string() + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(readFile(dump).find("TitleScreen"), std::string::npos) << "the title scene ran";
}

TEST_F(Installed, TheLevelScenesAreReadFromTheInstalledAssets) {
    // Without its own copy the installed game fails naming it: it never falls back
    // to the build or source tree.
    const fs::path scene = prefix() / "share/mazewing/assets/scenes/levels-2.json";
    ASSERT_TRUE(fs::exists(scene));
    const fs::path kept = root / "levels-2.json";
    fs::rename(scene, kept);
    const Shell r = game("--headless --frames 1 --scene 4");
    fs::rename(kept, scene);
    EXPECT_NE(r.code, 0) << r.output;
    EXPECT_NE(r.output.find(scene.string()), std::string::npos) << r.output;
}

TEST_F(Installed, CarriesTheFontTheDesktopEntryAndTheIcon) {
    const fs::path assets = prefix() / "share/mazewing/assets";
    for (const char* font : {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"}) {
        // A TrueType file starts with the version 1.0 tag.
        const std::string head = readFile(assets / font).substr(0, 4);
        EXPECT_EQ(head, std::string("\0\1\0\0", 4)) << font;
    }
    const std::string entry = readFile(prefix() / "share/applications/mazewing.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=mazewing\n",
                             "\nIcon=mazewing\n", "\nCategories=Game;"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line << " in\n" << entry;
    }
    engine::Bitmap icon;
    std::string error;
    ASSERT_TRUE(
        engine::readPng(prefix() / "share/icons/hicolor/256x256/apps/mazewing.png", icon, error))
        << error;
    EXPECT_EQ(icon.width, 256);
    EXPECT_EQ(icon.height, 256);
    EXPECT_EQ(icon.pixel(0, 0)[3], 0) << "a rounded tile: the corner is see-through";
    EXPECT_EQ(icon.pixel(128, 128)[3], 255) << "and the middle solid";
}

} // namespace
