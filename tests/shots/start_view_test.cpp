// The first view of a level once the skill shop closes: the follow camera shows the
// whole character, feet included, with no wall between, even where the start is a
// dead end with the outer wall right behind the character; and what the camera
// looks down on beyond that wall is ground, not the sky.

#include "shot_harness.hpp"

namespace shots {
namespace {

struct StartCase {
    const char* name;
    int scene; // build index of the scene that holds the level
    int level;
    int width;
    int height;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const testing::TestParamInfo<StartCase>& caseInfo) {
    return caseInfo.param.name;
}

class StartView : public LevelShot, public testing::WithParamInterface<StartCase> {
protected:
    void SetUp() override {
        const StartCase& c = GetParam();
        open(c.width, c.height, c.scene, c.level);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        playFromTheShop();
    }

    // What a straight line from the camera to `p` meets first, the character's own
    // colliders and limbs left out; nothing when the way is clear.
    engine::GameObject* firstInTheWay(const glm::vec3& p) {
        const glm::vec3 from = activeCamera().gameObject().position();
        const glm::vec3 towards = p - from;
        const float full = glm::length(towards);
        std::uint32_t mask = engine::kDefaultRaycastLayers;
        if (const int limbs = engine::layers::fromName("Ragdoll"); limbs >= 0) {
            mask &= ~(1u << static_cast<unsigned>(limbs));
        }
        const engine::GameObject* self = &hub->_character->root();
        glm::vec3 at = from;
        float left = full - 0.05f;
        for (int tries = 0; tries < 8 && left > 0.0f; ++tries) {
            engine::RaycastHit hit;
            if (!engine::physics()->raycast(at, towards / full, left, hit, {.layerMask = mask}) ||
                !hit.gameObject) {
                return nullptr;
            }
            if (&hit.gameObject->root() != self) {
                return hit.gameObject.get();
            }
            at = hit.point + towards / full * 0.01f;
            left -= hit.distance + 0.01f;
        }
        return nullptr;
    }
};

TEST_P(StartView, TheFirstViewShowsTheWholeCharacterWithNoWallInFront) {
    frames(10);
    ASSERT_EQ(&activeCamera().gameObject(), hub->char_Cam.get());
    keep(picture(), std::string("start-") + GetParam().name);

    const glm::vec3 feet = hub->_character->position() + glm::vec3(0.0f, 0.1f, 0.0f);
    const glm::vec3 head = hub->_character->position() + glm::vec3(0.0f, 1.8f, 0.0f);
    for (const auto& [part, p] : {std::pair{"feet", feet}, std::pair{"head", head}}) {
        const auto s = project(p);
        ASSERT_TRUE(s.has_value()) << "the character's " << part << " are behind the camera";
        EXPECT_GE(s->x, 0) << part;
        EXPECT_LT(s->x, width()) << part;
        EXPECT_GE(s->y, 0) << part;
        EXPECT_LT(s->y, height() - height() / 20) << "the " << part << " are off the bottom";
        engine::GameObject* blocker = firstInTheWay(p);
        EXPECT_EQ(blocker, nullptr)
            << "the character's " << part << " are hidden behind " << blocker->name();
    }
    // Along the bottom edge, nearest the camera, the view meets something: over an
    // outer wall that is the ground round the maze.
    for (const float share : {0.05f, 0.5f, 0.95f}) {
        const float x = share * static_cast<float>(width());
        EXPECT_NE(seenAt(x, static_cast<float>(height() - 2)), Seen::Sky)
            << "sky at the bottom of the screen, " << x << " across";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, StartView,
                         testing::Values(StartCase{"Level1Portrait", 3, 1, 540, 960},
                                         StartCase{"Level1Landscape", 3, 1, 1280, 720},
                                         StartCase{"Level12Portrait", 4, 12, 540, 960},
                                         StartCase{"Level27Portrait", 5, 27, 1080, 2400},
                                         StartCase{"Level27Landscape", 5, 27, 1280, 720}),
                         caseName);

} // namespace
} // namespace shots
