#include "app/autoplay.hpp"
#include "app/autoplay_home.hpp"

#include "app/bot_trips.hpp"

#include "app/camera_report.hpp"

#include "engine/core/paths.hpp"
#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/world.hpp"
#include "engine/services/adverts.hpp"
#include "engine/ui/ui.hpp"
#include "game/character/char_collision.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_health.hpp"
#include "game/character/joystick.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/hint.hpp"
#include "game/scenehelpers/object_anim_move.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/services/ads_manager.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/replay.hpp"
#include "game/state/secure_prefs.hpp"
#include "levelbuild/maze.hpp"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

namespace app {

namespace {

constexpr int kLevelCount = 27;
constexpr int kLevelsPerScene = 9;
constexpr int kFirstLevelScene = 3;
using levelbuild::kTileSize;
using Tile = levelbuild::Cell;
// A cannon ball's tile costs as much as this many steps of detour; one whose swing
// never leaves the way free far more.
constexpr int kBallCost = 30;
constexpr int kStuckBallCost = 300;
// Waiting before a cannon ball: the character stops this far (beyond touching
// reach) from its middle and needs the way free until it is as far past it.
constexpr float kBallMargin = 0.45f;
constexpr float kCharacterRadius = 0.35f;
// The delay of the finger going down again, and a margin (seconds).
constexpr double kCrossingDelay = 0.12;

} // namespace

// ---------------------------------------------------------------------------
// Level files and the route

std::filesystem::path levelFile(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "level-%02d.txt", level);
    return engine::paths::assets() / "levels" / name;
}

namespace {

// A cannon ball's tile costs as much as a long detour, one whose swing never leaves
// the way free far more, so the route passes under one only when there is no
// other way.
levelbuild::StepCost ballsCost(const levelbuild::LevelFile& level, const std::vector<Tile>& stuck) {
    return [&level, &stuck](Tile t) {
        if (level.at(t) != levelbuild::Tile::Ball) {
            return 1;
        }
        const bool isStuck = std::find(stuck.begin(), stuck.end(), t) != stuck.end();
        return 1 + (isStuck ? kStuckBallCost : kBallCost);
    };
}

} // namespace

std::optional<std::vector<int>> parseLevelList(const std::string& text, std::string& error) {
    if (text == "all") {
        std::vector<int> all;
        for (int n = 1; n <= kLevelCount; ++n) {
            all.push_back(n);
        }
        return all;
    }
    const auto n = engine::parseInt32(text);
    if (!n || *n < 1 || *n > kLevelCount) {
        error = "--level needs a level number from 1 to " + std::to_string(kLevelCount) +
                " or \"all\", got '" + text + "'";
        return std::nullopt;
    }
    return std::vector<int>{*n};
}

std::string LevelResult::line() const {
    // One wording for the bot and a replay, so a replay's line can be held against
    // the recording's.
    game::AttemptOutcome o;
    o.level = level;
    o.result = won ? game::AttemptResult::Won : game::AttemptResult::Lost;
    o.why = why;
    o.seconds = seconds;
    o.keys = keys;
    o.keysNeeded = keysNeeded;
    o.coins = coins;
    o.timeLeft = timeLeft;
    o.continues = continues;
    return o.line();
}

// ---------------------------------------------------------------------------
// The player

namespace {

BotAdverts botAdverts;
constexpr int kMostContinues = 3;

bool isUnder(const engine::GameObject* o, const engine::GameObject* root) {
    for (; o; o = o->parent()) {
        if (o == root) {
            return true;
        }
    }
    return false;
}

// The first button under `root` whose press calls `method`.
engine::Button* buttonCalling(engine::GameObject& root, const std::string& method) {
    std::vector<engine::Button*> buttons;
    root.getComponentsInChildren<engine::Button>(buttons);
    for (engine::Button* b : buttons) {
        for (const engine::MethodCall& call : b->onClick) {
            if (call.method == method) {
                return b;
            }
        }
    }
    return nullptr;
}

glm::vec2 flat(const glm::vec3& v) {
    return {v.x, v.z};
}

class Player {
public:
    Player(engine::Engine& eng, int level, CameraReport* camera, bool arrived = false)
        : eng_(eng), level_(level), camera_(camera), arrived_(arrived) {
        result_.level = level;
    }

