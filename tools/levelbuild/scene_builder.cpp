#include "levelbuild/scene_builder.hpp"

#include "engine/scene/registry.hpp"
#include "engine/scene/scene_file.hpp"
#include "levelbuild/registry_filter.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace levelbuild {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Positions are written to the millimetre, so the files stay tidy and stable.
double num(double v) {
    const double r = std::round(v * 1000.0) / 1000.0;
    return r == 0.0 ? 0.0 : r;
}

json vec(double x, double y, double z) {
    return json::array({num(x), num(y), num(z)});
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw BuildError(file.string() + ": cannot read");
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

json parseJsonFile(const fs::path& file) {
    try {
        return json::parse(readText(file));
    } catch (const json::parse_error& e) {
        throw BuildError(file.string() + ": " + e.what());
    }
}

json* component(json& object, const std::string& type) {
    if (!object.contains("components")) {
        return nullptr;
    }
    for (json& c : object["components"]) {
        if (c.value("type", "") == type) {
            return &c;
        }
    }
    return nullptr;
}

const json* component(const json& object, const std::string& type) {
    return component(const_cast<json&>(object), type);
}

// Sets a field of the object's component of that type, when it has one.
void setField(json& object, const std::string& type, const std::string& field, json value) {
    if (json* c = component(object, type)) {
        (*c)["fields"][field] = std::move(value);
    }
}

void replaceInStrings(json& j, const std::string& from, const std::string& to) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
            s.replace(p, from.size(), to);
        }
        j = s;
    } else if (j.is_structured()) {
        for (auto& e : j) {
            replaceInStrings(e, from, to);
        }
    }
}

json& children(json& object) {
    if (!object.contains("children")) {
        object["children"] = json::array();
    }
    return object["children"];
}

json group(const std::string& name) {
    return json{{"name", name}, {"children", json::array()}};
}

struct Place {
    double x = 0, z = 0;
};

// The centre of a tile, relative to the level's centre.
Place centre(const LevelFile& level, double row, double col) {
    return {(level.width() / 2.0 - col - 0.5) * kTileSize,
            (row + 0.5 - level.height() / 2.0) * kTileSize};
}
Place centre(const LevelFile& level, Cell c) {
    return centre(level, c.row, c.col);
}

// The layer of the maze's outer walls ("Fence"): solid to Ghost.
constexpr int kFenceLayer = 14;

// The way the character faces when play begins: along the longest straight run of
// open tiles from the start, so the first view looks down a corridor; north first
// among equals.
double startYaw(const LevelFile& level, Cell start) {
    struct Way {
        int dr, dc;
        double yaw;
    };
    // Rows run towards +z, columns towards -x; a yaw of 0 faces +z.
    constexpr Way kWays[] = {{-1, 0, 180.0}, {0, 1, 270.0}, {1, 0, 0.0}, {0, -1, 90.0}};
    double best = 180.0;
    int longest = -1;
    for (const Way& w : kWays) {
        int run = 0;
        for (Cell c{start.row + w.dr, start.col + w.dc};
             level.inside(c) && level.at(c) != Tile::Wall && level.at(c) != Tile::Door;
             c = Cell{c.row + w.dr, c.col + w.dc}) {
            ++run;
        }
        if (run > longest) {
            longest = run;
            best = w.yaw;
        }
    }
    return best;
}

std::size_t countObjects(const json& o) {
    std::size_t n = 1;
    if (o.contains("children")) {
        for (const json& c : o["children"]) {
            n += countObjects(c);
        }
    }
    return n;
}

// How high a cannon ball rises above its start: the bobbing adds
// sin(t * speed) * lift every frame, so at 60 frames per second the height swings
// up to 2 * lift * 60 / speed.
double ballPeak(const Properties& p) {
    return 2.0 * p.ballLift * 60.0 / p.ballSpeed;
}

} // namespace

BuildInputs BuildInputs::fromAssets(const fs::path& assets) {
    return {assets / "levels", assets / "templates" / "level",
            assets / "scenes" / "level-frame.json"};
}

