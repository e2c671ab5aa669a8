/*
 * Follows the advert service by polling: each update() compares what the service shows with on_
 * and serial_, and calls begin() or end() when they disagree. begin() disables the other canvases
 * and the countdown, remembers them in hidden_ and stoppedCountdown_, then picks the wheel, the
 * level or a character; end() restores exactly what was remembered. The chosen scene is named in
 * content_, which tells animate() what to move. The three scenes share one camera and one set of
 * elements, so each sets the visibility of them all.
 */
#include "game/services/advert_screen.hpp"

#include "engine/render/render.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/ui/ui.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/scenehelpers/shown.hpp"
#include "game/services/ads_manager.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace game {

namespace {

struct Look {
    const char* mesh;
    const char* title;
};
constexpr std::array<Look, 3> kCharacters{{{"char_knight_0", "MEET THE KNIGHT"},
                                           {"char_robot_0", "MEET THE ROBOT"},
                                           {"char_runner_0", "MEET THE RUNNER"}}};
constexpr std::array<Look, 2> kBirds{
    {{"bird_parrot_0", "FLY WITH THE PARROT"}, {"bird_sparrow_0", "FLY WITH THE SPARROW"}}};

void setText(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (engine::Text* t = label.get()) {
        t->text = text;
    }
}

// Stops at the first canvas on each branch, so a nested canvas is not listed and keeps its own
// enabled state.
void collectRootCanvases(engine::GameObject& o, std::vector<engine::Canvas*>& out) {
    if (auto* c = o.getComponent<engine::Canvas>()) {
        out.push_back(c);
        return;
    }
    for (engine::GameObject* child : o.children()) {
        collectRootCanvases(*child, out);
    }
}

} // namespace

bool AdvertScreen::serves() {
    // The nearest controller above stands while nothing above was re-parented,
    // removed or given or stripped of a component.
    const std::uint64_t structure = world().structureVersion();
    // nearestAdsKnown_ lets a null result be cached too; without it a screen with no controller
    // above would search again on every update.
    if (!nearestAdsKnown_ || structure != nearestAdsStructure_) {
        nearestAds_ = gameObject().getComponentInParent<AdsManager>();
        nearestAdsStructure_ = structure;
        nearestAdsKnown_ = true;
    }
    // Compared afresh each time, since the shared instance can change while the cached controller
    // stands. The null test keeps "no controller above" from matching "no shared instance".
    return nearestAds_ && nearestAds_ == AdsManager::instance.get() &&
           !gameObject().pendingRemoval();
}

void AdvertScreen::update() {
    if (!serves()) {
        return;
    }
    const engine::AdvertShowing* advert = engine::adverts().showing();
    // A new serial means one advert followed another between two updates. Ending first clears on_,
    // so the next test begins the new one in the same frame: with serial_ 4 and 5 showing, end()
    // runs, then begin() stores 5.
    if (on_ && (!advert || advert->serial != serial_)) {
        end();
    }
    if (advert && !on_) {
        begin(*advert);
    }
    if (!on_ || !advert) {
        return;
    }
    setText(seconds, std::to_string(advert->secondsLeft()));
    setShown(skipButton, advert->canSkip());
    setShown(closeButton, advert->closeButton);
    setShown(rewardNote, advert->rewarded);
    // Game time stands still behind an advert, so only the unscaled step keeps the picture moving.
    animate(engine::time().unscaledDeltaTime);
}

// Going away mid-advert must still give back the canvases and the countdown. The stage is kept
// across loads, so it has to be removed by hand.
void AdvertScreen::onDestroy() {
    if (on_) {
        end();
    }
    if (engine::GameObject* stage = stage_.get()) {
        world().remove(*stage);
    }
}

// Only asks the service; the screen itself closes in update(), once the service stops showing this
// advert.
void AdvertScreen::Skip() {
    engine::adverts().skip();
}

bool AdvertScreen::makeStage() {
    if (stage_) {
        return true;
    }
    engine::GameObject* stage = engine::instantiateTemplate(world(), "advert_stage");
    if (!stage) {
        return false;
    }
    world().keepAcrossLoads(*stage);
    stage_ = stage;
    camera_ = stage->find("Camera");
    turntable_ = stage->find("Turntable");
    character_ = stage->find("Turntable/Character");
    bird_ = stage->find("Turntable/Bird");
    return true;
}

