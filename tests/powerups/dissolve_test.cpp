// The dissolve of taken keys and of taken hint and time pickups in the real level
// scenes: 167 frames from whole to hidden, the restore by the level reset (at the end
// and half-way), and the plain count-and-hide of any other tag. The coin chimes and
// the extra-time sound.

#include "bird/played_level.hpp"

#include "engine/audio/audio.hpp"
#include "engine/render/render.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/level/reset_all.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/dissolve.hpp"
#include "game/state/secure_prefs.hpp"

#include <glm/geometric.hpp>

namespace {

using engine::GameObject;

class Dissolving : public birdtest::PlayedLevel {
protected:
    // A fatal failure inside load() would return from load() alone; the wrapper ends SetUp as
    // well, and the test body is then not run.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load(4, 12)); }

    // Skips empty level slots and searches below the first child of level "12". Returns null if
    // that level is not there.
    GameObject* part(const std::string& name) {
        for (const auto& l : hub->Levels) {
            if (l && l->name() == "12") {
                return l->child(0)->find(name);
            }
        }
        return nullptr;
    }
    // The character walks into it: the pickup's trigger takes it.
    void walkInto(GameObject& pickup) {
        // Puts the character one unit below the pickup and runs two frames. The dissolve may
        // already have begun within them, so the tests do not assume that it stands at zero
        // afterwards.
        character->setPosition(pickup.position() - glm::vec3(0.0f, 1.0f, 0.0f));
        frame();
        frame();
    }
    static float value(GameObject& o, const char* property) {
        return o.getComponent<engine::Renderer>()->material().getFloat(property);
    }
    void restart() { game::ResetAll::instance->ResetLevel(); }
};

// The group is the object in the level that holds the pickups. The tag is what a pickup carries
// before it is taken and again after a reset; while taken it is "Untagged".
struct PickupCase {
    const char* group;
    const char* tag;
};

void PrintTo(const PickupCase& c, std::ostream* os) {
    *os << c.group << " picked up by " << c.tag;
}

class PickupDissolve : public Dissolving, public testing::WithParamInterface<PickupCase> {};

TEST_P(PickupDissolve, TheTakenEffectDissolvesIn167FramesAndTheResetRestoresIt) {
    GameObject* pickup = part(GetParam().group)->child(0);
    ASSERT_NE(pickup, nullptr);
    // Child 0 of a pickup is its untouched look, child 1 the taken effect. The effect in turn
    // holds a flash, hidden once the dissolve runs, and the look whose material dissolves.
    GameObject* effect = pickup->child(1);
    auto* dissolve = effect->getComponent<game::Dissolve>();
    ASSERT_NE(dissolve, nullptr);
    walkInto(*pickup);
    ASSERT_EQ(pickup->tag(), "Untagged") << "not taken";
    ASSERT_TRUE(effect->activeSelf());
    EXPECT_EQ(effect->tag(), GetParam().tag);
    GameObject* flash = effect->child(0);
    GameObject* look = effect->child(1);
    // Works out how many frames of the dissolve walkInto() has already used: a value of 0.012
    // means 2. Rounding is needed because the summed floats may lie just below the exact multiple.
    int steps = static_cast<int>(std::lround(dissolve->dissolve_value / 0.006f));
    ASSERT_GE(steps, 1) << "the dissolve did not start with the taken effect";
    EXPECT_FALSE(flash->activeSelf());
    EXPECT_FLOAT_EQ(value(*look, "dissolve"), dissolve->dissolve_value);
    float last = dissolve->dissolve_value;
    // The limit of 400 ends the loop if the effect never hides.
    while (effect->activeSelf() && steps < 400) {
        frame();
        ++steps;
        // The frame that hides the effect also sets the value back to 0, so the growth is checked
        // only while the effect still shows.
        if (effect->activeSelf()) {
            EXPECT_NEAR(dissolve->dissolve_value - last, 0.006f, 1e-5f);
            last = dissolve->dissolve_value;
        }
    }
    // 166 * 0.006 is 0.996, still below 1; the 167th frame brings 1.002 and ends it.
    EXPECT_EQ(steps, 167);
    EXPECT_EQ(dissolve->dissolve_value, 0.0f);
    // The counter is back at 0, but the material keeps its last value until the reset below clears
    // it.
    EXPECT_GE(value(*look, "dissolve"), 1.0f);

    restart();
    EXPECT_EQ(pickup->tag(), GetParam().tag);
    EXPECT_TRUE(pickup->child(0)->activeSelf());
    EXPECT_FALSE(effect->activeSelf());
    EXPECT_EQ(value(*look, "dissolve"), 0.0f);
    EXPECT_TRUE(flash->activeSelf());
    frames(5);
    EXPECT_EQ(dissolve->dissolve_value, 0.0f) << "a restored effect dissolved again";
}

TEST_P(PickupDissolve, ARestoreHalfWayShowsThePartialValueAndTheDissolveGoesOn) {
    GameObject* pickup = part(GetParam().group)->child(0);
    GameObject* effect = pickup->child(1);
    auto* dissolve = effect->getComponent<game::Dissolve>();
    walkInto(*pickup);
    // Sixty frames alone add 0.36, so the partial value is surely above 0.3 and well short of the
    // end.
    frames(60);
    const float partial = dissolve->dissolve_value;
    ASSERT_GT(partial, 0.3f);
    restart();
    // The restore writes the running value to the material, not 0, and shows the flash again. It
    // does not stop the count: the next frame hides the flash and adds the usual 0.006.
    EXPECT_FLOAT_EQ(value(*effect->child(1), "dissolve"), partial);
    EXPECT_TRUE(effect->child(0)->activeSelf());
    frame();
    EXPECT_FALSE(effect->child(0)->activeSelf());
    EXPECT_NEAR(dissolve->dissolve_value, partial + 0.006f, 1e-5f);
    // At most 107 frames are left after the first 60, so 200 are more than enough to finish.
    frames(200);
    EXPECT_FALSE(effect->activeSelf());
    EXPECT_EQ(dissolve->dissolve_value, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Level12, PickupDissolve,
                         testing::Values(PickupCase{"Hints", "AddHint"},
                                         PickupCase{"Times", "AddTime"}),
                         [](const auto& p) { return std::string(p.param.tag); });

TEST_F(Dissolving, ATakenKeyDissolvesWithItsOwnFloatAndComesBackAfterARestart) {
    GameObject* key = part("KeysSmall")->child(0);
    // The dissolving ghost is a child of the key. That is why the taken key has its renderer
    // switched off and is not made inactive, which would hide the ghost too.
    GameObject* ghost = key->child(0);
    auto* dissolve = ghost->getComponent<game::Dissolve>();
    ASSERT_NE(dissolve, nullptr);
    walkInto(*key);
    ASSERT_EQ(key->tag(), "Untagged") << "not taken";
    EXPECT_FALSE(key->getComponent<engine::Renderer>()->enabled());
    // Eighty frames add 0.48, past the 0.4 asked for below; with the 100 that follow, the total is
    // beyond 167.
    frames(80);
    EXPECT_NEAR(value(*ghost, "Vector1_FEFF47F1"), dissolve->dissolve_value, 1e-6f);
    EXPECT_GT(dissolve->dissolve_value, 0.4f);
    // The key's own look in the maze stays as it was.
    EXPECT_EQ(key->getComponent<engine::Renderer>()->material().getFloat("Vector1_FEFF47F1"), 0.0f);
    frames(100);
    EXPECT_FALSE(ghost->activeSelf());
    restart();
    EXPECT_EQ(value(*ghost, "Vector1_FEFF47F1"), 0.0f);
    EXPECT_EQ(key->tag(), "Key");
    EXPECT_TRUE(key->getComponent<engine::Renderer>()->enabled());
    EXPECT_FALSE(ghost->activeSelf());
}

// Stands for the tags without a dissolving material of their own: the object is counted down and
// hidden, and its look is left alone.
TEST_F(Dissolving, AnyOtherTagIsHiddenAfter167FramesWithNoMaterialChange) {
    GameObject& o = world().createObject("Crate");
    o.setTag("Coin");
    GameObject& a = world().createObject("A", &o);
    GameObject& b = world().createObject("B", &o);
    // The parent and both children get a renderer, so a material touched anywhere in the little
    // tree would be noticed.
    for (GameObject* c : {&o, &a, &b}) {
        auto& r = c->addComponent<engine::MeshRenderer>();
        r.meshName = "cube";
        r.materialName = "Key";
    }
    auto& dissolve = o.addComponent<game::Dissolve>();
    // Started by hand, with no pickup involved, so the frames can be counted exactly: still shown
    // after 166, hidden by the next.
    dissolve.StartDissolve();
    frames(166);
    EXPECT_TRUE(o.activeSelf());
    EXPECT_TRUE(a.activeSelf());
    frame();
    EXPECT_FALSE(o.activeSelf());
    EXPECT_EQ(dissolve.dissolve_value, 0.0f);
    for (GameObject* c : {&o, &a, &b}) {
        // Asks whether the renderer has a material instance of its own, which shows a change
        // without reading any single property.
        EXPECT_FALSE(c->getComponent<engine::Renderer>()->hasMaterialInstance()) << c->name();
    }
    // Called after the dissolve has ended: for this tag it neither shows the object nor sets the
    // count going again.
    dissolve.Dissolve_Res();
    EXPECT_FALSE(o.activeSelf()) << "a restore shows nothing again";
    frames(3);
    EXPECT_EQ(dissolve.dissolve_value, 0.0f) << "the finished dissolve still runs";
}

TEST_F(Dissolving, CoinsRingTheirRisingChimesAndExtraTimeSounds) {
    GameObject* chimes = hub->coinSoundsParent.get();
    ASSERT_NE(chimes, nullptr);
    ASSERT_EQ(chimes->childCount(), 10u);
    for (std::size_t i = 0; i < chimes->childCount(); ++i) {
        auto* source = chimes->child(i)->getComponent<engine::AudioSource>();
        ASSERT_NE(source, nullptr) << chimes->child(i)->name();
        // Clips are numbered from 1 and children from 0, so child 0 holds CoinChime1.
        EXPECT_EQ(source->clip, "CoinChime" + std::to_string(i + 1));
        EXPECT_TRUE(source->playOnAwake);
    }
    GameObject* coins = part("Coins");
    // The first coin taken must ring the first chime, child 0.
    walkInto(*coins->child(0));
    ASSERT_EQ(coins->child(0)->tag(), "Untagged") << "the coin was not taken";
    EXPECT_TRUE(chimes->child(0)->getComponent<engine::AudioSource>()->isPlaying());
    // The sound switch reaches them too.
    game::SoundManager::Instance()->JustMute("Sounds");
    for (std::size_t i = 0; i < chimes->childCount(); ++i) {
        EXPECT_TRUE(chimes->child(i)->getComponent<engine::AudioSource>()->mute);
    }
    game::SoundManager::Instance()->Unmute("Sounds");
    // One chime stands for all here; the loop above has shown that muting reaches all ten.
    EXPECT_FALSE(chimes->child(3)->getComponent<engine::AudioSource>()->mute);

    // One stored extra time is put in place for the timer to use; the last check expects it to be
    // spent, back at 0.
    game::SecurePrefs::SetInt("AddTime", 1);
    auto* timer = hub->gameObject().getComponent<game::Timer>();
    timer->AddTime();
    frame();
    bool taking = false;
    for (const auto& s : game::SoundManager::Instance()->sounds) {
        // The name is tested first, so the source is looked at for TakeTime alone, and once one is
        // found playing the result stays true.
        taking = taking || (s->name == "TakeTime" && s->source->isPlaying());
    }
    EXPECT_TRUE(taking);
    EXPECT_EQ(game::SecurePrefs::GetInt("AddTime", 0), 0);
}

} // namespace