Templates Templates::load(const fs::path& dir) {
    static const char* kNames[] = {"floor", "floor-marker", "wall",        "key",    "big-key",
                                   "coin",  "time",         "hint",        "heal",   "spikes",
                                   "ball",  "door",         "end-trigger", "bounds", "ground-base"};
    Templates t;
    for (const char* name : kNames) {
        const fs::path file = dir / (std::string(name) + ".json");
        if (!fs::exists(file)) {
            throw BuildError(file.string() + ": the piece template \"" + name + "\" is missing");
        }
        json doc = parseJsonFile(file);
        if (!doc.is_object() || doc.value("format", "") != "mazewing-template" ||
            doc.value("version", 0) != 1 || !doc.contains("object") || !doc["object"].is_object()) {
            throw BuildError(file.string() +
                             ": expected {\"format\": \"mazewing-template\", \"version\": 1, "
                             "\"object\": {...}}");
        }
        t.objects_[name] = doc["object"];
    }
    return t;
}

json Templates::make(const std::string& name) const {
    auto it = objects_.find(name);
    if (it == objects_.end()) {
        throw BuildError("no piece template \"" + name + "\"");
    }
    return it->second;
}

fs::path levelPath(const fs::path& dir, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "level-%02d.txt", number);
    return dir / name;
}

std::vector<CheckedLevel> loadLevels(const fs::path& dir) {
    std::vector<CheckedLevel> out;
    for (int n = 1; n <= kLevelCount; ++n) {
        const fs::path file = levelPath(dir, n);
        if (!fs::exists(file)) {
            throw BuildError(file.string() + ": missing: the game has " +
                             std::to_string(kLevelCount) + " levels, level-01.txt to level-" +
                             std::to_string(kLevelCount) + ".txt");
        }
        out.push_back(loadLevel(file.string()));
    }
    return out;
}

float levelWidth(const CheckedLevel& level) {
    return static_cast<float>(level.file.width()) * kTileSize;
}

float flyoverDistance(const CheckedLevel& level) {
    if (level.file.props.distanceFromRefPos) {
        return *level.file.props.distanceFromRefPos;
    }
    const int side = std::max(level.file.width(), level.file.height());
    return 0.75f * static_cast<float>(side) * kTileSize + 8.0f;
}