void AdvertScreen::begin(const engine::AdvertShowing& advert) {
    on_ = true;
    serial_ = advert.serial;
    hideOtherScreens();
    // The countdown counts real time: it stops by hand behind the advert.
    if (Timer* countdown = Timer::instance.get(); countdown && countdown->enabled()) {
        // Remembered only if it was running, so end() never starts a countdown that had already
        // been stopped.
        countdown->setEnabled(false);
        stoppedCountdown_ = countdown;
    }
    setShown(frame, true);
    // Comes before the choice below because the level and character scenes use the stage's camera
    // and models.
    makeStage();
    yaw_ = 0.0f;
    if (advert.rewarded) {
        showWheel();
    } else if (advert.placement == "video10s" && showLevel()) {
        content_ = "level";
    } else {
        showCharacter(advert.serial);
    }
}

void AdvertScreen::end() {
    on_ = false;
    content_.clear();
    setShown(frame, false);
    setShown(camera_, false);
    // A canvas destroyed during the advert gives null here and is skipped.
    for (const auto& canvas : hidden_) {
        if (engine::Canvas* c = canvas.get()) {
            c->setEnabled(true);
        }
    }
    hidden_.clear();
    if (Timer* countdown = stoppedCountdown_.get()) {
        countdown->setEnabled(true);
    }
    stoppedCountdown_ = nullptr;
}

void AdvertScreen::hideOtherScreens() {
    const engine::Canvas* own = gameObject().getComponentInParent<engine::Canvas>();
    std::vector<engine::Canvas*> canvases;
    for (engine::GameObject* root : world().roots()) {
        collectRootCanvases(*root, canvases);
    }
    for (engine::Canvas* c : canvases) {
        // Canvases already disabled are left out of hidden_, otherwise end() would switch them on.
        if (c != own && c->enabled()) {
            c->setEnabled(false);
            hidden_.emplace_back(c);
        }
    }
}

void AdvertScreen::showCharacter(std::uint64_t serial) {
    setShown(backdrop, false);
    setShown(wheel, false);
    setShown(wheelPointer, false);
    setShown(camera_, true);
    // The level scene moves this same camera, so its pose is set again for every character.
    if (engine::GameObject* cam = camera_.get()) {
        cam->setLocalPosition({0.0f, 1.55f, -4.4f});
        cam->setLocalEulerAngles({9.0f, 0.0f, 0.0f});
    }
    // Characters on odd showings, birds on even ones, each in turn.
    const bool isBird = serial % 2 == 0;
    // Halving the serial steps through each list by one: 1 gives the knight, 2 the sparrow, 3 the
    // robot, 4 the parrot, 5 the runner.
    const std::size_t pick = static_cast<std::size_t>(serial / 2);
    const Look& look =
        isBird ? kBirds[pick % kBirds.size()] : kCharacters[pick % kCharacters.size()];
    setShown(character_, !isBird);
    setShown(bird_, isBird);
    engine::GameObject* model = isBird ? bird_.get() : character_.get();
    if (auto* body = model ? model->getComponent<engine::SkinnedMeshRenderer>() : nullptr) {
        body->setMesh(look.mesh);
    }
    content_ = isBird ? "bird" : "character";
    setText(title, look.title);
    setText(caption, isBird ? "A new bird for the view from above" : "New looks in the store");
}

