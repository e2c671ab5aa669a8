// Pictures of a real level scene after the fly-over and the skill shop: the view of
// the character camera and the view from above, checked against where the maze, the
// character and the in-game screen are.

#include "shot_harness.hpp"

#include "engine/core/color.hpp"

#include <cstdio>
#include <map>
#include <sstream>

namespace shots {
namespace {

struct ViewCase {
    const char* name;
    int quality;
    int width;
    int height;
};

void PrintTo(const ViewCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const testing::TestParamInfo<ViewCase>& caseInfo) {
    return caseInfo.param.name;
}

// Level 5 (build index 3): the start has a corridor ahead of it, so a short run
// brings the follow camera into the maze.
constexpr int kScene = 3;
constexpr int kLevel = 5;

class LevelView : public LevelShot, public testing::WithParamInterface<ViewCase> {
protected:
    void SetUp() override {
        const ViewCase& c = GetParam();
        open(c.width, c.height, kScene, kLevel, c.quality);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        playFromTheShop();
    }

    std::string shotName(const char* view) const {
        return std::string(view) + "-" + GetParam().name;
    }

    // The body of the character: its skinned mesh and limbs.
    std::vector<engine::Component*> bodyParts() {
        engine::GameObject* body = hub->_character->child(0);
        if (!body) {
            ADD_FAILURE() << "the character has no body (child 0)";
            return {};
        }
        return partsOf<engine::Renderer>(*body);
    }

    // What drawing the body changes: its own pixels, and the darker ones of the same
    // colour around it (its shadow).
    static std::pair<Change, Change> bodyAndShadow(const engine::Bitmap& with,
                                                   const engine::Bitmap& without) {
        std::pair<Change, Change> out;
        for (const auto& [x, y] : changed(with, without).pixels) {
            const Rgb a = at(with, x, y), b = at(without, x, y);
            const bool darker = a.r + a.g + a.b < b.r + b.g + b.b;
            const bool sameColour = glm::length(chroma(a) - chroma(b)) < 0.08f;
            Change& into = darker && sameColour ? out.second : out.first;
            into.pixels.emplace_back(x, y);
            into.box.add(x, y);
        }
        return out;
    }

    // Where the character's standing box (0.9 wide, 1.9 high) lands on the picture.
    PixelBox characterBox() {
        const glm::vec3 p = hub->_character->position();
        PixelBox box;
        for (float dx : {-0.45f, 0.45f}) {
            for (float dy : {0.0f, 1.9f}) {
                for (float dz : {-0.45f, 0.45f}) {
                    if (auto s = project(p + glm::vec3(dx, dy, dz))) {
                        box.add(s->x, s->y);
                    }
                }
            }
        }
        return box;
    }