json levelObject(const CheckedLevel& checked, int number, const Templates& templates) {
    const LevelFile& level = checked.file;
    const MazeAnalysis& maze = checked.maze;
    const Properties& props = level.props;
    const double T = kTileSize;

    // The maze: floor stretches first (the hint path's pieces lead), then walls.
    json labirent = group("Labirent");
    for (std::size_t i = 0; i < maze.floor.size(); ++i) {
        const FloorPiece& p = maze.floor[i];
        json o = templates.make("floor");
        o["name"] = "Floor " + std::to_string(i + 1);
        const Place a = centre(level, p.first());
        const Place b = centre(level, p.last());
        const double n = static_cast<double>(p.cells.size());
        const bool across = p.cells.size() > 1 && p.first().row == p.last().row;
        const bool along = p.cells.size() > 1 && p.first().col == p.last().col;
        o["position"] = vec((a.x + b.x) / 2, -0.1, (a.z + b.z) / 2);
        o["scale"] = vec(across ? n * T : T, 0.2, along ? n * T : T);
        if (p.onRoute) {
            json marker = templates.make("floor-marker");
            marker["scale"] = across  ? vec(0.9, 0.5, 0.35)
                              : along ? vec(0.35, 0.5, 0.9)
                                      : vec(0.35, 0.5, 0.35);
            children(o).insert(children(o).begin(), std::move(marker));
        }
        children(labirent).push_back(std::move(o));
    }
    const double wallHeight = props.wallHeight;
    for (std::size_t i = 0; i < maze.walls.size(); ++i) {
        const WallBox& w = maze.walls[i];
        json o = templates.make("wall");
        o["name"] = "Wall " + std::to_string(i + 1);
        const Place c = centre(level, w.topLeft.row + (w.height - 1) / 2.0,
                               w.topLeft.col + (w.width - 1) / 2.0);
        o["position"] = vec(c.x, (wallHeight - 0.2) / 2, c.z);
        o["scale"] = vec(w.width * T, wallHeight + 0.2, w.height * T);
        if (w.outer) {
            // The outer walls keep a Ghost inside the maze.
            o["name"] = "Fence " + std::to_string(i + 1);
            o["layer"] = kFenceLayer;
        }
        replaceInStrings(o, "{theme}", props.theme);
        children(labirent).push_back(std::move(o));
    }

    auto pickups = [&](const std::string& groupName, Tile tile, const std::string& templ,
                       const std::string& prefix, double height) {
        json g = group(groupName);
        int k = 0;
        for (Cell c : level.find(tile)) {
            json o = templates.make(templ);
            o["name"] = prefix + " " + std::to_string(++k);
            const Place p = centre(level, c);
            o["position"] = vec(p.x, height, p.z);
            children(g).push_back(std::move(o));
        }
        return g;
    };

    // The door faces its one open side.
    const Cell door = maze.door;
    Cell side = door;
    for (Cell step : {Cell{-1, 0}, Cell{0, 1}, Cell{1, 0}, Cell{0, -1}}) {
        const Cell n{door.row + step.row, door.col + step.col};
        if (level.inside(n) && level.at(n) != Tile::Wall) {
            side = n;
        }
    }
    const Place doorAt = centre(level, door);
    const Place sideAt = centre(level, side);
    const double fx = (sideAt.x - doorAt.x) / T;
    const double fz = (sideAt.z - doorAt.z) / T;
    const double yaw = std::atan2(fx, fz) * 180.0 / 3.14159265358979323846;

    json keysBig = group("KeysBig");
    {
        json big = templates.make("big-key");
        big["position"] = vec(doorAt.x + fx * 0.7, 1.6, doorAt.z + fz * 0.7);
        big["rotation"] = vec(0, yaw, 0);
        children(keysBig).push_back(std::move(big));
    }

    const Place start = centre(level, maze.start);
    json content = group("Content");
    auto& parts = children(content);
    parts.push_back(std::move(labirent));
    parts.push_back(pickups("KeysSmall", Tile::Key, "key", "Key", 1.0));
    parts.push_back(std::move(keysBig));
    parts.push_back(json{{"name", "StartPos"},
                         {"position", vec(start.x, 0.05, start.z)},
                         {"rotation", vec(0, startYaw(level, maze.start), 0)}});
    parts.push_back(json{{"name", "ShowLevelRef"}, {"position", vec(0, props.flyoverHeight, 0)}});
    parts.push_back(json{{"name", "Bird_Follow"},
                         {"position", vec(start.x, props.birdHeight, start.z + 2 * T)}});
    parts.push_back(pickups("Hints", Tile::Hint, "hint", "Hint", 0.9));
    parts.push_back(pickups("Times", Tile::Time, "time", "Time", 0.9));
    parts.push_back(pickups("Heals", Tile::Heal, "heal", "Heal", 0.9));
    parts.push_back(pickups("Coins", Tile::Coin, "coin", "Coin", 0.9));

    json obstacles = group("Obstacles");
    {
        const bool bobbing = engine::Registry::get().find("Object_Anim_Move") != nullptr;
        int spikes = 0;
        int balls = 0;
        for (int r = 0; r < level.height(); ++r) {
            for (int c = 0; c < level.width(); ++c) {
                const Tile t = level.at({r, c});
                if (t != Tile::Spikes && t != Tile::Ball) {
                    continue;
                }
                const Place p = centre(level, Cell{r, c});
                json o;
                if (t == Tile::Spikes) {
                    o = templates.make("spikes");
                    o["name"] = "diken " + std::to_string(++spikes);
                    o["position"] = vec(p.x, 0, p.z);
                } else {
                    o = templates.make("ball");
                    o["name"] = "gulle " + std::to_string(++balls);
                    // A ball bobs up from the floor. Until the bobbing behaviour is
                    // registered it would sit in the corridor for good, so it hangs at
                    // the top of its swing (above the walls) instead.
                    o["position"] = vec(p.x, bobbing ? 0.8 : 0.8 + ballPeak(props), p.z);
                    setField(o, "Object_Anim_Move", "_speedY", num(props.ballSpeed));
                    setField(o, "Object_Anim_Move", "_distanceY", num(props.ballLift));
                }
                children(obstacles).push_back(std::move(o));
            }
        }
    }
    parts.push_back(std::move(obstacles));

    {
        json o = templates.make("door");
        o["position"] = vec(doorAt.x, 0, doorAt.z);
        o["rotation"] = vec(0, yaw, 0);
        parts.push_back(std::move(o));
    }

    // The fence one tile outside the outer walls, and the ground under all of it.
    const double hx = level.width() * T / 2;
    const double hz = level.height() * T / 2;
    const double margin = T;
    const double thick = 1.0;
    const double fenceHeight = 6.0;
    {
        json fence = group("StartPlaceCollider");
        struct Side {
            const char* name;
            double x, z, sx, sz;
        };
        const Side sides[] = {
            {"North", 0, -(hz + margin + thick / 2), 2 * (hx + margin + thick), thick},
            {"South", 0, hz + margin + thick / 2, 2 * (hx + margin + thick), thick},
            {"West", hx + margin + thick / 2, 0, thick, 2 * (hz + margin + thick)},
            {"East", -(hx + margin + thick / 2), 0, thick, 2 * (hz + margin + thick)},
        };
        for (const Side& s : sides) {
            json o = templates.make("bounds");
            o["name"] = std::string("StartPlaceCollider ") + s.name;
            o["position"] = vec(s.x, fenceHeight / 2 - 0.5, s.z);
            setField(o, "BoxCollider", "size", vec(s.sx, fenceHeight, s.sz));
            children(fence).push_back(std::move(o));
        }
        parts.push_back(std::move(fence));
    }
    {
        // The ground reaches well past the fence, so a camera lifted over an outer wall
        // sees a field below it, never the sky; the levels' gap leaves room for it.
        json o = templates.make("ground-base");
        o["position"] = vec(0, -0.3, 0);
        o["scale"] = vec(2 * (hx + kGroundMargin), 0.4, 2 * (hz + kGroundMargin));
        replaceInStrings(o, "{theme}", props.theme);
        parts.push_back(std::move(o));
    }
    for (Cell c : level.find(Tile::EndTrigger)) {
        json o = templates.make("end-trigger");
        const Place p = centre(level, c);
        o["position"] = vec(p.x, 0, p.z);
        parts.push_back(std::move(o));
    }

    json hints = json::array();
    for (int n : maze.hintNumbers) {
        hints.push_back(n);
    }
    return json{{"name", std::to_string(number)},
                {"comment", level.stem + (props.title.empty() ? "" : ": " + props.title)},
                {"components",
                 json::array({json{{"type", "LevelTime"}, {"fields", {{"_time", props.time}}}},
                              json{{"type", "HintNumbers"},
                                   {"fields", {{"hint_Numbers", std::move(hints)}}}}})},
                {"children", json::array({std::move(content)})}};
}

