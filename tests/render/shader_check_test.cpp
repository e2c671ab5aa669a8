// The scene shaders are built and checked as the drawing starts, even the variants
// nothing draws yet: a shader the driver cannot build stops the window from opening
// with the file and the driver's reason, rather than leaving a draw undone later.

#include "engine/core/paths.hpp"
#include "render_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ShaderCheck : public ::testing::Test {
protected:
    void SetUp() override {
        game::startUp();
        previous = engine::paths::assets();
        dir = fs::temp_directory_path() / ("mazewing-shaders-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "shaders");
        for (const auto& f : fs::directory_iterator(previous / "shaders")) {
            fs::copy_file(f.path(), dir / "shaders" / f.path().filename());
        }
    }
    void TearDown() override {
        engine::paths::setAssets(previous);
        fs::remove_all(dir);
    }
    // Appends `text` to the copied shader file `name`.
    void append(const std::string& name, const std::string& text) {
        std::ofstream(dir / "shaders" / name, std::ios::app) << text;
    }
    // Opens an offscreen picture on the copied shaders: its error, or "" when it opened.
    std::string open(bool& noContext) {
        engine::paths::setAssets(dir);
        engine::EngineOptions o;
        o.headless = true;
        o.memoryPrefs = true;
        engine::Engine eng(o);
        std::string error;
        auto window = engine::openOffscreenWindow(eng, 32, 32, error, false);
        noContext = !window && error.find("shader") == std::string::npos;
        return window ? "" : error;
    }

    fs::path previous, dir;
};

TEST_F(ShaderCheck, TheCopiedShadersOpen) {
    bool noContext = false;
    const std::string error = open(noContext);
    if (noContext) {
        GTEST_SKIP() << "no OpenGL context for offscreen drawing: " << error;
    }
    EXPECT_EQ(error, "");
}

TEST_F(ShaderCheck, AFaultInAVariantNothingDrawsYetIsFoundAtTheStart) {
    // Only the fullest lit variant (soft shadows and eight lamps) reads this.
    append("scene.frag", "\n#if SHADOWS == 2 && POINTS == 8\nnot a statement;\n#endif\n");
    bool noContext = false;
    const std::string error = open(noContext);
    if (noContext) {
        GTEST_SKIP() << "no OpenGL context for offscreen drawing: " << error;
    }
    EXPECT_NE(error.find("scene (lit, dissolve, soft shadows, 8 lamps, rim, fog)"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("fragment shader does not compile"), std::string::npos) << error;
    EXPECT_NE(error.find((dir / "shaders" / "scene.frag").string()), std::string::npos) << error;
}

} // namespace
