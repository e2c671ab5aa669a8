// Hints in the real level scenes: presses of the hint button light the path piece by
// piece in path order and spend stored hints; a fully lit path spends nothing; with
// no hint stored the press asks for an advert; a restart unlights the path; the list
// follows the level's slot, is chosen a second of real time late and is harmless
// before that; the maze's edges glow in the fly-over and the view from above.

#include "bird/played_level.hpp"

#include "engine/audio/audio.hpp"
#include "engine/render/render.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/joystick.hpp"
#include "game/level/reset_all.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/hint.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/services/ads_manager.hpp"
#include "game/state/secure_prefs.hpp"

namespace {

using engine::GameObject;

// The base fixture supplies the level scene and its hub; play() brings a level to the run and
// fills in the two pointers below. Tests that call load() themselves set hints on their own and
// leave button null, so they call Show_Hint() directly instead of tapping.
class Hints : public birdtest::PlayedLevel {
protected:
    // The advert hook is static and outlives the test, while the lambdas put into it capture the
    // test's locals by reference. Without putting the old hook back, a later press would call into
    // a finished test.
    void TearDown() override { game::Hint::requestAdvert = savedAdvert; }
    // Copied while the fixture is constructed, so it holds the hook as it was before the test body
    // could replace it.
    const std::function<bool(GameObject*)> savedAdvert = game::Hint::requestAdvert;

    // Level 12 played up to the run, with its path chosen.
    void play(int hintsStored) {
        game::SecurePrefs::SetInt("Hint", hintsStored);
        // A fatal assertion inside a helper only leaves that helper. The wrapper makes play() stop
        // too, and tests wrap play() for the same reason.
        ASSERT_NO_FATAL_FAILURE(load(4, 12));
        ASSERT_NO_FATAL_FAILURE(playFromTheShop());
        frames(55); // the path is chosen a second after the fly-over
        hints = game::Hint::instance.get();
        ASSERT_NE(hints, nullptr);
        // Level 12 takes the list of slot 3, as 12 % 9 = 3.
        ASSERT_EQ(hints->currentLevel_Hints, hub->level3_Hints);
        // With at least four pieces, three presses still leave one unlit to compare against.
        ASSERT_GE(hints->currentLevel_Hints.size(), 4u);
        button = buttonCalling("Show_Hint");
        ASSERT_NE(button, nullptr);
    }
    // Finds the button by the method its click calls, not by its object's name. The first match
    // wins; null means no button calls it, which play() turns into a failure.
    GameObject* buttonCalling(const std::string& method) {
        std::vector<engine::Button*> buttons;
        hub->InGameCanvas->getComponentsInChildren<engine::Button>(buttons);
        for (engine::Button* b : buttons) {
            for (const engine::MethodCall& call : b->onClick) {
                if (call.method == method) {
                    return &b->gameObject();
                }
            }
        }
        return nullptr;
    }
    // A piece shows its state in two ways, its shared material and its first child being active.
    // lit() and unlit() each want both signs, so a half-changed piece is neither; that is why
    // tests check the two separately.
    bool lit(const GameObject& piece) const {
        return piece.getComponent<engine::Renderer>()->sharedMaterial() == hints->hint_shader &&
               piece.child(0)->activeSelf();
    }
    bool unlit(const GameObject& piece) const {
        return piece.getComponent<engine::Renderer>()->sharedMaterial() == hints->normal_Shader &&
               !piece.child(0)->activeSelf();
    }
    std::size_t litCount() const {
        std::size_t n = 0;
        for (const auto& p : hints->currentLevel_Hints) {
            n += lit(*p) ? 1u : 0u;
        }
        return n;
    }
    int stored() const { return game::SecurePrefs::GetInt("Hint", 0); }
    // Looks only at the first entry with that name. An unknown name or an entry without a source
    // counts as silent.
    bool sounding(const std::string& name) const {
        auto* sounds = game::SoundManager::Instance();
        for (const auto& s : sounds->sounds) {
            if (s->name == name) {
                return s->source && s->source->isPlaying();
            }
        }
        return false;
    }