json levelScene(int index, const std::vector<CheckedLevel>& levels, const json& frame,
                const Templates& templates) {
    const int first = index * kLevelsPerScene + 1;
    json scene = {{"format", "mazewing-scene"},
                  {"version", 1},
                  {"comment", "Levels " + std::to_string(first) + " to " +
                                  std::to_string(first + kLevelsPerScene - 1) +
                                  ", written by tools/levelbuild from assets/levels and "
                                  "assets/scenes/level-frame.json. Do not edit: edit those."},
                  {"objects", frame["objects"]}};
    json* holder = nullptr;
    for (json& o : scene["objects"]) {
        if (o.value("id", "") == "holder") {
            holder = &o;
        }
    }
    if (!holder) {
        throw BuildError("the frame has no root object with \"id\": \"holder\" (the level holder)");
    }
    // The first level stands one gap away from the world origin, where the spawner
    // creates the character before the level reset moves it to the start.
    json levelObjects = json::array();
    double x = kLevelGap;
    double previousWidth = 0;
    float distance = 0;
    for (int i = 0; i < kLevelsPerScene; ++i) {
        const int number = first + i;
        const CheckedLevel& level = levels[static_cast<std::size_t>(number - 1)];
        const double width = levelWidth(level);
        x += (i > 0 ? previousWidth / 2 + kLevelGap : 0) + width / 2;
        previousWidth = width;
        json o = levelObject(level, number, templates);
        o["position"] = vec(x, 0, 0);
        levelObjects.push_back(std::move(o));
        distance = std::max(distance, flyoverDistance(level));
    }
    (*holder)["children"] = std::move(levelObjects);
    setField(*holder, "Objects", "distanceFromRefPos", num(distance));
    return scene;
}

