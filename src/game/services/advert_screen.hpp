#pragma once
// The house adverts as the player sees them: while the advert service shows one, this
// screen covers every other one with a full-screen advert made from the game's own
// content, with its countdown and its buttons:
//   "video"          a store character or bird turning under a lamp (5 s, SKIP from 3 s)
//   "video10s"       the current level seen from above with its name, or a character
//                    outside a level (10 s, SKIP from 3 s)
//   "rewardedVideo"  the prize wheel (15 s, a close button: closing early gives
//                    nothing)
// Behind it the other screens are hidden, the countdown stops and (by the service)
// game time and sound stand still; all of it comes back as the advert closes.
//
// Scene layout: on child 1 of the advert controller's object; `frame` holds the
// advert's elements; the 3D stage (template "advert_stage") is made at first use.

#include "engine/scene/ref.hpp"
#include "engine/services/adverts.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Canvas;
class Text;
} // namespace engine

namespace game {

class AdsManager;
class Timer;

class AdvertScreen : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> frame;
    engine::Ref<engine::GameObject> backdrop;
    engine::Ref<engine::GameObject> wheel;
    engine::Ref<engine::GameObject> wheelPointer;
    engine::Ref<engine::Text> title;
    engine::Ref<engine::Text> caption;
    engine::Ref<engine::Text> seconds;
    engine::Ref<engine::GameObject> rewardNote;
    engine::Ref<engine::GameObject> skipButton;
    engine::Ref<engine::GameObject> closeButton;

    void update() override;
    void onDestroy() override;

    // The SKIP and close buttons.
    void Skip();

    // What is on show: "", "character", "bird", "level" or "wheel".
    const std::string& content() const { return content_; }

private:
    bool serves();
    glm::vec2 area() const;
    bool makeStage();
    void begin(const engine::AdvertShowing& advert);
    void end();
    void animate(float dt);
    void showCharacter(std::uint64_t serial);
    bool showLevel();
    void showWheel();
    void hideOtherScreens();

    const AdsManager* nearestAds_ = nullptr;
    std::uint64_t nearestAdsStructure_ = 0;
    bool nearestAdsKnown_ = false;
    engine::Ref<engine::GameObject> stage_;
    engine::Ref<engine::GameObject> camera_;
    engine::Ref<engine::GameObject> turntable_;
    engine::Ref<engine::GameObject> character_;
    engine::Ref<engine::GameObject> bird_;
    std::uint64_t serial_ = 0;
    bool on_ = false;
    std::string content_;
    std::vector<engine::Ref<engine::Canvas>> hidden_;
    engine::Ref<Timer> stoppedCountdown_;
    glm::vec3 levelCentre_{0.0f};
    float levelDistance_ = 30.0f;
    float yaw_ = 0.0f;
};

} // namespace game