    // Samples the picture on a grid and compares each sample's colour with what the
    // physics world says the ray through it meets: a maze wall, the floor, or
    // nothing (the sky). Samples near an edge (neighbours that meet other things),
    // under the interface or on the character are left out. Returns the share of
    // samples of each kind and expects the colours to agree.
    std::map<Seen, float> checkMaze(const engine::Bitmap& img, const PixelBox& skip) {
        engine::Color wallColor, floorColor;
        bool haveWall = false, haveFloor = false;
        // With "BirdRim" on (the view from above) the maze's plain pieces glow toward
        // their rim colour along their edges and a little on top.
        std::optional<engine::Color> floorRim;
        float floorRimAmount = 0.0f;
        // The materials of what the rays meet: the level's own wall and floor look.
        auto materialColor = [&](float x, float y) -> std::optional<engine::Color> {
            const auto [from, dir] = rayThrough(x, y);
            engine::RaycastHit hit;
            if (!engine::physics()->raycast(from, dir, activeCamera().farClip, hit,
                                            {.layerMask = engine::kDefaultRaycastLayers}) ||
                !hit.gameObject) {
                return std::nullopt;
            }
            if (auto* r = hit.gameObject->getComponent<engine::MeshRenderer>()) {
                return r->drawnMaterial()->getColor("_Color");
            }
            return std::nullopt;
        };
        auto rimOf = [&](float x, float y) -> std::optional<std::pair<engine::Color, float>> {
            const auto [from, dir] = rayThrough(x, y);
            engine::RaycastHit hit;
            if (!engine::physics()->raycast(from, dir, activeCamera().farClip, hit,
                                            {.layerMask = engine::kDefaultRaycastLayers}) ||
                !hit.gameObject) {
                return std::nullopt;
            }
            auto* r = hit.gameObject->getComponent<engine::MeshRenderer>();
            const auto m = r ? r->drawnMaterial() : nullptr;
            if (!m || m->getFloat("BirdRim") <= 0.0f || !m->hasColor("_RimColor")) {
                return std::nullopt;
            }
            return std::pair{m->getColor("_RimColor"), std::min(m->getFloat("BirdRim"), 1.0f)};
        };
        auto hitName = [&](float x, float y) -> std::string {
            const auto [from, dir] = rayThrough(x, y);
            engine::RaycastHit hit;
            if (!engine::physics()->raycast(from, dir, activeCamera().farClip, hit,
                                            {.layerMask = engine::kDefaultRaycastLayers}) ||
                !hit.gameObject) {
                return "";
            }
            return hit.gameObject->name();
        };
        std::vector<PixelBox> ui;
        for (engine::Graphic* g : drawnGraphics(*hub->InGameCanvas)) {
            ui.push_back(
                toPixels(g->gameObject().getComponent<engine::RectTransform>()->screenRect(),
                         img.height)
                    .grown(2));
        }
        struct Sample {
            int x, y;
            Seen seen;
        };
        std::vector<Sample> samples;
        const int step = 10, edge = 4;
        for (int y = edge; y < img.height - edge; y += step) {
            for (int x = edge; x < img.width - edge; x += step) {
                if (skip.contains(x, y) ||
                    std::any_of(ui.begin(), ui.end(),
                                [&](const PixelBox& b) { return b.contains(x, y); })) {
                    continue;
                }
                const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
                const Seen seen = seenAt(fx, fy);
                const auto e = static_cast<float>(edge);
                // The ground under the maze shows its sides beside the outer walls
                // from above, in the walls' green: only the maze itself is compared.
                if (seen == Seen::Floor && hitName(fx, fy) == "GroundBase") {
                    continue;
                }
                if (seen == Seen::Other || seenAt(fx - e, fy) != seen ||
                    seenAt(fx + e, fy) != seen || seenAt(fx, fy - e) != seen ||
                    seenAt(fx, fy + e) != seen) {
                    continue;
                }
                if (seen == Seen::Wall && !haveWall) {
                    if (auto c = materialColor(fx, fy)) {
                        wallColor = *c;
                        haveWall = true;
                    }
                }
                if (seen == Seen::Floor && !haveFloor) {
                    if (auto c = materialColor(fx, fy)) {
                        floorColor = *c;
                        haveFloor = true;
                        if (auto rim = rimOf(fx, fy)) {
                            floorRim = rim->first;
                            floorRimAmount = rim->second;
                        }
                    }
                }
                samples.push_back({x, y, seen});
            }
        }
        std::vector<std::pair<Seen, glm::vec3>> reference = {
            {Seen::Wall, chroma(wallColor)},
            {Seen::Floor, chroma(floorColor)},
            {Seen::Sky, chroma(activeCamera().clearColor)}};
        if (floorRim) {
            const float k = 0.3f * floorRimAmount;
            const engine::Color top{floorColor.r + (floorRim->r - floorColor.r) * k,
                                    floorColor.g + (floorRim->g - floorColor.g) * k,
                                    floorColor.b + (floorRim->b - floorColor.b) * k, 1.0f};
            reference.emplace_back(Seen::Floor, chroma(top));
            reference.emplace_back(Seen::Floor, chroma(*floorRim));
        }
        std::map<Seen, int> total, agree;
        std::ostringstream misses;
        for (const Sample& s : samples) {
            const glm::vec3 c = chroma(at(img, s.x, s.y));
            Seen nearest = Seen::Sky;
            float best = 1e9f;
            for (const auto& [kind, ref] : reference) {
                const float d = glm::length(c - ref);
                if (d < best) {
                    best = d;
                    nearest = kind;
                }
            }
            ++total[s.seen];
            if (nearest == s.seen) {
                ++agree[s.seen];
            } else if (misses.tellp() < 400) {
                misses << " (" << s.x << "," << s.y << ")";
            }
        }
        const char* names[] = {"wall", "floor", "sky", "other"};
        std::map<Seen, float> share;
        for (const auto& [kind, n] : total) {
            share[kind] = static_cast<float>(n) / static_cast<float>(samples.size());
            if (n >= 20) {
                EXPECT_GE(agree[kind], n * 9 / 10)
                    << names[static_cast<int>(kind)] << " samples with that colour: " << agree[kind]
                    << " of " << n << "; some that differ:" << misses.str();
            }
        }
        return share;
    }

