// The game's models, generated at start-up. Units are metres; +Y is up and +Z the
// front of every model. Sizes fit the level pieces: maze cells are 2 units, walls
// and floors are unit cubes that the level builder scales. A model "<name>.far" is
// its simpler look, drawn instead when it is only a few pixels across.

#include "game/content/models.hpp"

#include "engine/scene/mesh.hpp"
#include "game/content/models_build.hpp"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <mutex>

namespace game::content {

using engine::MeshLibrary;
using palette::hex;

namespace {

glm::vec4 shade(glm::vec4 c, float f) {
    return {c.x * f, c.y * f, c.z * f, c.w};
}

void add(MeshBuilder& b) {
    MeshLibrary::get().add(b.finish());
}

glm::mat4 rotY(float deg) {
    return glm::rotate(glm::mat4(1.0f), glm::radians(deg), {0, 1, 0});
}
glm::mat4 rotX(float deg) {
    return glm::rotate(glm::mat4(1.0f), glm::radians(deg), {1, 0, 0});
}
glm::mat4 rotZ(float deg) {
    return glm::rotate(glm::mat4(1.0f), glm::radians(deg), {0, 0, 1});
}
glm::mat4 at(glm::vec3 p) {
    return glm::translate(glm::mat4(1.0f), p);
}

// ---------------------------------------------------------------------------
// Plain shapes

void basicShapes() {
    {
        MeshBuilder b("cube");
        b.box({0, 0, 0}, {1, 1, 1}, hex(0xFFFFFF));
        add(b);
    }
    {
        MeshBuilder b("sphere");
        b.sphere({0, 0, 0}, 0.5f, 6, 10, hex(0xFFFFFF));
        add(b);
    }
    {
        // An iron ball with a band, 0.8 in radius (the cannon ball's collider).
        MeshBuilder b("cannonball");
        b.sphere({0, 0, 0}, 0.8f, 7, 12, hex(0x3A3F4B));
        b.setTransform(rotX(90.0f));
        b.torus({0, 0, 0}, 0.8f, 0.06f, 16, 4, hex(0xC9A227));
        add(b);
    }
    {
        // Seen from afar (a few pixels across): the same ball and band, coarser.
        MeshBuilder b("cannonball.far");
        b.sphere({0, 0, 0}, 0.8f, 5, 8, hex(0x3A3F4B));
        b.setTransform(rotX(90.0f));
        b.torus({0, 0, 0}, 0.8f, 0.06f, 8, 3, hex(0xC9A227));
        add(b);
    }
}

// ---------------------------------------------------------------------------
// Pickups and hazards (each about 1 unit, centred on the pickup's origin)

void pickups() {
    const glm::vec4 gold = hex(0xF5C542), darkGold = hex(0xD99A1E);
    {
        // A coin standing on its edge, facing +Z.
        MeshBuilder b("coin");
        b.setTransform(rotX(90.0f));
        b.cylinder({0, -0.08f, 0}, 0.45f, 0.16f, 14, gold);
        b.cylinder({0, 0.08f, 0}, 0.3f, 0.02f, 14, darkGold);
        b.cylinder({0, -0.10f, 0}, 0.3f, 0.02f, 14, darkGold);
        b.resetTransform();
        b.star({0, 0, 0.1f}, 0.2f, 0.09f, 5, 0.03f, hex(0xFFF1B0));
        add(b);
    }
    {
        // From afar: the same coin with fewer sides.
        MeshBuilder b("coin.far");
        b.setTransform(rotX(90.0f));
        b.cylinder({0, -0.08f, 0}, 0.45f, 0.16f, 9, gold);
        b.cylinder({0, 0.08f, 0}, 0.3f, 0.02f, 9, darkGold);
        b.cylinder({0, -0.10f, 0}, 0.3f, 0.02f, 9, darkGold);
        b.resetTransform();
        b.star({0, 0, 0.1f}, 0.2f, 0.09f, 5, 0.03f, hex(0xFFF1B0));
        add(b);
    }
    auto key = [&](const char* name, float s, glm::vec4 body, glm::vec4 gem) {
        MeshBuilder b(name);
        b.setTransform(glm::scale(glm::mat4(1.0f), glm::vec3(s)));
        // Bow (a ring standing up), shaft, two teeth.
        b.setTransform(glm::scale(glm::mat4(1.0f), glm::vec3(s)) * at({0, 0.22f, 0}) * rotX(90.0f));
        b.torus({0, 0, 0}, 0.17f, 0.06f, 12, 4, body);
        b.setTransform(glm::scale(glm::mat4(1.0f), glm::vec3(s)));
        b.box({0, -0.12f, 0}, {0.09f, 0.5f, 0.09f}, body);
        b.box({0.08f, -0.32f, 0}, {0.12f, 0.07f, 0.08f}, body);
        b.box({0.07f, -0.2f, 0}, {0.09f, 0.06f, 0.08f}, body);
        b.sphere({0, 0.22f, 0}, 0.07f, 3, 6, gem);
        add(b);
    };
    key("key", 1.6f, gold, hex(0x3EC1F3));
    key("bigkey", 3.2f, hex(0xFFB347), hex(0xE5484D));
    {
        // A heart of two balls and a point, facing +Z.
        MeshBuilder b("heart");
        const glm::vec4 red = hex(0xFF4D6D);
        b.sphere({-0.17f, 0.1f, 0}, 0.24f, 5, 8, red);
        b.sphere({0.17f, 0.1f, 0}, 0.24f, 5, 8, red);
        b.setTransform(rotZ(180.0f));
        b.cone({0, 0.02f, 0}, 0.36f, 0.45f, 8, red);
        b.resetTransform();
        b.box({0, 0.05f, 0}, {0.14f, 0.38f, 0.42f}, hex(0xFFFFFF));
        b.box({0, 0.05f, 0}, {0.38f, 0.14f, 0.42f}, hex(0xFFFFFF));
        add(b);
    }
    {
        // A light bulb: glass ball, neck, screw base.
        MeshBuilder b("bulb");
        b.sphere({0, 0.12f, 0}, 0.3f, 6, 10, hex(0xFFF4A3));
        b.cylinder({0, -0.22f, 0}, 0.14f, 0.16f, 10, hex(0xFFE066), 0.18f);
        b.cylinder({0, -0.36f, 0}, 0.13f, 0.14f, 10, hex(0x9AA0A6));
        b.cone({0, -0.44f, 0}, 0.1f, -0.0001f, 8, hex(0x555B66));
        b.cylinder({0, -0.44f, 0}, 0.06f, 0.08f, 8, hex(0x555B66));
        add(b);
    }
    {
        // An hourglass: two glass cones with sand, wooden ends and posts.
        MeshBuilder b("hourglass");
        const glm::vec4 wood = hex(0xA86B3C), glass = hex(0xBFE9FF), sand = hex(0xF2C14E);
        b.cylinder({0, 0.36f, 0}, 0.32f, 0.08f, 8, wood);
        b.cylinder({0, -0.44f, 0}, 0.32f, 0.08f, 8, wood);
        b.cylinder({0, -0.36f, 0}, 0.24f, 0.36f, 8, glass, 0.04f);
        b.cylinder({0, 0.0f, 0}, 0.04f, 0.36f, 8, glass, 0.24f);
        b.cylinder({0, -0.36f, 0}, 0.18f, 0.12f, 8, sand, 0.1f);
        b.cylinder({0, 0.18f, 0}, 0.1f, 0.14f, 8, sand, 0.2f);
        for (int i = 0; i < 3; ++i) {
            const float a = glm::two_pi<float>() * static_cast<float>(i) / 3.0f;
            b.box({std::cos(a) * 0.27f, 0, std::sin(a) * 0.27f}, {0.05f, 0.74f, 0.05f}, wood);
        }
        add(b);
    }
    {
        // The taken effect: a burst of little stars and a ring (drawn additively).
        MeshBuilder b("sparkle");
        const glm::vec4 c = hex(0xFFF6C8);
        for (int i = 0; i < 8; ++i) {
            const float a = glm::two_pi<float>() * static_cast<float>(i) / 8.0f;
            const float r = 0.45f + 0.15f * static_cast<float>(i % 2);
            b.setTransform(
                at({std::cos(a) * r, 0.1f + 0.25f * std::sin(a * 3.0f), std::sin(a) * r}) *
                rotY(-glm::degrees(a) + 90.0f));
            b.star({0, 0, 0}, 0.12f, 0.05f, 4, 0.02f, c);
        }
        b.resetTransform();
        b.ring({0, 0, 0}, 0.5f, 0.6f, 20, shade(c, 0.8f));
        b.setTransform(rotY(45.0f));
        b.star({0, 0.1f, 0}, 0.3f, 0.08f, 4, 0.02f, hex(0xFFFFFF));
        add(b);
    }
    {
        // Spikes: a steel plate with a 3x3 bed of cones, 1.5 x 0.8 x 1.5, resting on y = 0.
        MeshBuilder b("spikes");
        b.box({0, 0.05f, 0}, {1.5f, 0.1f, 1.5f}, hex(0x5C6370), hex(0x6E7681));
        for (int x = -1; x <= 1; ++x) {
            for (int z = -1; z <= 1; ++z) {
                b.cone({static_cast<float>(x) * 0.48f, 0.1f, static_cast<float>(z) * 0.48f}, 0.18f,
                       0.7f, 6, hex(0xC7CED6));
            }
        }
        add(b);
    }
}

// ---------------------------------------------------------------------------
// The end door: two leaves (blend shapes 0 and 1 slide each open), the frame, the
// portal of an end trigger.

void doorModels() {
    {
        MeshBuilder b("door");
        const glm::vec4 wood = hex(0x8B5A2B), plank = hex(0xA06A35), iron = hex(0x4A4E57),
                        gold = hex(0xF5C542);
        auto leaf = [&](float side) {
            const float cx = side * 0.45f;
            b.box({cx, 1.2f, 0}, {0.88f, 2.4f, 0.12f}, wood);
            for (int i = 0; i < 4; ++i) {
                b.box({cx + side * (-0.33f + 0.22f * static_cast<float>(i)), 1.2f, 0.07f},
                      {0.17f, 2.3f, 0.03f}, plank);
            }
            b.box({cx, 0.5f, 0.09f}, {0.86f, 0.08f, 0.04f}, iron);
            b.box({cx, 1.9f, 0.09f}, {0.86f, 0.08f, 0.04f}, iron);
            b.box({side * 0.1f, 1.15f, 0.11f}, {0.05f, 0.22f, 0.05f}, gold);
        };
        const std::size_t l0 = b.vertexCount();
        leaf(-1.0f);
        const std::size_t l1 = b.vertexCount();
        leaf(1.0f);
        const std::size_t l2 = b.vertexCount();
        // Stage 0 slides the left leaf into the wall, stage 1 the right one.
        b.addBlendShape("OpenLeft", l0, l1, {-0.9f, 0, 0});
        b.addBlendShape("OpenRight", l1, l2, {0.9f, 0, 0});
        add(b);
    }
    {
        MeshBuilder b("doorframe");
        const glm::vec4 stone = hex(0xB9B3A7), top = hex(0xD8D2C4), gold = hex(0xF5C542);
        b.box({-1.1f, 1.35f, 0}, {0.3f, 2.7f, 0.5f}, stone, top);
        b.box({1.1f, 1.35f, 0}, {0.3f, 2.7f, 0.5f}, stone, top);
        b.box({0, 2.6f, 0}, {2.5f, 0.3f, 0.55f}, stone, top);
        b.box({0, 0.02f, 0.3f}, {2.2f, 0.04f, 0.5f}, shade(stone, 0.85f));
        b.setTransform(at({0, 2.6f, 0.3f}));
        b.star({0, 0, 0}, 0.22f, 0.1f, 5, 0.05f, gold);
        add(b);
    }
    {
        // The glowing arch of an end trigger.
        MeshBuilder b("portal");
        const glm::vec4 c = hex(0x7CF3FF);
        b.setTransform(at({0, 1.2f, 0}) * rotX(90.0f));
        b.torus({0, 0, 0}, 1.0f, 0.1f, 20, 4, c);
        b.setTransform(at({0, 1.2f, 0}) * rotX(90.0f) * glm::scale(glm::mat4(1.0f), {1, 1, 1}));
        b.ring({0, 0, 0}, 0.0f, 0.9f, 20, shade(c, 0.55f));
        b.resetTransform();
        b.ring({0, 0.02f, 0}, 0.0f, 1.0f, 16, shade(c, 0.7f));
        add(b);
    }
}

// ---------------------------------------------------------------------------
// Markers and effects of the characters

void effectModels() {
    {
        // Under-foot marker, seen from above: a ring with an arrow pointing forward.
        MeshBuilder b("marker");
        const glm::vec4 c = hex(0xFFFFFF);
        b.ring({0, 0.03f, 0}, 0.42f, 0.55f, 20, c);
        b.triangle({0, 0.03f, 0.8f}, {0.2f, 0.03f, 0.58f}, {-0.2f, 0.03f, 0.58f}, c);
        add(b);
    }
    {
        // Dash streaks behind the character.
        MeshBuilder b("dash");
        const glm::vec4 c = hex(0xBDF4FF);
        for (int i = 0; i < 5; ++i) {
            const float x = -0.4f + 0.2f * static_cast<float>(i);
            const float y = 0.4f + 0.25f * static_cast<float>((i * 3) % 5);
            const float len = 0.7f + 0.25f * static_cast<float>(i % 3);
            b.quad({x, y, -0.3f}, {x, y, -0.3f - len}, {x, y + 0.06f, -0.3f - len},
                   {x, y + 0.06f, -0.3f}, c);
        }
        add(b);
    }
}

// ---------------------------------------------------------------------------
// Characters: a stand-in skin of rigid parts. The body mesh is the torso, standing
// on its origin at the hips (the Body object sits 0.85 above the character's feet);
// its parts (".head", ".armL", ".armR", ".legL", ".legR") hang from the joints of
// the limb objects below Body: the head from the neck (0, 0.6, 0) up, the upper
// arms from the shoulders (+-0.32, 0.53, 0) down, the thighs from the hips
// (+-0.13, 0, 0) down. The lower limbs (".foreArmL", ".foreArmR", ".shinL",
// ".shinR") hang from their own objects below those: the elbows 0.27 below the
// shoulders, the knees 0.42 below the hips.

struct Outfit {
    glm::vec4 skin, shirt, trim, pants, shoes, hair;
};

void characterParts(const std::string& body, int kind, const Outfit& o) {
    {
        MeshBuilder b(body);
        if (kind == 2) { // robot: a boxy chest with a panel
            b.box({0, 0.3f, 0}, {0.52f, 0.6f, 0.34f}, o.shirt);
            b.box({0, 0.36f, 0.175f}, {0.3f, 0.22f, 0.02f}, o.trim);
            b.box({-0.07f, 0.38f, 0.19f}, {0.06f, 0.06f, 0.02f}, hex(0xFF5A5F));
            b.box({0.07f, 0.38f, 0.19f}, {0.06f, 0.06f, 0.02f}, hex(0x7CF3A0));
        } else {
            b.setTransform(at({0, 0.0f, 0}));
            b.cylinder({0, 0.0f, 0}, 0.22f, 0.6f, 8, o.shirt, 0.26f);
            b.resetTransform();
            b.box({0, 0.05f, 0}, {0.48f, 0.1f, 0.3f}, o.trim); // belt
            if (kind == 1) {                                   // knight: a chest plate and a cape
                b.box({0, 0.36f, 0.17f}, {0.36f, 0.36f, 0.06f}, o.trim);
                b.box({0, 0.25f, -0.19f}, {0.46f, 0.62f, 0.04f}, o.hair);
            } else { // runner: a stripe and a backpack
                b.box({0, 0.38f, 0.2f}, {0.4f, 0.08f, 0.04f}, o.trim);
                b.box({0, 0.32f, -0.22f}, {0.32f, 0.36f, 0.16f}, o.pants);
            }
        }
        add(b);
    }
    {
        MeshBuilder b(body + ".head");
        if (kind == 2) {
            b.box({0, 0.2f, 0}, {0.38f, 0.34f, 0.34f}, o.shirt);
            b.box({0, 0.22f, 0.175f}, {0.3f, 0.1f, 0.02f}, hex(0x7CF3FF)); // visor
            b.cylinder({0, 0.37f, 0}, 0.02f, 0.16f, 5, o.trim);
            b.sphere({0, 0.55f, 0}, 0.05f, 3, 6, hex(0xFF5A5F));
        } else {
            b.box({0, 0.05f, 0}, {0.14f, 0.1f, 0.14f}, o.skin); // neck
            b.sphere({0, 0.24f, 0}, 0.19f, 5, 8, o.skin);
            b.box({-0.07f, 0.27f, 0.17f}, {0.04f, 0.06f, 0.02f}, hex(0x22252B));
            b.box({0.07f, 0.27f, 0.17f}, {0.04f, 0.06f, 0.02f}, hex(0x22252B));
            if (kind == 1) { // helmet with a plume
                b.cylinder({0, 0.22f, 0}, 0.22f, 0.24f, 8, o.trim, 0.2f);
                b.box({0, 0.3f, 0.2f}, {0.3f, 0.05f, 0.04f}, shade(o.trim, 0.6f));
                b.box({0, 0.5f, -0.05f}, {0.06f, 0.14f, 0.3f}, o.hair);
            } else { // cap
                b.cylinder({0, 0.3f, 0}, 0.2f, 0.1f, 8, o.shirt, 0.17f);
                b.box({0, 0.33f, 0.17f}, {0.26f, 0.03f, 0.16f}, o.shirt);
                b.box({0, 0.18f, -0.14f}, {0.3f, 0.14f, 0.1f}, o.hair);
            }
        }
        add(b);
    }
    // Arms: the upper arm down to the elbow (0.27 below the shoulder), then the
    // forearm with the hand from the elbow down.
    for (int side = 0; side < 2; ++side) {
        MeshBuilder b(body + (side == 0 ? ".armL" : ".armR"));
        if (kind == 2) {
            b.box({0, -0.135f, 0}, {0.13f, 0.27f, 0.13f}, o.trim);
            b.sphere({0, -0.27f, 0}, 0.07f, 3, 6, o.shirt);
        } else {
            b.capsule({0, -0.27f, 0}, 0.075f, 0.21f, 6, o.shirt);
        }
        add(b);
    }
    for (int side = 0; side < 2; ++side) {
        MeshBuilder b(body + (side == 0 ? ".foreArmL" : ".foreArmR"));
        if (kind == 2) {
            b.box({0, -0.105f, 0}, {0.12f, 0.21f, 0.12f}, o.trim);
            b.box({0, -0.25f, 0}, {0.15f, 0.1f, 0.15f}, o.shirt);
        } else {
            b.capsule({0, -0.17f, 0}, 0.07f, 0.17f, 6, o.shirt);
            b.sphere({0, -0.25f, 0}, 0.08f, 3, 6, o.skin);
            if (kind == 1 && side == 1) { // the knight's sword
                b.box({0, -0.28f, 0.22f}, {0.04f, 0.04f, 0.5f}, hex(0xD7DDE3));
                b.box({0, -0.28f, 0.0f}, {0.16f, 0.04f, 0.04f}, hex(0xF5C542));
            }
        }
        add(b);
    }
    // Legs: the thigh down to the knee (0.42 below the hip), then the shin with the
    // shoe from the knee down.
    for (int side = 0; side < 2; ++side) {
        MeshBuilder b(body + (side == 0 ? ".legL" : ".legR"));
        if (kind == 2) {
            b.box({0, -0.21f, 0}, {0.16f, 0.42f, 0.16f}, o.pants);
            b.sphere({0, -0.42f, 0}, 0.085f, 3, 6, o.trim);
        } else {
            b.capsule({0, -0.42f, 0}, 0.09f, 0.32f, 6, o.pants);
        }
        add(b);
    }
    for (int side = 0; side < 2; ++side) {
        MeshBuilder b(body + (side == 0 ? ".shinL" : ".shinR"));
        if (kind == 2) {
            b.box({0, -0.17f, 0}, {0.15f, 0.34f, 0.15f}, o.pants);
            b.box({0, -0.38f, 0.04f}, {0.2f, 0.1f, 0.28f}, o.shoes);
        } else {
            b.capsule({0, -0.3f, 0}, 0.085f, 0.3f, 6, o.pants);
            b.box({0, -0.38f, 0.05f}, {0.17f, 0.1f, 0.28f}, o.shoes);
        }
        add(b);
    }
}

std::vector<std::vector<std::string>>& characterNames() {
    static std::vector<std::vector<std::string>> names;
    return names;
}
std::vector<std::vector<std::string>>& birdNames() {
    static std::vector<std::vector<std::string>> names;
    return names;
}

void characterModels() {
    struct Model {
        const char* name;
        int kind;
        std::vector<Outfit> outfits;
    };
    const glm::vec4 light = hex(0xF2C7A5), tan = hex(0xC98E62), dark = hex(0x8D5A3B);
    const std::vector<Model> all = {
        {"runner",
         0,
         {{light, hex(0xE5484D), hex(0xFFFFFF), hex(0x2F4B7C), hex(0xF7F7F2), hex(0x5A3A22)},
          {tan, hex(0x3E7BFA), hex(0xFFD23F), hex(0x3A3F4B), hex(0xE5484D), hex(0x1F1B18)},
          {dark, hex(0x2EC4B6), hex(0xFF9F1C), hex(0x6B4E9B), hex(0x2B2D42), hex(0x111111)}}},
        {"knight",
         1,
         {{light, hex(0x9AA5B1), hex(0xD7DDE3), hex(0x5C6370), hex(0x3A3F4B), hex(0xC0392B)},
          {tan, hex(0xC9A227), hex(0xF5C542), hex(0x7A4A26), hex(0x4A2E19), hex(0x2E86DE)},
          {dark, hex(0x3A3F4B), hex(0x6E7681), hex(0x22252B), hex(0x111111), hex(0x8E44AD)}}},
        {"robot",
         2,
         {{light, hex(0xFF9F1C), hex(0x5C6370), hex(0x3A3F4B), hex(0x22252B), hex(0xFFFFFF)},
          {light, hex(0x2EC4B6), hex(0xE7ECEF), hex(0x33566B), hex(0x22252B), hex(0xFFFFFF)},
          {light, hex(0x8E6BD8), hex(0xFFD23F), hex(0x3D2C5E), hex(0x22252B), hex(0xFFFFFF)}}},
    };
    characterNames().clear();
    for (const Model& m : all) {
        std::vector<std::string> names;
        for (std::size_t v = 0; v < m.outfits.size(); ++v) {
            const std::string body = std::string("char_") + m.name + "_" + std::to_string(v);
            characterParts(body, m.kind, m.outfits[v]);
            names.push_back(body);
        }
        characterNames().push_back(std::move(names));
    }
}

// ---------------------------------------------------------------------------
// Birds: the body mesh is the trunk around the bird's origin; its parts hang from
// the joints of the limb objects below Body: ".head" from the neck (0, 0.12, 0.22),
// ".wingL" / ".wingR" from the shoulders (+-0.16, 0.06, 0) spreading along -X / +X
// (flapping about Z), ".tail" from (0, 0.02, -0.26) along -Z.

struct Plumage {
    glm::vec4 body, belly, wing, beak, tail;
};

void birdParts(const std::string& body, int kind, const Plumage& p) {
    {
        MeshBuilder b(body);
        if (kind == 0) { // sparrow: round and short
            b.ellipsoid({0, 0, 0}, {0.22f, 0.2f, 0.28f}, 5, 8, p.body);
            b.ellipsoid({0, -0.05f, 0.06f}, {0.17f, 0.14f, 0.2f}, 4, 8, p.belly);
        } else { // parrot: slim
            b.ellipsoid({0, 0, 0}, {0.17f, 0.19f, 0.32f}, 5, 8, p.body);
            b.ellipsoid({0, -0.05f, 0.08f}, {0.12f, 0.13f, 0.2f}, 4, 8, p.belly);
        }
        add(b);
    }
    {
        MeshBuilder b(body + ".head");
        const float r = kind == 0 ? 0.15f : 0.14f;
        b.sphere({0, 0.05f, 0.03f}, r, 4, 8, p.body);
        b.setTransform(at({0, 0.03f, 0.03f + r * 0.9f}) * rotX(kind == 0 ? 90.0f : 110.0f));
        b.cone({0, 0, 0}, 0.05f, kind == 0 ? 0.12f : 0.15f, 5, p.beak);
        b.resetTransform();
        b.box({-0.07f, 0.09f, 0.03f + r * 0.8f}, {0.03f, 0.04f, 0.03f}, hex(0x111111));
        b.box({0.07f, 0.09f, 0.03f + r * 0.8f}, {0.03f, 0.04f, 0.03f}, hex(0x111111));
        if (kind == 1) { // a crest
            b.box({0, 0.22f, 0.0f}, {0.03f, 0.12f, 0.12f}, p.tail);
        }
        add(b);
    }
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? -1.0f : 1.0f;
        MeshBuilder b(body + (side == 0 ? ".wingL" : ".wingR"));
        const float span = kind == 0 ? 0.45f : 0.55f;
        b.quad({0, 0, 0.14f}, {s * span, 0, 0.04f}, {s * span, 0, -0.12f}, {0, 0, -0.16f}, p.wing);
        b.quad({0, -0.01f, -0.16f}, {s * span, -0.01f, -0.12f}, {s * span, -0.01f, 0.04f},
               {0, -0.01f, 0.14f}, shade(p.wing, 0.8f));
        b.triangle({s * span, 0.002f, 0.04f}, {s * (span + 0.14f), 0.002f, -0.06f},
                   {s * span, 0.002f, -0.12f}, p.tail);
        add(b);
    }
    {
        MeshBuilder b(body + ".tail");
        if (kind == 0) {
            b.box({0, 0, -0.1f}, {0.22f, 0.04f, 0.2f}, p.tail);
        } else {
            b.setTransform(rotX(-12.0f));
            b.box({0, 0, -0.27f}, {0.1f, 0.03f, 0.55f}, p.tail);
            b.box({0.08f, -0.01f, -0.22f}, {0.06f, 0.03f, 0.45f}, p.wing);
            b.box({-0.08f, -0.01f, -0.22f}, {0.06f, 0.03f, 0.45f}, p.wing);
        }
        add(b);
    }
}

void birdModels() {
    struct Model {
        const char* name;
        int kind;
        std::vector<Plumage> plumages;
    };
    const std::vector<Model> all = {
        {"sparrow",
         0,
         {{hex(0x9C6B3F), hex(0xF1DEC0), hex(0x6E4A2A), hex(0xF5A623), hex(0x5A3A22)},
          {hex(0x3E7BFA), hex(0xDDEBFF), hex(0x2A55B8), hex(0xF5A623), hex(0x1D3F8A)},
          {hex(0xE5484D), hex(0xFFE3D3), hex(0xA32D31), hex(0x3A3F4B), hex(0x7A1F22)}}},
        {"parrot",
         1,
         {{hex(0x2ECC71), hex(0xF7DC6F), hex(0x1E8449), hex(0xF39C12), hex(0x3E7BFA)},
          {hex(0xE74C3C), hex(0xF5C542), hex(0x2E86DE), hex(0x2B2D42), hex(0xF39C12)},
          {hex(0x8E6BD8), hex(0xF7F7F2), hex(0x5B3EA8), hex(0xF5C542), hex(0x2EC4B6)}}},
    };
    birdNames().clear();
    for (const Model& m : all) {
        std::vector<std::string> names;
        for (std::size_t v = 0; v < m.plumages.size(); ++v) {
            const std::string body = std::string("bird_") + m.name + "_" + std::to_string(v);
            birdParts(body, m.kind, m.plumages[v]);
            names.push_back(body);
        }
        birdNames().push_back(std::move(names));
    }
}

} // namespace

void registerModels() {
    static std::once_flag once;
    std::call_once(once, [] {
        basicShapes();
        pickups();
        doorModels();
        effectModels();
        characterModels();
        birdModels();
    });
}

const std::vector<std::vector<std::string>>& characterBodies() {
    registerModels();
    return characterNames();
}

const std::vector<std::vector<std::string>>& birdBodies() {
    registerModels();
    return birdNames();
}

} // namespace game::content
