/*
 * Turns scene and template JSON into descriptions, and turns those descriptions into live objects
 * in a World. Parser makes two passes: it first builds a tree of ObjectDesc and collects ids, then
 * checks field values and references, so a bad file is refused before an object exists. Templates
 * are parsed once per name and kept in a cache behind a mutex, while part files are read in
 * parallel and attached to the scene like templates. Builder then creates the objects and
 * components, queues the field values, and sets them after the whole tree stands. Inside, failures
 * travel as a thrown ParseFailure; the functions at the end hand them on as text or a logged
 * warning.
 */
#include "engine/scene/scene_file.hpp"

#include "engine/core/jobs.hpp"
#include "engine/core/json_read.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/scene/registry.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <malloc.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

namespace engine {

using json = nlohmann::json;

// Loaders set up objects before they wake, without running call-backs.
struct BuildAccess {
    static void setActiveSelf(GameObject& o, bool active) { o.activeSelf_ = active; }
    static void setEnabled(Component& c, bool enabled) { c.enabled_ = enabled; }
    static void attach(GameObject& o, std::unique_ptr<Component> c, const std::string& name) {
        o.attach(std::move(c), name, false);
    }
};

namespace {

// Scenes, templates and part files share this number, because each of them passes through
// checkHeader.
constexpr int kVersion = 1;

struct FileDesc;

// One component as written in the file. An empty enabled means the file said nothing, so a new
// component keeps its default and a merged one keeps the template's setting.
struct ComponentDesc {
    const TypeInfo* type = nullptr;
    std::optional<bool> enabled;
    // Holds copies of the JSON values, so the description outlives the parsed document. They are
    // checked in the second pass and converted to engine values when an object is built.
    std::vector<std::pair<const FieldInfo*, json>> fields;
};

// One object as written in the file. The optionals keep "not written" apart from a written
// default: an object that uses a template and writes just a position keeps the template's
// rotation, scale, tag and layer.
struct ObjectDesc {
    std::string name;
    std::string id;
    std::string path; // for messages
    std::optional<std::string> tag;
    std::optional<int> layer;
    std::optional<bool> active;
    std::optional<glm::vec3> position;
    std::optional<glm::quat> rotation;
    std::optional<glm::vec3> scale;
    // Set for an object that names a template and also for one read from a part file; from then on
    // both are checked and built the same way.
    std::shared_ptr<const FileDesc> templ;
    std::vector<ComponentDesc> components;
    // Each child has its own heap allocation so its address stays fixed while the vectors grow.
    // The id table, the parser's part list and Scope::built all hold plain pointers to these
    // descriptions.
    std::vector<std::unique_ptr<ObjectDesc>> children;
};

// Owns the whole tree of one file. For a template or part file, roots has exactly one entry, which
// is why other code takes roots.front() without a test.
struct FileDesc {
    std::string fileName;
    std::vector<std::unique_ptr<ObjectDesc>> roots;
    // Non-owning pointers into the tree under roots. It lists just the ids written in this file;
    // the ids inside a template stay in that template's own table, so two files may use the same
    // id.
    std::map<std::string, const ObjectDesc*> ids;
};

// A failure while parsing; carries the finished message.
struct ParseFailure {
    std::string message;
};

// Shortens a value for use in a message. Text over 60 bytes is cut to 57 plus three dots, so the
// result is at most 60 bytes long.
std::string describe(const json& j) {
    std::string s = j.dump();
    if (s.size() > 60) {
        s = s.substr(0, 57) + "...";
    }
    return s;
}

// Reads an array of minN to maxN numbers into a vec4, with unwritten places left at 0: [1, 2]
// gives (1, 2, 0, 0). maxN must not exceed 4, the size of the vector. One bad entry rejects the
// whole array.
std::optional<glm::vec4> numbers(const json& j, std::size_t minN, std::size_t maxN) {
    if (!j.is_array() || j.size() < minN || j.size() > maxN) {
        return std::nullopt;
    }
    glm::vec4 v(0.0f);
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto x = jsonFloat(j[i]);
        if (!x) {
            return std::nullopt;
        }
        v[static_cast<int>(i)] = *x;
    }
    return v;
}

std::optional<Color> colorValue(const json& j) {
    if (j.is_string()) {
        return parseHtmlColor(j.get<std::string>());
    }
    if (auto v = numbers(j, 3, 4)) {
        // The fourth number is optional, and alpha is 1 when it is left out. The size has to be
        // asked because numbers() would leave a missing w at 0, which is fully transparent.
        return Color{v->x, v->y, v->z, j.size() == 4 ? v->w : 1.0f};
    }
    return std::nullopt;
}

// Accepts keys as [time, value] or [time, value, inTangent, outTangent], and one curve may mix
// both forms. An entry that is neither falls into the four-number branch and is refused there.
std::optional<AnimationCurve> curveValue(const json& j) {
    if (!j.is_array()) {
        return std::nullopt;
    }
    std::vector<Keyframe> keys;
    for (const json& k : j) {
        if (k.is_array() && k.size() == 2) {
            auto v = numbers(k, 2, 2);
            if (!v) {
                return std::nullopt;
            }
            keys.push_back({v->x, v->y, 0.0f, 0.0f});
        } else {
            auto v = numbers(k, 4, 4);
            if (!v) {
                return std::nullopt;
            }
            keys.push_back({v->x, v->y, v->z, v->w});
        }
    }
    // Keys written without tangents get straight-line tangents to their neighbours.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each entry of j produced exactly one key, so index i means the same key in both. Keys
        // written with four numbers keep their own tangents.
        if (j[i].size() != 2) {
            continue;
        }
        // Two keys at the same time give a slope of 0 instead of a division by zero.
        auto slope = [&](std::size_t a, std::size_t b) {
            const float dt = keys[b].time - keys[a].time;
            return dt != 0.0f ? (keys[b].value - keys[a].value) / dt : 0.0f;
        };
        // The first and last key have one neighbour, so both their tangents use that one segment.
        // For [0,0], [1,2], [3,2] the slopes are 2 and 0: the first key gets 2 and 2, the middle
        // one 2 and 0, the last one 0 and 0. A lone key keeps tangents of 0.
        if (keys.size() > 1) {
            keys[i].inTangent = i > 0 ? slope(i - 1, i) : slope(0, 1);
            keys[i].outTangent = i + 1 < keys.size() ? slope(i, i + 1) : slope(i - 1, i);
        }
    }
    return AnimationCurve(std::move(keys));
}

