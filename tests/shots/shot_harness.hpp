#pragma once
// A real level scene of the build list drawn into an offscreen picture at a steady
// 60 frames per second, played as a player would through the platform's event
// queue: the fly-over runs, a finger closes the skill shop and pushes the stick, a
// tap switches to the view from above. The drawn frames are read back and checked
// against where things are: the camera's projection of the character, the physics
// world's ray casts for what each pixel should show, the interface's screen rects.
//
// Set MAZEWING_SHOTS_DIR to a folder to keep every checked picture there as PNG.

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/window.hpp"
#include "engine/render/render.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/scene/world.hpp"
#include "engine/ui/ui.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/startup.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"
#include "support/level_run.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace shots {

constexpr double kFrame = 1.0 / 60.0;

// ---------------------------------------------------------------------------
// Pixels

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb at(const engine::Bitmap& img, int x, int y) {
    const std::uint8_t* p = img.pixel(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

// Colour without its brightness: lit, shadowed and fogged parts of one surface
// stay close together.
inline glm::vec3 chroma(const Rgb& c) {
    const float sum = std::max(c.r + c.g + c.b, 1e-3f);
    return {c.r / sum, c.g / sum, c.b / sum};
}
inline glm::vec3 chroma(const engine::Color& c) {
    return chroma(Rgb{c.r, c.g, c.b});
}

inline bool differs(const engine::Bitmap& a, const engine::Bitmap& b, int x, int y,
                    int threshold = 24) {
    const std::uint8_t* p = a.pixel(x, y);
    const std::uint8_t* q = b.pixel(x, y);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > threshold;
}

// Pixel rectangle, rows counted from the top like the picture's.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive
    bool empty() const { return x1 < x0 || y1 < y0; }
    int width() const { return empty() ? 0 : x1 - x0 + 1; }
    int height() const { return empty() ? 0 : y1 - y0 + 1; }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    void add(int x, int y) {
        if (empty()) {
            *this = {x, y, x, y};
            return;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    PixelBox grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// The pixels that changed between two pictures of one moment.
struct Change {
    std::vector<std::pair<int, int>> pixels;
    PixelBox box;
    int countIn(const PixelBox& b) const {
        return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](const auto& p) {
            return b.contains(p.first, p.second);
        }));
    }
};

inline Change changed(const engine::Bitmap& a, const engine::Bitmap& b, int threshold = 24) {
    Change c;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (differs(a, b, x, y, threshold)) {
                c.pixels.emplace_back(x, y);
                c.box.add(x, y);
            }
        }
    }
    return c;
}

// A screen rect of the interface (bottom-left origin) as picture rows.
inline PixelBox toPixels(const engine::ScreenRect& r, int height) {
    return {static_cast<int>(std::floor(r.min.x)), height - static_cast<int>(std::ceil(r.max.y)),
            static_cast<int>(std::ceil(r.max.x)) - 1, height - 1 - static_cast<int>(r.min.y)};
}

// ---------------------------------------------------------------------------
// The scene

class LevelShot : public ::testing::Test {
protected:
    LevelShot() : eng(options()) { game::startUp(); }
    ~LevelShot() override {
        if (window) {
            eng.world().removeService(window.get());
        }
        engine::setQuality(2);
    }

    static engine::EngineOptions options() { return testsupport::headlessOptions(kFrame, 5); }

    // Opens a width x height picture and loads level scene `buildIndex` with stored
    // "CurrentLevel" = level; runs its first frame. With `asTheGame`, the screen takes
    // the picture's size only when the first frame is drawn, as in the game command.
    void open(int width, int height, int buildIndex, int level, int quality = 2,
              bool asTheGame = false) {
        std::string error;
        window = engine::openOffscreenWindow(eng, width, height, error);
        if (!window) {
            GTEST_SKIP() << "no OpenGL context for offscreen drawing: " << error;
        }
        engine::setQuality(quality);
        // The level scene applies the stored choice as it starts, as the game does.
        game::SecurePrefs::SetInt(game::keys::Quality, quality);
        eng.addService(window.get());
        if (!asTheGame) {
            eng.input().setScreenSize(width, height);
        }
        game::SecurePrefs::SetInt(game::keys::CurrentLevel, level);
        ASSERT_TRUE(eng.scenes().loadBuildList(error)) << error;
        ASSERT_TRUE(eng.scenes().loadScene(buildIndex)) << eng.scenes().lastError();
        hub = game::Objects::instance.get();
        ASSERT_NE(hub, nullptr);
        ASSERT_NE(hub->_character.get(), nullptr) << "the scene's spawner made no character";
        frame();
    }

