#pragma once
// Fits scene data written against the game's full set of components to the types
// registered today, so that a generated scene always loads while behaviours and
// engine components are still landing.
//
// - A component whose type is not registered is left out.
// - A field the registered type does not have, or a value of the wrong shape, is left
//   out and reported: that is a mismatch between the data and the code.
// - A component reference whose target ends up without a component of the field's
//   type is left out (reported when that type is registered).
// - A button call to a type that is not registered, or an operation it does not have,
//   is left out; a call whose target lacks the component is left out and reported.

#include "engine/scene/registry.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace levelbuild {

class RegistryFilter {
public:
    // Filters every object of a scene document ({"objects": [...]}) in place.
    void apply(nlohmann::json& scene);

    // Mismatches between the data and the registered types, one line each.
    const std::vector<std::string>& mismatches() const { return mismatches_; }
    // Component types that were left out because they are not registered yet.
    const std::set<std::string>& unregistered() const { return unregistered_; }

private:
    void filterComponents(nlohmann::json& object, const std::string& path);
    void filterReferences(nlohmann::json& object, const std::string& path);
    bool keepReference(const engine::FieldType& type, nlohmann::json& value,
                       const std::string& where);
    bool keepCall(nlohmann::json& value, const std::string& where);
    nlohmann::json* resolve(const std::string& ref);
    void note(const std::string& line);

    std::vector<std::string> mismatches_;
    std::set<std::string> seenMismatches_;
    std::set<std::string> unregistered_;
    // "#id" targets: object JSON by id.
    std::vector<std::pair<std::string, nlohmann::json*>> ids_;
};

} // namespace levelbuild