// A layer may be given by number, from 0 to layers::Count - 1, or by name. An empty result stands
// for an unknown layer, and the caller words the message.
std::optional<int> layerValue(const json& j) {
    if (j.is_number_integer()) {
        const auto v = jsonInteger(j, 0, layers::Count - 1);
        return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
    }
    if (j.is_string()) {
        const int v = layers::fromName(j.get<std::string>());
        return v >= 0 ? std::optional<int>(v) : std::nullopt;
    }
    return std::nullopt;
}

// A reference split in two: the id of an object in the same file, and an optional path of child
// names below it.
struct RefTarget {
    std::string id;
    std::string subPath;
};

// Splits at the first slash: "#door/hinge/pin" gives the id "door" and the subPath "hinge/pin",
// while "#door" leaves subPath empty. "#" alone and "#/pin" are refused because they have no id.
std::optional<RefTarget> parseRef(const std::string& s) {
    if (s.size() < 2 || s[0] != '#') {
        return std::nullopt;
    }
    const auto slash = s.find('/');
    RefTarget t;
    t.id = s.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    if (slash != std::string::npos) {
        t.subPath = s.substr(slash + 1);
    }
    if (t.id.empty()) {
        return std::nullopt;
    }
    return t;
}

// ---------------------------------------------------------------------------
// Templates

std::mutex templateMutex;
// Keyed by template name and guarded by templateMutex, since part files parsed on several threads
// may ask for templates at once. Failed loads are not stored, so a later request reads the file
// again.
std::map<std::string, std::shared_ptr<const FileDesc>> templateCache;

std::shared_ptr<const FileDesc> loadTemplate(const std::string& name, std::set<std::string>& stack,
                                             std::string& error);
std::shared_ptr<const FileDesc> loadPart(const std::filesystem::path& file, std::string& error);

// A part file's name: a plain file name beside the scene, never a path.
bool partNameOk(const std::string& name) {
    // Six characters is the shortest possible name, one letter plus ".json", and the length test
    // also keeps the substr below from starting before the text.
    if (name.size() < 6 || name.substr(name.size() - 5) != ".json" || name.front() == '.') {
        return false;
    }
    // Neither slash nor backslash is in the allowed set, so the name cannot lead into another
    // directory.
    for (char ch : name) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '.';
        if (!plain) {
            return false;
        }
    }
    return name.find("..") == std::string::npos;
}

// ---------------------------------------------------------------------------
// Parser

class Parser {
public:
    // Keeps a reference to the caller's set of templates being loaded, so the set must outlive the
    // parser. Nested parsers share it, which is how a cycle through several templates is noticed.
    Parser(std::string fileName, std::set<std::string>& templateStack)
        : templateStack_(templateStack) {
        file_ = std::make_shared<FileDesc>();
        file_->fileName = std::move(fileName);
    }

    // The order matters: the whole tree is parsed first to collect ids and part names, then the
    // parts are read, and the references are checked last because a path may lead into a part's
    // object.
    std::shared_ptr<FileDesc> parseScene(const json& doc) {
        checkHeader(doc, "mazewing-scene");
        if (!doc.contains("objects") || !doc["objects"].is_array()) {
            fail("", "", "the file needs an \"objects\" array");
        }
        // Set here and not in parseTemplate, so a template or a part file cannot pull in further
        // part files.
        partsAllowed_ = true;
        for (const json& o : doc["objects"]) {
            file_->roots.push_back(parseObject(o, ""));
        }
        readParts();
        checkAll();
        return file_;
    }

