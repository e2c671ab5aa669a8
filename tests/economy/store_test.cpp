// The store on its own scene, pressed as a player presses it: buying, equipping,
// skill charges, the owned list across a restart, categories and previews.

#include "store_harness.hpp"
#include "support/case_name.hpp"

#include "engine/anim/animation.hpp"
#include "engine/render/render.hpp"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using engine::GameObject;
using game::SecurePrefs;
using storetest::StoreTest;
namespace keys = game::keys;

// Takes null so callers can pass a lookup result straight in, and asks for activeInHierarchy, so
// an active mark inside a hidden panel counts as not shown. The helpers below inherit that: a
// missing marker or an unopened category reads as false, which is why the tests open a category
// before they check its entries.
bool shown(const GameObject* o) {
    return o && o->activeInHierarchy();
}
bool equippedMark(const GameObject& e) {
    return shown(e.child(game::kEquippedMark));
}
bool locked(const GameObject& e) {
    return shown(e.child(game::kLockMarker));
}
bool priced(const GameObject& e) {
    return shown(e.child(game::kPriceTag));
}
// Follows the preview from the spawner to the model's first child and its skinned renderer. A
// break at any of these steps gives "(none)", so a test without a preview fails on a readable text
// instead of crashing.
std::string previewMesh(const game::SpawnManager& s) {
    const GameObject* model = s.storeItem.get();
    const GameObject* body = model ? model->child(0) : nullptr;
    const auto* skin = body ? body->getComponent<engine::SkinnedMeshRenderer>() : nullptr;
    return skin ? skin->meshName : "(none)";
}

TEST_F(StoreTest, AfterTheFirstRunTheDefaultEntriesAreOwnedEquippedAndPreviewed) {
    seedFirstRun();
    loadStore();
    GameObject& character = entry("Character", "Default");
    EXPECT_TRUE(equippedMark(character));
    EXPECT_FALSE(locked(character));
    EXPECT_FALSE(priced(character));
    EXPECT_EQ(previewMesh(*spawner), "char_runner_0");
    // The seeding stores only "Default" as owned, so each other entry has to carry both the lock
    // and the price and stay without the equipped mark.
    for (GameObject* other : named("CharacterItems").children()) {
        if (other->name() != "Default") {
            EXPECT_FALSE(equippedMark(*other)) << other->name();
            EXPECT_TRUE(locked(*other)) << other->name();
            EXPECT_TRUE(priced(*other)) << other->name();
        }
    }
    // The bird entries sit in a panel of their own; their marks can only read as shown once this
    // tap has made that panel active.
    tap("BirdButton");
    EXPECT_EQ(store->category(), "Bird");
    GameObject& bird = entry("Bird", "Default");
    EXPECT_TRUE(equippedMark(bird));
    EXPECT_FALSE(locked(bird));
    EXPECT_EQ(previewMesh(*spawner), "bird_sparrow_0");
}

// Without stored first-run values the owned list is empty too, so even "Default" shows its lock
// here. This is the counterpart of the seeded test above and shows that the marks come from the
// prefs, not from the scene.
TEST_F(StoreTest, WithoutTheSeedingNoCharacterIsMarkedEquipped) {
    loadStore();
    for (GameObject* e : named("CharacterItems").children()) {
        EXPECT_FALSE(equippedMark(*e)) << e->name();
        EXPECT_TRUE(locked(*e)) << e->name();
    }
}