    // The interface drawn over the view: every changed pixel lies on a drawn
    // element of the in-game screen, and the named elements show where their rects are.
    void checkInterface(const engine::Bitmap& shot) {
        std::vector<engine::Graphic*> graphics = drawnGraphics(*hub->InGameCanvas);
        ASSERT_FALSE(graphics.empty()) << "the in-game screen draws nothing";
        const engine::Bitmap bare =
            without(std::vector<engine::Component*>(graphics.begin(), graphics.end()));
        keep(bare, shotName("without-interface"));
        const Change ui = changed(shot, bare);
        std::vector<PixelBox> rects;
        for (engine::Graphic* g : graphics) {
            rects.push_back(
                toPixels(g->gameObject().getComponent<engine::RectTransform>()->screenRect(),
                         shot.height)
                    .grown(2));
        }
        const auto outside = std::count_if(ui.pixels.begin(), ui.pixels.end(), [&](auto p) {
            return std::none_of(rects.begin(), rects.end(),
                                [&](const PixelBox& b) { return b.contains(p.first, p.second); });
        });
        EXPECT_LE(outside, static_cast<long>(ui.pixels.size() / 200))
            << "interface pixels drawn outside every element's rect";
        // Each element covers a good part of its rect (texts a smaller one).
        const std::vector<std::pair<std::string, float>> elements = {
            {"PauseButton", 0.4f},
            {"CoinCounter", 0.4f},
            {"Countdown", 0.4f},
            {"KeyCounter", 0.4f},
            {"HealthBars/SmallHealthBar/Frame", 0.4f},
            {"Controls/SwitchCamButton", 0.4f},
            {"Controls/HintButton", 0.4f},
            {"Countdown/TimerText", 0.05f}};
        for (const auto& [path, share] : elements) {
            engine::GameObject* e = hub->InGameCanvas->find(path);
            ASSERT_NE(e, nullptr) << "no " << path << " on the in-game screen";
            if (!e->activeInHierarchy()) {
                continue;
            }
            const PixelBox box =
                toPixels(e->getComponent<engine::RectTransform>()->screenRect(), shot.height);
            ASSERT_FALSE(box.empty()) << path;
            const int area = box.width() * box.height();
            EXPECT_GE(ui.countIn(box), static_cast<int>(share * static_cast<float>(area)))
                << path << " shows in " << ui.countIn(box) << " of the " << area
                << " pixels of its rect";
        }
    }
};

TEST_P(LevelView, TheCharacterCameraShowsTheCharacterInTheMazeUnderTheInGameScreen) {
    // A short run along the corridor ahead of the start.
    push({0.0f, 1.0f}, 60);
    frames(20);
    ASSERT_EQ(&activeCamera().gameObject(), hub->char_Cam.get());
    const engine::Bitmap shot = picture();
    keep(shot, shotName("follow"));

    // The character: where its standing box projects, neither filling the view (the
    // camera inside or against it) nor lost in the distance.
    const PixelBox box = characterBox();
    ASSERT_FALSE(box.empty()) << "the character is behind the camera";
    EXPECT_GE(box.height(), shot.height / 8);
    EXPECT_LE(box.height(), shot.height * 6 / 10);
    EXPECT_GE(box.x0, 0);
    EXPECT_LT(box.x1, shot.width);
    const engine::Bitmap noBody = without(bodyParts());
    keep(noBody, shotName("follow-without-character"));
    const auto [body, shadow] = bodyAndShadow(shot, noBody);
    EXPECT_GE(static_cast<int>(body.pixels.size()), box.width() * box.height() / 6)
        << "the character covers little of where it projects";
    EXPECT_GE(body.countIn(box.grown(4)), static_cast<int>(body.pixels.size()) * 9 / 10)
        << "character pixels away from where it projects";
    // Its shadow on the floor beside it, from "MEDIUM" on.
    const int shadowBeside = static_cast<int>(shadow.pixels.size()) - shadow.countIn(box.grown(4));
    if (engine::qualitySettings(GetParam().quality).shadowMapSize > 0) {
        EXPECT_GE(shadowBeside, 300) << "the character casts no shadow";
    } else {
        EXPECT_LE(shadowBeside, 20) << "a shadow without shadows";
    }
    const glm::vec3 chest = hub->_character->position() + glm::vec3(0.0f, 1.1f, 0.0f);
    const auto c = project(chest);
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(differs(shot, noBody, c->x, c->y)) << "nothing of the character at its chest";

    // The maze: walls on both sides of the corridor, the floor ahead, the sky above.
    const auto share = checkMaze(shot, box.grown(6));
    EXPECT_GE(share.count(Seen::Wall) ? share.at(Seen::Wall) : 0.0f, 0.15f);
    EXPECT_GE(share.count(Seen::Floor) ? share.at(Seen::Floor) : 0.0f, 0.03f);
    EXPECT_GE(share.count(Seen::Sky) ? share.at(Seen::Sky) : 0.0f, 0.05f);

    checkInterface(shot);
}

TEST_P(LevelView, TheViewFromAboveShowsTheMazeAndTheTintedCharacter) {
    switchView();
    engine::Camera& cam = activeCamera();
    ASSERT_EQ(&cam.gameObject(), hub->bird_Cam.get());
    EXPECT_LT(cam.gameObject().forward().y, -0.3f) << "the bird camera does not look down";
    const engine::Bitmap shot = picture();
    keep(shot, shotName("above"));

    // The body carries the view's tint and is drawn where it projects, in blue.
    auto* skin = hub->_character->child(0)->getComponent<engine::SkinnedMeshRenderer>();
    ASSERT_NE(skin, nullptr);
    const engine::Color tint = skin->drawnMaterial()->getColor("Color_A5BA270C");
    EXPECT_EQ(tint, *engine::parseHtmlColor("#004DFF"));
    const PixelBox box = characterBox();
    ASSERT_FALSE(box.empty());
    const engine::Bitmap noBody = without(bodyParts());
    keep(noBody, shotName("above-without-character"));
    const Change body = bodyAndShadow(shot, noBody).first;
    ASSERT_GE(body.pixels.size(), 30u) << "the character does not show from above";
    EXPECT_GE(body.countIn(box.grown(4)), static_cast<int>(body.pixels.size()) * 9 / 10);
    int blue = 0;
    for (const auto& [x, y] : body.pixels) {
        const Rgb p = at(shot, x, y);
        blue += p.b > p.r + 0.15f && p.b > p.g ? 1 : 0;
    }
    EXPECT_GE(blue, static_cast<int>(body.pixels.size()) * 3 / 4)
        << "of the character's pixels " << blue << " of " << body.pixels.size() << " are blue";

    // The maze from above: mostly walls and floor, little sky.
    const auto share = checkMaze(shot, box.grown(6));
    const float walls = share.count(Seen::Wall) ? share.at(Seen::Wall) : 0.0f;
    const float floor = share.count(Seen::Floor) ? share.at(Seen::Floor) : 0.0f;
    EXPECT_GE(walls, 0.25f);
    EXPECT_GE(floor, 0.05f);
    EXPECT_GE(walls + floor, 0.6f);

    checkInterface(shot);
}

INSTANTIATE_TEST_SUITE_P(Pictures, LevelView,
                         testing::Values(ViewCase{"PortraitMedium", 2, 540, 960},
                                         ViewCase{"PortraitVeryLow", 0, 540, 960},
                                         ViewCase{"LandscapeHigh", 3, 960, 540}),
                         caseName);

} // namespace
} // namespace shots