    std::shared_ptr<FileDesc> parseTemplate(const json& doc) {
        checkHeader(doc, "mazewing-template");
        if (!doc.contains("object") || !doc["object"].is_object()) {
            fail("", "", "a template needs one \"object\"");
        }
        file_->roots.push_back(parseObject(doc["object"], ""));
        checkAll();
        return file_;
    }

private:
    // {"file": "NAME.json"}: the object is the one of that part file (a template
    // file beside the scene), read with the scene's other parts side by side.
    std::unique_ptr<ObjectDesc> partObject(const json& j, const std::string& parentPath,
                                           std::unique_ptr<ObjectDesc> d) {
        const std::string where = parentPath + "/?";
        // The part file supplies the whole object, its name included, so a property written beside
        // "file" is refused instead of being silently dropped.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "file" && it.key() != "comment") {
                fail(where, it.key(), "an object read from a part file has only \"file\"");
            }
        }
        if (!partsAllowed_) {
            fail(where, "file", "only a scene's own objects may be read from part files");
        }
        if (!j["file"].is_string() || !partNameOk(j["file"].get<std::string>())) {
            fail(where, "file",
                 "expected the name of a .json file beside the scene, got " + describe(j["file"]));
        }
        // The name is not known until the part has been read, so messages about this object show
        // "?" in its place.
        d->path = where;
        // The plain pointer stays valid although d is returned, because moving a unique_ptr does
        // not move the object it owns.
        parts_.emplace_back(d.get(), j["file"].get<std::string>());
        return d;
    }

    // Loads the collected parts and hooks each one to its waiting ObjectDesc. A scene without
    // parts returns at once.
    void readParts() {
        if (parts_.empty()) {
            return;
        }
        // Parts are looked up beside the scene file. With a bare file name the directory is empty,
        // and the part's path is then relative to the working directory.
        const std::filesystem::path dir = std::filesystem::path(file_->fileName).parent_path();
        // Both lists have their full size before the loop starts, and each job writes just its own
        // index, so the jobs need no lock between them.
        std::vector<std::shared_ptr<const FileDesc>> read(parts_.size());
        std::vector<std::string> errors(parts_.size());
        parallelFor(static_cast<int>(parts_.size()), 1, [&](int i) {
            const auto k = static_cast<std::size_t>(i);
            read[k] = loadPart(dir / parts_[k].second, errors[k]);
        });
        // The parts' documents were made and freed on the job system's threads:
        // hand that memory back now rather than keep it beside the scene.
        malloc_trim(0);
        // Failures are reported after the loop and in file order, so with two bad parts the
        // message is about the one listed first, whichever job ended sooner.
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            if (!read[k]) {
                fail(parts_[k].first->path, "file", errors[k]);
            }
            ObjectDesc& d = *parts_[k].first;
            d.templ = read[k];
            // The scene's object takes its name from the part. checkAll depends on it: findChild
            // compares names, and "#hall/Lamp" can reach a part object only once its name is
            // filled in.
            d.name = d.templ->roots.front()->name;
        }
    }

    // Builds one line from the file, the object path, the field and the problem, leaving out empty
    // pieces, as in: level.json: object /Hall/Door: tag: must be a text. It throws, so code after
    // a call may rely on the tested condition.
    [[noreturn]] void fail(const std::string& objectPath, const std::string& field,
                           const std::string& what) const {
        std::string m = file_->fileName + ": ";
        if (!objectPath.empty()) {
            m += "object " + objectPath + ": ";
        }
        if (!field.empty()) {
            m += field + ": ";
        }
        m += what;
        throw ParseFailure{m};
    }

    void checkHeader(const json& doc, const char* format) {
        if (auto problem = checkJsonHeader(doc, format, kVersion); !problem.empty()) {
            fail("", "", problem);
        }
    }

    // Parses one object and, by recursion, its children. Shape and simple values are checked here,
    // while component field values wait for checkAll, since they may refer to ids that come later
    // in the file.
    std::unique_ptr<ObjectDesc> parseObject(const json& j, const std::string& parentPath) {
        auto d = std::make_unique<ObjectDesc>();
        if (!j.is_object()) {
            fail(parentPath + "/?", "", "an object must be a JSON object, got " + describe(j));
        }
        // Tested before the list of known properties, because an object read from a part file
        // follows different rules and has no "name" of its own.
        if (j.contains("file")) {
            return partObject(j, parentPath, std::move(d));
        }
        static const std::set<std::string> known = {
            "name",     "id",    "tag",      "layer",      "active",   "position",
            "rotation", "scale", "template", "components", "children", "comment"};
        // Unknown properties are errors, so a misspelt "positon" is reported instead of leaving
        // the object at its default place. "comment" is accepted and ignored.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!known.contains(it.key())) {
                fail(parentPath + "/" + j.value("name", std::string("?")), it.key(),
                     "unknown object property");
            }
        }
        if (!j.contains("name") || !j["name"].is_string()) {
            fail(parentPath + "/?", "name", "every object needs a text \"name\"");
        }
        d->name = j["name"].get<std::string>();
        d->path = parentPath + "/" + d->name;
        const std::string& path = d->path;

        if (j.contains("id")) {
            if (!j["id"].is_string() || j["id"].get<std::string>().empty()) {
                fail(path, "id", "must be a non-empty text");
            }
            d->id = j["id"].get<std::string>();
            // A reference ends its id at the first slash, so an id containing one could not be
            // found again.
            if (d->id.find('/') != std::string::npos) {
                fail(path, "id", "must not contain '/'");
            }
            // The emplace fails if the id is already in the table. It runs before the children are
            // parsed, so a child that repeats its parent's id is caught as well.
            if (!file_->ids.emplace(d->id, d.get()).second) {
                fail(path, "id", "\"" + d->id + "\" is used twice in this file");
            }
        }
        if (j.contains("tag")) {
            if (!j["tag"].is_string()) {
                fail(path, "tag", "must be a text");
            }
            d->tag = j["tag"].get<std::string>();
        }
        if (j.contains("layer")) {
            d->layer = layerValue(j["layer"]);
            if (!d->layer) {
                fail(path, "layer", "unknown layer " + describe(j["layer"]));
            }
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) {
                fail(path, "active", "must be true or false");
            }
            d->active = j["active"].get<bool>();
        }
        if (j.contains("position")) {
            auto v = numbers(j["position"], 3, 3);
            if (!v) {
                fail(path, "position", "expected [x, y, z], got " + describe(j["position"]));
            }
            d->position = glm::vec3(*v);
        }
        if (j.contains("rotation")) {
            auto v = numbers(j["rotation"], 3, 3);
            if (!v) {
                fail(path, "rotation",
                     "expected [pitch, yaw, roll] in degrees, got " + describe(j["rotation"]));
            }
            // The file holds pitch, yaw and roll in degrees; the description keeps the quaternion
            // made from them.
            d->rotation = quatFromEuler(glm::vec3(*v));
        }
        if (j.contains("scale")) {
            auto v = numbers(j["scale"], 3, 3);
            if (!v) {
                fail(path, "scale", "expected [x, y, z], got " + describe(j["scale"]));
            }
            d->scale = glm::vec3(*v);
        }
        if (j.contains("template")) {
            if (!j["template"].is_string()) {
                fail(path, "template", "must be a template name");
            }
            std::string err;
            // The template is loaded and checked in full here, before the scene's own second pass.
            // Its error text already names its file, and fail puts the using object in front, so a
            // nested failure reads from the outside in.
            d->templ = loadTemplate(j["template"].get<std::string>(), templateStack_, err);
            if (!d->templ) {
                fail(path, "template", err);
            }
        }
        if (j.contains("components")) {
            if (!j["components"].is_array()) {
                fail(path, "components", "must be an array");
            }
            for (const json& c : j["components"]) {
                d->components.push_back(parseComponent(c, path));
            }
        }
        if (j.contains("children")) {
            if (!j["children"].is_array()) {
                fail(path, "children", "must be an array");
            }
            for (const json& c : j["children"]) {
                d->children.push_back(parseObject(c, path));
            }
        }
        return d;
    }

    // Resolves the type and the field names against the Registry. The result keeps pointers to the
    // registered TypeInfo and FieldInfo, so later steps need no lookup by name.
    ComponentDesc parseComponent(const json& j, const std::string& path) {
        ComponentDesc c;
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
            fail(path, "components", "each component needs a text \"type\"");
        }
        const std::string type = j["type"].get<std::string>();
        c.type = Registry::get().find(type);
        if (!c.type) {
            fail(path, "component \"" + type + "\"", "unknown component type");
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "type" && it.key() != "fields" && it.key() != "enabled" &&
                it.key() != "comment") {
                fail(path, "component \"" + type + "\": " + it.key(), "unknown property");
            }
        }
        if (j.contains("enabled")) {
            if (!j["enabled"].is_boolean()) {
                fail(path, "component \"" + type + "\": enabled", "must be true or false");
            }
            c.enabled = j["enabled"].get<bool>();
        }
        if (j.contains("fields")) {
            if (!j["fields"].is_object()) {
                fail(path, "component \"" + type + "\": fields", "must be an object");
            }
            for (auto it = j["fields"].begin(); it != j["fields"].end(); ++it) {
                const FieldInfo* f = c.type->field(it.key());
                if (!f) {
                    fail(path, "component \"" + type + "\": field \"" + it.key() + "\"",
                         "no such field");
                }
                // The value is stored unchecked, since a reference in it may name an object that
                // has not been parsed yet.
                c.fields.emplace_back(f, it.value());
            }
        }
        return c;
    }

    // Second pass: values and references, once every id of the file is known.
    void checkAll() {
        for (const auto& r : file_->roots) {
            checkObject(*r);
        }
    }

    // Checks the components and children written in this file. It does not descend into d.templ,
    // because that file was checked against its own ids when it was loaded.
    void checkObject(const ObjectDesc& d) {
        for (const ComponentDesc& c : d.components) {
            for (const auto& [f, value] : c.fields) {
                const std::string where =
                    "component \"" + c.type->name + "\": field \"" + f->name + "\"";
                if (auto err = checkValue(f->type, value); !err.empty()) {
                    fail(d.path, where, err);
                }
            }
        }
        for (const auto& child : d.children) {
            checkObject(*child);
        }
    }

    // Returns an empty text if the value fits the field type and the problem otherwise.
    // Builder::convert reads values without testing them again, so a new field kind or a looser
    // rule here needs a matching change there.
    std::string checkValue(const FieldType& t, const json& v) {
        auto expected = [&] {
            return std::string("expected ") + fieldKindName(t.kind) + ", got " + describe(v);
        };
        switch (t.kind) {
        case FieldKind::Bool:
            return v.is_boolean() ? "" : expected();
        case FieldKind::Int:
            // Integers must fit 32 bits, even for a field that has enum names. A text is accepted
            // only if the field has such names and the text is one of them.
            if (v.is_number_integer()) {
                return jsonInteger(v, INT32_MIN, INT32_MAX) ? "" : "integer out of range";
            }
            if (v.is_string() && !t.enumNames.empty()) {
                for (const auto& n : t.enumNames) {
                    if (n == v.get<std::string>()) {
                        return "";
                    }
                }
                std::string names;
                for (const auto& n : t.enumNames) {
                    names += (names.empty() ? "" : ", ") + n;
                }
                return "unknown value " + describe(v) + " (one of: " + names + ")";
            }
            return expected();
        case FieldKind::Float:
            // A number that jsonFloat turns down is reported as out of range, so the writer isn't
            // told that a number was expected where one was given.
            if (v.is_number() && !jsonFloat(v)) {
                return "number out of range";
            }
            return v.is_number() ? "" : expected();
        case FieldKind::String:
            return v.is_string() ? "" : expected();
        case FieldKind::Vec2:
            return numbers(v, 2, 2) ? "" : expected();
        case FieldKind::Vec3:
        case FieldKind::Quat:
            return numbers(v, 3, 3) ? "" : expected();
        case FieldKind::Vec4:
            return numbers(v, 4, 4) ? "" : expected();
        case FieldKind::Color:
            return colorValue(v) ? "" : expected();
        case FieldKind::Curve:
            return curveValue(v) ? "" : expected();
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
            return checkRef(t, v);
        case FieldKind::Call:
            return checkCall(v);
        case FieldKind::List:
            if (!v.is_array()) {
                return expected();
            }
            // Entries are checked by the same function, so lists may hold lists. The index in the
            // message counts from 0, and nested lists give text such as "entry 2: entry 0: ...".
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (auto err = checkValue(*t.element, v[i]); !err.empty()) {
                    return "entry " + std::to_string(i) + ": " + err;
                }
            }
            return "";
        }
        return expected();
    }

    // Follows a reference through the descriptions, as resolveObject later does through live
    // objects. Null is valid and leaves the reference unset.
    std::string checkRef(const FieldType& t, const json& v) {
        if (v.is_null()) {
            return "";
        }
        if (!v.is_string()) {
            return std::string("expected ") + fieldKindName(t.kind) + ", got " + describe(v);
        }
        auto target = parseRef(v.get<std::string>());
        if (!target) {
            return "a reference is written \"#id\", got " + describe(v);
        }
        auto it = file_->ids.find(target->id);
        if (it == file_->ids.end()) {
            return "dangling reference: no object has id \"" + target->id + "\" in this file";
        }
        const ObjectDesc* d = it->second;
        std::string sub = target->subPath;
        // Takes one name per round: for "#hall/door/hinge" the search goes from the object with id
        // "hall" to its child "door", then to that one's child "hinge". The message names the step
        // that failed.
        while (!sub.empty()) {
            const auto slash = sub.find('/');
            const std::string part = sub.substr(0, slash);
            d = findChild(*d, part);
            if (!d) {
                return "dangling reference: \"" + v.get<std::string>() + "\" has no child \"" +
                       part + "\"";
            }
            sub = slash == std::string::npos ? "" : sub.substr(slash + 1);
        }
        if (t.kind == FieldKind::ComponentRef && !hasComponent(*d, t)) {
            return "\"" + v.get<std::string>() + "\" has no component of the field's type";
        }
        return "";
    }

    std::string checkCall(const json& v) {
        if (!v.is_object() || !v.contains("target") || !v.contains("component") ||
            !v.contains("method") || !v["component"].is_string() || !v["method"].is_string()) {
            return std::string("expected ") + fieldKindName(FieldKind::Call) + ", got " +
                   describe(v);
        }
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.key() != "target" && it.key() != "component" && it.key() != "method" &&
                it.key() != "arg") {
                return "unknown call property \"" + it.key() + "\"";
            }
        }
        // The target follows the rules of an object reference, so null is accepted here too.
        if (auto err = checkRef(FieldType(FieldKind::ObjectRef), v["target"]); !err.empty()) {
            return "target: " + err;
        }
        const std::string type = v["component"].get<std::string>();
        const TypeInfo* info = Registry::get().find(type);
        if (!info) {
            return "unknown component type \"" + type + "\"";
        }
        const MethodInfo* m = info->method(v["method"].get<std::string>());
        if (!m) {
            return "\"" + type + "\" has no operation \"" + v["method"].get<std::string>() +
                   "\" that scene data may call";
        }
        // The presence of "arg" counts, not its value: an operation without an argument refuses
        // even "arg": null, and the other kinds refuse a missing one.
        const bool hasArg = v.contains("arg");
        switch (m->arg) {
        case MethodInfo::Arg::None:
            return hasArg ? "\"" + m->name + "\" takes no argument" : "";
        case MethodInfo::Arg::Text:
            return hasArg && v["arg"].is_string() ? "" : "\"" + m->name + "\" needs a text \"arg\"";
        case MethodInfo::Arg::Int:
            return hasArg && jsonInteger(v["arg"], INT32_MIN, INT32_MAX)
                       ? ""
                       : "\"" + m->name + "\" needs an integer \"arg\"";
        case MethodInfo::Arg::Float:
            return hasArg && jsonFloat(v["arg"]) ? ""
                                                 : "\"" + m->name + "\" needs a number \"arg\"";
        }
        return "";
    }

    // Looks through the template's children before the object's own, the order in which build
    // creates them. With equal names the first match wins.
    static const ObjectDesc* findChild(const ObjectDesc& d, const std::string& name) {
        if (d.templ) {
            for (const auto& c : d.templ->roots.front()->children) {
                if (c->name == name) {
                    return c.get();
                }
            }
        }
        for (const auto& c : d.children) {
            if (c->name == name) {
                return c.get();
            }
        }
        return nullptr;
    }

    // No object exists yet, so the field type is tried on each component type's prototype.
    // Components that come from the template count too, through as many nested templates as there
    // are.
    static bool hasComponent(const ObjectDesc& d, const FieldType& t) {
        for (const ComponentDesc& c : d.components) {
            if (t.accepts(c.type->prototype())) {
                return true;
            }
        }
        return d.templ && hasComponent(*d.templ->roots.front(), t);
    }

    // Handed out by the parse functions as their result. If parsing throws, it goes away with the
    // parser, and so do the pointers held in ids and parts_.
    std::shared_ptr<FileDesc> file_;
    std::set<std::string>& templateStack_;
    bool partsAllowed_ = false;
    // Objects waiting for their part file, in file order, each with the name of that file.
    std::vector<std::pair<ObjectDesc*, std::string>> parts_;
};

