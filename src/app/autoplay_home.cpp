#include "app/autoplay_home.hpp"

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/services/adverts.hpp"
#include "engine/ui/ui.hpp"
#include "game/screens/level_pages.hpp"
#include "game/screens/levels_menu.hpp"
#include "game/services/ads_manager.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace app {

namespace {

// Apart from the fingers the level's own bot uses.
constexpr std::int64_t kFinger = 9001;
// Enough for the title's and the home's loads, a tutorial and an interstitial.
constexpr int kPatienceFrames = 6000;

class Walker {
public:
    Walker(engine::Engine& eng, bool skipAds) : eng_(eng), skipAds_(skipAds) {}

    engine::GameObject* element(const std::string& nameOrPath) {
        return engine::ui::findElement(eng_.world(), nameOrPath, nullptr);
    }
    bool shown(const std::string& nameOrPath) {
        engine::GameObject* o = element(nameOrPath);
        return o && engine::ui::onScreen(*o, nullptr);
    }
    // A finger on the element's middle, lifted the frame after.
    bool tap(const std::string& nameOrPath) {
        engine::GameObject* o = element(nameOrPath);
        if (!o || !engine::ui::onScreen(*o, nullptr)) {
            return false;
        }
        const glm::vec2 at = engine::ui::screenRectOf(*o).center();
        touch(engine::InputEvent::Kind::TouchDown, at);
        frame();
        touch(engine::InputEvent::Kind::TouchUp, at);
        frame();
        return true;
    }
    void frame() {
        // Scene loads read their files on a worker: each frame gives it a moment of real
        // time, as frames on a phone take.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        eng_.frame();
        // An advert plays over everything: wait it out, or skip it when offered.
        const engine::AdvertShowing* advert = engine::adverts().showing();
        game::AdsManager* ads = game::AdsManager::instance.get();
        if (advert && skipAds_ && advert->canSkip() && ads) {
            if (engine::GameObject* skip =
                    ads->gameObject().find("AdvertScreen/Frame/SkipButton")) {
                const glm::vec2 at = engine::ui::screenRectOf(*skip).center();
                touch(engine::InputEvent::Kind::TouchDown, at);
                eng_.frame();
                touch(engine::InputEvent::Kind::TouchUp, at);
                eng_.frame();
            }
        }
    }
    // Frames until `done`; false when patience runs out or the window closes.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < kPatienceFrames; ++i) {
            if (done()) {
                return true;
            }
            if (eng_.quitting()) {
                return false;
            }
            frame();
        }
        return done();
    }
    bool inScene(int index) { return eng_.scenes().activeSceneIndex() == index; }

private:
    void touch(engine::InputEvent::Kind kind, glm::vec2 at) {
        engine::InputEvent e;
        e.kind = kind;
        e.finger = kFinger;
        e.position = at;
        eng_.input().queue(e);
    }

    engine::Engine& eng_;
    bool skipAds_;
};

} // namespace

HomeWalk walkHomeToLevel(engine::Engine& eng, int startScene, int level, bool skipAds) {
    HomeWalk walk;
    const auto levelScene = game::buildIndexOfLevel(level);
    if (!levelScene) {
        walk.why = "no level " + std::to_string(level);
        return walk;
    }
    if (!eng.scenes().loadScene(startScene)) {
        walk.why =
            "scene " + std::to_string(startScene) + " did not load: " + eng.scenes().lastError();
        return walk;
    }
    Walker w(eng, skipAds);
    if (startScene == 0) {
        if (!w.until([&] { return w.shown("TapToPlay"); }) || !w.tap("TapToPlay") ||
            !w.until([&] { return w.inScene(1); })) {
            walk.why = "the title did not lead to the home screen";
            return walk;
        }
    }
    w.frame();
    // A first run: the tutorial, then the settings panel.
    while (w.shown("Tutorial/NextButton") && !w.shown("Tutorial/ExitButton")) {
        if (!w.tap("Tutorial/NextButton")) {
            break;
        }
    }
    if (w.shown("Tutorial/ExitButton")) {
        w.tap("Tutorial/ExitButton");
    }
    if (w.shown("Settings/Panel/CloseButton")) {
        w.tap("Settings/Panel/CloseButton");
    }
    game::LevelPages* pages = game::LevelPages::instance.get();
    if (!pages) {
        walk.why = "the home screen has no level pages";
        return walk;
    }
    const std::int32_t page = pages->pageOfLevel(level);
    for (int turns = 0; turns < 10 && pages->currentPage != page; ++turns) {
        w.tap(pages->currentPage < page ? "LevelsPanel/NextPage" : "LevelsPanel/PreviousPage");
    }
    const std::string button = "Page " + std::to_string(page + 1) + "/" + std::to_string(level);
    engine::GameObject* b = w.element(button);
    if (!b) {
        walk.why = "level " + std::to_string(level) + "'s button is not on screen";
        return walk;
    }
    if (b->childCount() > 3 && b->child(3)->activeSelf()) {
        walk.why = "locked";
        return walk;
    }
    // From level 4 on an interstitial must be ready to be shown first.
    w.until([] { return engine::adverts().isReady("video"); });
    w.tap(button);
    if (!w.until([&] { return w.inScene(*levelScene); })) {
        walk.why = "level " + std::to_string(level) + "'s scene did not load";
        return walk;
    }
    walk.arrived = true;
    return walk;
}

} // namespace app