namespace {

const json* childNamed(const json& o, const std::string& name) {
    if (!o.contains("children")) {
        return nullptr;
    }
    for (const json& c : o["children"]) {
        if (c.value("name", "") == name) {
            return &c;
        }
    }
    return nullptr;
}

const json& childAt(const json& o, std::size_t i) {
    static const json none;
    return o.contains("children") && i < o["children"].size() ? o["children"][i] : none;
}

std::size_t childCount(const json& o) {
    return o.contains("children") ? o["children"].size() : 0;
}

bool activeOf(const json& o) {
    return o.value("active", true);
}

} // namespace

std::optional<std::string> checkLevelLayout(const json& lvl, const CheckedLevel& level,
                                            int number) {
    const LevelFile& file = level.file;
    const MazeAnalysis& maze = level.maze;
    const std::string name = std::to_string(number);
    if (lvl.value("name", "") != name) {
        return "level object is named \"" + lvl.value("name", "") + "\", not \"" + name + "\"";
    }
    if (const json* t = component(lvl, "LevelTime");
        t && t->contains("fields") && (*t)["fields"].value("_time", -1) != file.props.time) {
        return "LevelTime._time is not the level's time";
    }
    if (const json* h = component(lvl, "HintNumbers"); h && h->contains("fields")) {
        std::vector<int> numbers = (*h)["fields"]["hint_Numbers"].get<std::vector<int>>();
        if (numbers != maze.hintNumbers) {
            return "HintNumbers.hint_Numbers differs from the hint path";
        }
    }
    const json& content = childAt(lvl, 0);
    if (content.is_null()) {
        return "level object has no content group (child 0)";
    }
    // Registry name tests: each part family must match exactly one part.
    struct Family {
        const char* part;
        bool equals;
    };
    const Family families[] = {{"Labirent", false}, {"KeysSmall", false},    {"KeysBig", false},
                               {"StartPos", false}, {"ShowLevelRef", false}, {"Bird_Follow", false},
                               {"Hints", true},     {"Times", true},         {"Heals", false},
                               {"Coins", false}};
    for (const Family& f : families) {
        int matches = 0;
        for (const json& part : content["children"]) {
            const std::string n = part.value("name", "");
            const bool hit = f.equals ? n == f.part
                                      : n.find(f.part) != std::string::npos ||
                                            (std::string(f.part) == "Labirent" &&
                                             n.find("labirent") != std::string::npos);
            matches += hit ? 1 : 0;
        }
        if (matches != 1) {
            return "content group: " + std::to_string(matches) + " parts match \"" + f.part +
                   "\" (exactly one must)";
        }
    }

    const json& maze3d = *childNamed(content, "Labirent");
    if (childCount(maze3d) != maze.floor.size() + maze.walls.size()) {
        return "Labirent: expected " + std::to_string(maze.floor.size() + maze.walls.size()) +
               " pieces";
    }
    for (std::size_t i = 0; i < childCount(maze3d); ++i) {
        const json& piece = childAt(maze3d, i);
        const bool isFloor = i < maze.floor.size();
        if (isFloor && piece.value("tag", "") != "Ground") {
            return "Labirent child " + std::to_string(i) + " is a floor piece without tag Ground";
        }
        const bool outer = !isFloor && maze.walls[i - maze.floor.size()].outer;
        if (!isFloor && !outer && piece.value("layer", json(0)) != json(13)) {
            return "Labirent child " + std::to_string(i) + " is a wall off layer 13 (Walls)";
        }
        if (outer && piece.value("layer", json(0)) != json(kFenceLayer)) {
            return "Labirent child " + std::to_string(i) + " is an outer wall off layer " +
                   std::to_string(kFenceLayer) + " (Fence)";
        }
    }
    for (int n : maze.hintNumbers) {
        const json& piece = childAt(maze3d, static_cast<std::size_t>(n - 1));
        if (piece.value("tag", "") != "Ground" || childCount(piece) < 1 ||
            activeOf(childAt(piece, 0))) {
            return "hint piece " + std::to_string(n) +
                   " must be a floor piece with a hidden marker child 0";
        }
    }

    auto checkGroup = [&](const char* groupName, const char* tag, Tile tile,
                          bool key) -> std::optional<std::string> {
        const json* g = childNamed(content, groupName);
        if (!g) {
            return std::string("no \"") + groupName + "\" part";
        }
        if (childCount(*g) != file.find(tile).size()) {
            return std::string(groupName) + ": expected " + std::to_string(file.find(tile).size()) +
                   " children";
        }
        for (const json& p : (*g)["children"]) {
            if (p.value("tag", "") != tag) {
                return std::string(groupName) + ": " + p.value("name", "") + " is not tagged " +
                       tag;
            }
            if (key ? (childCount(p) < 1 || activeOf(childAt(p, 0)))
                    : (childCount(p) < 2 || !activeOf(childAt(p, 0)) || activeOf(childAt(p, 1)))) {
                return std::string(groupName) + ": " + p.value("name", "") +
                       (key ? " needs a hidden taken effect at child 0"
                            : " needs its body at child 0 and a hidden taken effect at child 1");
            }
        }
        return std::nullopt;
    };
    for (auto err : {checkGroup("KeysSmall", "Key", Tile::Key, true),
                     checkGroup("Hints", "AddHint", Tile::Hint, false),
                     checkGroup("Times", "AddTime", Tile::Time, false),
                     checkGroup("Heals", "Heal", Tile::Heal, false),
                     checkGroup("Coins", "Coin", Tile::Coin, false)}) {
        if (err) {
            return err;
        }
    }

    const json* obstacles = childNamed(content, "Obstacles");
    if (!obstacles) {
        return "no \"Obstacles\" part";
    }
    for (const json& o : (*obstacles)["children"]) {
        const std::string n = o.value("name", "");
        if (o.value("tag", "") != "Obstacle" ||
            (n.find("diken") == std::string::npos && n.find("gulle") == std::string::npos)) {
            return "obstacle " + n + " needs tag Obstacle and \"diken\" or \"gulle\" in its name";
        }
    }

    int doors = 0;
    int triggers = 0;
    bool fence = false;
    for (const json& part : content["children"]) {
        const std::string tag = part.value("tag", "");
        if (tag == "EndDoor") {
            ++doors;
            if (part.value("name", "").find("kapi") == std::string::npos || childCount(part) < 3 ||
                activeOf(childAt(part, 2))) {
                return "the end door needs \"kapi\" in its name, a camera target at child 0 and "
                       "a hidden light at child 2";
            }
        }
        if (tag == "EndTrigger") {
            ++triggers;
        }
        if (part.value("name", "").find("StartPlaceCollider") != std::string::npos) {
            fence = childCount(part) == 4;
        }
    }
    if (doors != 1) {
        return "expected one part tagged EndDoor, found " + std::to_string(doors);
    }
    if (static_cast<std::size_t>(triggers) != file.find(Tile::EndTrigger).size()) {
        return "the EndTrigger parts do not match the map";
    }
    if (!fence) {
        return "no StartPlaceCollider fence of four sides";
    }
    return std::nullopt;
}