// Turns a syntax error into a ParseFailure, so callers have one kind of failure to catch.
json parseJson(const std::string& text, const std::string& fileName) {
    std::string error;
    auto doc = parseJsonText(text, fileName, error);
    if (!doc) {
        throw ParseFailure{error};
    }
    return std::move(*doc);
}

// Runs a parse step; a JSON library exception it lets through becomes the file's error.
template <typename Step> auto checked(const std::string& fileName, Step&& step) {
    std::string error;
    // Starts as an empty value so the result can be passed out of the lambda; the step's return
    // type therefore has to be default constructible.
    decltype(step()) out{};
    if (!readJsonChecked(fileName, error, [&] { out = step(); })) {
        throw ParseFailure{error};
    }
    return out;
}

// On failure the text in out is left as it was and the reason is in error.
bool readFile(const std::filesystem::path& file, std::string& out, std::string& error) {
    auto text = readTextFile(file, error);
    if (!text) {
        return false;
    }
    out = std::move(*text);
    return true;
}

// Returns the cached description or reads, checks and stores it. On failure it returns null and
// sets error. The stack holds the names now being loaded along this chain of templates; an
// outermost caller passes an empty one.
std::shared_ptr<const FileDesc> loadTemplate(const std::string& name, std::set<std::string>& stack,
                                             std::string& error) {
    {
        // The lock is held for the lookup alone. Parsing below may call this function again for a
        // nested template, and std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(templateMutex);
        if (auto it = templateCache.find(name); it != templateCache.end()) {
            return it->second;
        }
    }
    // Names may contain slashes to reach subfolders of the template folder, but ".." and a leading
    // slash are refused. The empty test comes first because front() needs at least one character.
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
        error = "bad template name \"" + name + "\"";
        return nullptr;
    }
    // If A uses B and B uses A, loading A puts A and then B on the stack, and the second request
    // for A ends here instead of recursing without end.
    if (stack.contains(name)) {
        error = "template \"" + name + "\" contains itself";
        return nullptr;
    }
    const auto path = paths::assets() / "templates" / (name + ".json");
    std::string text;
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing.
    if (!std::filesystem::exists(path, ec)) {
        error = "no template \"" + name + "\" (" + path.string() + ")";
        return nullptr;
    }
    if (!readFile(path, text, error)) {
        return nullptr;
    }
    stack.insert(name);
    try {
        const json doc = parseJson(text, path.string());
        Parser parser(path.string(), stack);
        auto desc = checked(path.string(), [&] { return parser.parseTemplate(doc); });
        // Both ways out remove the name again. Left behind, it would make a second use of the
        // template by the same file look like a cycle whenever the cache didn't answer first.
        stack.erase(name);
        std::lock_guard lock(templateMutex);
        // Two threads may have parsed the same template at once, and then the later result
        // replaces the earlier one. Both stay usable, because each holder shares ownership of the
        // description it received.
        templateCache[name] = desc;
        return desc;
    } catch (const ParseFailure& f) {
        stack.erase(name);
        error = f.message;
        return nullptr;
    }
}

