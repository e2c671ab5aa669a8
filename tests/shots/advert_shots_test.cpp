// The house adverts, the connection panel and the lose menu's continue drawn in a
// real level scene, upright and sideways: each advert covers the game with its own
// picture (a turning character, the level from above, the wheel) and its countdown,
// SKIP and close buttons are on screen; the panel's buttons and the lose menu's
// advert button are on top where a thumb would press them.
//
// With MAZEWING_SHOTS_DIR set, every checked picture is kept as advert-*.png.

#include "shot_harness.hpp"

#include "engine/services/adverts.hpp"
#include "game/level/timer.hpp"
#include "game/services/ads_manager.hpp"
#include "game/services/advert_screen.hpp"

#include <set>

namespace {

struct Size {
    int width;
    int height;
};
void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

class AdvertShots : public shots::LevelShot, public ::testing::WithParamInterface<Size> {
protected:
    std::string name(const std::string& what) const {
        return "advert-" + what + "-" + std::to_string(GetParam().width) + "x" +
               std::to_string(GetParam().height);
    }
    game::AdsManager& ads() { return *game::AdsManager::instance.get(); }
    engine::GameObject& element(const std::string& path) {
        engine::GameObject* found = ads().gameObject().find(path);
        if (!found) {
            throw std::runtime_error("no " + path + " on the advert controller");
        }
        return *found;
    }
    bool onTop(const engine::GameObject& e) {
        const auto* rect = e.getComponent<engine::RectTransform>();
        return rect && e.activeInHierarchy() &&
               isUnder(engine::ui::elementAt(rect->screenRect().center()), e);
    }
    // A thumb covers about 7 mm: at least 44 pixels of a 540-pixel-wide phone.
    void thumbSized(const engine::GameObject& e) {
        const auto size = e.getComponent<engine::RectTransform>()->screenRect().size();
        EXPECT_GE(std::min(size.x, size.y),
                  44.0f * static_cast<float>(std::min(width(), height())) / 540.0f)
            << e.name() << " is too small for a thumb";
        EXPECT_TRUE(onTop(e)) << e.name() << " is not on top";
        const auto r = e.getComponent<engine::RectTransform>()->screenRect();
        EXPECT_GE(r.min.x, 0.0f);
        EXPECT_GE(r.min.y, 0.0f);
        EXPECT_LE(r.max.x, static_cast<float>(width()));
        EXPECT_LE(r.max.y, static_cast<float>(height()));
    }
    // Distinct colours (in coarse steps) in the middle third of the picture.
    static std::size_t coloursInTheMiddle(const engine::Bitmap& img) {
        std::set<int> seen;
        for (int y = img.height / 3; y < 2 * img.height / 3; y += 3) {
            for (int x = img.width / 3; x < 2 * img.width / 3; x += 3) {
                const auto c = shots::at(img, x, y);
                seen.insert(static_cast<int>(c.r * 7) * 64 + static_cast<int>(c.g * 7) * 8 +
                            static_cast<int>(c.b * 7));
            }
        }
        return seen.size();
    }
    // Frames that nobody looks at are not drawn (the software rasteriser is slow).
    void unseenFrames(int n) {
        world().removeService(window.get());
        frames(n);
        world().addService(window.get());
        frame();
    }
    void waitReady() {
        ASSERT_TRUE(framesUntil(
            [] {
                return engine::adverts().isReady("video") &&
                       engine::adverts().isReady("video10s") &&
                       engine::adverts().isReady("rewardedVideo");
            },
            120));
    }
    // The advert's countdown and title are up and the game's own screens are not.
    void coversTheGame(const std::string& kind) {
        const auto* screen = element("AdvertScreen").getComponent<game::AdvertScreen>();
        EXPECT_EQ(screen->content(), kind);
        EXPECT_TRUE(onTop(element("AdvertScreen/Frame/Countdown/Seconds")) ||
                    element("AdvertScreen/Frame/Countdown").activeInHierarchy());
        EXPECT_FALSE(onTop(*hub->InGameCanvas->find("PauseButton")))
            << "the in-game screen shows through the advert";
    }
};

TEST_P(AdvertShots, EachAdvertKindTheConnectionPanelAndTheLoseMenu) {
    ASSERT_NO_FATAL_FAILURE(open(GetParam().width, GetParam().height, 3, 4));
    ASSERT_NO_FATAL_FAILURE(playFromTheShop());
    ASSERT_NO_FATAL_FAILURE(waitReady());

    ads().PlayInterstitialAd("5s");
    unseenFrames(200); // past the 3 s after which SKIP is offered
    ASSERT_NE(engine::adverts().showing(), nullptr);
    engine::Bitmap shot = picture();
    keep(shot, name("video"));
    coversTheGame("character");
    thumbSized(element("AdvertScreen/Frame/SkipButton"));
    EXPECT_GT(coloursInTheMiddle(shot), 6u) << "no character drawn in the middle";
    tap(element("AdvertScreen/Frame/SkipButton"));
    frame();
    EXPECT_EQ(engine::adverts().showing(), nullptr);
    ASSERT_NO_FATAL_FAILURE(waitReady());

    ads().PlayInterstitialAd("10s");
    unseenFrames(90);
    shot = picture();
    keep(shot, name("video10s"));
    coversTheGame("level");
    EXPECT_FALSE(element("AdvertScreen/Frame/SkipButton").activeInHierarchy())
        << "no SKIP in the first 3 s";
    EXPECT_GT(coloursInTheMiddle(shot), 6u) << "no maze drawn";
    unseenFrames(600);
    ASSERT_NO_FATAL_FAILURE(waitReady());

    ads().PlayRewardedVideo();
    unseenFrames(60);
    shot = picture();
    keep(shot, name("rewardedVideo"));
    coversTheGame("wheel");
    thumbSized(element("AdvertScreen/Frame/CloseButton"));
    EXPECT_GT(coloursInTheMiddle(shot), 6u) << "no wheel drawn";
    tap(element("AdvertScreen/Frame/CloseButton"));
    frame();
    EXPECT_EQ(engine::adverts().showing(), nullptr);
    EXPECT_TRUE(onTop(*hub->InGameCanvas->find("PauseButton"))) << "the game's screens are back";

    engine::adverts().setOffline(true);
    ads().PlayRewardedVideo();
    frames(2);
    keep(picture(), name("connection-panel"));
    thumbSized(element("ConnectionPanel/Box/RetryButton"));
    thumbSized(element("ConnectionPanel/Box/HomeButton"));
    element("ConnectionPanel").setActive(false);
    engine::adverts().setOffline(false);

    game::Timer::instance->_Time = 0;
    ASSERT_TRUE(framesUntil([&] { return hub->LoseMenu->activeSelf(); }, 60));
    unseenFrames(30);
    keep(picture(), name("lose-continue"));
    engine::GameObject* watchAd = hub->LoseMenu->find("WatchAdButton");
    ASSERT_NE(watchAd, nullptr);
    EXPECT_TRUE(onTop(*watchAd));
}

INSTANTIATE_TEST_SUITE_P(Screens, AdvertShots, ::testing::Values(Size{540, 960}, Size{1280, 720}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height);
                         });

} // namespace