TEST_F(StoreTest, ABalanceEqualToThePriceBuysWithoutEquippingAndTheNextPressEquips) {
    seedFirstRun();
    SecurePrefs::SetInt(keys::Coin, 400);
    loadStore();
    GameObject& knight = entry("Character", "Knight");
    // Pins the price the test relies on. If the scene's label changed, 400 coins would no longer
    // be the exact boundary, and this assertion says so before a later check fails for a less
    // obvious reason.
    ASSERT_EQ(knight.child(game::kPriceTag)->child(0)->getComponent<engine::Text>()->text, "400");
    press("Character", "Knight");
    EXPECT_TRUE(shown(&named("buyButton")));
    EXPECT_EQ(previewMesh(*spawner), "char_knight_0");
    // Kept as a bare address and only compared after the purchase: buying must leave the same
    // preview object in place, not build an equal one.
    const GameObject* preview = spawner->storeItem.get();
    tap("buyButton");
    EXPECT_EQ(stored(keys::Coin), 0);
    EXPECT_EQ(named("_coinText").getComponent<engine::Text>()->text, "0");
    EXPECT_FALSE(locked(knight));
    EXPECT_FALSE(priced(knight));
    EXPECT_FALSE(shown(&named("buyButton")));
    // A purchase goes to the end of the list and to the prefs at once: the count becomes 2 and the
    // new name is stored under index 1, behind "Default" at index 0.
    EXPECT_EQ(store->_items, (std::vector<std::string>{"Default", "Knight"}));
    EXPECT_EQ(stored(keys::ItemsCount), 2);
    EXPECT_EQ(storedText(SecurePrefs::ItemsKey(1)), "Knight");
    // Bought, not equipped: the old mark, key and preview stay.
    EXPECT_EQ(storedText(keys::StoreCharacter), "Default");
    EXPECT_TRUE(equippedMark(entry("Character", "Default")));
    EXPECT_FALSE(equippedMark(knight));
    EXPECT_EQ(spawner->storeItem.get(), preview);

    // The knight is owned now, so the same press that offered it for sale before equips it: the
    // stored name and both stored numbers change, the mark moves over from "Default", and no buy
    // button comes up.
    press("Character", "Knight");
    EXPECT_EQ(storedText(keys::StoreCharacter), "Knight");
    EXPECT_EQ(stored(keys::CurrentCharacterPrefab), 1);
    EXPECT_EQ(stored(keys::CurrentCharacterMesh), 3);
    EXPECT_TRUE(equippedMark(knight));
    EXPECT_FALSE(equippedMark(entry("Character", "Default")));
    EXPECT_FALSE(shown(&named("buyButton")));
}

// The other side of the price boundary: 399 - 400 leaves newCoin at -1, and a negative result must
// stop the purchase before the stored balance, the lock or the owned list changes.
TEST_F(StoreTest, OneCoinShortBuysNothingAndKeepsTheBuyButton) {
    seedFirstRun();
    SecurePrefs::SetInt(keys::Coin, 399);
    loadStore();
    press("Character", "Knight");
    tap("buyButton");
    EXPECT_EQ(stored(keys::Coin), 399);
    EXPECT_EQ(store->newCoin, -1);
    EXPECT_TRUE(locked(entry("Character", "Knight")));
    EXPECT_TRUE(shown(&named("buyButton")));
    EXPECT_EQ(store->_items, (std::vector<std::string>{"Default"}));
}

TEST_F(StoreTest, ThreeSkillBuysAddThreeChargesAndTakeThePriceThreeTimes) {
    seedFirstRun();
    SecurePrefs::SetInt(keys::Coin, 100);
    // Starting from one charge instead of none tells adding from overwriting: three buys must give
    // 1 + 3 = 4.
    SecurePrefs::SetInt(keys::GhostPower, 1);
    loadStore();
    tap("SkillButton");
    EXPECT_EQ(store->category(), "Skill");
    // The category opens on the Ghost picture with the number 15.
    EXPECT_TRUE(shown(&named("amount")));
    EXPECT_EQ(named("SkillAmountText").getComponent<engine::Text>()->text, "15");
    // Pressing the entry chooses what the buy button sells. The button then stays up after each
    // purchase, so the loop can tap it again without another press.
    press("Skill", "Ghost");
    for (int i = 0; i < 3; ++i) {
        tap("buyButton");
    }
    EXPECT_EQ(stored(keys::GhostPower), 4);
    // Three buys at 30 take 90 of the 100 coins. The 10 left cannot pay for a fourth, so the tap
    // below changes neither the charges nor the balance.
    EXPECT_EQ(stored(keys::Coin), 10);
    EXPECT_TRUE(locked(entry("Skill", "Ghost"))) << "a skill can always be bought again";
    EXPECT_TRUE(shown(&named("buyButton")));
    tap("buyButton"); // 10 coins, price 30
    EXPECT_EQ(stored(keys::GhostPower), 4);
    EXPECT_EQ(stored(keys::Coin), 10);
    // Charges are counted under their own key and stay out of the owned list; a skill name in
    // there would make the entry look bought for good.
    EXPECT_EQ(store->_items, (std::vector<std::string>{"Default"}));
}

