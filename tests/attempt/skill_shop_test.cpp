// The skill shop after the fly-over, pressed by taps on its buttons.

#include "attempt_harness.hpp"

#include "game/powerups/in_game_skill_menu.hpp"

namespace attempttest {
namespace {

using game::SecurePrefs;

// Coins are stored before the level loads, and the shop is left open after the fly-over, so a test
// can press buttons straight away.
class SkillShop : public AttemptTest {
protected:
    void open(int coins) {
        SecurePrefs::SetInt(game::keys::Coin, coins);
        load(1);
        flyOver();
        frame();
    }
    void press(const std::string& button) { tap(*find("Shop").find(button)); }
    int stored(const char* key) { return SecurePrefs::GetInt(key, 0); }
};

TEST_F(SkillShop, ShowsTheStoredCoinsWhenItOpens) {
    open(25);
    EXPECT_EQ(text("CoinText"), "0") << "the level's own coin counter";
    // Two labels are called CoinText. The plain lookup gives the level's counter, so the shop's
    // own label has to be searched for under Shop.
    EXPECT_EQ(find("Shop").find("CoinText")->getComponent<engine::Text>()->text, "25");
}

TEST_F(SkillShop, RefusesAPriceAboveTheCoinsHeld) {
    open(25);
    press("Ghost"); // 30
    EXPECT_EQ(stored(game::keys::Coin), 25);
    EXPECT_EQ(stored(game::keys::GhostPower), 0);
    EXPECT_EQ(find("Shop").find("CoinText")->getComponent<engine::Text>()->text, "25");
}

TEST_F(SkillShop, AcceptsTheExactPriceAndLeavesNothing) {
    open(25);
    // A price equal to the coins held must pass, which a strict comparison would refuse.
    press("Health"); // 25
    EXPECT_EQ(stored(game::keys::Coin), 0);
    EXPECT_EQ(stored(game::keys::HealthDouble), 1);
    EXPECT_EQ(find("Shop").find("CoinText")->getComponent<engine::Text>()->text, "0");
}

TEST_F(SkillShop, EachPressIsMeasuredAgainstTheCoinsLeft) {
    open(100);
    // 100 less 40 is 60, and less 40 again is 20. The third press then changes neither the coins
    // nor the count.
    press("DoubleDash"); // 40
    press("DoubleDash");
    press("DoubleDash"); // 20 left: refused
    EXPECT_EQ(stored(game::keys::Coin), 20);
    EXPECT_EQ(stored(game::keys::DoubleDashPower), 2);
}

TEST_F(SkillShop, UnreadablePriceBuysNothing) {
    open(100);
    // The price is read from the button's label when it is pressed. With 100 coins a price of 30
    // would go through, so only the unreadable text can stop the sale.
    find("Shop").find("Ghost")->child(0)->getComponent<engine::Text>()->text = "thirty";
    press("Ghost");
    EXPECT_EQ(stored(game::keys::Coin), 100);
    EXPECT_EQ(stored(game::keys::GhostPower), 0);
}

TEST_F(SkillShop, CloseShowsTheInGameScreenAndStartsTheCountdown) {
    open(0);
    EXPECT_FALSE(inGame().activeSelf());
    closeShop();
    EXPECT_TRUE(inGame().activeSelf());
    EXPECT_FALSE(hub().InGameSkillMenu->activeSelf());
    EXPECT_TRUE(timer().enabled());
    EXPECT_EQ(timer()._Time, levelSeconds(1));
}

} // namespace
} // namespace attempttest
