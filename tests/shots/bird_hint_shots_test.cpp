// Pictures of the real level scenes at a portrait and a landscape size: the lit hint
// path from the character's view and from above, the bird flying and banking in the
// view from above, and a taken key dissolving. Each is checked against what was lit,
// flown or dissolved.

#include "shot_harness.hpp"

#include "engine/anim/animation.hpp"
#include "engine/physics/physics.hpp"
#include "game/bird/move_button.hpp"
#include "game/powerups/dissolve.hpp"
#include "game/powerups/hint.hpp"

#include <cmath>

namespace shots {
namespace {

// The name does double duty: it ends the googletest case name and the name of each kept picture,
// so it must be unique in the list and hold only letters, digits and underscores.
struct Size {
    const char* name;
    int width;
    int height;
};

// googletest finds this by argument-dependent lookup when it reports a parameter; without it the
// struct would be printed as raw bytes.
void PrintTo(const Size& c, std::ostream* os) {
    *os << c.name;
}

class Pictures : public LevelShot, public testing::WithParamInterface<Size> {
protected:
    // A skip or fatal failure inside open only returns from open, so it is checked here before the
    // shop is touched. The same holds one level up: each test repeats the check after calling
    // play.
    void play(int buildIndex, int level) {
        open(GetParam().width, GetParam().height, buildIndex, level);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        playFromTheShop();
    }
    std::string shotName(const char* what) const {
        return std::string(what) + "-" + GetParam().name;
    }
    // Pixels that drawing `parts` changes, and how many of them are warm (the hint
    // path's yellows and oranges).
    std::pair<int, int> drawnBy(const engine::Bitmap& shot,
                                const std::vector<engine::Component*>& parts) {
        // The second picture is drawn with the parts hidden, so the scene and camera must still be
        // as they were when shot was taken; otherwise other differences count as the parts'
        // pixels.
        const engine::Bitmap bare = without(parts);
        const Change c = changed(shot, bare);
        int warm = 0;
        for (const auto& [x, y] : c.pixels) {
            const Rgb p = at(shot, x, y);
            // Red must lead blue by more than 0.1 and green must also exceed blue: (0.9, 0.6, 0.2)
            // counts, while a grey or a pure red such as (0.9, 0.1, 0.1) does not.
            warm += p.r > p.b + 0.1f && p.g > p.b ? 1 : 0;
        }
        return {static_cast<int>(c.pixels.size()), warm};
    }
    // Searches only below the first child of the level whose name is the stored CurrentLevel
    // number, and gives null when no level has that name.
    engine::GameObject* levelPart(const std::string& name) {
        for (const auto& l : hub->Levels) {
            if (l && l->name() == std::to_string(game::SecurePrefs::GetInt("CurrentLevel", 1))) {
                return l->child(0)->find(name);
            }
        }
        return nullptr;
    }
};

TEST_P(Pictures, TheLitHintPathShowsFromTheCharactersViewAndFromAbove) {
    game::SecurePrefs::SetInt("Hint", 5);
    play(4, 12);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const game::Hint* hints = game::Hint::instance.get();
    ASSERT_TRUE(framesUntil([&] { return !hints->currentLevel_Hints.empty(); }, 90));
    engine::GameObject* hintButton = inGame().child(5)->child(1);
    for (int i = 0; i < 3; ++i) {
        tap(*hintButton);
    }
    // Each tap spends one hint, so the 5 stored before play leave 2 after three taps.
    ASSERT_EQ(game::SecurePrefs::GetInt("Hint", 0), 2);
    std::vector<engine::Component*> lit;
    for (std::size_t i = 0; i < 3; ++i) {
        engine::GameObject* piece = hints->currentLevel_Hints[i].get();
        // Ties the pixel counts below to pieces the taps really lit: each must carry the hint
        // material before its renderers are collected.
        ASSERT_EQ(piece->getComponent<engine::Renderer>()->sharedMaterial(), hints->hint_shader);
        for (engine::Component* c : partsOf<engine::Renderer>(*piece)) {
            lit.push_back(c);
        }
    }
    frames(2);
    const engine::Bitmap near = picture();
    keep(near, shotName("hint-path-character"));
    const auto [nearPixels, nearWarm] = drawnBy(near, lit);
    // A fiftieth of the picture: 10368 pixels of 540x960. From above the path looks smaller, so
    // that check asks for a two-hundredth, 2592 pixels.
    EXPECT_GE(nearPixels, width() * height() / 50) << "the lit path hardly shows";
    EXPECT_GE(nearWarm, nearPixels * 3 / 5);

    switchView();
    const engine::Bitmap above = picture();
    keep(above, shotName("hint-path-above"));
    const auto [abovePixels, aboveWarm] = drawnBy(above, lit);
    EXPECT_GE(abovePixels, width() * height() / 200) << "the lit path hardly shows from above";
    EXPECT_GE(aboveWarm, abovePixels * 3 / 5);
}

TEST_P(Pictures, TheBirdFliesAndBanksFromAbove) {
    play(3, 5);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    switchView();
    engine::GameObject* bird = hub->_bird.get();
    const glm::vec3 from = bird->position();
    const auto* fly = game::MoveButton::instance.get();
    ASSERT_NE(fly, nullptr);
    const glm::vec2 button =
        fly->gameObject().getComponent<engine::RectTransform>()->screenRect().center();
    // If another element covered the button's centre, finger 2 would press that instead and the
    // bird would stay put.
    ASSERT_TRUE(isUnder(engine::ui::elementAt(button), fly->gameObject()));
    // Finger 2 holds the button while finger 3 drags 5 pixels a frame, 225 in all. Both stay down
    // until the picture and the checks are done, so the bird is caught in mid-turn.
    touch(engine::InputEvent::Kind::TouchDown, button, 2);
    glm::vec2 swipe{static_cast<float>(width()) * 0.6f, static_cast<float>(height()) * 0.5f};
    touch(engine::InputEvent::Kind::TouchDown, swipe, 3);
    frame();
    for (int i = 0; i < 45; ++i) {
        swipe.x += 5.0f;
        touch(engine::InputEvent::Kind::TouchMove, swipe, 3);
        frame();
    }
    const engine::Bitmap shot = picture();
    keep(shot, shotName("bird-banking"));
    auto* animator = bird->getComponent<engine::Animator>();
    EXPECT_GT(animator->getFloat("X"), 0.9f);
    EXPECT_GT(glm::distance(bird->position(), from), 3.0f) << "the bird did not fly";
    const float z = bird->child(0)->localEulerAngles().z;
    // Maps an angle above 180 to its negative equal, so 350 becomes -10 and a bank to either side
    // is measured by its size.
    const float roll = z > 180.0f ? z - 360.0f : z;
    EXPECT_GT(std::abs(roll), 10.0f) << "the bird's body does not bank";
    const Change drawn = changed(shot, without(partsOf<engine::Renderer>(*bird)));
    EXPECT_GE(static_cast<int>(drawn.pixels.size()), width() * height() / 400)
        << "the bird hardly shows";
    touch(engine::InputEvent::Kind::TouchUp, swipe, 3);
    touch(engine::InputEvent::Kind::TouchUp, button, 2);
    frame();
}

TEST_P(Pictures, ATakenKeyDissolvesWithAGlowingEdge) {
    play(4, 12);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    engine::GameObject* key = levelPart("KeysSmall")->child(0);
    ASSERT_NE(key, nullptr);
    // Taken, then seen from a few steps away along an open way.
    engine::GameObject* character = hub->_character.get();
    character->setPosition(key->position() - glm::vec3(0.0f, 1.0f, 0.0f));
    frames(2);
    ASSERT_EQ(key->tag(), "Untagged") << "the key was not taken";
    glm::vec3 away{0.0f};
    engine::physics()->syncTransforms();
    // Takes the first of four level directions with nothing hit within 5 units, which leaves 1.5
    // units to spare behind the spot 3.5 away. A zero vector afterwards means all four were
    // blocked.
    for (const glm::vec3 d :
         {glm::vec3(0, 0, 1), glm::vec3(0, 0, -1), glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0)}) {
        engine::RaycastHit hit;
        if (!engine::physics()->raycast(key->position(), d, 5.0f, hit,
                                        {.layerMask = engine::kDefaultRaycastLayers})) {
            away = d;
            break;
        }
    }
    ASSERT_NE(away, glm::vec3(0.0f)) << "no open way from the key";
    character->setPosition(key->position() + away * 3.5f - glm::vec3(0.0f, 1.0f, 0.0f));
    // The yaw points back along -away, from the character to the key: for away (1, 0, 0) it is -90
    // degrees.
    const float yaw = glm::degrees(std::atan2(-away.x, -away.z));
    hub->char_Cam->setEulerAngles({11.0f, yaw, 0.0f});
    engine::GameObject* ghost = key->child(0);
    auto* dissolve = ghost->getComponent<game::Dissolve>();
    // Long enough for the dissolve to pass 0.35, yet short enough that the ghost is still active
    // to be drawn.
    frames(70);
    ASSERT_TRUE(ghost->activeInHierarchy());
    ASSERT_GT(dissolve->dissolve_value, 0.35f);
    const engine::Bitmap shot = picture();
    keep(shot, shotName("key-dissolving"));
    const std::vector<engine::Component*> look = partsOf<engine::Renderer>(*ghost);
    const Change part = changed(shot, without(look));
    // Whole again for a moment: the cut-out left fewer of the key's pixels.
    engine::Material& m = ghost->getComponent<engine::Renderer>()->material();
    const float value = m.getFloat("Vector1_FEFF47F1");
    // At 0 the key is drawn uncut from the same spot, giving the full pixel count to compare with.
    // The saved value goes back once both pictures are taken.
    m.setFloat("Vector1_FEFF47F1", 0.0f);
    const engine::Bitmap wholeShot = redraw();
    const Change whole = changed(wholeShot, without(look));
    m.setFloat("Vector1_FEFF47F1", value);
    ASSERT_GE(whole.pixels.size(), 40u) << "the key does not show";
    // Cross-multiplied to stay in integers: the cut key must show under nine tenths of the whole
    // one, so at most 899 pixels against 1000.
    EXPECT_LT(part.pixels.size() * 10, whole.pixels.size() * 9) << "no cut-out";
    int edge = 0;
    for (const auto& [x, y] : part.pixels) {
        const Rgb p = at(shot, x, y);
        // Bright yellow to orange only: (1.0, 0.7, 0.2) counts, while white fails on its blue.
        edge += p.r > 0.8f && p.g > 0.5f && p.b < 0.4f ? 1 : 0;
    }
    EXPECT_GT(edge, 0) << "no glowing edge";
}

INSTANTIATE_TEST_SUITE_P(Shots, Pictures,
                         testing::Values(Size{"Portrait540x960", 540, 960},
                                         Size{"Landscape1280x720", 1280, 720}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace shots
