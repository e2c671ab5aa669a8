// The in-game screen of a real level scene: the charge counters and badges, the
// folding skills menu with its auto-close, the skill buttons' labels and tints,
// the once-per-attempt skills, and the fly-over that clears them.

#include "skills_harness.hpp"

#include "game/character/char_health.hpp"

#include <array>

namespace skillstest {
namespace {

// Dereferences the component without a check, so the object passed in must carry a Text.
engine::Text& textOf(engine::GameObject& o) {
    return *o.getComponent<engine::Text>();
}
engine::Image& imageOf(engine::GameObject& o) {
    return *o.getComponent<engine::Image>();
}

class SkillsMenuTest : public SkillsTest {
protected:
    // The ASSERT macros return from this helper alone, so after a failure here the calling test
    // still runs on. The first one keeps the tap from closing a menu that is already open.
    void openMenu() {
        ASSERT_FALSE(canvas->_isOpen);
        tap(skillsButton());
        ASSERT_TRUE(canvas->_isOpen);
        frames(20); // the buttons pop open
    }
    // The charge label on a skill button's child 1.
    std::string chargeLabel(const std::string& button) {
        return textOf(*skillButton(button).child(1)).text;
    }
    void storeCharges(int ghost, int doubleDash, int health) {
        game::SecurePrefs::SetInt(game::keys::GhostPower, ghost);
        game::SecurePrefs::SetInt(game::keys::DoubleDashPower, doubleDash);
        game::SecurePrefs::SetInt(game::keys::HealthDouble, health);
    }
};

struct CountCase {
    int stored;
    const char* shown;
};

TEST_F(SkillsMenuTest, CountersAndSkillLabelsShowNinePlusFromTenAndZeroAsksForMore) {
    // The pairs sit on both sides of each change: 0 against 1 for the badge and the dimming, 9
    // against 10 for the switch to "9+".
    const std::array<CountCase, 5> cases = {{{0, "0"}, {1, "1"}, {9, "9"}, {10, "9+"}, {37, "9+"}}};
    play();
    engine::GameObject& hintLabel = canvas->hintNo_Text->gameObject();
    engine::GameObject& timeLabel = canvas->timeNo_Text->gameObject();
    openMenu();
    // The menu stays open for the whole loop. Each pass rewrites the stored counts and then calls
    // both refresh methods itself, because no frame runs before the labels are compared.
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.stored);
        game::SecurePrefs::SetInt(game::keys::Hint, c.stored);
        game::SecurePrefs::SetInt(game::keys::AddTime, c.stored);
        storeCharges(c.stored, c.stored, c.stored);
        canvas->CheckRights();
        canvas->CheckSkill();
        EXPECT_EQ(textOf(hintLabel).text, c.shown);
        EXPECT_EQ(textOf(timeLabel).text, c.shown);
        const bool none = c.stored == 0;
        // At zero the counter's text is still "0", but its object is switched off and the badge
        // takes the More sprite instead.
        EXPECT_EQ(hintLabel.activeSelf(), !none);
        EXPECT_EQ(timeLabel.activeSelf(), !none);
        const std::string badge = none ? canvas->More : canvas->Orange;
        EXPECT_EQ(imageOf(*canvas->hint_CountIMG).sprite, badge);
        EXPECT_EQ(imageOf(*canvas->time_CountIMG).sprite, badge);
        for (const char* button : {"GhostSkill", "DoubleDash", "HealthBarBig"}) {
            SCOPED_TRACE(button);
            EXPECT_EQ(chargeLabel(button), c.shown);
            const engine::Color tint = imageOf(skillButton(button)).color;
            EXPECT_EQ(tint.r, 1.0f);
            EXPECT_EQ(tint.g, 1.0f);
            EXPECT_EQ(tint.b, 1.0f);
            // Only alpha marks an empty skill: 0.3 without charges, 1.0 with them, while the
            // colour channels stay at full.
            EXPECT_FLOAT_EQ(tint.a, none ? 0.3f : 1.0f);
        }
    }
}