    game::Hint* hints = nullptr;
    GameObject* button = nullptr;
};

TEST_F(Hints, ThreePressesLightTheFirstThreePiecesInPathOrderAndARestartUnlightsThem) {
    ASSERT_NO_FATAL_FAILURE(play(5));
    // A reference, not a copy, so the loop after the restart reads the list as it is then.
    const auto& path = hints->currentLevel_Hints;
    for (std::size_t k = 1; k <= 3; ++k) {
        tap(*button);
        EXPECT_TRUE(hints->changed);
        EXPECT_EQ(stored(), 5 - static_cast<int>(k));
        for (std::size_t i = 0; i < path.size(); ++i) {
            // After press k, exactly the pieces with index below k are lit. For k = 2 the store
            // has gone from 5 to 3, pieces 0 and 1 are lit and piece 2 onwards is not.
            EXPECT_EQ(lit(*path[i]), i < k) << "press " << k << ", piece " << i;
            EXPECT_EQ(unlit(*path[i]), i >= k) << "press " << k << ", piece " << i;
        }
    }
    EXPECT_TRUE(sounding("TakeHint"));
    // The counter on the button shows what is left.
    auto* canvas = game::CanvasController::_canvasController.get();
    ASSERT_TRUE(canvas->hintNo_Text);
    EXPECT_EQ(canvas->hintNo_Text->text, "2");

    game::ResetAll::instance->ResetLevel();
    for (const auto& p : path) {
        EXPECT_TRUE(unlit(*p)) << p->name();
    }
    // The restart unlights the pieces but gives none of the three spent hints back.
    EXPECT_EQ(stored(), 2);
    hints->Show_Hint();
    // The first press after a restart begins again at piece 0, not at piece 3 where the earlier
    // presses had got to.
    EXPECT_TRUE(lit(*path[0]));
    EXPECT_EQ(litCount(), 1u);
}

TEST_F(Hints, WithEveryPieceLitAPressLightsNothingAndKeepsTheHint) {
    bool asked = false;
    game::Hint::requestAdvert = [&](GameObject*) { return asked = true; };
    ASSERT_NO_FATAL_FAILURE(play(0));
    const std::size_t n = hints->currentLevel_Hints.size();
    // One hint more than there are pieces: a path of 4 gets 5 hints, the loop spends 4, and the 1
    // left shows whether the extra press spends anything.
    game::SecurePrefs::SetInt("Hint", static_cast<int>(n) + 1);
    for (std::size_t i = 0; i < n; ++i) {
        hints->Show_Hint();
    }
    ASSERT_EQ(litCount(), n);
    ASSERT_EQ(stored(), 1);
    tap(*button);
    EXPECT_FALSE(hints->changed);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(litCount(), n);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(hub->InGameCanvas->activeSelf());
}

TEST_F(Hints, WithNoHintThePressAsksForTheAdvertEvenWhenEveryPieceIsLit) {
    std::vector<GameObject*> asked;
    game::Hint::requestAdvert = [&](GameObject* screen) {
        asked.push_back(screen);
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(play(0));
    // Only the material is swapped here, without spending hints; the child that lit() also looks
    // at is left as it was.
    for (const auto& p : hints->currentLevel_Hints) {
        p->getComponent<engine::Renderer>()->setSharedMaterial(hints->hint_shader);
    }
    // A finger on the stick, released by the advert's request.
    touchDown(3, stickPoint());
    frame();
    // Proves that the stick was held. Otherwise the later check that it is released would pass
    // without showing anything.
    ASSERT_TRUE(stick->pressed);
    tap(*button);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], &game::CanvasController::_canvasController->gameObject());
    EXPECT_FALSE(hub->InGameCanvas->activeSelf());
    EXPECT_FALSE(stick->pressed);
    EXPECT_TRUE(state->Idle) << "the character still runs";
    EXPECT_EQ(stored(), 0);
}

// The advert hook keeps its default here, so the request goes through to the scene's own
// controller and can be read from its fields.
TEST_F(Hints, WithNoHintTheScenesAdvertControllerIsAskedForHintPlusOne) {
    ASSERT_NO_FATAL_FAILURE(play(0));
    game::AdsManager* ads = game::AdsManager::instance.get();
    ASSERT_NE(ads, nullptr) << "the level scene has no advert controller";
    hints->Show_Hint();
    EXPECT_EQ(ads->CurrentAd, "RewardedVideo");
    EXPECT_EQ(ads->_from, "Hint +1");
    EXPECT_EQ(ads->reward, "Hint +1");
    EXPECT_EQ(ads->obj.get(), &game::CanvasController::_canvasController->gameObject());
    EXPECT_FALSE(hub->InGameCanvas->activeSelf());
    EXPECT_EQ(litCount(), 0u);
}

