#pragma once
// What the character touches. Trigger volumes are told apart by tag: coins, extra
// time, hint charges, heals, keys, the end door and the end trigger; solid contacts
// by tag ("Obstacle") or by the other object's name ("StartPlaceCollider"). A
// pickup adds to the stored totals and the attempt's counters, plays its sound and
// is spent (tag "Untagged") so that it cannot be taken twice. Keys are counted
// against the keys of the current level; the end door either asks for the missing
// keys or starts the end-of-level fade. Coins also drive a short rising run of coin
// sounds (the children of the coin sound group, which sound when switched on).

#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>

namespace game {

class CharCollision : public engine::Behaviour {
public:
    // Keys taken in this attempt.
    std::int32_t keys = 0;
    // Keys the current level holds (counted by CheckKeys).
    std::int32_t currentLevelKeys = 0;
    // The end door last entered.
    engine::Ref<engine::GameObject> door;
    // The coin sound group, taken on the first frame.
    engine::Ref<engine::GameObject> coinSoundParent;

    void start() override;
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
    void onCollisionEnter(const engine::Collision& contact) override;
    void onCollisionExit(const engine::Collision& contact) override;

    // Counts the current level's small keys; hides the key counter when there are
    // none.
    void CheckKeys();
    // Rewrites the key counter ("2/3"); with every key held the big keys go.
    void Skey_text();
    // The end door's decision: find the missing keys, or end the level.
    void Keys_Stuff();
    // One coin's sound: the next silent child sounds; 0.03 s later the run is
    // restarted every 10 coins and silenced every 28 (currentCoin counts 10 a coin).
    engine::Task PlayCoinSound(float currentCoin);
    // Silences coin sound children: 0 to 8 when currentCoin mod 100 is 0, all of
    // them when it is negative or currentCoin mod 280 is 0.
    void CoinSoundReset(float currentCoin);

private:
    void takeCoin(engine::GameObject& pickup);
    void takeTime(engine::GameObject& pickup);
    void takeHint(engine::GameObject& pickup);
    void takeHeal(engine::GameObject& pickup);
    void takeKey(engine::GameObject& key);
    void endTrigger();
    void obstacleHit();
    // Stick released and re-armed, camera and character stopped, countdown off.
    void stopPlay();
};

} // namespace game