TEST_F(SkillsMenuTest, TheMenuStartsClosedAndOpensWithFreshLabels) {
    storeCharges(2, 0, 12);
    play();
    ASSERT_FALSE(canvas->_isOpen);
    // While the menu is folded its buttons must not take touches, or they would catch taps meant
    // for whatever lies at the same place.
    for (engine::GameObject* button : skillsParent().children()) {
        EXPECT_FALSE(imageOf(*button).raycastTarget) << button->name();
    }
    // The scene is already running with 2 Ghost charges, so the "3" expected below can only come
    // from reading the store again after this point.
    storeCharges(3, 0, 12); // bought elsewhere meanwhile
    openMenu();
    int position = 1;
    for (engine::GameObject* button : skillsParent().children()) {
        SCOPED_TRACE(button->name());
        EXPECT_TRUE(imageOf(*button).raycastTarget);
        auto* clips = button->getComponent<engine::ClipPlayer>();
        // Clip names follow the order of the children, counted from 1: the first button plays
        // "Skill1Open", the second "Skill2Open". Reordering the buttons under their parent changes
        // which clip is expected.
        EXPECT_EQ(clips->currentClip(), "Skill" + std::to_string(position++) + "Open");
        EXPECT_FLOAT_EQ(button->localScale().x, 1.0f) << "popped open";
    }
    EXPECT_EQ(chargeLabel("GhostSkill"), "3");
    EXPECT_EQ(chargeLabel("DoubleDash"), "0");
    EXPECT_EQ(chargeLabel("HealthBarBig"), "9+");
}

TEST_F(SkillsMenuTest, AnOpenMenuClosesItselfAfterFiveSecondsOfGameTimeAndNotWhilePaused) {
    play();
    openMenu();
    frames(250);
    ASSERT_TRUE(canvas->_isOpen);
    // A zero time scale stops game time while frames go on running, so a timer that counted frames
    // or real time would close the menu during this wait.
    world().time().timeScale = 0.0f;
    frames(600); // ten seconds of a paused game
    EXPECT_TRUE(canvas->_isOpen);
    world().time().timeScale = 1.0f;
    // The count comes back as 200 if the menu never closes, which makes the sum below 471 and
    // fails it. A close after 30 frames gives 1 + 20 + 250 + 30 = 301.
    const int more = framesUntil([&] { return !canvas->_isOpen; }, 200);
    // The opening frame, 20 and 250 frames counted before the pause; the menu goes
    // in the first frame past 5 s (300 frames).
    EXPECT_NEAR(1 + 20 + 250 + more, 301, 1);
    int position = 1;
    for (engine::GameObject* button : skillsParent().children()) {
        SCOPED_TRACE(button->name());
        EXPECT_FALSE(imageOf(*button).raycastTarget);
        EXPECT_EQ(button->getComponent<engine::ClipPlayer>()->currentClip(),
                  "Skill" + std::to_string(position++) + "Close");
    }
    // The closing clip needs some frames to play before the scale can be measured.
    frames(30);
    EXPECT_FLOAT_EQ(skillsParent().child(0)->localScale().x, 0.0f) << "folded away";
}

TEST_F(SkillsMenuTest, ClosingByHandEndsTheAutoCloseAndAReopenedMenuGetsItsOwnFiveSeconds) {
    play();
    openMenu();
    frames(100);
    tap(skillsButton());
    ASSERT_FALSE(canvas->_isOpen);
    // About 120 frames of the first opening have gone by, so its timer would fire some 180 frames
    // into this wait. A timer left running would toggle the closed menu open.
    frames(300); // past the first opening's five seconds: nothing toggles
    EXPECT_FALSE(canvas->_isOpen);
    tap(skillsButton());
    ASSERT_TRUE(canvas->_isOpen);
    // The reopened menu is checked on both sides of its own 300 frames: still open after 290,
    // closed after 310.
    frames(290);
    EXPECT_TRUE(canvas->_isOpen);
    frames(20);
    EXPECT_FALSE(canvas->_isOpen);
}

