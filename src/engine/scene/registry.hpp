#pragma once
// The type registry: maps behaviour and component type names to factories, and
// field names to members, so scene files can create components and set their
// public fields.
//
//   engine::Registry::get().add<Timer>("Timer")
//       .field("_Time", &Timer::_Time)
//       .field("timer_Text", &Timer::timer_Text);

#include "engine/core/color.hpp"
#include "engine/core/curve.hpp"
#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

enum class FieldKind {
    Bool,
    Int,
    Float,
    String,
    Vec2,
    Vec3,
    Vec4,
    Quat, // written as Euler angles in degrees
    Color,
    ObjectRef,
    ComponentRef,
    Curve,
    Call, // {"target": "#id", "component": "Type", "method": "Name", "arg": ...}
    List,
};

const char* fieldKindName(FieldKind kind);

struct FieldType {
    FieldType(FieldKind k = FieldKind::Int) : kind(k) {}
    FieldKind kind;
    // ComponentRef: accepts a component of the target type.
    std::function<bool(const Component&)> accepts;
    std::string refTypeName; // for messages
    // Int fields of enumerations may be written by name.
    std::vector<std::string> enumNames;
    std::shared_ptr<FieldType> element; // List
};

// A call to a registered operation written in scene data, e.g. a button's
//   "onClick": [{"target": "#menu", "component": "PauseMenu", "method": "Pressed_Pause"}]
// or an animation event. The argument is used when the operation takes one.
struct MethodCall {
    Ref<GameObject> target;
    std::string component;
    std::string method;
    std::string text;
    std::int32_t integer = 0;
    float number = 0.0f;
};
// A value read from a scene file, already checked against its field's type.
struct FieldValue;
using FieldList = std::vector<FieldValue>;
struct FieldValue {
    std::variant<std::monostate, bool, std::int64_t, double, std::string, glm::vec4, glm::quat,
                 Color, GameObject*, Component*, AnimationCurve, MethodCall, FieldList>
        value;
};

struct FieldInfo {
    std::string name;
    FieldType type;
    std::function<void(Component&, const FieldValue&)> set;
};

// A public operation that scene data may call (a button's press, an animation
// event): no result, and no argument, or one text, integer or number argument.
struct MethodInfo {
    std::string name;
    enum class Arg { None, Text, Int, Float } arg = Arg::None;
    std::function<void(Component&)> call;
    std::function<void(Component&, const std::string&)> callText;
    std::function<void(Component&, std::int32_t)> callInt;
    std::function<void(Component&, float)> callFloat;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    // Deques: loaded scene data keeps pointers to entries, which stay valid when a
    // type registered again adds or replaces entries.
    std::deque<FieldInfo> fields;
    std::deque<MethodInfo> methods;
    const FieldInfo* field(std::string_view fieldName) const;
    const MethodInfo* method(std::string_view methodName) const;
    // An unattached instance, for type tests while validating scene files.
    const Component& prototype() const;

private:
    mutable std::unique_ptr<Component> prototype_;
};

// ---------------------------------------------------------------------------
// How each member type maps to a field type and takes a value.

template <class T> struct FieldTraits;

template <> struct FieldTraits<bool> {
    static FieldType type() { return FieldType(FieldKind::Bool); }
    static void assign(bool& m, const FieldValue& v) { m = std::get<bool>(v.value); }
};
template <> struct FieldTraits<std::int32_t> {
    static FieldType type() { return FieldType(FieldKind::Int); }
    static void assign(std::int32_t& m, const FieldValue& v) {
        m = static_cast<std::int32_t>(std::get<std::int64_t>(v.value));
    }
};
template <> struct FieldTraits<float> {
    static FieldType type() { return FieldType(FieldKind::Float); }
    static void assign(float& m, const FieldValue& v) {
        m = static_cast<float>(std::get<double>(v.value));
    }
};
template <> struct FieldTraits<double> {
    static FieldType type() { return FieldType(FieldKind::Float); }
    static void assign(double& m, const FieldValue& v) { m = std::get<double>(v.value); }
};
template <> struct FieldTraits<std::string> {
    static FieldType type() { return FieldType(FieldKind::String); }
    static void assign(std::string& m, const FieldValue& v) { m = std::get<std::string>(v.value); }
};
template <> struct FieldTraits<glm::vec2> {
    static FieldType type() { return FieldType(FieldKind::Vec2); }
    static void assign(glm::vec2& m, const FieldValue& v) {
        const auto& x = std::get<glm::vec4>(v.value);
        m = {x.x, x.y};
    }
};
template <> struct FieldTraits<glm::vec3> {
    static FieldType type() { return FieldType(FieldKind::Vec3); }
    static void assign(glm::vec3& m, const FieldValue& v) {
        const auto& x = std::get<glm::vec4>(v.value);
        m = {x.x, x.y, x.z};
    }
};
template <> struct FieldTraits<glm::vec4> {
    static FieldType type() { return FieldType(FieldKind::Vec4); }
    static void assign(glm::vec4& m, const FieldValue& v) { m = std::get<glm::vec4>(v.value); }
};
template <> struct FieldTraits<glm::quat> {
    static FieldType type() { return FieldType(FieldKind::Quat); }
    static void assign(glm::quat& m, const FieldValue& v) { m = std::get<glm::quat>(v.value); }
};
template <> struct FieldTraits<Color> {
    static FieldType type() { return FieldType(FieldKind::Color); }
    static void assign(Color& m, const FieldValue& v) { m = std::get<Color>(v.value); }
};
template <> struct FieldTraits<AnimationCurve> {
    static FieldType type() { return FieldType(FieldKind::Curve); }
    static void assign(AnimationCurve& m, const FieldValue& v) {
        m = std::get<AnimationCurve>(v.value);
    }
};
template <> struct FieldTraits<MethodCall> {
    static FieldType type() { return FieldType(FieldKind::Call); }
    static void assign(MethodCall& m, const FieldValue& v) { m = std::get<MethodCall>(v.value); }
};
template <> struct FieldTraits<Ref<GameObject>> {
    static FieldType type() { return FieldType(FieldKind::ObjectRef); }
    static void assign(Ref<GameObject>& m, const FieldValue& v) {
        m = Ref<GameObject>(std::get<GameObject*>(v.value));
    }
};
template <class T> struct FieldTraits<Ref<T>> {
    static FieldType type() {
        FieldType t(FieldKind::ComponentRef);
        t.accepts = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        t.refTypeName = typeid(T).name();
        return t;
    }
    static void assign(Ref<T>& m, const FieldValue& v) {
        m = Ref<T>(dynamic_cast<T*>(std::get<Component*>(v.value)));
    }
};
template <class T> struct FieldTraits<std::vector<T>> {
    static FieldType type() {
        FieldType t(FieldKind::List);
        t.element = std::make_shared<FieldType>(FieldTraits<T>::type());
        return t;
    }
    static void assign(std::vector<T>& m, const FieldValue& v) {
        const auto& list = std::get<FieldList>(v.value);
        m.clear();
        m.reserve(list.size());
        for (const FieldValue& e : list) {
            T item{};
            FieldTraits<T>::assign(item, e);
            m.push_back(std::move(item));
        }
    }
};

