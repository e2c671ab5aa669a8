/*
 * Keeps the descriptions of registered component types and finds them by name or by C++ type.
 * insert files a new TypeInfo under both keys and returns it for the caller to fill in; the find
 * methods return nullptr for unknown types. The Registry is one object for the process.
 */
#include "engine/registry.hpp"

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
    case FieldKind::List:
        return "a list";
    }
    // Reached only by a value outside the cases above.
    return "a value";
}

// A linear search in which the first field of that name wins; the pointer is valid while fields is
// left unchanged.
const FieldInfo* TypeInfo::field(std::string_view fieldName) const {
    for (const FieldInfo& f : fields) {
        if (f.name == fieldName) {
            return &f;
        }
    }
    return nullptr;
}

const Component& TypeInfo::prototype() const {
    // Created on first request and kept, so later calls return the same object.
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
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = std::type_index(type);
    // The TypeInfo lives on the heap, so this reference survives the move into byName_, which owns
    // it; byType_ only borrows the pointer.
    TypeInfo& ref = *info;
    byName_[name] = std::move(info);
    byType_[std::type_index(type)] = &ref;
    return ref;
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

} // namespace engine
