// Fitting scene data to the registered types: what is not registered yet is left
// out quietly, what the registered types cannot take is left out and reported, and
// what remains always loads.

#include "engine/scene/registry.hpp"
#include "engine/scene/scene_file.hpp"
#include "levelbuild/registry_filter.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Sends small hand-written scenes through the filter, using one registered component whose fields
// cover a number, an object reference, a component reference and a list of calls. Each test
// registers that type first, builds its JSON with the helpers, then checks both the trimmed scene
// and the filter's two reports, mismatches and unregistered type names. The registry is shared by
// the whole process, so the registration is done once, whichever test runs first. "NotLandedYet"
// is never registered here and plays the absent type.
class Probe : public engine::Behaviour {
public:
    float speed = 0.0f;
    engine::Ref<engine::GameObject> other;
    engine::Ref<Probe> peer;
    std::vector<engine::MethodCall> onClick;
    void Poke() {}
};

// The lambda initialises a static, so the registration chain runs on the first call and later
// calls do nothing.
void registerProbe() {
    static const bool done = [] {
        // The strings given here are the names scene data must use. "sped" and "Prod" in the tests
        // below fail because they match none of them.
        engine::Registry::get()
            .add<Probe>("LevelbuildProbe")
            .field("speed", &Probe::speed)
            .field("other", &Probe::other)
            .field("peer", &Probe::peer)
            .field("onClick", &Probe::onClick)
            .method("Poke", &Probe::Poke);
        return true;
    }();
    (void)done;
}

json probe(json fields) {
    return {{"type", "LevelbuildProbe"}, {"fields", std::move(fields)}};
}

// The filter edits the scene in place and keeps its reports, so it comes in by reference: the
// caller reads mismatches() and unregistered() after this returns.
json fitted(json objects, levelbuild::RegistryFilter& filter) {
    json scene = {{"format", "mazewing-scene"}, {"version", 1}, {"objects", std::move(objects)}};
    filter.apply(scene);
    return scene;
}

TEST(RegistryFilter, LeavesOutTypesThatAreNotRegisteredYetWithoutComplaint) {
    registerProbe();
    levelbuild::RegistryFilter filter;
    const json scene = fitted(
        json::array(
            {{{"name", "A"},
              {"components", json::array({{{"type", "NotLandedYet"}}, probe({{"speed", 2.5}})})}}}),
        filter);
    const json& comps = scene["objects"][0]["components"];
    // The unregistered component stood first in the list. Its removal moves the probe to index 0,
    // which the next lines rely on.
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0]["type"], "LevelbuildProbe");
    EXPECT_EQ(comps[0]["fields"]["speed"], 2.5);
    EXPECT_TRUE(filter.mismatches().empty());
    EXPECT_EQ(filter.unregistered(), (std::set<std::string>{"NotLandedYet"}));
}

TEST(RegistryFilter, ReportsFieldsTheRegisteredTypeCannotTake) {
    registerProbe();
    levelbuild::RegistryFilter filter;
    const json scene = fitted(
        json::array(
            {{{"name", "A"},
              {"children",
               json::array({{{"name", "B"},
                             {"components",
                              json::array({probe({{"sped", 1.0}, {"speed", "fast"}})})}}})}}}),
        filter);
    // Both fields are refused, and the emptied "fields" object goes with them instead of staying
    // behind as {}.
    EXPECT_FALSE(scene["objects"][0]["children"][0]["components"][0].contains("fields"));
    // A wrong name and a wrong value type get different messages. The place "A/B" is the path of
    // object names from the root down to the child.
    EXPECT_EQ(filter.mismatches(),
              (std::vector<std::string>{
                  "LevelbuildProbe.sped: the registered LevelbuildProbe has no such field (at A/B)",
                  "LevelbuildProbe.speed: expected a number, got \"fast\" (at A/B)"}));
}

TEST(RegistryFilter, DropsReferencesAndCallsWhoseTargetsAreNotThere) {
    registerProbe();
    levelbuild::RegistryFilter filter;
    // Of the four calls on Holder only the first can be kept. The second names an unregistered
    // component and is dropped without a report; the third names an operation the probe lacks, and
    // the fourth an object that has no probe, and both of these are reported.
    const json scene = fitted(
        json::array({{{"name", "Holder"},
                      {"id", "holder"},
                      {"components",
                       json::array({probe(
                           {{"other", "#nobody"},
                            {"peer", "#plain"}, // its probe was not registered: quietly left out
                            {"onClick", json::array({{{"target", "#holder"},
                                                      {"component", "LevelbuildProbe"},
                                                      {"method", "Poke"}},
                                                     {{"target", "#holder"},
                                                      {"component", "NotLandedYet"},
                                                      {"method", "Go"}},
                                                     {{"target", "#holder"},
                                                      {"component", "LevelbuildProbe"},
                                                      {"method", "Prod"}},
                                                     {{"target", "#plain"},
                                                      {"component", "LevelbuildProbe"},
                                                      {"method", "Poke"}}})}})})}},
                     {{"name", "Plain"},
                      {"id", "plain"},
                      {"components", json::array({{{"type", "NotLandedYet"}}})}}}),
        filter);
    const json& fields = scene["objects"][0]["components"][0]["fields"];
    // Both references go, but only "#nobody" is reported, since no object has that id. "#plain"
    // does exist; it merely lacks its component.
    EXPECT_FALSE(fields.contains("other"));
    EXPECT_FALSE(fields.contains("peer"));
    // Asserted rather than expected, because the next line reads element 0.
    ASSERT_EQ(fields["onClick"].size(), 1u);
    EXPECT_EQ(fields["onClick"][0]["method"], "Poke");
    // Fields are looked at in name order.
    EXPECT_EQ(filter.mismatches(),
              (std::vector<std::string>{
                  "Holder: LevelbuildProbe.onClick: the registered LevelbuildProbe has no "
                  "operation Prod",
                  "Holder: LevelbuildProbe.onClick: the call's target \"#plain\" has no "
                  "LevelbuildProbe",
                  "Holder: LevelbuildProbe.other: dangling reference \"#nobody\""}));
    // What is left loads.
    const auto parsed = engine::parseSceneText(scene.dump(), "fitted.json");
    EXPECT_NE(parsed.scene, nullptr) << parsed.error;
}

} // namespace
