// Every screen of every scene, on the phones and the landscape window the game is
// made for, read through the scene dump as a tool would: each shown button lies
// wholly on screen and is big enough for a thumb, and no text is too small to read.
//
// A screen is a child of a scene's interface root. Each one is shown with every
// object below it (panels that open later, badges, the last tutorial page's Exit
// button), so nothing that can appear escapes the check; what is folded to nothing
// until a clip pops it open (the skill buttons) is checked at its full size.

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/ui/ui.hpp"
#include "game/startup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

struct Size {
    int width;
    int height;
};
// Portrait phones small to tall, and a landscape window.
constexpr Size kSizes[] = {{540, 960}, {720, 1280}, {1080, 2400}, {1280, 720}};

// A thumb needs 44 pixels on a 540x960 phone; bigger screens need as much more as
// they are bigger.
double thumbPixels(Size s) {
    return 44.0 * std::min(s.width, s.height) / 540.0;
}
constexpr double kSmallestText = 14.0;

bool pressable(const json& o) {
    for (const auto& c : o["components"]) {
        if (c == "Button" || c == "Slider" || c == "Toggle" || c == "MoveButton") {
            return o.value("interactable", true);
        }
    }
    return false;
}

std::string describe(const json& rect) {
    std::ostringstream s;
    s << "[" << rect[0].get<double>() << ", " << rect[1].get<double>() << ", "
      << rect[2].get<double>() << ", " << rect[3].get<double>() << "]";
    return s.str();
}

// Every fault of the shown part of a dumped tree; `checked` counts the buttons looked at
// by name.
void check(const json& o, const std::string& path, Size size, std::vector<std::string>& faults,
           std::map<std::string, int>& checked) {
    const std::string here = path + "/" + o["name"].get<std::string>();
    if (!o["activeInHierarchy"].get<bool>()) {
        return;
    }
    if (o.contains("screenRect")) {
        const json& r = o["screenRect"];
        const double x = r[0], y = r[1], w = r[2], h = r[3];
        const double slack = 0.5;
        if (pressable(o)) {
            ++checked[o["name"].get<std::string>()];
            if (x < -slack || y < -slack || x + w > size.width + slack ||
                y + h > size.height + slack) {
                faults.push_back(here + ": button " + describe(r) + " is not wholly on screen");
            }
            const double thumb = thumbPixels(size) - 0.01;
            if (w < thumb || h < thumb) {
                faults.push_back(here + ": button " + describe(r) + " is under " +
                                 std::to_string(thumbPixels(size)) + " px");
            }
        }
        if (o.contains("text") && !o["text"].get<std::string>().empty()) {
            if (o["fontPixels"].get<double>() < kSmallestText - 0.01) {
                faults.push_back(here + ": text '" + o["text"].get<std::string>() + "' is " +
                                 std::to_string(o["fontPixels"].get<double>()) + " px");
            }
            const double cx = x + w / 2, cy = y + h / 2;
            if (cx < 0 || cy < 0 || cx > size.width || cy > size.height) {
                faults.push_back(here + ": text '" + o["text"].get<std::string>() + "' " +
                                 describe(r) + " is off screen");
            }
        }
    }
    for (const auto& c : o["children"]) {
        check(c, here, size, faults, checked);
    }
}

struct Shown {
    std::vector<engine::GameObject*> hidden;
    std::vector<std::pair<engine::GameObject*, glm::vec3>> folded;
    void undo() {
        for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) {
            (*it)->setActive(false);
        }
        for (auto& [o, scale] : folded) {
            o->setLocalScale(scale);
        }
    }
};

// Shows an object and everything below it, unfolded, remembering how it was.
void showAll(engine::GameObject& o, Shown& shown) {
    if (!o.activeSelf()) {
        shown.hidden.push_back(&o);
        o.setActive(true);
    }
    const glm::vec3 scale = o.localScale();
    if (scale.x == 0.0f || scale.y == 0.0f) {
        shown.folded.emplace_back(&o, scale);
        o.setLocalScale(glm::vec3(1.0f));
    }
    for (engine::GameObject* c : o.children()) {
        showAll(*c, shown);
    }
}

