/*
 * Keeps one record per registered type name and uses these records to run operations by name on
 * live components. Registration goes through insert(), which indexes a record by name and by C++
 * type. A call from scene data first resolves its target object, then picks a component by type
 * name, then looks up the operation in that type's record. Each step that finds nothing ends in
 * false or nullptr rather than an exception.
 */
#include "engine/scene/registry.hpp"

#include "engine/core/log.hpp"

namespace engine {

const char* fieldKindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Bool:
        return "a boolean";
    case FieldKind::Int:
        return "an integer";
    case FieldKind::Float:
        return "a number";
    case FieldKind::String:
        return "a text";
    case FieldKind::Vec2:
        return "a 2-number array";
    case FieldKind::Vec3:
        return "a 3-number array";
    case FieldKind::Vec4:
        return "a 4-number array";
    case FieldKind::Quat:
        return "Euler angles [pitch, yaw, roll]";
    case FieldKind::Color:
        return "a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)])";
    case FieldKind::ObjectRef:
        return "an object reference (\"#id\" or null)";
    case FieldKind::ComponentRef:
        return "a component reference (\"#id\" or null)";
    case FieldKind::Curve:
        return "a curve ([[time, value(, inTangent, outTangent)], ...])";
    case FieldKind::Call:
        return "a call ({\"target\": \"#id\", \"component\": \"Type\", \"method\": \"Name\"})";
    case FieldKind::List:
        return "a list";
    }
    return "a value";
}

const FieldInfo* TypeInfo::field(std::string_view fieldName) const {
    for (const FieldInfo& f : fields) {
        if (f.name == fieldName) {
            return &f;
        }
    }
    return nullptr;
}

const MethodInfo* TypeInfo::method(std::string_view methodName) const {
    for (const MethodInfo& m : methods) {
        if (m.name == methodName) {
            return &m;
        }
    }
    return nullptr;
}

// Built on first use and then kept, so create must be set before the first call.
const Component& TypeInfo::prototype() const {
    if (!prototype_) {
        prototype_ = create();
    }
    return *prototype_;
}

Registry& Registry::get() {
    static Registry r;
    return r;
}

TypeInfo& Registry::insert(std::string name, const std::type_info& type) {
    auto it = byName_.find(name);
    if (it == byName_.end()) {
        it = byName_.emplace(name, std::make_unique<TypeInfo>()).first;
        it->second->name = name;
    }
    TypeInfo& info = *it->second;
    // A new record starts with the type void, so this branch also sets its first type. When a name
    // moves to another class, the old class's entry is dropped so that findByType() no longer
    // leads here.
    if (info.type != std::type_index(type)) {
        byType_.erase(info.type);
        info.type = std::type_index(type);
    }
    // If one class is registered under two names, the later registration is the one findByType()
    // returns.
    byType_[info.type] = &info;
    return info;
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::findByType(const std::type_info& type) const {
    auto it = byType_.find(std::type_index(type));
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& [n, _] : byName_) {
        out.push_back(n);
    }
    return out;
}

bool invokeMethod(Component& component, const std::string& method, const std::string& text,
                  std::int32_t integer, float number) {
    const TypeInfo* info = Registry::get().find(component.typeName());
    const MethodInfo* m = info ? info->method(method) : nullptr;
    if (!m) {
        return false;
    }
    // Only the function matching arg is filled in at registration, so the other arguments are
    // ignored: an Int operation gets integer and never sees text or number.
    switch (m->arg) {
    case MethodInfo::Arg::None:
        m->call(component);
        break;
    case MethodInfo::Arg::Text:
        m->callText(component, text);
        break;
    case MethodInfo::Arg::Int:
        m->callInt(component, integer);
        break;
    case MethodInfo::Arg::Float:
        m->callFloat(component, number);
        break;
    }
    return true;
}

bool invokeMethod(const MethodCall& call) {
    GameObject* o = call.target.get();
    if (!o) {
        log::warning("call of " + call.component + "." + call.method + ": its object is gone");
        return false;
    }
    for (const auto& c : o->components()) {
        // With two components of the type and the first awaiting removal, the second takes the
        // call.
        if (c->typeName() == call.component && !c->pendingRemoval()) {
            if (invokeMethod(*c, call.method, call.text, call.integer, call.number)) {
                return true;
            }
            // Another component with this type name would use the same record and fail alike, so
            // the search stops and the warning follows.
            break;
        }
    }
    log::warning("call of " + call.component + "." + call.method + " on '" + o->name() +
                 "': no such component or operation");
    return false;
}

} // namespace engine