    LevelResult play();
    // play() a frame at a time: begin() loads the level, step() runs one frame and
    // the bot's turn (false once the level has ended), end() reads the result.
    bool begin() { return loadLevel(); }
    bool step();
    LevelResult end();

private:
    enum class Phase { FlyOver, Shop, Run, Door, Done };
    // A cannon ball of the level and the bobbing that moves it.
    struct Ball {
        engine::Ref<engine::GameObject> object;
        engine::Ref<game::Object_Anim_Move> bob;
        float radius = 0.8f;
        float reach = 1.15f;     // ball and character radii: closer, they touch
        double bestWindow = 1e9; // the longest time its swing leaves the way free
        bool passable = true;    // that is long enough to run through
    };

    engine::Input& in() { return eng_.input(); }
    engine::World& world() { return eng_.world(); }
    double now() const { return eng_.world().time().time; }

    void queueTouch(engine::InputEvent::Kind kind, glm::vec2 p) {
        engine::InputEvent e;
        e.kind = kind;
        e.finger = kFinger;
        e.position = p;
        in().queue(e);
    }

    bool loadLevel();
    bool prepareRoute();
    glm::vec3 worldOf(Tile t) const;
    Tile tileOf(const glm::vec3& p) const;
    void waypointsFrom(const std::vector<Tile>& route);
    void replan();
    void frame();
    void steer();
    double frameTime() const {
        return std::max(1e-3, static_cast<double>(eng_.options().frameTime));
    }
    double crossingTime(const Ball& b, float ahead) const;
    float runSpeed() const;
    std::vector<float> ballHeights(const Ball& b, double seconds) const;
    bool ballClearAt(const Ball& b, float y) const;
    std::vector<bool> ballClearAhead(const Ball& b, double seconds) const;
    bool ballClearFor(const Ball& b, double seconds) const;
    bool ballInTheWay(const glm::vec3& pos, glm::vec2 want);
    void watchHits();
    void lift();
    void finish(bool won, std::string why);
    void followLitPath();
    // An advert or the connection panel on screen: true while the bot waits for it.
    bool advertBreak();
    // Puts a finger on the button under `root` whose press calls `method` (it
    // lifts in the next frame); false when there is none on screen.
    bool tapButton(engine::GameObject& root, const std::string& method);

    static constexpr std::int64_t kFinger = 9;