TEST_F(Hints, WithoutAnAdvertControllerAPressWithNoHintLeavesTheScreenAlone) {
    ASSERT_NO_FATAL_FAILURE(play(0));
    // The controller's instance goes empty together with its object, which the next assertion
    // confirms before the press.
    world().removeImmediately(game::AdsManager::instance->gameObject());
    ASSERT_FALSE(game::AdsManager::instance);
    tap(*button);
    EXPECT_TRUE(hub->InGameCanvas->activeSelf());
    EXPECT_EQ(litCount(), 0u);
}

TEST_F(Hints, APressBeforeThePathIsChosenOrOnAnEmptyPathSpendsNothing) {
    game::SecurePrefs::SetInt("Hint", 3);
    ASSERT_NO_FATAL_FAILURE(load(4, 12));
    hints = game::Hint::instance.get();
    ASSERT_TRUE(hints->currentLevel_Hints.empty());
    hints->Show_Hint();
    EXPECT_EQ(stored(), 3);
    EXPECT_FALSE(hints->changed);
    frames(55);
    ASSERT_FALSE(hints->currentLevel_Hints.empty());
    hints->currentLevel_Hints.clear();
    hints->Show_Hint();
    EXPECT_EQ(stored(), 3);
    // The hub's list is walked because the chosen one has just been emptied.
    for (const auto& p : hub->level3_Hints) {
        EXPECT_TRUE(unlit(*p));
    }
}

// The slot is the level's remainder by 9, with a remainder of 0 standing for slot 9: level 12
// gives 3, level 18 gives 9.
struct SlotCase {
    int buildIndex;
    int level;
    int slot;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SlotCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << "level " << c.level << ", slot " << c.slot;
}

class HintSlots : public Hints, public testing::WithParamInterface<SlotCase> {};

TEST_P(HintSlots, ThePathIsTheLevelSlotsChosenOneSecondOfRealTimeLate) {
    const SlotCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(load(c.buildIndex, c.level));
    hints = game::Hint::instance.get();
    ASSERT_NE(hints, nullptr);
    // Holds the bare remainder, so it is 0 for levels 9, 18 and 27 although their pieces come from
    // slot 9.
    EXPECT_EQ(hints->s, c.level % 9);
    // Paused: the wait runs on real time.
    world().time().timeScale = 0.0f;
    // The two checks bracket the wait: after 45 frames the list must still be empty, after 55 in
    // all it must be filled, although game time stands still.
    frames(45);
    EXPECT_TRUE(hints->currentLevel_Hints.empty());
    frames(10);
    const auto* expected = hub->slot_Hints(c.slot);
    // Two empty lists would compare equal, so the expected one must have pieces for the comparison
    // to mean anything.
    ASSERT_FALSE(expected->empty());
    EXPECT_EQ(hints->currentLevel_Hints, *expected);
    world().time().timeScale = 1.0f;
}

INSTANTIATE_TEST_SUITE_P(Levels, HintSlots,
                         testing::Values(SlotCase{3, 9, 9}, SlotCase{4, 18, 9}, SlotCase{5, 27, 9},
                                         SlotCase{4, 12, 3}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return "Level" + std::to_string(c.level) + "_Slot" +
                                    std::to_string(c.slot);
                         });

TEST_F(Hints, TheMazesEdgesGlowInTheFlyOverAndFromAboveOnly) {
    game::SecurePrefs::SetInt("Hint", 0);
    ASSERT_NO_FATAL_FAILURE(load(3, 5));
    hints = game::Hint::instance.get();
    // Reads the shared material anew at each call, so the same lambda serves before and after the
    // camera switches.
    const auto rim = [&] { return hints->normal_Shader->getFloat("BirdRim"); };
    EXPECT_EQ(rim(), 1.0f) << "in the fly-over";
    ASSERT_NO_FATAL_FAILURE(playFromTheShop());
    EXPECT_EQ(rim(), 0.0f) << "in the character's view";
    auto* fade = game::FadeController::instance.get();
    game::CanvasController::_canvasController->SwitchCam();
    // The switch runs through a fade, so the glow is read only once the fade state has emptied.
    ASSERT_TRUE(runUntil([&] { return fade->FadeState.empty(); }, 10.0, 0.02));
    EXPECT_EQ(rim(), 1.0f) << "from above";
    game::CanvasController::_canvasController->SwitchCam();
    ASSERT_TRUE(runUntil([&] { return fade->FadeState.empty(); }, 10.0, 0.02));
    EXPECT_EQ(rim(), 0.0f) << "back in the character's view";
}

} // namespace