TEST_F(StoreTest, EachSkillEntryAddsToItsOwnCountAndShowsItsOwnPicture) {
    SecurePrefs::SetInt(keys::Coin, 1000);
    loadStore();
    tap("SkillButton");
    // Ties each entry to its pref key and to the index of its picture under skillImagesParent. The
    // picture numbers follow the child order in the scene, so reordering those children means
    // changing this table.
    const struct {
        const char* entry;
        const char* key;
        std::size_t picture;
    } rows[] = {{"Ghost", keys::GhostPower, 0},
                {"DoubleDash", keys::DoubleDashPower, 1},
                {"HealthDouble", keys::HealthDouble, 2}};
    for (const auto& row : rows) {
        press("Skill", row.entry);
        const GameObject& pictures = named("skillImagesParent");
        for (std::size_t i = 0; i < pictures.childCount(); ++i) {
            // Checks each picture, not just the expected one, so a picture left on from the
            // previous row fails too.
            EXPECT_EQ(pictures.child(i)->activeSelf(), i == row.picture) << row.entry << " " << i;
        }
        EXPECT_EQ(named("SkillAmountText").getComponent<engine::Text>()->text, "1");
        tap("buyButton");
        EXPECT_EQ(stored(row.key), 1) << row.entry;
    }
    // The three prices differ, so a sum of 75 taken from 1000 also shows that each entry charged
    // its own price once.
    EXPECT_EQ(stored(keys::Coin), 1000 - 30 - 20 - 25);
}

TEST_F(StoreTest, TheOwnedListComesBackInOrderAfterARestart) {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char templ[] = "/tmp/mazewing-store-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::filesystem::path dir = templ;
    // Replaces the engine the fixture's constructor made with memory-only prefs. It has to come
    // before the seeding, which would otherwise go into prefs that are not kept on disk.
    start(dir);
    seedFirstRun();
    SecurePrefs::SetInt(keys::Coin, 2000);
    loadStore();
    for (const char* name : {"Robot III", "Runner II"}) {
        press("Character", name);
        tap("buyButton");
    }
    tap("BirdButton");
    press("Bird", "Parrot");
    tap("buyButton");
    // Characters and birds share one list in the order they were bought, not one list per
    // category.
    const std::vector<std::string> bought{"Default", "Robot III", "Runner II", "Parrot"};
    ASSERT_EQ(store->_items, bought);

    start(dir); // the game quits and starts again
    // There is no seeding this time, so whatever the store shows must have been read from the
    // folder. loadStore also replaces the store and spawner pointers, which still refer to the
    // engine that start() destroyed.
    loadStore();
    EXPECT_EQ(store->_items, bought);
    for (GameObject* e : named("CharacterItems").children()) {
        const bool owned =
            e->name() == "Default" || e->name() == "Robot III" || e->name() == "Runner II";
        EXPECT_EQ(locked(*e), !owned) << e->name();
        EXPECT_EQ(priced(*e), !owned) << e->name();
    }
    tap("BirdButton");
    for (GameObject* e : named("BirdItems").children()) {
        const bool owned = e->name() == "Default" || e->name() == "Parrot";
        EXPECT_EQ(locked(*e), !owned) << e->name();
    }
    // The engine goes before its data folder does; left to the fixture's destructor, it would be
    // shut down with the folder already deleted.
    eng.reset();
    std::filesystem::remove_all(dir);
}

// Sets the panels by hand and calls Find_ItemsParent directly. Both are active and "Character"
// comes first, so a search that stopped at the first active panel would return the wrong list.
TEST_F(StoreTest, WithTwoContentPanelsActiveTheLaterOneIsTheItemList) {
    loadStore();
    named("Bird").setActive(true); // Character is still active, and earlier in the list
    store->Find_ItemsParent();
    EXPECT_EQ(store->Items_Parent.get(), &named("BirdItems"));
    named("Bird").setActive(false);
    named("Character").setActive(false);
    store->Find_ItemsParent(); // none active: the list stays
    EXPECT_EQ(store->Items_Parent.get(), &named("BirdItems"));
}