    engine::Engine& eng_;
    int level_;
    CameraReport* camera_;
    LevelResult result_;
    Phase phase_ = Phase::FlyOver;
    levelbuild::LevelFile map_;
    std::vector<Tile> stuckBalls_; // cannon balls whose swing never leaves the way free
    glm::vec3 origin_{0.0f};       // the level's centre
    std::vector<glm::vec3> waypoints_;
    std::size_t next_ = 0;
    double phaseStart_ = 0.0;
    double playStart_ = 0.0;
    int levelSeconds_ = 0;
    bool fingerDown_ = false;
    glm::vec2 fingerBase_{0.0f};
    bool tapping_ = false;
    glm::vec2 tapAt_{0.0f};
    std::vector<Ball> balls_;
    std::vector<engine::Ref<engine::GameObject>> obstacles_;
    std::vector<std::string> hits_; // what hurt the character, in order
    float lastHealth_ = 1.0f;
    double waitingSince_ = -1.0; // waiting before a cannon ball since then
    glm::vec3 lastProgressPos_{0.0f};
    double lastProgressTime_ = 0.0;
    int replans_ = 0;
    BotTrips trips_{eng_};
    bool litFollowed_ = false;
    bool continuing_ = false; // the rewarded advert of a continue was asked for
    bool arrived_ = false;    // the home screen has loaded the level's scene already
};

bool Player::loadLevel() {
    game::SecurePrefs::SetInt(game::keys::CurrentLevel, level_);
    const int scene = kFirstLevelScene + (level_ - 1) / kLevelsPerScene;
    if (!arrived_ && !eng_.scenes().loadScene(scene)) {
        finish(false,
               "scene " + std::to_string(scene) + " did not load: " + eng_.scenes().lastError());
        return false;
    }
    try {
        map_ = levelbuild::readLevelFile(levelFile(level_).string());
    } catch (const levelbuild::LevelError& e) {
        finish(false, e.what());
        return false;
    }
    stuckBalls_.clear();
    phaseStart_ = now();
    return true;
}

glm::vec3 Player::worldOf(Tile t) const {
    const float x =
        (static_cast<float>(map_.width()) / 2.0f - static_cast<float>(t.col) - 0.5f) * kTileSize;
    const float z =
        (static_cast<float>(t.row) + 0.5f - static_cast<float>(map_.height()) / 2.0f) * kTileSize;
    return origin_ + glm::vec3(x, 0.0f, z);
}

Tile Player::tileOf(const glm::vec3& p) const {
    const glm::vec3 d = p - origin_;
    const int col = static_cast<int>(
        std::lround(static_cast<float>(map_.width()) / 2.0f - 0.5f - d.x / kTileSize));
    const int row = static_cast<int>(
        std::lround(d.z / kTileSize + static_cast<float>(map_.height()) / 2.0f - 0.5f));
    return {std::clamp(row, 0, map_.height() - 1), std::clamp(col, 0, map_.width() - 1)};
}

// Corners of the route, every key and the end: the points the character runs to.
void Player::waypointsFrom(const std::vector<Tile>& route) {
    waypoints_.clear();
    next_ = 0;
    for (std::size_t i = 1; i < route.size(); ++i) {
        const bool last = i + 1 == route.size();
        bool corner = false;
        if (!last) {
            const int dr0 = route[i].row - route[i - 1].row;
            const int dc0 = route[i].col - route[i - 1].col;
            const int dr1 = route[i + 1].row - route[i].row;
            const int dc1 = route[i + 1].col - route[i].col;
            corner = dr0 != dr1 || dc0 != dc1;
        }
        if (last || corner || map_.at(route[i]) == levelbuild::Tile::Key) {
            waypoints_.push_back(worldOf(route[i]));
        }
    }
}

bool Player::prepareRoute() {
    game::Objects* hub = game::Objects::instance.get();
    engine::GameObject* levelObject = hub ? hub->currentLevel.get() : nullptr;
    if (!levelObject) {
        finish(false, "the scene shows no level object for level " + std::to_string(level_));
        return false;
    }
    origin_ = levelObject->position();
    origin_.y = 0.0f;

    std::vector<engine::Collider*> colliders;
    levelObject->getComponentsInChildren<engine::Collider>(colliders);
    for (engine::Collider* c : colliders) {
        engine::GameObject& o = c->gameObject();
        if (!o.compareTag("Obstacle")) {
            continue;
        }
        obstacles_.emplace_back(&o);
        if (o.name().find("gulle") != std::string::npos) {
            Ball b;
            b.object = &o;
            b.bob = o.getComponent<game::Object_Anim_Move>();
            if (auto* sphere = dynamic_cast<engine::SphereCollider*>(c)) {
                b.radius = sphere->radius * o.lossyScale().y;
            }
            b.reach = b.radius + kCharacterRadius;
            // Where the swing never leaves the corridor free for a run through (it
            // depends on the game time at which the level's scene began), the
            // route takes a detour when there is one.
            if (b.bob) {
                const double period = 2.0 * 3.14159265358979 /
                                      std::max(0.01, std::abs(static_cast<double>(b.bob->_speedY)));
                const std::vector<float> heights = ballHeights(b, 2.0 * period);
                std::size_t longest = 0;
                std::size_t current = 0;
                for (float y : heights) {
                    current = ballClearAt(b, y) ? current + 1 : 0;
                    longest = std::max(longest, current);
                }
                b.bestWindow = static_cast<double>(longest) * frameTime();
                // (A few frames to spare: a wait samples whole frames.)
                b.passable =
                    b.bestWindow > crossingTime(b, b.reach + kBallMargin) + 4.0 * frameTime();
            }
            const Tile t = tileOf(o.position());
            if (!b.passable && map_.at(t) == levelbuild::Tile::Ball) {
                stuckBalls_.push_back(t);
            }
            balls_.push_back(b);
        }
    }

    const std::vector<Tile> starts = map_.find(levelbuild::Tile::Start);
    const std::vector<Tile> doors = map_.find(levelbuild::Tile::Door);
    const std::vector<Tile> keys = map_.find(levelbuild::Tile::Key);
    const std::vector<Tile> route =
        starts.size() == 1 && doors.size() == 1 && keys.size() <= levelbuild::kMaxKeys
            ? levelbuild::cheapestRoute(map_, starts[0], keys, doors[0],
                                        ballsCost(map_, stuckBalls_))
                  .cells
            : std::vector<Tile>{};
    if (route.empty()) {
        finish(false, levelFile(level_).string() + ": no route through every key to the door");
        return false;
    }
    // The file must describe the level on show: its start is where the reset put
    // the character.
    const glm::vec3 start = worldOf(route.front());
    if (engine::GameObject* character = hub->_character.get()) {
        if (glm::distance(flat(start), flat(character->position())) > 0.75f * kTileSize) {
            finish(false, levelFile(level_).string() +
                              ": its start tile is not where the level puts the character");
            return false;
        }
    }
    waypointsFrom(route);
    return true;
}

// The ball's height now and after each frame of the next `seconds`, from the
// bobbing's own path over game time.
std::vector<float> Player::ballHeights(const Ball& b, double seconds) const {
    std::vector<float> out;
    const engine::GameObject* o = b.object.get();
    if (!o) {
        return out;
    }
    const game::Object_Anim_Move* bob = b.bob.get();
    if (!bob || !bob->isActiveAndEnabled()) {
        out.push_back(o->position().y);
        return out;
    }
    const double dt = frameTime();
    const int steps = static_cast<int>(std::ceil(seconds / dt));
    out.push_back(o->position().y);
    for (int k = 1; k <= steps; ++k) {
        out.push_back(bob->HeightAt(now() + static_cast<double>(k) * dt));
    }
    return out;
}

// A ball with its middle at height y touches nothing of a character running under
// or over it (the character is 1.8 high and stands on the floor at 0).
bool Player::ballClearAt(const Ball& b, float y) const {
    constexpr float kBodyHeight = 1.8f;
    constexpr float kHeadroom = 0.1f;
    constexpr float kFloorMargin = 0.05f;
    return y - b.radius > kBodyHeight + kHeadroom || y + b.radius < -kFloorMargin;
}

// For this frame and each of the next `seconds`: whether the ball keeps out of the
// way then.
std::vector<bool> Player::ballClearAhead(const Ball& b, double seconds) const {
    std::vector<bool> out;
    for (float y : ballHeights(b, seconds)) {
        out.push_back(ballClearAt(b, y));
    }
    return out;
}

// Seconds to run from `ahead` before the ball's middle until out of its reach past
// it, at the character's fast run.
double Player::crossingTime(const Ball& b, float ahead) const {
    return static_cast<double>((ahead + b.reach) / runSpeed()) + kCrossingDelay;
}

// The character's fast run in units per second.
float Player::runSpeed() const {
    game::Objects* hub = game::Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    if (auto* controller = character ? character->getComponent<game::CharController>() : nullptr) {
        return std::max(1.0f, controller->fastRunSpeed * eng_.world().time().fixedDeltaTime);
    }
    return 6.5f;
}

bool Player::ballClearFor(const Ball& b, double seconds) const {
    const std::vector<bool> clear = ballClearAhead(b, seconds);
    return std::all_of(clear.begin(), clear.end(), [](bool c) { return c; });
}

// A cannon ball just ahead that is in the way now or would come down on the
// character while it runs past: the character goes on up to just out of its
// reach and waits there until the way stays free long enough; one the character
// is already under is passed at once. Where the swing never leaves the way free
// that long, the character goes at the start of the longest free time it has.
bool Player::ballInTheWay(const glm::vec3& pos, glm::vec2 want) {
    const float length = glm::length(want);
    if (length < 1e-4f) {
        return false;
    }
    const glm::vec2 dir = want / length;
    for (const Ball& b : balls_) {
        engine::GameObject* o = b.object.get();
        if (!o || !o->activeInHierarchy()) {
            continue;
        }
        const glm::vec2 to = flat(o->position() - pos);
        const float ahead = glm::dot(to, dir);
        const float aside = std::abs(to.x * dir.y - to.y * dir.x);
        if (ahead < b.reach || ahead > b.reach + kBallMargin || aside > 1.0f) {
            continue;
        }
        const double need =
            b.passable ? crossingTime(b, ahead) : std::max(0.0, b.bestWindow - 2.0 * frameTime());
        if (!ballClearFor(b, need)) {
            return true;
        }
    }
    return false;
}

void Player::replan() {
    game::Objects* hub = game::Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    if (!character) {
        return;
    }
    // The keys still in the level, and the way on from the tile the character is on.
    std::vector<Tile> keys;
    const auto slot = game::levelSlot(level_);
    if (engine::GameObject* group = slot ? hub->slot_Keys_Small_Parent(*slot)->get() : nullptr) {
        for (engine::GameObject* key : group->children()) {
            if (key->compareTag("Key") && key->activeInHierarchy()) {
                keys.push_back(tileOf(key->position()));
            }
        }
    }
    const std::vector<Tile> doors = map_.find(levelbuild::Tile::Door);
    Tile here = tileOf(character->position());
    if (!levelbuild::isWalkable(map_.at(here)) || map_.at(here) == levelbuild::Tile::Door) {
        return;
    }
    const std::vector<Tile> route =
        doors.size() == 1
            ? levelbuild::cheapestRoute(map_, here, keys, doors[0], ballsCost(map_, stuckBalls_))
                  .cells
            : std::vector<Tile>{};
    if (!route.empty()) {
        waypointsFrom(route);
        // Start with the centre of the tile the character stands on.
        waypoints_.insert(waypoints_.begin(), worldOf(here));
    }
}

// The lit pieces of the hint path first, in path order, each to its far end; then
// on through the keys still in the level to the door.
void Player::followLitPath() {
    game::Objects* hub = game::Objects::instance.get();
    const game::Hint* hints = game::Hint::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    if (!character || !hints || !hints->hint_shader) {
        return;
    }
    Tile at = tileOf(character->position());
    std::vector<Tile> route{at};
    for (const auto& ref : hints->currentLevel_Hints) {
        const engine::GameObject* piece = ref.get();
        auto* look = piece ? piece->getComponent<engine::Renderer>() : nullptr;
        if (!look || look->sharedMaterial() != hints->hint_shader) {
            break;
        }
        // A stretch runs along its longer side; its end tiles lie a tile in from its
        // ends.
        const glm::vec3 s = piece->lossyScale();
        const glm::vec3 axis = s.x >= s.z ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1);
        const float half = std::max(0.0f, std::max(s.x, s.z) / 2.0f - kTileSize / 2.0f);
        const Tile a = tileOf(piece->position() - axis * half);
        const Tile b = tileOf(piece->position() + axis * half);
        const levelbuild::Ways from =
            levelbuild::cheapestWays(map_, at, ballsCost(map_, stuckBalls_));
        const auto cost = [&](Tile t) { return from.costTo(t); };
        const Tile end = cost(a) > cost(b) ? a : b;
        if (cost(end) < 0) {
            break;
        }
        for (const Tile& t : from.wayTo(end)) {
            route.push_back(t);
        }
        at = end;
    }
    std::vector<Tile> keys;
    const auto slot = game::levelSlot(level_);
    if (engine::GameObject* group = slot ? hub->slot_Keys_Small_Parent(*slot)->get() : nullptr) {
        for (engine::GameObject* key : group->children()) {
            const Tile t = tileOf(key->position());
            if (key->compareTag("Key") && key->activeInHierarchy() &&
                std::find(route.begin(), route.end(), t) == route.end()) {
                keys.push_back(t);
            }
        }
    }
    const std::vector<Tile> doors = map_.find(levelbuild::Tile::Door);
    const std::vector<Tile> rest =
        doors.size() == 1
            ? levelbuild::cheapestRoute(map_, at, keys, doors[0], ballsCost(map_, stuckBalls_))
                  .cells
            : std::vector<Tile>{};
    if (rest.empty()) {
        return; // the planned route stays
    }
    route.insert(route.end(), rest.begin() + 1, rest.end());
    waypointsFrom(route);
}

