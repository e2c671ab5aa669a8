// A full restart closes the end door that was opened in the attempt and gives the
// character back its keys count and its animated body.

#include "engine/render/render.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/storage/prefs_store.hpp"
#include "game/character/char_collision.hpp"
#include "game/character/char_health.hpp"
#include "game/level/objects.hpp"
#include "game/level/reset_all.hpp"
#include "game/startup.hpp"

#include <gtest/gtest.h>

namespace {

// The door is opened by hand through its blend shapes, and the restart must undo that as well as
// the character's key count.
TEST(ResetLevelTest, OpenedDoorStandsClosedAfterARestart) {
    game::startUp();
    auto store = engine::makeMemoryPrefs();
    engine::installPrefs(store.get());
    {
        // The inner block ends the world's life before the store is uninstalled and destroyed, so
        // components never outlive the preferences they may use.
        engine::World world;
        engine::GameObject& holder = world.createObject("Level Holder");
        auto& hub = holder.addComponent<game::Objects>();
        auto& reset = world.createObject("Managers").addComponent<game::ResetAll>();
        engine::GameObject* door = engine::instantiateTemplate(world, "level/door");
        ASSERT_NE(door, nullptr);
        auto* leaves = door->getComponent<engine::SkinnedMeshRenderer>();
        ASSERT_NE(leaves, nullptr);
        leaves->setBlendShapeWeight(0, 100.0f);
        leaves->setBlendShapeWeight(1, 100.0f);
        // Confirms the weights took hold, otherwise the zeros expected after the restart would
        // prove nothing.
        ASSERT_FLOAT_EQ(leaves->blendShapeWeight(1), 100.0f);

        engine::GameObject& character = world.createObject("Character");
        auto& collision = character.addComponent<game::CharCollision>();
        // A count other than zero, so that the 0 checked below can only come from the reset.
        collision.keys = 3;
        collision.door = door;
        hub._character = &character;
        // One frame runs before the restart, so the reset meets a world that has already been
        // stepped.
        world.frame(1.0 / 60.0);

        reset.ResetLevel();
        EXPECT_EQ(collision.keys, 0);
        EXPECT_FLOAT_EQ(leaves->blendShapeWeight(0), 0.0f);
        EXPECT_FLOAT_EQ(leaves->blendShapeWeight(1), 0.0f);
        EXPECT_TRUE(character.activeSelf());
    }
    engine::installPrefs(nullptr);
}

} // namespace
