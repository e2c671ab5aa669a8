/*
 * Reduces a scene's JSON to what the engine's registry can accept, and records what it had to
 * leave out. apply() works in three passes that depend on their order: unknown components and
 * ill-shaped fields go first, then objects are indexed by id, then references and calls are
 * checked against that index. The last pass relies on the first, because it looks up types and
 * fields without testing for their absence. Unregistered types are collected in a set of their
 * own; wrong fields, dangling references and bad calls are noted as mismatches.
 */
#include "levelbuild/registry_filter.hpp"

#include <algorithm>

namespace levelbuild {

using nlohmann::json;

namespace {

// Both bounds are inclusive, so equal ones demand an exact length.
bool numbers(const json& v, std::size_t lo, std::size_t hi) {
    return v.is_array() && v.size() >= lo && v.size() <= hi &&
           std::all_of(v.begin(), v.end(), [](const json& x) { return x.is_number(); });
}

// Null stands for a reference left empty. The emptiness test has to come before the first
// character is read.
bool isRefText(const json& v) {
    return v.is_null() ||
           (v.is_string() && !v.get<std::string>().empty() && v.get<std::string>()[0] == '#');
}

// Whether a value has the shape its field's kind asks for (references and calls
// are only checked for form here; their targets later).
bool shapeFits(const engine::FieldType& t, const json& v) {
    using K = engine::FieldKind;
    switch (t.kind) {
    case K::Bool:
        return v.is_boolean();
    case K::Int:
        // An integer field may also be written as one of its enum names; without such names no
        // string fits.
        if (v.is_number_integer()) {
            return true;
        }
        return v.is_string() && std::find(t.enumNames.begin(), t.enumNames.end(),
                                          v.get<std::string>()) != t.enumNames.end();
    case K::Float:
        // Whole numbers pass as well, so 3 is as good as 3.0.
        return v.is_number();
    case K::String:
        return v.is_string();
    case K::Vec2:
        return numbers(v, 2, 2);
    case K::Vec3:
    case K::Quat:
        return numbers(v, 3, 3);
    case K::Vec4:
        return numbers(v, 4, 4);
    // Text is accepted here without looking at its content; as numbers, a colour has three or four
    // parts.
    case K::Color:
        return v.is_string() || numbers(v, 3, 4);
    case K::Curve:
        // Each key of the curve is an array of two or four numbers, never three. An empty curve
        // fits.
        return v.is_array() && std::all_of(v.begin(), v.end(), [](const json& k) {
                   return numbers(k, 2, 2) || numbers(k, 4, 4);
               });
    case K::ObjectRef:
    case K::ComponentRef:
        return isRefText(v);
    case K::Call:
        // Only the presence of target is tested; keepCall() checks that it is text.
        return v.is_object() && v.contains("target") && v.contains("component") &&
               v.contains("method") && v["component"].is_string() && v["method"].is_string();
    case K::List:
        // Applies the element type's own rule to each entry, so one bad entry rejects the whole
        // field. An empty list fits.
        return v.is_array() && std::all_of(v.begin(), v.end(),
                                           [&](const json& e) { return shapeFits(*t.element, e); });
    }
    return false;
}

// Asks the field type's accepts test about the prototype of each component's registered type, so
// several component types may satisfy one reference. A field type without that test is never
// satisfied.
bool hasComponentFor(const json& object, const engine::FieldType& t) {
    if (!object.contains("components")) {
        return false;
    }
    for (const json& c : object["components"]) {
        const auto* info = engine::Registry::get().find(c.value("type", ""));
        if (info && t.accepts && t.accepts(info->prototype())) {
            return true;
        }
    }
    return false;
}

// Compares the type name exactly, because a call names the one component type it addresses.
bool hasComponentNamed(const json& object, const std::string& type) {
    if (!object.contains("components")) {
        return false;
    }
    return std::any_of(object["components"].begin(), object["components"].end(),
                       [&](const json& c) { return c.value("type", "") == type; });
}

} // namespace

// The set filters repeats while the vector keeps the order in which lines first appeared.
void RegistryFilter::note(const std::string& line) {
    if (seenMismatches_.insert(line).second) {
        mismatches_.push_back(line);
    }
}

void RegistryFilter::apply(json& scene) {
    for (json& root : scene["objects"]) {
        filterComponents(root, root.value("name", "?"));
    }
    // Indexing waits for the first pass and starts from an empty list, so nothing from an earlier
    // scene remains. The entries point into the scene itself; the reference pass changes component
    // fields but neither adds nor removes objects, which keeps the pointers valid.
    ids_.clear();
    std::vector<json*> stack;
    for (json& root : scene["objects"]) {
        stack.push_back(&root);
    }
    // The stack visits the last pushed object first. If two objects share an id, resolve() takes
    // the one visited first, so among siblings the later one wins.
    while (!stack.empty()) {
        json* o = stack.back();
        stack.pop_back();
        if (o->contains("id") && (*o)["id"].is_string()) {
            ids_.emplace_back((*o)["id"].get<std::string>(), o);
        }
        if (o->contains("children")) {
            for (json& c : (*o)["children"]) {
                stack.push_back(&c);
            }
        }
    }
    for (json& root : scene["objects"]) {
        filterReferences(root, root.value("name", "?"));
    }
}

void RegistryFilter::filterComponents(json& object, const std::string& path) {
    if (object.contains("components")) {
        json kept = json::array();
        for (json& c : object["components"]) {
            const std::string type = c.value("type", "");
            const engine::TypeInfo* info = engine::Registry::get().find(type);
            // An unregistered type drops the whole component and records only the type name,
            // without a mismatch line.
            if (!info) {
                unregistered_.insert(type);
                continue;
            }
            if (c.contains("fields")) {
                // Accepted fields are collected into a new object, so nothing is erased from the
                // one being iterated. A rejected field does not cost the component its other
                // fields.
                json fields = json::object();
                for (auto it = c["fields"].begin(); it != c["fields"].end(); ++it) {
                    const engine::FieldInfo* f = info->field(it.key());
                    if (!f) {
                        note(type + "." + it.key() + ": the registered " + type +
                             " has no such field (at " + path + ")");
                        continue;
                    }
                    if (!shapeFits(f->type, it.value())) {
                        note(type + "." + it.key() + ": expected " +
                             engine::fieldKindName(f->type.kind) + ", got " + it.value().dump() +
                             " (at " + path + ")");
                        continue;
                    }
                    fields[it.key()] = it.value();
                }
                // A component left without fields is still kept; only the empty object goes, and
                // the reference pass skips such components.
                if (fields.empty()) {
                    c.erase("fields");
                } else {
                    c["fields"] = std::move(fields);
                }
            }
            kept.push_back(std::move(c));
        }
        if (kept.empty()) {
            object.erase("components");
        } else {
            object["components"] = std::move(kept);
        }
    }
    if (object.contains("children")) {
        for (json& child : object["children"]) {
            filterComponents(child, path + "/" + child.value("name", "?"));
        }
    }
}

// For "#door/frame/lock" the id is "door", and then the child "frame" and its child "lock" are
// looked up by name. A bare "#" names nothing and gives null.
json* RegistryFilter::resolve(const std::string& ref) {
    if (ref.size() < 2 || ref[0] != '#') {
        return nullptr;
    }
    std::string rest = ref.substr(1);
    const auto slash = rest.find('/');
    const std::string id = rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    json* at = nullptr;
    for (auto& [name, o] : ids_) {
        if (name == id) {
            at = o;
            break;
        }
    }
    // Takes the first child with a matching name at each level. A missing one sets at to null,
    // which ends the walk and becomes the result.
    while (at && !rest.empty()) {
        const auto s = rest.find('/');
        const std::string part = rest.substr(0, s);
        rest = s == std::string::npos ? "" : rest.substr(s + 1);
        json* next = nullptr;
        if (at->contains("children")) {
            for (json& c : (*at)["children"]) {
                if (c.value("name", "") == part) {
                    next = &c;
                    break;
                }
            }
        }
        at = next;
    }
    return at;
}

bool RegistryFilter::keepReference(const engine::FieldType& t, json& value,
                                   const std::string& where) {
    if (value.is_null()) {
        return true;
    }
    // Reading the value as text relies on shapeFits(), which let only null or text through for
    // reference fields.
    json* target = resolve(value.get<std::string>());
    if (!target) {
        note(where + ": dangling reference " + value.dump());
        return false;
    }
    // Unlike a dangling reference, this case adds no mismatch line. A plain object reference needs
    // only an existing target.
    if (t.kind == engine::FieldKind::ComponentRef && !hasComponentFor(*target, t)) {
        return false; // the target's component is not registered yet
    }
    return true;
}

// Tests go from the type to its method, the target, the target's component and the argument; the
// first failure decides what is recorded. The caller removes a call that gets false.
bool RegistryFilter::keepCall(json& call, const std::string& where) {
    const std::string type = call["component"].get<std::string>();
    const std::string method = call["method"].get<std::string>();
    const engine::TypeInfo* info = engine::Registry::get().find(type);
    if (!info) {
        unregistered_.insert(type);
        return false;
    }
    const engine::MethodInfo* m = info->method(method);
    if (!m) {
        note(where + ": the registered " + type + " has no operation " + method);
        return false;
    }
    if (!call["target"].is_string()) {
        note(where + ": a call's target is written \"#id\"");
        return false;
    }
    json* target = resolve(call["target"].get<std::string>());
    if (!target) {
        note(where + ": dangling call target " + call["target"].dump());
        return false;
    }
    if (!hasComponentNamed(*target, type)) {
        note(where + ": the call's target " + call["target"].dump() + " has no " + type);
        return false;
    }
    // The argument must match what the method declares, and a method without one rejects any. The
    // integer 3 suits both Int and Float, while 3.5 suits only Float.
    const bool hasArg = call.contains("arg");
    using A = engine::MethodInfo::Arg;
    const bool argFits = (m->arg == A::None && !hasArg) ||
                         (m->arg == A::Text && hasArg && call["arg"].is_string()) ||
                         (m->arg == A::Int && hasArg && call["arg"].is_number_integer()) ||
                         (m->arg == A::Float && hasArg && call["arg"].is_number());
    if (!argFits) {
        note(where + ": " + type + "." + method + " is called with the wrong argument");
        return false;
    }
    return true;
}

void RegistryFilter::filterReferences(json& object, const std::string& path) {
    if (object.contains("components")) {
        for (json& c : object["components"]) {
            if (!c.contains("fields")) {
                continue;
            }
            const std::string type = c["type"].get<std::string>();
            const engine::TypeInfo* info = engine::Registry::get().find(type);
            json& fields = c["fields"];
            // Names are gathered first and erased after the loop, since erasing the current entry
            // would invalidate the iterator.
            std::vector<std::string> drop;
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                // Dereferenced unchecked: filterComponents() has already removed unregistered
                // types and unknown fields.
                const engine::FieldType& t = info->field(it.key())->type;
                const std::string where = path + ": " + type + "." + it.key();
                using K = engine::FieldKind;
                if (t.kind == K::ObjectRef || t.kind == K::ComponentRef) {
                    if (!keepReference(t, it.value(), where)) {
                        drop.push_back(it.key());
                    }
                } else if (t.kind == K::Call) {
                    if (!keepCall(it.value(), where)) {
                        drop.push_back(it.key());
                    }
                } else if (t.kind == K::List) {
                    const K e = t.element->kind;
                    // Rejected calls are taken out, which shortens the list, and a list left empty
                    // stays as a field. Rejected references become null instead, so the other
                    // entries keep their positions: ["#a", "#gone", "#b"] turns into ["#a", null,
                    // "#b"].
                    if (e == K::Call) {
                        json kept = json::array();
                        for (json& call : it.value()) {
                            if (keepCall(call, where)) {
                                kept.push_back(call);
                            }
                        }
                        it.value() = std::move(kept);
                    } else if (e == K::ObjectRef || e == K::ComponentRef) {
                        for (json& r : it.value()) {
                            if (!keepReference(*t.element, r, where)) {
                                r = nullptr;
                            }
                        }
                    }
                }
            }
            for (const auto& k : drop) {
                fields.erase(k);
            }
            // Checked again because dropping references may have emptied an object that passed the
            // first pass.
            if (fields.empty()) {
                c.erase("fields");
            }
        }
    }
    if (object.contains("children")) {
        for (json& child : object["children"]) {
            filterReferences(child, path + "/" + child.value("name", "?"));
        }
    }
}

} // namespace levelbuild