// Notes what hurt the character at each hit (every hit takes health, the fatal
// one too): the obstacle nearest to it.
void Player::watchHits() {
    game::Objects* hub = game::Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    auto* health = character ? character->getComponent<game::CharHealth>() : nullptr;
    if (!health) {
        return;
    }
    if (health->health < lastHealth_ - 1e-4f) {
        hits_.push_back(game::nearestName(obstacles_, character->position()));
    }
    lastHealth_ = health->health;
}

void Player::lift() {
    if (fingerDown_) {
        queueTouch(engine::InputEvent::Kind::TouchUp, fingerBase_);
        fingerDown_ = false;
    }
}

void Player::finish(bool won, std::string why) {
    lift();
    result_.won = won;
    result_.why = std::move(why);
    phase_ = Phase::Done;
}

void Player::steer() {
    game::Objects* hub = game::Objects::instance.get();
    engine::GameObject* character = hub ? hub->_character.get() : nullptr;
    auto* stick = game::FloatingJoystick::_instance.get();
    if (!character || !stick) {
        return;
    }
    const glm::vec3 pos = character->position();

    // Progress: a character that has not moved for a while is stuck on something;
    // the way on is planned again from where it stands.
    if (glm::distance(flat(pos), flat(lastProgressPos_)) > 0.5f) {
        lastProgressPos_ = pos;
        lastProgressTime_ = now();
    } else if (now() - lastProgressTime_ > 3.0 && replans_ < 20) {
        ++replans_;
        replan();
        lastProgressTime_ = now();
    }

    // The last point (the door) stays the aim until the door takes over.
    while (next_ + 1 < waypoints_.size() &&
           glm::distance(flat(pos), flat(waypoints_[next_])) < 0.35f) {
        ++next_;
    }
    if (next_ >= waypoints_.size()) {
        return;
    }
    const glm::vec2 want = flat(waypoints_[next_] - pos);
    if (ballInTheWay(pos, want)) {
        if (waitingSince_ < 0.0) {
            waitingSince_ = now();
        }
        // Waiting is not being stuck; a ball that never leaves the way free is
        // passed anyway.
        if (now() - waitingSince_ < 8.0) {
            lastProgressTime_ = now();
            lift();
            return;
        }
    } else {
        waitingSince_ = -1.0;
    }
    // The stick direction that the character turns to, seen from its camera:
    // facing = forward x Vertical + right x Horizontal (horizontal parts).
    engine::GameObject* cam = nullptr;
    if (auto* controller = character->getComponent<game::CharController>()) {
        cam = controller->_mainCamera.get();
    }
    if (!cam) {
        cam = hub->char_Cam.get();
    }
    if (!cam) {
        return;
    }
    const glm::vec2 f = flat(cam->forward());
    const glm::vec2 r = flat(cam->right());
    const float det = f.x * r.y - r.x * f.y;
    if (std::abs(det) < 1e-4f || glm::length(want) < 1e-4f) {
        return;
    }
    glm::vec2 stickDir{(f.x * want.y - want.x * f.y) / det, (want.x * r.y - r.x * want.y) / det};
    stickDir = glm::normalize(stickDir);

    // The finger: down on the stick's area at the lower left, then held off the
    // ring's centre by a full deflection.
    engine::GameObject& area = stick->gameObject();
    auto* ring = stick->background.get();
    if (!fingerDown_ || !stick->pressed) {
        if (fingerDown_) {
            lift();
            return;
        }
        auto* rect = area.getComponent<engine::RectTransform>();
        if (!rect) {
            return;
        }
        const engine::ScreenRect sr = rect->screenRect();
        const glm::vec2 base = sr.min + sr.size() * glm::vec2(0.3f, 0.25f);
        // Only where a finger would land on the stick (no cover or button on top).
        if (!isUnder(engine::ui::elementAt(base), &area)) {
            return;
        }
        fingerBase_ = base;
        queueTouch(engine::InputEvent::Kind::TouchDown, base);
        fingerDown_ = true;
        return;
    }
    float radius = 100.0f;
    if (ring) {
        const engine::ui::Layout placed = engine::ui::keptLayoutOf(ring->gameObject());
        radius = placed.size.x * 0.5f * (placed.canvas ? placed.canvas->scaleFactor() : 1.0f);
    }
    queueTouch(engine::InputEvent::Kind::TouchMove, fingerBase_ + stickDir * radius * 1.1f);
}

