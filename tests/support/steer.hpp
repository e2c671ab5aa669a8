#pragma once
// A thumb on the floating touch stick that runs the character to points on the
// ground, the way a player does it: down on the stick's area at the lower left, then
// held off the ring's centre towards the point as the character's camera sees it.
// Everything goes through the platform's event queue, so a recording of the attempt
// holds it all.

#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

class Thumb {
public:
    explicit Thumb(engine::Input& input, std::int64_t finger = 7)
        : input_(input), finger_(finger) {}

    // Whether the character stands within `near` of `target` (on the ground plane).
    static bool arrived(const glm::vec3& target, float near = 0.4f) {
        game::Objects* hub = game::Objects::instance.get();
        engine::GameObject* character = hub ? hub->_character.get() : nullptr;
        return character && glm::length(flat(target - character->position())) < near;
    }

    // This frame's thumb towards `target` (the ground under it).
    void towards(const glm::vec3& target) {
        game::Objects* hub = game::Objects::instance.get();
        auto* stick = game::FloatingJoystick::_instance.get();
        engine::GameObject* character = hub ? hub->_character.get() : nullptr;
        engine::GameObject* cam = hub ? hub->char_Cam.get() : nullptr;
        if (!character || !stick || !cam) {
            return;
        }
        const glm::vec2 want = flat(target - character->position());
        if (glm::length(want) < 1e-3f) {
            return;
        }
        if (!down_ || !stick->pressed) {
            if (down_) {
                lift();
                return;
            }
            const auto* rect = stick->gameObject().getComponent<engine::RectTransform>();
            const engine::ScreenRect area = rect->screenRect();
            base_ = area.min + area.size() * glm::vec2(0.3f, 0.25f);
            send(engine::InputEvent::Kind::TouchDown, base_);
            down_ = true;
            return;
        }
        // The stick direction the character turns to: facing = forward x Vertical +
        // right x Horizontal, both flattened onto the ground.
        const glm::vec2 f = flat(cam->forward());
        const glm::vec2 r = flat(cam->right());
        const float det = f.x * r.y - r.x * f.y;
        if (std::abs(det) < 1e-4f) {
            return;
        }
        const glm::vec2 dir = glm::normalize(
            glm::vec2{(f.x * want.y - want.x * f.y) / det, (want.x * r.y - r.x * want.y) / det});
        float radius = 100.0f;
        if (const engine::RectTransform* ring = stick->background.get()) {
            radius = ring->rectSize().x * 0.5f * engine::ui::scaleFactorOf(ring->gameObject());
        }
        send(engine::InputEvent::Kind::TouchMove, base_ + dir * radius * 1.1f);
    }

    // The thumb comes off the stick (when it is on it).
    void lift() {
        if (down_) {
            send(engine::InputEvent::Kind::TouchUp, base_);
            down_ = false;
        }
    }

    // Runs `frame` with the thumb on the way through `points` in turn until `done`
    // holds or `limit` frames have run; the thumb comes off at the end. True when
    // `done` held.
    bool run(const std::vector<glm::vec3>& points, const std::function<void()>& frame,
             const std::function<bool()>& done, int limit) {
        std::size_t next = 0;
        for (int i = 0; i < limit && !done(); ++i) {
            while (next + 1 < points.size() && arrived(points[next])) {
                ++next;
            }
            if (next < points.size()) {
                towards(points[next]);
            }
            frame();
        }
        lift();
        frame();
        return done();
    }

private:
    static glm::vec2 flat(const glm::vec3& v) { return {v.x, v.z}; }
    void send(engine::InputEvent::Kind kind, glm::vec2 at) {
        engine::InputEvent e;
        e.kind = kind;
        e.finger = finger_;
        e.position = at;
        input_.queue(e);
    }

    engine::Input& input_;
    std::int64_t finger_;
    bool down_ = false;
    glm::vec2 base_{0.0f};
};

} // namespace testsupport