    engine::World& world() { return eng.world(); }
    void frame() { eng.frame(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    template <class Fn> bool framesUntil(Fn&& done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) {
            frame();
        }
        return done();
    }
    int width() const { return window->width(); }
    int height() const { return window->height(); }

    // --- fingers ---

    void touch(engine::InputEvent::Kind kind, glm::vec2 p, std::int64_t finger = 1) {
        engine::InputEvent e;
        e.kind = kind;
        e.finger = finger;
        e.position = p;
        eng.input().queue(e);
    }
    static bool isUnder(const engine::GameObject* hit, const engine::GameObject& element) {
        for (; hit; hit = hit->parent()) {
            if (hit == &element) {
                return true;
            }
        }
        return false;
    }
    // A finger taps the middle of an element's rectangle, which must be on top there.
    void tap(const engine::GameObject& element) {
        testsupport::tap(eng.input(), element, [this] { frame(); });
    }

    engine::GameObject& inGame() { return *hub->InGameCanvas; }
    engine::GameObject& fadeCover() {
        engine::GameObject* cover = inGame().find("FadeController/FadeImage");
        if (!cover) {
            throw std::runtime_error("the in-game screen has no FadeController/FadeImage");
        }
        return *cover;
    }

    // The fly-over to the skill shop, then a tap on its Close button; returns when
    // the cover has faded away and the countdown runs.
    void playFromTheShop() {
        ASSERT_TRUE(framesUntil([&] { return hub->InGameSkillMenu->activeInHierarchy(); }, 900))
            << "the fly-over never opened the skill shop";
        engine::GameObject* close = hub->InGameSkillMenu->find("Shop/CloseButton");
        ASSERT_NE(close, nullptr) << "the skill shop has no Shop/CloseButton";
        frames(5);
        if (keeping()) {
            keep(picture(), "skill-shop");
        }
        tap(*close);
        ASSERT_FALSE(hub->InGameSkillMenu->activeInHierarchy()) << "the shop did not close";
        ASSERT_TRUE(inGame().activeInHierarchy());
        ASSERT_TRUE(framesUntil([&] { return !fadeCover().activeInHierarchy(); }, 300))
            << "the cover never faded away";
    }

    // Holds the stick pushed towards `direction` (screen up = (0, 1)) for `count`
    // frames, then lifts the finger.
    void push(glm::vec2 direction, int count) {
        auto* stick = game::FloatingJoystick::_instance.get();
        ASSERT_NE(stick, nullptr);
        const engine::ScreenRect area =
            stick->gameObject().getComponent<engine::RectTransform>()->screenRect();
        const glm::vec2 base = area.min + area.size() * glm::vec2(0.3f, 0.25f);
        ASSERT_TRUE(isUnder(engine::ui::elementAt(base), stick->gameObject()))
            << "something covers the stick's area";
        const float radius = stick->background->rectSize().x * 0.5f *
                             engine::ui::scaleFactorOf(stick->background->gameObject());
        const glm::vec2 to = base + glm::normalize(direction) * radius * 1.1f;
        touch(engine::InputEvent::Kind::TouchDown, base);
        frame();
        touch(engine::InputEvent::Kind::TouchMove, to);
        frames(count);
        touch(engine::InputEvent::Kind::TouchUp, to);
        frame();
    }

    // The view switch (child 0 of child 5 of the in-game screen), then frames until
    // the cover has faded away again.
    void switchView() {
        engine::GameObject* controls = inGame().child(5);
        ASSERT_NE(controls, nullptr);
        ASSERT_NE(controls->child(0), nullptr);
        tap(*controls->child(0));
        ASSERT_TRUE(framesUntil([&] { return fadeCover().activeInHierarchy(); }, 10));
        ASSERT_TRUE(framesUntil([&] { return !fadeCover().activeInHierarchy(); }, 300))
            << "the cover never faded away";
    }

    // --- pictures ---

    engine::Bitmap picture() { return window->readPixels(); }
    // Draws the same moment again (no frame runs) and reads it.
    engine::Bitmap redraw() {
        window->afterLateUpdate(world());
        return window->readPixels();
    }
    // The same moment drawn with these components switched off.
    engine::Bitmap without(const std::vector<engine::Component*>& parts) {
        std::vector<engine::Component*> off;
        for (engine::Component* c : parts) {
            if (c->enabled()) {
                c->setEnabled(false);
                off.push_back(c);
            }
        }
        engine::Bitmap img = redraw();
        for (engine::Component* c : off) {
            c->setEnabled(true);
        }
        return img;
    }
    template <class T> static std::vector<engine::Component*> partsOf(engine::GameObject& root) {
        std::vector<T*> found;
        root.getComponentsInChildren<T>(found); // the root's own ones too
        return {found.begin(), found.end()};
    }

    static bool keeping() {
        const char* dir = std::getenv("MAZEWING_SHOTS_DIR");
        return dir && *dir;
    }
    void keep(const engine::Bitmap& img, const std::string& name) {
        if (!keeping()) {
            return;
        }
        const char* dir = std::getenv("MAZEWING_SHOTS_DIR");
        std::string error;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(engine::writePng(std::filesystem::path(dir) / (name + ".png"), img, error))
            << error;
    }

    // --- where things are ---

    engine::Camera& activeCamera() {
        engine::Camera* cam = engine::Camera::active(world());
        if (!cam) {
            throw std::runtime_error("no live camera");
        }
        return *cam;
    }
    // A world point as a picture pixel (rows from the top); nothing when behind.
    std::optional<glm::ivec2> project(const glm::vec3& p) {
        const glm::vec3 s = activeCamera().worldToScreenPoint(p, static_cast<float>(width()),
                                                              static_cast<float>(height()));
        if (s.z <= 0.0f) {
            return std::nullopt;
        }
        return glm::ivec2(static_cast<int>(std::floor(s.x)),
                          height() - 1 - static_cast<int>(std::floor(s.y)));
    }
    // The ray from the camera through the middle of a pixel.
    std::pair<glm::vec3, glm::vec3> rayThrough(float x, float y) {
        const engine::Camera& cam = activeCamera();
        const float aspect = static_cast<float>(width()) / static_cast<float>(height());
        const glm::mat4 inv = glm::inverse(cam.projectionMatrix(aspect) * cam.viewMatrix());
        const glm::vec2 ndc{(x + 0.5f) / static_cast<float>(width()) * 2.0f - 1.0f,
                            1.0f - (y + 0.5f) / static_cast<float>(height()) * 2.0f};
        glm::vec4 a = inv * glm::vec4(ndc, -1.0f, 1.0f);
        glm::vec4 b = inv * glm::vec4(ndc, 1.0f, 1.0f);
        const glm::vec3 from = glm::vec3(a) / a.w;
        const glm::vec3 to = glm::vec3(b) / b.w;
        return {from, glm::normalize(to - from)};
    }

    // What the maze puts at a pixel, by the physics world's colliders.
    enum class Seen { Wall, Floor, Sky, Other };
    Seen seenAt(float x, float y) {
        const auto [from, dir] = rayThrough(x, y);
        engine::RaycastHit hit;
        if (!engine::physics()->raycast(from, dir, activeCamera().farClip, hit,
                                        {.layerMask = engine::kDefaultRaycastLayers}) ||
            !hit.gameObject) {
            return Seen::Sky;
        }
        const int layer = hit.gameObject->layer();
        if (layer == engine::layers::fromName("Walls")) {
            return Seen::Wall;
        }
        if (layer == engine::layers::fromName("Floor")) {
            return Seen::Floor;
        }
        return Seen::Other;
    }

    // Every graphic of the interface that draws something on screen now.
    std::vector<engine::Graphic*> drawnGraphics(engine::GameObject& root) {
        std::vector<engine::Graphic*> out;
        for (engine::Graphic* g : engine::ui::graphicsInDrawOrder(world())) {
            if (g->color.a <= 0.01f || !isUnder(&g->gameObject(), root)) {
                continue;
            }
            if (auto* t = dynamic_cast<engine::Text*>(g); t && t->text.empty()) {
                continue;
            }
            out.push_back(g);
        }
        return out;
    }

    engine::Engine eng;
    std::unique_ptr<engine::Window> window;
    game::Objects* hub = nullptr;
};

} // namespace shots