// Returns false outside a level, without a camera or when the level has no renderers. Each refusal
// comes before any element is changed, so begin() can fall back to showCharacter().
bool AdvertScreen::showLevel() {
    Objects* hub = Objects::instance.get();
    engine::GameObject* level = hub ? hub->currentLevel.get() : nullptr;
    engine::GameObject* cam = camera_.get();
    if (!level || !cam) {
        return false;
    }
    std::vector<engine::Renderer*> parts;
    level->getComponentsInChildren(parts);
    // Inverted limits, so the first part replaces both. lowest() is needed because min() is the
    // smallest positive float.
    glm::vec3 lo(std::numeric_limits<float>::max());
    glm::vec3 hi(std::numeric_limits<float>::lowest());
    for (engine::Renderer* r : parts) {
        const auto [centre, radius] = r->worldBounds();
        lo = glm::min(lo, centre - glm::vec3(radius));
        hi = glm::max(hi, centre + glm::vec3(radius));
    }
    if (parts.empty()) {
        return false;
    }
    levelCentre_ = (lo + hi) * 0.5f;
    const float halfExtent = 0.5f * std::max(hi.x - lo.x, hi.z - lo.z);
    // The maze inside the 42-degree view. Its bounds are generous (spheres round
    // every part), so an upright screen's narrower width needs little extra room.
    const glm::vec2 size = area();
    const float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
    // Distance at which half the longer horizontal side fills the half-angle, narrowed when the
    // aspect is below 0.625. For 1080 x 1920 the factor is 1.6 * 0.5625 = 0.9, so a half extent of
    // 10 gives 10 / 0.345, about 29.
    const float tanHalf = std::tan(glm::radians(21.0f)) * std::min(1.0f, 1.6f * aspect);
    levelDistance_ = halfExtent / tanHalf;
    setShown(backdrop, false);
    setShown(wheel, false);
    setShown(wheelPointer, false);
    setShown(character_, false);
    setShown(bird_, false);
    setShown(camera_, true);
    setText(title, "LEVEL " + level->name());
    setText(caption, "Can you find the way out?");
    content_ = "level";
    // A zero step places the camera without turning it; centre, distance and content_ must be set
    // by now.
    animate(0.0f);
    return true;
}

// The advert's area in canvas units (width, height).
glm::vec2 AdvertScreen::area() const {
    const engine::GameObject* f = frame.get();
    const auto* rect = f ? f->getComponent<engine::RectTransform>() : nullptr;
    return rect ? rect->rectSize() : glm::vec2(1080.0f, 1920.0f);
}

void AdvertScreen::showWheel() {
    setShown(camera_, false);
    setShown(backdrop, true);
    setShown(wheel, true);
    setShown(wheelPointer, true);
    // As wide as an upright screen allows, as tall as a sideways one does.
    const glm::vec2 size = area();
    if (engine::GameObject* w = wheel.get()) {
        const auto* rect = w->getComponent<engine::RectTransform>();
        // 1080 x 1920 gives min(864, 960) = 864; 1920 x 1080 gives min(1536, 540) = 540. The scale
        // then brings the wheel's laid-out width to that diameter.
        const float diameter = std::min(0.8f * size.x, 0.5f * size.y);
        const float scale = rect && rect->sizeDelta.x > 0.0f ? diameter / rect->sizeDelta.x : 1.0f;
        w->setLocalScale({scale, scale, 1.0f});
        if (auto* pointer =
                wheelPointer ? wheelPointer->getComponent<engine::RectTransform>() : nullptr) {
            // The pointer follows the resized rim: for a diameter of 864 it sits 432 - 20 = 412
            // above the wheel's anchored height.
            pointer->anchoredPosition = {0.0f, (rect ? rect->anchoredPosition.y : 0.0f) +
                                                   0.5f * diameter - 20.0f};
        }
    }
    content_ = "wheel";
    setText(title, "SPIN THE WHEEL");
    setText(caption, "Coins, hints and more time every day");
}

void AdvertScreen::animate(float dt) {
    // 40 degrees a second turns the table once in 9 s; the level camera at 0.3 of that takes 30 s,
    // and the wheel at 2.5 times, the other way, 3.6 s.
    yaw_ += 40.0f * dt;
    if (content_ == "character" || content_ == "bird") {
        if (engine::GameObject* table = turntable_.get()) {
            table->setLocalEulerAngles({0.0f, yaw_, 0.0f});
        }
    } else if (content_ == "level") {
        if (engine::GameObject* cam = camera_.get()) {
            // Looking down at 70 degrees, slowly circling the maze.
            const glm::quat turn = engine::quatFromEuler({70.0f, yaw_ * 0.3f, 0.0f});
            const glm::vec3 forward = turn * glm::vec3(0.0f, 0.0f, 1.0f);
            cam->setRotation(turn);
            // Backing off along the view direction keeps the level's centre in the middle of the
            // picture at every angle.
            cam->setPosition(levelCentre_ - forward * levelDistance_);
        }
    } else if (content_ == "wheel") {
        if (engine::GameObject* w = wheel.get()) {
            w->setLocalEulerAngles({0.0f, 0.0f, -2.5f * yaw_});
        }
    }
}

} // namespace game