// Runs on job threads. Failures come back as text in error, so a ParseFailure does not leave the
// parallel loop. The part itself is not cached, but templates it uses go through the shared cache.
std::shared_ptr<const FileDesc> loadPart(const std::filesystem::path& file, std::string& error) {
    std::string text;
    if (!readFile(file, text, error)) {
        return nullptr;
    }
    try {
        const json doc = parseJson(text, file.string());
        // Each part starts a chain of its own. A set shared by the parallel jobs would be a data
        // race and would report a template used by two parts as a cycle.
        std::set<std::string> stack;
        Parser parser(file.string(), stack);
        return checked(file.string(), [&] { return parser.parseTemplate(doc); });
    } catch (const ParseFailure& f) {
        error = f.message;
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Building

struct Scope {
    const FileDesc* file = nullptr;
    std::unordered_map<const ObjectDesc*, GameObject*> built;
};

// A field value waiting to be set, with the scope in which its references are to be read. The
// pointers own nothing: the FileDesc and the Builder must live until applyFields has run.
struct PendingField {
    Component* component;
    const FieldInfo* field;
    const json* value;
    Scope* scope;
};

class Builder {
public:
    explicit Builder(World& world) : world_(world) {}

    GameObject* buildRoot(const ObjectDesc& d, Scope& scope, GameObject* parent) {
        return build(d, scope, parent);
    }

    // Each scope is allocated separately, so the returned reference and the pointers in pending_
    // stay valid when building nested templates makes the vector grow. The scope keeps a plain
    // pointer to the file.
    Scope& newScope(const FileDesc& file) {
        scopes_.push_back(std::make_unique<Scope>());
        scopes_.back()->file = &file;
        return *scopes_.back();
    }

    // Call this after the last buildRoot, so that a reference can reach an object created later
    // than its owner. Values are set in the order they were queued: a template's value comes
    // before the one written over it, and the later one stays.
    void applyFields() {
        for (const PendingField& p : pending_) {
            p.field->set(*p.component, convert(p.field->type, *p.value, *p.scope));
        }
    }

private:
    GameObject* build(const ObjectDesc& d, Scope& scope, GameObject* parent) {
        GameObject* o;
        // The template's root becomes the object itself, not a child of it. It is built completely
        // in a fresh scope, nested templates included, and the values written in d are then laid
        // over it.
        if (d.templ) {
            Scope& inner = newScope(*d.templ);
            o = build(*d.templ->roots.front(), inner, parent);
            o->setName(d.name);
        } else {
            o = &world_.createObjectForBuild(d.name, parent);
        }
        // With a template, the same object is now entered twice: here under d, and in the inner
        // scope under the template's root. References from either file can therefore find it.
        scope.built[&d] = o;
        if (d.tag) {
            o->setTag(*d.tag);
        }
        if (d.layer) {
            o->setLayer(*d.layer);
        }
        if (d.active) {
            BuildAccess::setActiveSelf(*o, *d.active);
        }
        if (d.position) {
            o->setLocalPosition(*d.position);
        }
        if (d.rotation) {
            o->setLocalRotation(*d.rotation);
        }
        if (d.scale) {
            o->setLocalScale(*d.scale);
        }
        for (const ComponentDesc& c : d.components) {
            Component* comp = nullptr;
            // An entry changes the template's component if the type name is the same, so writing
            // one field leaves the template's others alone. Without a template each entry creates
            // a new component.
            if (d.templ) {
                // Merge into the template's component of the same type.
                for (const auto& existing : o->components()) {
                    if (existing->typeName() == c.type->name) {
                        comp = existing.get();
                        break;
                    }
                }
            }
            if (!comp) {
                std::unique_ptr<Component> owned = c.type->create();
                comp = owned.get();
                BuildAccess::attach(*o, std::move(owned), c.type->name);
            }
            if (c.enabled) {
                BuildAccess::setEnabled(*comp, *c.enabled);
            }
            for (const auto& [f, value] : c.fields) {
                // Queued with this file's scope, even for a component that came from the template,
                // because the value's references use the ids of the file that wrote it. The
                // address points into the description, which is not changed while building.
                pending_.push_back({comp, f, &value, &scope});
            }
        }
        for (const auto& child : d.children) {
            // Children written in this file belong to its scope, although their parent may have
            // been made by a template.
            build(*child, scope, o);
        }
        return o;
    }

    // Goes from id to description to live object, then down the child path. The result is null if
    // the text is no reference, the id is unknown in this file or its object has not been built in
    // this scope.
    GameObject* resolveObject(const std::string& ref, Scope& scope) {
        auto target = parseRef(ref);
        if (!target) {
            return nullptr;
        }
        auto it = scope.file->ids.find(target->id);
        if (it == scope.file->ids.end()) {
            return nullptr;
        }
        auto b = scope.built.find(it->second);
        if (b == scope.built.end()) {
            return nullptr;
        }
        return target->subPath.empty() ? b->second : b->second->find(target->subPath);
    }

    // Turns a checked JSON value into the form that FieldInfo::set takes. It dereferences the
    // optionals without a test and so relies on checkValue having accepted the same value for the
    // same type.
    FieldValue convert(const FieldType& t, const json& v, Scope& scope) {
        FieldValue out;
        switch (t.kind) {
        case FieldKind::Bool:
            out.value = v.get<bool>();
            break;
        case FieldKind::Int:
            if (v.is_string()) {
                // An enum value written as text becomes its position in the list: with the names
                // "Off", "Slow", "Fast", the text "Fast" gives 2.
                for (std::size_t i = 0; i < t.enumNames.size(); ++i) {
                    if (t.enumNames[i] == v.get<std::string>()) {
                        out.value = static_cast<std::int64_t>(i);
                    }
                }
            } else {
                out.value = v.get<std::int64_t>();
            }
            break;
        case FieldKind::Float:
            out.value = v.get<double>();
            break;
        case FieldKind::String:
            out.value = v.get<std::string>();
            break;
        case FieldKind::Vec2:
        case FieldKind::Vec3:
        case FieldKind::Vec4:
            // One range serves the three vector kinds, since checkValue has already enforced the
            // exact count. Unused places are 0.
            out.value = *numbers(v, 2, 4);
            break;
        case FieldKind::Quat:
            out.value = quatFromEuler(glm::vec3(*numbers(v, 3, 3)));
            break;
        case FieldKind::Color:
            out.value = *colorValue(v);
            break;
        case FieldKind::Curve:
            out.value = *curveValue(v);
            break;
        case FieldKind::ObjectRef:
            out.value = v.is_null() ? nullptr : resolveObject(v.get<std::string>(), scope);
            break;
        case FieldKind::ComponentRef: {
            Component* found = nullptr;
            if (!v.is_null()) {
                if (GameObject* o = resolveObject(v.get<std::string>(), scope)) {
                    // Takes the first component that the field type accepts, so with several that
                    // fit, the order on the object decides.
                    for (const auto& c : o->components()) {
                        if (t.accepts(*c)) {
                            found = c.get();
                            break;
                        }
                    }
                }
            }
            out.value = found;
            break;
        }
        case FieldKind::Call: {
            MethodCall call;
            call.target = v["target"].is_null()
                              ? nullptr
                              : resolveObject(v["target"].get<std::string>(), scope);
            call.component = v["component"].get<std::string>();
            call.method = v["method"].get<std::string>();
            if (v.contains("arg")) {
                const json& a = v["arg"];
                if (a.is_string()) {
                    call.text = a.get<std::string>();
                } else if (a.is_number_integer()) {
                    call.integer = a.get<std::int32_t>();
                    // An integer fills both members, so 3 written for an operation that takes a
                    // Float arrives as 3.0 without a decimal point in the file.
                    call.number = static_cast<float>(call.integer);
                } else if (a.is_number()) {
                    call.number = a.get<float>();
                }
            }
            out.value = std::move(call);
            break;
        }
        case FieldKind::List: {
            FieldList list;
            for (const json& e : v) {
                list.push_back(convert(*t.element, e, scope));
            }
            out.value = std::move(list);
            break;
        }
        }
        return out;
    }

    World& world_;
    std::vector<std::unique_ptr<Scope>> scopes_;
    std::vector<PendingField> pending_;
};

} // namespace

// A wrapper for callers to hold between parsing and building; FileDesc itself stays private to the
// unnamed namespace. A scene can be built more than once from it, since building only reads it.
struct SceneDesc {
    std::shared_ptr<FileDesc> file;
};

// On failure the scene stays null and error holds the message. fileName is more than a label for
// messages: its directory is where part files are looked for.
SceneParseResult parseSceneText(const std::string& text, const std::string& fileName) {
    SceneParseResult result;
    try {
        const json doc = parseJson(text, fileName);
        std::set<std::string> stack;
        Parser parser(fileName, stack);
        auto desc = std::make_shared<SceneDesc>();
        desc->file = checked(fileName, [&] { return parser.parseScene(doc); });
        result.scene = std::move(desc);
    } catch (const ParseFailure& f) {
        result.error = f.message;
    }
    return result;
}

// progress may be null. Otherwise it is set to 0.3 once the text is read and to 0.9 after parsing,
// whether or not parsing succeeded; a file that cannot be read leaves it untouched.
SceneParseResult parseSceneFile(const std::filesystem::path& file, float* progress) {
    std::string text;
    std::string error;
    if (!readFile(file, text, error)) {
        return {nullptr, error};
    }
    if (progress) {
        *progress = 0.3f;
    }
    SceneParseResult r = parseSceneText(text, file.string());
    if (progress) {
        *progress = 0.9f;
    }
    return r;
}

// Works in three steps over all the roots: build, set fields, finish. Finishing one root before
// the fields are applied would expose objects whose references, possibly into other roots, are
// still unset.
std::vector<GameObject*> instantiateScene(World& world, const SceneDesc& scene, int sceneId) {
    world.setActiveScene(sceneId);
    Builder b(world);
    // The roots share one scope, so a reference in one root can name an id in another.
    Scope& scope = b.newScope(*scene.file);
    std::vector<GameObject*> roots;
    for (const auto& r : scene.file->roots) {
        roots.push_back(b.buildRoot(*r, scope, nullptr));
    }
    b.applyFields();
    for (GameObject* r : roots) {
        world.finishBuild(*r);
    }
    return roots;
}

// Returns null and logs a warning if the template cannot be loaded. The new object is placed under
// parent, which is passed on as given.
GameObject* instantiateTemplate(World& world, const std::string& name, GameObject* parent) {
    std::set<std::string> stack;
    std::string error;
    // This local pointer keeps the description alive until the fields are set, even if another
    // thread clears the cache meanwhile.
    auto desc = loadTemplate(name, stack, error);
    if (!desc) {
        log::warning(error);
        return nullptr;
    }
    Builder b(world);
    Scope& scope = b.newScope(*desc);
    GameObject* root = b.buildRoot(*desc->roots.front(), scope, parent);
    b.applyFields();
    world.finishBuild(*root);
    return root;
}

// An empty text means the template can be loaded. A successful check also leaves it in the cache,
// ready for the next use.
std::string checkTemplate(const std::string& name) {
    std::set<std::string> stack;
    std::string error;
    return loadTemplate(name, stack, error) ? std::string() : error;
}

// Makes later loads read the files again. Scenes already parsed keep the template descriptions
// they hold, because they share ownership of them.
void clearTemplateCache() {
    std::lock_guard lock(templateMutex);
    templateCache.clear();
}

} // namespace engine
