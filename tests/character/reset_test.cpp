// The full restart and the touch-stick reset in the real level scenes: taken pickups
// and keys come back for the current level's slot, dissolved keys stay gone, the
// character is back at the start and in control, and the stick is released, re-armed
// and shown only when asked in the character view.

#include "level_scene.hpp"

#include "engine/render/render.hpp"
#include "game/level/reset_all.hpp"

namespace {

using chartest::LevelSceneTest;
using engine::GameObject;
using game::ResetAll;

// No scene is loaded in a common set-up, because the tests need different build indices and
// levels. Each test calls load first, and the helpers below then look up content by name and index
// in whatever scene that brought in.
class LevelReset : public LevelSceneTest {
protected:
    ResetAll& resetAll() {
        ResetAll* r = ResetAll::instance.get();
        EXPECT_NE(r, nullptr);
        return *r;
    }

    // A part of a level object's content ("Coins", "StartPos", ...).
    GameObject* part(int level, const std::string& name) {
        // Levels are matched by object name, not by position: in build 4 the object named "18"
        // sits at index 8. Empty slots are skipped.
        for (const auto& l : hub->Levels) {
            if (l && l->name() == std::to_string(level)) {
                // The named groups hang below the level object's first child, so a level without
                // one yields null, just like an unknown level number. The tests assert on their
                // pointers before using them.
                return l->child(0) ? l->child(0)->find(name) : nullptr;
            }
        }
        return nullptr;
    }
    GameObject* pickup(int level, const std::string& group, std::size_t index) {
        GameObject* g = part(level, group);
        return g ? g->child(index) : nullptr;
    }

    // Taken as the character takes it: untagged, the body hidden, the effect shown.
    static void take(GameObject& p) {
        // The pickup's own object stays active. Child 0 is the body and child 1 the effect, which
        // is optional here.
        p.setTag("Untagged");
        p.child(0)->setActive(false);
        if (GameObject* effect = p.child(1)) {
            effect->setActive(true);
        }
    }
    // A key is built differently from a pickup: the renderer sits on the key itself and child 0 is
    // its effect. take() and collectable() therefore do not fit keys, since an active child 0
    // means "available" for a coin but "just taken" for a key.
    static void takeKey(GameObject& key) {
        key.setTag("Untagged");
        key.getComponent<engine::Renderer>()->setEnabled(false);
        key.child(0)->setActive(true);
    }
    // Both halves matter: a restored tag with a hidden body, or a visible body still tagged
    // "Untagged", counts as not restored.
    static bool collectable(const GameObject& p, const char* tag) {
        return p.tag() == tag && p.child(0)->activeSelf();
    }