template <class T> struct EnumFieldTraits {
    static FieldType type(std::vector<std::string> names) {
        FieldType t(FieldKind::Int);
        t.enumNames = std::move(names);
        return t;
    }
    static void assign(T& m, const FieldValue& v) {
        m = static_cast<T>(std::get<std::int64_t>(v.value));
    }
};

// ---------------------------------------------------------------------------

class Registry {
public:
    static Registry& get();

    template <class T> class Builder {
    public:
        explicit Builder(TypeInfo& info) : info_(info) {}
        template <class M> Builder& field(std::string name, M T::*member) {
            FieldInfo f;
            f.name = std::move(name);
            f.type = FieldTraits<M>::type();
            if (f.type.kind == FieldKind::ComponentRef && f.type.refTypeName.empty()) {
                f.type.refTypeName = "component";
            }
            f.set = [member](Component& c, const FieldValue& v) {
                FieldTraits<M>::assign(static_cast<T&>(c).*member, v);
            };
            put(info_.fields, std::move(f));
            return *this;
        }
        // An enumeration written as an integer or as one of `names` (index = value).
        template <class M>
        requires std::is_enum_v<M> Builder& enumField(std::string name, M T::*member,
                                                      std::vector<std::string> names) {
            FieldInfo f;
            f.name = std::move(name);
            f.type = EnumFieldTraits<M>::type(std::move(names));
            f.set = [member](Component& c, const FieldValue& v) {
                EnumFieldTraits<M>::assign(static_cast<T&>(c).*member, v);
            };
            put(info_.fields, std::move(f));
            return *this;
        }

        // Operations that buttons and animation events may call by name.
        Builder& method(std::string name, void (T::*fn)()) {
            MethodInfo m;
            m.name = std::move(name);
            m.call = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
            put(info_.methods, std::move(m));
            return *this;
        }
        Builder& method(std::string name, void (T::*fn)(std::string)) {
            MethodInfo m;
            m.name = std::move(name);
            m.arg = MethodInfo::Arg::Text;
            m.callText = [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); };
            put(info_.methods, std::move(m));
            return *this;
        }
        Builder& method(std::string name, void (T::*fn)(std::int32_t)) {
            MethodInfo m;
            m.name = std::move(name);
            m.arg = MethodInfo::Arg::Int;
            m.callInt = [fn](Component& c, std::int32_t a) { (static_cast<T&>(c).*fn)(a); };
            put(info_.methods, std::move(m));
            return *this;
        }
        Builder& method(std::string name, void (T::*fn)(float)) {
            MethodInfo m;
            m.name = std::move(name);
            m.arg = MethodInfo::Arg::Float;
            m.callFloat = [fn](Component& c, float a) { (static_cast<T&>(c).*fn)(a); };
            put(info_.methods, std::move(m));
            return *this;
        }

    private:
        // A second registration of the same name replaces the entry in place.
        template <class E> static void put(std::deque<E>& list, E entry) {
            for (E& e : list) {
                if (e.name == entry.name) {
                    e = std::move(entry);
                    return;
                }
            }
            list.push_back(std::move(entry));
        }
        TypeInfo& info_;
    };

    // Registers T under `name`. Registering the same name again updates the same
    // record (its factory, fields and operations), so data that was loaded against
    // the earlier registration stays valid.
    template <class T> Builder<T> add(std::string name) {
        static_assert(std::is_base_of_v<Component, T>);
        TypeInfo& info = insert(std::move(name), typeid(T));
        info.create = [] { return std::unique_ptr<Component>(new T()); };
        return Builder<T>(info);
    }

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* findByType(const std::type_info& type) const;
    std::vector<std::string> names() const;

private:
    TypeInfo& insert(std::string name, const std::type_info& type);
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

// Runs it; false (with a warning) when the target, component or operation is gone.
bool invokeMethod(const MethodCall& call);
// Runs an operation by name on a component; false when it has no such operation.
bool invokeMethod(Component& component, const std::string& method, const std::string& text = {},
                  std::int32_t integer = 0, float number = 0.0f);

} // namespace engine
