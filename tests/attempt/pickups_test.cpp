// What the character touches, through the physics step's trigger and contact
// reports: coins and the coin sound run, keys and the key counter, the end door,
// the end trigger, the start fence and obstacles.

#include "attempt_harness.hpp"
#include "support/case_name.hpp"

#include "game/character/char_animation.hpp"
#include "game/character/char_health.hpp"
#include "game/character/char_state.hpp"

namespace attempttest {
namespace {

using game::SecurePrefs;

// Each test brings a level to the point where the character can move, puts the character onto an
// object and reads what changed: stored values, GameManager's counts, labels, tags and active
// flags. Pickups are mostly taken by moving into them, so the physics step's own reports do the
// work, and a handler is called directly only where a count has to be chosen freely.
class Pickups : public AttemptTest {
protected:
    // The order matters: closeShop() needs the shop that is open once flyOver() has finished.
    void startPlay(int level = 1) {
        load(level);
        flyOver();
        closeShop();
        frames(30); // the cover is gone
    }
    engine::GameObject& coin(int level, int i) {
        return *content(level).find("Coins")->child(static_cast<std::size_t>(i));
    }
    engine::GameObject& key(int level, int i) {
        return *content(level).find("KeysSmall")->child(static_cast<std::size_t>(i));
    }
    glm::vec3 at(engine::GameObject& o) { return o.position(); }
    // Which coin sound children are switched on.
    std::vector<int> soundsOn() {
        // Indices come out in ascending order, so a test can compare the whole list at once. Only
        // each child's own flag is read, whatever the state of the group above it.
        std::vector<int> on;
        engine::GameObject& group = find("CoinSounds");
        for (std::size_t i = 0; i < group.childCount(); ++i) {
            if (group.child(i)->activeSelf()) {
                on.push_back(static_cast<int>(i));
            }
        }
        return on;
    }
    void takeAllKeys(int level) {
        // Level 1 uses entry 0. A level below 1 would turn into a huge index after the cast, so
        // callers pass 1 or more.
        for (int i = 0; i < kKeysPerSlot[static_cast<std::size_t>(level - 1)]; ++i) {
            moveCharacterTo(at(key(level, i)));
        }
    }
    bool findKeyShown() { return find("FindKeyIMG").activeSelf(); }
};

TEST_F(Pickups, CoinAddsToStoredAndLevelCountsAndIsSpent) {
    startPlay(1);
    // The stored total starts at 5 and the level's count at 0, so one coin worth 10 must give 15
    // in the first and 10 in the second. Equal starting values couldn't tell the two apart.
    SecurePrefs::SetInt(game::keys::Coin, 5);
    engine::GameObject& c = coin(1, 0);
    moveCharacterTo(at(c));
    EXPECT_EQ(SecurePrefs::GetInt(game::keys::Coin, 0), 15);
    EXPECT_EQ(game::GameManager::instance->currentCoin, 10);
    EXPECT_EQ(text("CoinText"), "10");
    EXPECT_EQ(c.tag(), "Untagged");
    EXPECT_FALSE(c.child(0)->activeSelf());
    EXPECT_TRUE(c.child(1)->activeSelf());
    // Leaving and entering again takes nothing more.
    moveCharacterTo(at(c) + glm::vec3(0, 0, 5));
    moveCharacterTo(at(c));
    EXPECT_EQ(SecurePrefs::GetInt(game::keys::Coin, 0), 15);
}

TEST_F(Pickups, TenthCoinRestartsTheCoinSoundsAndThe28thSilencesThem) {
    startPlay(1);
    // Nine coins of 10 bring the count to 90, one coin short of the reset, and each has switched
    // on the next child.
    for (int i = 0; i < 9; ++i) {
        moveCharacterTo(at(coin(1, i)));
    }
    EXPECT_EQ(soundsOn(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    moveCharacterTo(at(coin(1, 9))); // count 100
    EXPECT_EQ(soundsOn(), (std::vector<int>{9})) << "the first nine go quiet";
    moveCharacterTo(at(coin(1, 10)));
    EXPECT_EQ(soundsOn(), (std::vector<int>{0, 9})) << "the run starts again at the first";
    // These are coins 12 to 27. The 12th to 19th switch on children 1 to 8, which fills the group;
    // the 20th leaves only child 9 on; the 21st to 27th switch on children 0 to 6.
    for (int i = 11; i < 27; ++i) {
        moveCharacterTo(at(coin(1, i)));
    }
    // The 20th coin found every child on and restarted the run again.
    EXPECT_EQ(soundsOn(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9}));
    moveCharacterTo(at(coin(1, 27))); // count 280
    EXPECT_EQ(game::GameManager::instance->currentCoin, 280);
    EXPECT_TRUE(soundsOn().empty()) << "every coin sound is silenced";
}

TEST_F(Pickups, CoinSoundResetSilencesByCount) {
    startPlay(1);
    engine::GameObject& group = find("CoinSounds");
    // Switching every child on before each call means that what remains shows what that one count
    // silenced: 200 keeps only child 9, 560 and -1 keep none, and 150 triggers no reset and leaves
    // all ten.
    auto allOn = [&] {
        for (engine::GameObject* c : group.children()) {
            c->setActive(true);
        }
    };
    allOn();
    pickups().CoinSoundReset(200.0f);
    EXPECT_EQ(soundsOn(), (std::vector<int>{9}));
    allOn();
    pickups().CoinSoundReset(560.0f);
    EXPECT_TRUE(soundsOn().empty());
    allOn();
    pickups().CoinSoundReset(-1.0f);
    EXPECT_TRUE(soundsOn().empty());
    allOn();
    pickups().CoinSoundReset(150.0f);
    EXPECT_EQ(soundsOn().size(), 10u);
}

TEST_F(Pickups, KeyIsCountedAndShownOnTheCounter) {
    startPlay(1);
    engine::GameObject& k = key(1, 0);
    moveCharacterTo(at(k));
    EXPECT_EQ(pickups().keys, 1);
    EXPECT_EQ(text("KeyText"), "1/3");
    EXPECT_EQ(k.tag(), "Untagged");
    EXPECT_TRUE(k.child(0)->activeSelf());
    EXPECT_FALSE(k.getComponent<engine::Renderer>()->enabled());
    // The character has to leave the trigger first, because staying inside wouldn't count as a new
    // entry.
    moveCharacterTo(at(k) + glm::vec3(0, 0, 5));
    moveCharacterTo(at(k));
    EXPECT_EQ(pickups().keys, 1) << "a spent key counts once";
    EXPECT_TRUE(content(1).find("KeysBig")->activeSelf());
}

TEST_F(Pickups, DoorWithTwoOfThreeKeysAsksForTheMissingOne) {
    startPlay(1);
    moveCharacterTo(at(key(1, 0)));
    moveCharacterTo(at(key(1, 1)));
    // One unit above the door's origin is still inside its trigger, while 6 units back along z,
    // used below, is outside.
    moveCharacterTo(at(door(1)) + glm::vec3(0, 1, 0));
    EXPECT_TRUE(findKeyShown());
    EXPECT_EQ(fade().FadeState, "");
    EXPECT_TRUE(timer().enabled());
    moveCharacterTo(at(door(1)) + glm::vec3(0, 1, -6));
    EXPECT_FALSE(findKeyShown()) << "leaving the door hides the notice";
}

TEST_F(Pickups, DoorWithEveryKeyStartsTheEndFadeAndStopsTheCharacter) {
    startPlay(1);
    takeAllKeys(1);
    EXPECT_EQ(text("KeyText"), "3/3");
    EXPECT_FALSE(content(1).find("KeysBig")->activeSelf()) << "the big keys go";
    auto* body = character().getComponent<engine::Rigidbody>();
    // The body gets a speed before it reaches the door, so the zero velocity checked below can't
    // come from a character that was at rest all along.
    body->setVelocity({0, 0, 3});
    moveCharacterTo(at(door(1)) + glm::vec3(0, 1, 0));
    EXPECT_FALSE(findKeyShown());
    EXPECT_EQ(fade().Fade_From_To, "EndLevel");
    EXPECT_EQ(fade().EndDoor.get(), &door(1));
    // Either phase is accepted, because the fade may have moved on during the frames that the move
    // takes.
    EXPECT_TRUE(fade().FadeState == "In" || fade().FadeState == "Out");
    EXPECT_FALSE(character().getComponent<game::CharController>()->enabled());
    EXPECT_FALSE(timer().enabled());
    EXPECT_EQ(body->velocity(), glm::vec3(0.0f));
    EXPECT_EQ(pickups().door.get(), &door(1));
}

TEST_F(Pickups, LevelWithoutKeysHidesTheCounterAndOpensTheDoor) {
    startPlay(3);
    EXPECT_EQ(pickups().currentLevelKeys, 0);
    // The counter is found by its place among the screen's children, so inserting a child ahead of
    // it would break this check.
    EXPECT_FALSE(inGame().child(10)->activeSelf());
    moveCharacterTo(at(door(3)) + glm::vec3(0, 1, 0));
    EXPECT_FALSE(findKeyShown());
    EXPECT_EQ(fade().Fade_From_To, "EndLevel");
}

struct SlotCase {
    int level;
    int keys;
};

// GoogleTest finds this function by argument-dependent lookup and prints a failing row with it;
// otherwise the struct would appear as raw bytes.
void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << "level " << c.level << ", " << c.keys << " keys";
}
class KeyCount : public Pickups, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(KeyCount, CountsTheKeysOfTheLevelsSlot) {
    load(1);
    frame();
    // Only the stored level number differs between rows. The scene stays that of level 1, so the
    // count has to follow the number and not the keys lying in the scene.
    SecurePrefs::SetInt(game::keys::CurrentLevel, GetParam().level);
    pickups().currentLevelKeys = -1;
    pickups().CheckKeys();
    EXPECT_EQ(pickups().currentLevelKeys, GetParam().keys);
}

// Levels nine apart share a slot: 1, 10 and 19 have 3 keys, and 9, 18 and 27 have 4. Level -3 fits
// no slot, so the -1 set before the call must still be there.
INSTANTIATE_TEST_SUITE_P(Levels, KeyCount,
                         ::testing::Values(SlotCase{1, 3}, SlotCase{10, 3}, SlotCase{19, 3},
                                           SlotCase{2, 2}, SlotCase{9, 4}, SlotCase{18, 4},
                                           SlotCase{27, 4}, SlotCase{-3, -1}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so the minus of -3 can't be used as it is.
                             return "Level" + testsupport::numberName(c.level);
                         });

TEST_F(Pickups, EndTriggerWinsAtOnce) {
    startPlay(1);
    moveCharacterTo(at(*content(1).find("EndTrigger")));
    EXPECT_TRUE(hub().YOUWINMenu->activeSelf());
    EXPECT_FALSE(inGame().activeSelf());
    EXPECT_FALSE(timer().enabled());
    EXPECT_FALSE(character().getComponent<game::CharController>()->enabled());
}

TEST_F(Pickups, TimeAndHintChargesAreStoredAndCounted) {
    startPlay(1);
    moveCharacterTo(at(*content(1).find("Times")->child(0)));
    moveCharacterTo(at(*content(1).find("Hints")->child(0)));
    EXPECT_EQ(SecurePrefs::GetInt(game::keys::AddTime, 0), 1);
    EXPECT_EQ(SecurePrefs::GetInt(game::keys::Hint, 0), 1);
    EXPECT_EQ(game::GameManager::instance->currentTimePower, 1);
    EXPECT_EQ(game::GameManager::instance->currentHintPower, 1);
    EXPECT_EQ(content(1).find("Times")->child(0)->tag(), "Untagged");
}

TEST_F(Pickups, HealStaysAtFullHealthAndIsTakenAfterAHit) {
    startPlay(1);
    engine::GameObject& heal = *content(1).find("Heals")->child(0);
    auto& health = *character().getComponent<game::CharHealth>();
    // The first half needs full health, which is 1: the heal is left alone only when there is
    // nothing to restore.
    ASSERT_EQ(health.health, 1.0f);
    moveCharacterTo(at(heal));
    EXPECT_EQ(heal.tag(), "Heal") << "left for later";
    EXPECT_TRUE(heal.child(0)->activeSelf());

    engine::GameObject& spikes = *content(1).find("diken 1");
    // Half the box's depth (0.5) plus the capsule's radius (0.4) brings the surfaces together. The
    // extra 0.005 avoids an overlap and is still close enough to be reported as contact.
    moveCharacterTo(spikes.position() + glm::vec3(0, 0, 0.5f + 0.4f + 0.005f));
    ASSERT_LT(health.health, 1.0f);
    const float hurt = health.health;
    // The hit reaction would end with its clip; here it is ended at once.
    character().getComponent<game::CharAnimation>()->ResetTrigger("ReceivingAnUpperCut");
    moveCharacterTo(at(heal) + glm::vec3(0, 0, 5));
    moveCharacterTo(at(heal));
    EXPECT_EQ(heal.tag(), "Untagged");
    EXPECT_FALSE(heal.child(0)->activeSelf());
    EXPECT_TRUE(heal.child(1)->activeSelf());
    EXPECT_GT(health.health, hurt);
}

TEST_F(Pickups, StartFenceContactShowsTheReturnNotice) {
    startPlay(1);
    engine::GameObject& fence = *content(1).find("StartPlaceCollider");
    // Against the fence's face: the capsule (radius 0.4) touches the box's side.
    moveCharacterTo(fence.position() + glm::vec3(0, 0, 0.5f + 0.4f + 0.005f));
    EXPECT_TRUE(find("ReturnToGameAreaIMG").activeSelf());
    moveCharacterTo(fence.position() + glm::vec3(0, 0, 5));
    EXPECT_FALSE(find("ReturnToGameAreaIMG").activeSelf());
}

TEST_F(Pickups, ObstacleStartsTheHitReactionOnce) {
    startPlay(1);
    engine::GameObject& spikes = *content(1).find("diken 1");
    moveCharacterTo(spikes.position() + glm::vec3(0, 0, 0.5f + 0.4f + 0.005f));
    EXPECT_TRUE(character().getComponent<game::CharState>()->ReceivingAnUpperCut);
    EXPECT_FALSE(character().getComponent<game::CharController>()->enabled());
    // Kept as the reference for the second touch, which must not lower the health any further.
    const float hurt = character().getComponent<game::CharHealth>()->health;
    EXPECT_LT(hurt, 1.0f);
    // Touching it again during the hit reaction does nothing more.
    moveCharacterTo(spikes.position() + glm::vec3(0, 0, 3));
    moveCharacterTo(spikes.position() + glm::vec3(0, 0, 0.5f + 0.4f + 0.005f));
    EXPECT_EQ(character().getComponent<game::CharHealth>()->health, hurt);
}

} // namespace
} // namespace attempttest