std::string levelSceneFile(int index) {
    return "levels-" + std::to_string(index + 1) + ".json";
}

std::string levelPartFile(int number) {
    const int index = (number - 1) / kLevelsPerScene;
    return "levels-" + std::to_string(index + 1) + "-" + std::to_string(number) + ".json";
}

std::vector<json> readLevelObjects(const fs::path& sceneFile) {
    std::vector<json> out;
    const json doc = parseJsonFile(sceneFile);
    for (const json& root : doc["objects"]) {
        if (root.value("id", "") != "holder" || !root.contains("children")) {
            continue;
        }
        for (const json& level : root["children"]) {
            if (level.contains("file")) {
                out.push_back(parseJsonFile(sceneFile.parent_path() /
                                            level["file"].get<std::string>())["object"]);
            } else {
                out.push_back(level);
            }
        }
    }
    return out;
}

namespace {

// Written beside, then renamed: a reader never sees half a file.
void writeAtomically(const fs::path& file, const std::string& text) {
    const fs::path tmp = file.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary);
        f << text;
        if (!f) {
            throw BuildError(tmp.string() + ": cannot write");
        }
    }
    std::error_code renameError;
    fs::rename(tmp, file, renameError);
    if (renameError) {
        throw BuildError(file.string() + ": cannot write: " + renameError.message());
    }
}

} // namespace