    GameObject& stickRoot() { return *hub->Joystick; }
};

TEST_F(LevelReset, ACoinAndAHealTakenComeBackAndTheRestAreRetagged) {
    // A failed assertion inside load only leaves load itself. The wrapper turns that into the end
    // of this test, before the lookups below run on a scene that is not there.
    ASSERT_NO_FATAL_FAILURE(load(4, 12));
    GameObject* coin = pickup(12, "Coins", 0);
    GameObject* heal = pickup(12, "Heals", 0);
    GameObject* other = pickup(12, "Coins", 1);
    ASSERT_TRUE(coin && heal && other);
    take(*coin);
    take(*heal);
    frame();
    resetAll().ResetLevel();
    EXPECT_TRUE(collectable(*coin, "Coin"));
    EXPECT_TRUE(collectable(*heal, "Heal"));
    // This coin was never taken, so the reset has to leave it as usable as the two it brings back.
    EXPECT_TRUE(collectable(*other, "Coin"));
    // The sparkle of the taking is gone with it.
    frame();
    EXPECT_FALSE(coin->child(1)->activeSelf());
    EXPECT_FALSE(heal->child(1)->activeSelf());
}

struct HintCase {
    int buildIndex;
    int level;
};

void PrintTo(const HintCase& c, std::ostream* os) {
    *os << "level " << c.level << " in build " << c.buildIndex;
}

class LevelResetHint : public LevelReset, public ::testing::WithParamInterface<HintCase> {};

TEST_P(LevelResetHint, TakenHintAndTimePickupsAreBackWhateverTheSlot) {
    const HintCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(load(c.buildIndex, c.level));
    GameObject* hint = pickup(c.level, "Hints", 0);
    GameObject* time = pickup(c.level, "Times", 0);
    ASSERT_TRUE(hint && time) << "level " << c.level;
    take(*hint);
    take(*time);
    // No frame runs between the taking, the reset and the checks, so ResetLevel has to restore
    // tag, body and effect before it returns.
    resetAll().ResetLevel();
    EXPECT_TRUE(collectable(*hint, "AddHint")) << "level " << c.level;
    EXPECT_TRUE(collectable(*time, "AddTime")) << "level " << c.level;
    EXPECT_FALSE(hint->child(1)->activeSelf()) << "level " << c.level << ": the sparkle stays";
    EXPECT_FALSE(time->child(1)->activeSelf()) << "level " << c.level << ": the sparkle stays";
}

// The cases span builds 3, 4 and 5, with two levels from build 4, so the result cannot depend on
// one scene or one slot.
INSTANTIATE_TEST_SUITE_P(Levels, LevelResetHint,
                         ::testing::Values(HintCase{3, 1}, HintCase{4, 12}, HintCase{4, 18},
                                           HintCase{5, 27}),
                         [](const auto& param) {
                             // GoogleTest needs unique names within a suite. The level number
                             // alone is enough while no two cases share a level.
                             const auto& c = param.param;
                             return "Level" + std::to_string(c.level);
                         });

TEST_F(LevelReset, ATakenKeyComesBackAndADissolvedOneStaysGone) {
    ASSERT_NO_FATAL_FAILURE(load(4, 12));
    GameObject* taken = pickup(12, "KeysSmall", 0);
    GameObject* dissolved = pickup(12, "KeysSmall", 1);
    GameObject* big = part(12, "KeysBig");
    ASSERT_TRUE(taken && dissolved && big);
    takeKey(*taken);
    // A dissolved key has its whole object switched off, while a taken one stays active with only
    // its renderer off. The tag cannot tell them apart, as both are "Untagged" before the reset.
    dissolved->setTag("Untagged");
    dissolved->setActive(false);
    // Hiding the big keys first, and asserting that it worked, gives the last check of this test
    // something to prove: the group must be switched on again by the reset.
    hub->CloseKeyBig();
    ASSERT_FALSE(big->activeSelf());

    resetAll().ResetLevel();
    EXPECT_EQ(taken->tag(), "Key");
    EXPECT_TRUE(taken->getComponent<engine::Renderer>()->enabled());
    EXPECT_FALSE(taken->child(0)->activeSelf()) << "the key's sparkle stays";
    EXPECT_FALSE(dissolved->activeSelf());
    EXPECT_EQ(dissolved->tag(), "Untagged");
    EXPECT_TRUE(big->activeSelf());
}

TEST_F(LevelReset, Level18RestoresTheNinthSlot) {
    ASSERT_NO_FATAL_FAILURE(load(4, 18));
    GameObject* coin = pickup(18, "Coins", 2);
    ASSERT_NE(coin, nullptr);
    take(*coin);
    // Moved about 7 units away (5 along x and 5 along z), so the distance check below cannot pass
    // merely because the character never left its start.
    character->setPosition(character->position() + glm::vec3(5, 0, 5));
    resetAll().ResetLevel();
    EXPECT_TRUE(collectable(*coin, "Coin"));
    const glm::vec3 start = part(18, "StartPos")->position();
    EXPECT_NEAR(glm::distance(character->position(), start), 0.0f, 1e-4);
    ASSERT_EQ(hub->_birdPos.size(), 9u);
    // The ninth slot is index 8. The bird position and the level reference must both come from
    // that slot, not from an index equal to the level number, which would lie beyond the nine
    // entries.
    EXPECT_EQ(hub->currentBirdPos, hub->_birdPos[8]);
    EXPECT_EQ(hub->currentShowLevelRef, part(18, "ShowLevelRef")->position());
    // Level 9 of the same slot in the other scene is not this scene's: the ninth
    // level object here is level 18.
    EXPECT_EQ(hub->Levels[8]->name(), "18");
}

TEST_F(LevelReset, TheRestartReleasesTheStickAndGivesControlBack) {
    ASSERT_NO_FATAL_FAILURE(load(3, 4));
    const glm::vec2 at = stickPoint();
    touchDown(1, at);
    frame();
    // Full deflection, so the checks on speed and input after the reset start from values that are
    // not already zero.
    touchMove(1, at + glm::vec2(0, ringRadius()));
    frame();
    ASSERT_TRUE(stick->pressed);
    ASSERT_TRUE(state->Moving);
    controller->setEnabled(false); // as a hit or death leaves it
    character->setPosition(character->position() + glm::vec3(3, 0, 0));

    // Everything up to the start position check is read without a frame in between, so the
    // release, the idle state and the move back must all be done when ResetLevel returns.
    resetAll().ResetLevel();
    EXPECT_FALSE(stick->pressed);
    EXPECT_TRUE(state->Idle);
    EXPECT_FALSE(state->Moving);
    EXPECT_EQ(state->MovementSpeed, 0.0f);
    EXPECT_EQ(stick->input, glm::vec2(0.0f));
    EXPECT_TRUE(stick->actived);
    // The ring's background and the stick's root are switched separately: after a restart the root
    // is active while the background stays hidden.
    EXPECT_FALSE(stick->background->gameObject().activeSelf());
    EXPECT_TRUE(controller->enabled());
    EXPECT_TRUE(stickRoot().activeSelf()); // shown again at the end
    EXPECT_NEAR(glm::distance(character->position(), part(4, "StartPos")->position()), 0.0f, 1e-4);

    // The finger that was down no longer steers; a new one does.
    touchMove(1, at + glm::vec2(ringRadius(), 0));
    frame();
    EXPECT_FALSE(state->Moving);
    touchUp(1, at);
    frame();
    // A press at the centre without any drag is enough, because Moving follows a finger being down
    // and not the deflection.
    touchDown(2, at);
    frame();
    EXPECT_TRUE(state->Moving);
}

// One call of Joystick_Reset: its argument, which of the two cameras is active, and whether the
// stick's root should be active afterwards.
struct StickResetCase {
    int birdJoy;
    bool birdView;
    bool shown;
};

void PrintTo(const StickResetCase& c, std::ostream* os) {
    *os << "BirdJoy " << c.birdJoy << (c.birdView ? ", bird view" : ", character view");
}

class LevelStickReset : public LevelReset, public ::testing::WithParamInterface<StickResetCase> {};

TEST_P(LevelStickReset, TheStickIsShownOnlyWhenAskedInTheCharacterView) {
    const StickResetCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(load(3, 1));
    hub->bird_Cam->setActive(c.birdView);
    hub->char_Cam->setActive(!c.birdView);
    // A leftover input and a visible background are planted so that clearing them can be seen. The
    // checks for both hold in every case, including those where the stick ends up hidden.
    stick->input = {0.3f, 0.4f};
    stick->background->gameObject().setActive(true);
    resetAll().Joystick_Reset(c.birdJoy);
    EXPECT_EQ(stickRoot().activeSelf(), c.shown);
    EXPECT_FALSE(stick->background->gameObject().activeSelf());
    EXPECT_EQ(stick->input, glm::vec2(0.0f));
    EXPECT_TRUE(stick->actived);
}

// The stick appears for the argument 1 in the character view and in no other case listed. The case
// with 2 shows that a nonzero argument is not enough.
INSTANTIATE_TEST_SUITE_P(Cases, LevelStickReset,
                         ::testing::Values(StickResetCase{0, false, false},
                                           StickResetCase{0, true, false},
                                           StickResetCase{1, false, true},
                                           StickResetCase{1, true, false},
                                           StickResetCase{2, false, false}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return "BirdJoy" + std::to_string(c.birdJoy) +
                                    (c.birdView ? "_BirdView" : "_CharacterView");
                         });

TEST_F(LevelReset, TheOperationsAreCallableFromSceneData) {
    ASSERT_NO_FATAL_FAILURE(load(3, 1));
    hub->bird_Cam->setActive(false); // the character view
    // The three calls alternate between shown, hidden and shown, so after the first call each
    // check needs a real change and cannot pass on the state the call before it left.
    EXPECT_TRUE(engine::invokeMethod(resetAll(), "Joystick_Reset", {}, 1));
    EXPECT_TRUE(stickRoot().activeSelf());
    EXPECT_TRUE(engine::invokeMethod(resetAll(), "Joystick_Reset", {}, 0));
    EXPECT_FALSE(stickRoot().activeSelf());
    EXPECT_TRUE(engine::invokeMethod(resetAll(), "ResetLevel"));
    EXPECT_TRUE(stickRoot().activeSelf());
}

} // namespace