bool Player::tapButton(engine::GameObject& root, const std::string& method) {
    engine::Button* button = buttonCalling(root, method);
    auto* rect = button ? button->gameObject().getComponent<engine::RectTransform>() : nullptr;
    if (!rect || !button->gameObject().activeInHierarchy()) {
        return false;
    }
    const glm::vec2 p = rect->screenRect().center();
    if (!isUnder(engine::ui::elementAt(p), &button->gameObject())) {
        return false;
    }
    lift();
    tapAt_ = p;
    queueTouch(engine::InputEvent::Kind::TouchDown, p);
    tapping_ = true;
    return true;
}

bool Player::advertBreak() {
    game::AdsManager* ads = game::AdsManager::instance.get();
    if (ads && ads->checkIntUI && ads->checkIntUI->activeInHierarchy()) {
        finish(false, "no connection for the advert");
        return true;
    }
    const engine::AdvertShowing* advert = engine::adverts().showing();
    if (!advert) {
        return false;
    }
    lift();
    if (botAdverts.skipAds && advert->canSkip() && ads) {
        tapButton(ads->gameObject(), "Skip");
    }
    return true;
}

void Player::frame() {
    game::Objects* hub = game::Objects::instance.get();
    if (phase_ != Phase::Shop && tapping_) {
        queueTouch(engine::InputEvent::Kind::TouchUp, tapAt_);
        tapping_ = false;
        return;
    }
    if (advertBreak()) {
        return;
    }
    switch (phase_) {
    case Phase::FlyOver:
        if (hub && hub->InGameSkillMenu && hub->InGameSkillMenu->activeInHierarchy()) {
            phase_ = Phase::Shop;
            phaseStart_ = now();
        } else if (now() - phaseStart_ > 60.0) {
            finish(false, "the skill shop never opened");
        }
        break;
    case Phase::Shop: {
        auto* timer = hub ? hub->gameObject().getComponent<game::Timer>() : nullptr;
        if (timer && timer->enabled()) {
            if (tapping_) {
                queueTouch(engine::InputEvent::Kind::TouchUp, tapAt_);
                tapping_ = false;
            }
            levelSeconds_ = timer->_Time;
            playStart_ = now();
            if (!prepareRoute()) {
                return;
            }
            lastProgressTime_ = now();
            if (hub->_character) {
                lastProgressPos_ = hub->_character->position();
            }
            phase_ = Phase::Run;
            break;
        }
        if (tapping_) {
            queueTouch(engine::InputEvent::Kind::TouchUp, tapAt_);
            tapping_ = false;
            break;
        }
        engine::Button* close = buttonCalling(*hub->InGameSkillMenu, "Close");
        if (!close) {
            finish(false, "the skill shop has no button that closes it");
            break;
        }
        auto* rect = close->gameObject().getComponent<engine::RectTransform>();
        const glm::vec2 p = rect ? rect->screenRect().center() : glm::vec2(0.0f);
        if (rect && isUnder(engine::ui::elementAt(p), &close->gameObject())) {
            tapAt_ = p;
            queueTouch(engine::InputEvent::Kind::TouchDown, p);
            tapping_ = true;
        }
        if (now() - phaseStart_ > 30.0) {
            finish(false, "the skill shop's close button could not be pressed");
        }
        break;
    }
    case Phase::Run: {
        if (continuing_) {
            if (hub->LoseMenu && hub->LoseMenu->activeInHierarchy()) {
                if (now() - phaseStart_ > 30.0) {
                    finish(false, "the rewarded advert never continued the level");
                }
                break;
            }
            // Played on: from where the character stands now.
            continuing_ = false;
            lastProgressTime_ = now();
            replan();
        }
        if (hub->YOUWINMenu && hub->YOUWINMenu->activeInHierarchy()) {
            result_.seconds = now() - playStart_;
            finish(true, "");
            break;
        }
        game::FadeController* fade = game::FadeController::instance.get();
        if (fade && fade->Fade_From_To == "EndLevel") {
            result_.seconds = now() - playStart_;
            lift();
            phase_ = Phase::Door;
            break;
        }
        watchHits();
        if (hub->LoseMenu && hub->LoseMenu->activeInHierarchy()) {
            result_.seconds = now() - playStart_;
            auto* timer = hub->gameObject().getComponent<game::Timer>();
            std::string why = timer && timer->_Time <= 0 ? "time out" : "lose menu";
            if (!hits_.empty()) {
                why += ", hit by";
                for (std::size_t i = 0; i < hits_.size(); ++i) {
                    why += (i ? ", " : " ") + hits_[i];
                }
            }
            if (botAdverts.continueAfterLoss && result_.continues < kMostContinues &&
                tapButton(*hub->LoseMenu, "Pressed_WatchAds")) {
                result_.continues += 1;
                levelSeconds_ += 30;
                continuing_ = true;
                phaseStart_ = now();
                break;
            }
            finish(false, why);
            break;
        }
        if (now() - playStart_ > levelSeconds_ + 60.0) {
            result_.seconds = now() - playStart_;
            finish(false, "no progress");
            break;
        }
        if (camera_) {
            camera_->sample(eng_);
        }
        if (trips_.busy()) {
            lift();
            lastProgressTime_ = now();
            break;
        }
        if (!litFollowed_ && trips_.hintsSpent() > 0) {
            litFollowed_ = true;
            followLitPath();
        }
        steer();
        break;
    }
    case Phase::Door:
        if (hub->YOUWINMenu && hub->YOUWINMenu->activeInHierarchy()) {
            finish(true, "");
        } else if (now() - playStart_ - result_.seconds > 60.0) {
            finish(false, "the door never opened");
        }
        break;
    case Phase::Done:
        break;
    }
}