BuildResult buildLevelScenes(const BuildInputs& inputs, const fs::path& outDir) {
    const Templates templates = Templates::load(inputs.templates);
    const json frame = parseJsonFile(inputs.frame);
    if (!frame.is_object() || frame.value("format", "") != "mazewing-level-frame" ||
        frame.value("version", 0) != 1 || !frame.contains("objects") ||
        !frame["objects"].is_array()) {
        throw BuildError(inputs.frame.string() +
                         ": expected {\"format\": \"mazewing-level-frame\", \"version\": 1, "
                         "\"objects\": [...]}");
    }
    for (const json& o : frame["objects"]) {
        if (o.value("id", "") == "holder" && o.contains("children")) {
            throw BuildError(inputs.frame.string() +
                             ": the level holder must have no children: the builder gives it "
                             "the nine level objects");
        }
    }
    const std::vector<CheckedLevel> levels = loadLevels(inputs.levels);

    // Type prototypes are made on first use; make them now, before the threads.
    for (const auto& name : engine::Registry::get().names()) {
        (void)engine::Registry::get().find(name)->prototype();
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);

    // The three scenes are built, fitted, checked and written side by side.
    const int scenes = kLevelCount / kLevelsPerScene;
    struct Scene {
        RegistryFilter filter;
        std::size_t objects = 0;
        fs::path written;
        std::exception_ptr error;
    };
    std::vector<Scene> out(static_cast<std::size_t>(scenes));
    auto buildOne = [&](int s) {
        Scene& r = out[static_cast<std::size_t>(s)];
        try {
            json scene = levelScene(s, levels, frame, templates);
            r.filter.apply(scene);
            for (const json& root : scene["objects"]) {
                r.objects += countObjects(root);
                if (root.value("id", "") != "holder") {
                    continue;
                }
                for (int i = 0; i < kLevelsPerScene; ++i) {
                    const int number = s * kLevelsPerScene + i + 1;
                    if (auto err = checkLevelLayout(root["children"][static_cast<std::size_t>(i)],
                                                    levels[static_cast<std::size_t>(number - 1)],
                                                    number)) {
                        throw BuildError("level " + std::to_string(number) + " layout: " + *err);
                    }
                }
            }
            // Each level object goes to a part file of its own, so the game parses
            // the nine side by side.
            for (json& root : scene["objects"]) {
                if (root.value("id", "") != "holder") {
                    continue;
                }
                for (int i = 0; i < kLevelsPerScene; ++i) {
                    json& level = root["children"][static_cast<std::size_t>(i)];
                    const int number = s * kLevelsPerScene + i + 1;
                    const std::string part = levelPartFile(number);
                    const json doc = {{"format", "mazewing-template"},
                                      {"version", 1},
                                      {"comment", "Level " + std::to_string(number) + " of " +
                                                      levelSceneFile(s) +
                                                      ", written by tools/levelbuild. Do not "
                                                      "edit: edit assets/levels."},
                                      {"object", std::move(level)}};
                    writeAtomically(outDir / part, doc.dump(1) + "\n");
                    level = json{{"file", part}};
                }
            }
            const fs::path file = outDir / levelSceneFile(s);
            const std::string text = scene.dump(1) + "\n";
            const auto parsed = engine::parseSceneText(text, file.string());
            if (!parsed.scene) {
                throw BuildError("the generated scene does not load: " + parsed.error);
            }
            writeAtomically(file, text);
            r.written = file;
        } catch (...) {
            r.error = std::current_exception();
        }
    };
    {
        std::vector<std::thread> workers;
        for (int s = 1; s < scenes; ++s) {
            workers.emplace_back(buildOne, s);
        }
        buildOne(0);
        for (auto& w : workers) {
            w.join();
        }
    }

    BuildResult result;
    for (Scene& r : out) {
        if (r.error) {
            std::rethrow_exception(r.error);
        }
        for (const auto& m : r.filter.mismatches()) {
            if (std::find(result.mismatches.begin(), result.mismatches.end(), m) ==
                result.mismatches.end()) {
                result.mismatches.push_back(m);
            }
        }
        result.unregistered.insert(r.filter.unregistered().begin(), r.filter.unregistered().end());
        result.objects += r.objects;
        result.written.push_back(r.written);
    }
    return result;
}

} // namespace levelbuild