TEST_F(StoreTest, ABuyPressedAfterOpeningAnotherCategoryBuysWhatWasPressed) {
    seedFirstRun();
    SecurePrefs::SetInt(keys::Coin, 400);
    loadStore();
    press("Character", "Knight");
    tap("SkillButton");
    EXPECT_FALSE(shown(&named("buyButton"))) << "a category button puts the offer away";
    // Called directly because the button is hidden and a tap could not reach it. The 400 coins pay
    // for the knight, and GhostPower at 0 shows that opening the skill category did not redirect
    // the purchase.
    store->Buy_Item(); // the remembered entry is still the knight
    EXPECT_EQ(store->_items, (std::vector<std::string>{"Default", "Knight"}));
    EXPECT_EQ(stored(keys::GhostPower), 0);
    EXPECT_EQ(stored(keys::Coin), 0);
}

class StoreBadPrice : public StoreTest, public ::testing::WithParamInterface<const char*> {};

// 500 coins would cover the knight's real price, so only the label can stop the purchase. Taking
// "-400" as a number would raise the balance to 900, and reading "4e2" as either 4 or 400 would
// give an affordable price.
TEST_P(StoreBadPrice, APriceLabelThatIsNotAPriceChangesNothing) {
    seedFirstRun();
    SecurePrefs::SetInt(keys::Coin, 500);
    loadStore();
    GameObject& knight = entry("Character", "Knight");
    // Written before the press, so the test holds whether the label is read when the entry is
    // pressed or when the purchase is made.
    knight.child(game::kPriceTag)->child(0)->getComponent<engine::Text>()->text = GetParam();
    press("Character", "Knight");
    tap("buyButton");
    EXPECT_EQ(stored(keys::Coin), 500);
    EXPECT_TRUE(locked(knight));
    EXPECT_EQ(store->_items, (std::vector<std::string>{"Default"}));
}

INSTANTIATE_TEST_SUITE_P(Labels, StoreBadPrice,
                         ::testing::Values("", "four hundred", "-400", "4e2"),
                         [](const auto& param) {
                             const auto& c = param.param;
                             // gtest accepts only letters, digits and underscores in a case name
                             // and refuses an empty one, so labels such as "" and "-400" cannot be
                             // used as they are.
                             return testsupport::literalName(c);
                         });

TEST_F(StoreTest, PreviewsStandOnTheirSpotsTurnedAndOneAtATime) {
    seedFirstRun();
    loadStore();
    press("Character", "Robot");
    press("Character", "Knight II");
    frame(); // the replaced preview goes at the end of the frame
    // Counts the preview models among the scene's roots; a replaced one that was never removed
    // would make this 2.
    int models = 0;
    for (GameObject* r : world().roots()) {
        models += r->name() == "Character" ? 1 : 0;
    }
    EXPECT_EQ(models, 1);
    const GameObject& model = *spawner->storeItem;
    EXPECT_EQ(previewMesh(*spawner), "char_knight_1");
    // A quaternion and its negative are the same turn, hence the absolute value. A dot product of
    // 0.9999 allows about 1.6 degrees of difference.
    EXPECT_GT(std::abs(glm::dot(model.rotation(), engine::quatFromEuler({15.0f, 180.0f, 0.0f}))),
              0.9999f);
    // Created on its spot; its own body may settle it a little on the pedestal since.
    EXPECT_LT(glm::distance(model.position(), named("storeCharacterSpawnPos").position()), 0.1f);
    tap("BirdButton");
    press("Bird", "Parrot II");
    const GameObject& bird = *spawner->storeItem;
    EXPECT_EQ(previewMesh(*spawner), "bird_parrot_1");
    EXPECT_GT(std::abs(glm::dot(bird.rotation(), engine::quatFromEuler({0.0f, 180.0f, 0.0f}))),
              0.9999f);
    EXPECT_FALSE(shown(&named("amount")));
}