LevelResult Player::play() {
    if (!begin()) {
        return result_;
    }
    while (step()) {
    }
    return end();
}

bool Player::step() {
    if (phase_ == Phase::Done) {
        return false;
    }
    eng_.frame();
    if (eng_.quitting()) {
        finish(false, "window closed");
        return false;
    }
    frame();
    return phase_ != Phase::Done;
}

LevelResult Player::end() {
    eng_.frame(); // deliver the finger's last lift
    if (game::Objects* hub = game::Objects::instance.get()) {
        engine::GameObject* character = hub->_character.get();
        if (auto* pickups = character ? character->getComponent<game::CharCollision>() : nullptr) {
            result_.keys = pickups->keys;
            result_.keysNeeded = pickups->currentLevelKeys;
        }
        if (auto* timer = hub->gameObject().getComponent<game::Timer>()) {
            result_.timeLeft = std::max(0, timer->_Time);
        }
    }
    if (game::GameManager* manager = game::GameManager::instance.get()) {
        result_.coins = manager->currentCoin;
    }
    return result_;
}

} // namespace

void setBotAdverts(BotAdverts adverts) {
    botAdverts = adverts;
}

LevelResult playLevel(engine::Engine& eng, int level, CameraReport* camera) {
    return Player(eng, level, camera).play();
}