TEST_F(SkillsMenuTest, ASkillWithoutChargesIsDimmedStillTakesTouchesAndSpendsNothing) {
    storeCharges(0, 0, 0);
    play();
    openMenu();
    for (const char* name : {"GhostSkill", "DoubleDash", "HealthBarBig"}) {
        SCOPED_TRACE(name);
        engine::GameObject& button = skillButton(name);
        EXPECT_FLOAT_EQ(imageOf(button).color.a, 0.3f);
        tap(button); // fails when the button does not take the touch
    }
    EXPECT_FALSE(skills().Ghost);
    EXPECT_FALSE(skills().doubleDash);
    EXPECT_FALSE(skills().healthBarBig);
    // The fly-over test below expects this pair of layers to be ignored while Ghost is on, so here
    // it must still collide.
    EXPECT_FALSE(physics().layerCollisionIgnored(2, 13));
    EXPECT_FALSE(canvas->isInvoking()) << "no Ghost gauge running";
    EXPECT_TRUE(hub->smallHealthBar->activeSelf());
    // Catches a count that drops below zero, since a charge spent from an empty store would read
    // -1.
    EXPECT_EQ(game::SecurePrefs::GetInt(game::keys::GhostPower, 0), 0);
}

TEST_F(SkillsMenuTest, DoubleDashAndTheBigBarSpendOneChargeOncePerAttempt) {
    // Both skills start with more than one charge, so a second tap that wrongly spent again would
    // show: DoubleDash must go from 3 to 2, not to 1.
    storeCharges(0, 3, 2);
    play();
    openMenu();
    tap(skillButton("DoubleDash"));
    tap(skillButton("DoubleDash"));
    EXPECT_TRUE(skills().doubleDash);
    EXPECT_EQ(game::SecurePrefs::GetInt(game::keys::DoubleDashPower, 0), 2);
    EXPECT_EQ(chargeLabel("DoubleDash"), "2");

    // The swap of bars checked below proves something only if the small one was showing before the
    // tap.
    ASSERT_TRUE(hub->smallHealthBar->activeSelf());
    tap(skillButton("HealthBarBig"));
    tap(skillButton("HealthBarBig"));
    EXPECT_TRUE(skills().healthBarBig);
    EXPECT_EQ(game::SecurePrefs::GetInt(game::keys::HealthDouble, 0), 1);
    EXPECT_EQ(chargeLabel("HealthBarBig"), "1");
    EXPECT_TRUE(hub->bigHealthBar->activeSelf());
    EXPECT_FALSE(hub->smallHealthBar->activeSelf());
    // The big bar is the one that takes the next hit.
    EXPECT_EQ(game::CharHealth::instance->healthImage.get(),
              hub->bigHealthBar->child(3)->getComponent<engine::Image>());
}

TEST_F(SkillsMenuTest, TheNextFlyOverClearsEverySkillAndClosesTheMenu) {
    storeCharges(1, 1, 1);
    play();
    openMenu();
    tap(skillButton("GhostSkill"));
    tap(skillButton("DoubleDash"));
    tap(skillButton("HealthBarBig"));
    tap(dashButton()); // the first of a double dash
    // Each state is asserted as switched on first. Without that, the checks after the fly-over
    // would also pass for skills that had never started.
    ASSERT_TRUE(skills().Ghost);
    ASSERT_TRUE(skills().doubleDash);
    ASSERT_TRUE(skills().healthBarBig);
    ASSERT_EQ(skills().countDoubleDash, 1);
    ASSERT_TRUE(physics().layerCollisionIgnored(2, 13));
    ASSERT_TRUE(canvas->_isOpen);

    // No frame runs between this call and the checks, so the clearing has to happen inside the
    // call and not in a later update.
    hub->EndOfShowLevel(); // as the fade does at full cover after a fly-over
    EXPECT_FALSE(skills().Ghost);
    EXPECT_FALSE(skills().doubleDash);
    EXPECT_FALSE(skills().healthBarBig);
    EXPECT_EQ(skills().countDoubleDash, 0);
    EXPECT_FALSE(physics().layerCollisionIgnored(2, 13));
    EXPECT_EQ(ghostLook(), 1.0f);
    EXPECT_FALSE(canvas->isInvoking()) << "the Ghost gauge stopped";
    EXPECT_FALSE(canvas->_isOpen);
    EXPECT_TRUE(hub->smallHealthBar->activeSelf());
    // The skills can be switched on again in the new attempt.
    storeCharges(0, 1, 0);
    // The first attempt spent the single DoubleDash charge, hence the one stored again above. The
    // handler is called directly because the menu is closed and its button cannot be tapped.
    canvas->Pressed_DoubleDash();
    EXPECT_TRUE(skills().doubleDash);
}

} // namespace
} // namespace skillstest