class ScreensLayout : public ::testing::TestWithParam<int> {
protected:
    ScreensLayout() : eng(options()) { game::startUp(); }
    static engine::EngineOptions options() {
        engine::EngineOptions o;
        o.headless = true;
        o.seed = 3;
        o.memoryPrefs = true;
        return o;
    }
    engine::Engine eng;
};

TEST_P(ScreensLayout, EveryButtonOnScreenAndThumbSizedAndNoTextTooSmall) {
    const int scene = GetParam();
    std::string error;
    ASSERT_TRUE(eng.scenes().loadBuildList(error)) << error;
    ASSERT_TRUE(eng.scenes().loadScene(scene)) << eng.scenes().lastError();
    // A level scene may also show the controls over a replay.
    const bool levelScene = scene >= 3;
    if (levelScene) {
        ASSERT_NE(engine::instantiateTemplate(eng.world(), "replay_controls"), nullptr);
    }
    eng.frame();

    // The screens: children of the scene's interface roots.
    std::vector<engine::GameObject*> screens;
    for (engine::GameObject* root : eng.world().roots()) {
        if (root->getComponent<engine::Canvas>()) {
            for (engine::GameObject* c : root->children()) {
                screens.push_back(c);
            }
        }
    }
    std::vector<std::string> faults;
    int checked = 0;
    std::map<std::string, int> buttons;
    for (engine::GameObject* screen : screens) {
        Shown shown;
        // Its interface root shown too, should the whole interface start hidden.
        for (engine::GameObject* p = screen->parent(); p; p = p->parent()) {
            if (!p->activeSelf()) {
                shown.hidden.push_back(p);
                p->setActive(true);
            }
        }
        showAll(*screen, shown);
        for (const Size size : kSizes) {
            eng.input().setScreenSize(size.width, size.height);
            const json dump =
                json::parse(engine::dumpSceneJson(eng.world(), eng.world().activeScene()));
            ASSERT_EQ(dump["screen"], json({size.width, size.height}));
            ASSERT_EQ(dump["scene"], scene);
            std::function<const json*(const json&)> find = [&](const json& list) -> const json* {
                for (const auto& o : list) {
                    if (o["name"] == screen->name() && o["activeInHierarchy"].get<bool>() &&
                        o.contains("screenRect")) {
                        return &o;
                    }
                    if (const json* f = find(o["children"])) {
                        return f;
                    }
                }
                return nullptr;
            };
            const json* tree = find(dump["objects"]);
            ASSERT_NE(tree, nullptr) << screen->name();
            std::vector<std::string> here;
            check(*tree, std::to_string(size.width) + "x" + std::to_string(size.height) + " ", size,
                  here, buttons);
            faults.insert(faults.end(), here.begin(), here.end());
            ++checked;
        }
        shown.undo();
    }
    std::string all;
    for (const std::string& f : faults) {
        all += f + "\n";
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults in scene " << scene << ":\n" << all;

    // The replay buttons were among those checked, on every size: the win and lose
    // menus' REPLAY, the replay controls, and the best attempt of every level.
    const int sizes = static_cast<int>(std::size(kSizes));
    std::map<std::string, int> expected;
    if (levelScene) {
        expected = {{"ReplayButton", 2 * sizes}, {"ReplayPause", sizes}, {"ReplayExit", sizes}};
    } else if (scene == 1) {
        expected = {{"BestReplay", 27 * sizes}};
    }
    for (const auto& [name, count] : expected) {
        EXPECT_EQ(buttons[name], count) << name << " in scene " << scene;
    }
}

INSTANTIATE_TEST_SUITE_P(Build, ScreensLayout, ::testing::Values(0, 1, 2, 3, 4, 5),
                         [](const auto& testInfo) {
                             return "Scene" + std::to_string(testInfo.param);
                         });

} // namespace