struct LevelBot::Impl {
    Impl(engine::Engine& eng, int level) : player(eng, level, nullptr) {}
    Player player;
    bool playing = false;
};

LevelBot::LevelBot(engine::Engine& eng, int level) : impl_(std::make_unique<Impl>(eng, level)) {
    impl_->playing = impl_->player.begin();
}

LevelBot::~LevelBot() = default;

bool LevelBot::frame() {
    impl_->playing = impl_->playing && impl_->player.step();
    return impl_->playing;
}

LevelResult LevelBot::result() {
    return impl_->player.end();
}

int runAutoplay(engine::Engine& eng, const std::vector<int>& levels, std::ostream& out,
                CameraReport* camera, std::optional<int> startScene) {
    std::vector<int> plan = levels;
    if (plan.empty()) {
        plan.push_back(std::clamp(
            game::SecurePrefs::GetInt(game::keys::CurrentLevel, game::keys::CurrentLevelDefault), 1,
            kLevelCount));
    }
    bool allWon = true;
    bool first = true;
    for (int level : plan) {
        // The first level through the title or the home screen, as a person starts.
        bool arrived = false;
        if (first && startScene && (*startScene == 0 || *startScene == 1)) {
            const HomeWalk walk = walkHomeToLevel(eng, *startScene, level, botAdverts.skipAds);
            if (!walk.arrived) {
                out << "level " << level << ": " << walk.why << std::endl;
                return 1;
            }
            arrived = true;
        }
        first = false;
        const LevelResult r = Player(eng, level, camera, arrived).play();
        out << r.line() << std::endl;
        if (!r.won) {
            allWon = false;
            if (r.why == "window closed") {
                break;
            }
        }
    }
    if (camera) {
        out << camera->line() << std::endl;
    }
    return allWon ? 0 : 1;
}

} // namespace app