TEST_F(StoreTest, TheStripToggleFoldsAndUnfoldsTheCategoryButtons) {
    loadStore();
    auto* clips = named("market_Buttons").getComponent<engine::ClipPlayer>();
    ASSERT_NE(clips, nullptr);
    EXPECT_EQ(store->market_Buttons_State, 1);
    tap("MarketToggle");
    EXPECT_EQ(store->market_Buttons_State, 0);
    EXPECT_EQ(clips->currentClip(), "MarketButtons_Close");
    frames(30);
    // The clip changes at the tap, but the buttons need time to move: 30 frames at 1/60 are half a
    // second of play. onScreen asks whether a player could tap the button, which an active flag
    // alone would not tell.
    EXPECT_FALSE(onScreen(named("BirdButton"))) << "folded away";
    tap("MarketToggle");
    EXPECT_EQ(store->market_Buttons_State, 1);
    EXPECT_EQ(clips->currentClip(), "MarketButtons_Open");
    frames(30);
    EXPECT_TRUE(onScreen(named("BirdButton")));
}

class StoreDrag : public StoreTest, public ::testing::WithParamInterface<bool> {};

// A finger (false) or the mouse (true) drags 100 px sideways over the preview.
TEST_P(StoreDrag, TurnsTheStoreCameraAroundThePreview) {
    const bool mouse = GetParam();
    loadStore();
    GameObject& camera = named("Store Camera");
    const glm::vec3 target = named("_Target").position();
    using Kind = engine::InputEvent::Kind;
    // Sends one event and runs one frame, so each position is handled by itself. In the mouse case
    // all three calls become plain moves with no button held, and the finger number matters only
    // for touch.
    auto send = [&](Kind touch, Kind pointer, glm::vec2 at) {
        engine::InputEvent e;
        e.kind = mouse ? pointer : touch;
        e.finger = 1;
        e.position = at;
        eng->input().queue(e);
        frame();
    };
    send(Kind::TouchDown, Kind::MouseMove, {270.0f, 700.0f});
    const glm::vec3 before = camera.position();               // the mouse came from elsewhere
    send(Kind::TouchMove, Kind::MouseMove, {370.0f, 700.0f}); // 10 degrees at the usual sensitivity
    send(Kind::TouchUp, Kind::MouseMove, {370.0f, 700.0f});
    const glm::vec3 after = camera.position();
    // An unchanged distance and height mean the camera circled the target without zooming or
    // tilting.
    EXPECT_NEAR(glm::distance(after, target), glm::distance(before, target), 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    // Drops the height and compares the two directions in the ground plane: 100 px must give 10
    // degrees, or 0.1 degrees per pixel. The arc cosine gives the size of the turn, not its side.
    const glm::vec2 from = glm::vec2(before.x - target.x, before.z - target.z);
    const glm::vec2 to = glm::vec2(after.x - target.x, after.z - target.z);
    const float turned =
        glm::degrees(std::acos(glm::dot(glm::normalize(from), glm::normalize(to))));
    EXPECT_NEAR(turned, 10.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Pointers, StoreDrag, ::testing::Values(false, true), [](const auto& c) {
    return c.param ? std::string("Mouse") : std::string("Touch");
});

TEST_F(StoreTest, AWatchedCoinVideoPaysTenCoinsAndTheLabelShowsThem) {
    // Long steps keep the frame count low while the advert becomes ready and plays to its end.
    dt = 0.1;
    SecurePrefs::SetInt(keys::Coin, 3);
    loadStore();
    ASSERT_TRUE(rewardedReady());
    tap("GetCoinButton");
    const engine::AdvertShowing* video = engine::adverts().showing();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->placement, "rewardedVideo");
    EXPECT_EQ(stored(keys::Coin), 3) << "paid only once watched";
    ASSERT_TRUE(watchToTheEnd());
    // One more frame after the video has closed, so the scene has run once before the balance, 3 +
    // 10, and its label are read.
    frame();
    EXPECT_EQ(stored(keys::Coin), 13);
    EXPECT_EQ(named("_coinText").getComponent<engine::Text>()->text, "13");
}

} // namespace
