#pragma once
// The store: characters and birds bought once and equipped, skill charges bought
// any number of times, for coins.
//
// Scene contract. The item list on show is the active content panel of `_contents`;
// its grandparent's name is the category ("Character", "Bird" or "Skill"). Every child
// of the item list is an entry whose name is the item's identity (kept in the owned
// list and in "StoreCharacter" / "StoreBird"). An entry's children by index: 3 the
// equipped mark, 4 the lock marker (shown while it can be bought), 5 the price tag,
// whose child 0 is the label with the price; its button is another child and carries
// (or sits below) the entry's StoreItem. Prices live only in those labels.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Text;
}

namespace game {

class SpawnManager;

// The data of one store entry, on its button or an object above it.
class StoreItem : public engine::Behaviour {
public:
    std::int32_t prefab_index = 0;
    std::int32_t mesh_index = 0;
    // Skill entries: "Ghost", "DoubleDash" or "HealthDouble", and the number the
    // preview shows beside the skill.
    std::string skill_Name;
    std::int32_t skill_Number = 0;
};

class StoreManager : public engine::Behaviour {
public:
    // The owned list: bought characters and birds in order of purchase.
    std::vector<std::string> _items;
    engine::Ref<engine::GameObject> Items_Parent;
    engine::Ref<engine::Text> _coinText;
    engine::Ref<engine::GameObject> buyButton;
    // The balance after the last price was taken off (also when it went below 0).
    std::int32_t newCoin = 0;
    // The pressed entry button the buy button will buy.
    engine::Ref<engine::GameObject> _buyItem;
    std::vector<engine::Ref<engine::GameObject>> _contents;
    // 0 the category strip is closed, 1 open.
    std::int32_t market_Buttons_State = 0;
    engine::Ref<engine::GameObject> market_Buttons;

    void awake() override;
    void start() override;

    void Click_Item();
    void Buy_Item();
    // doWhat "Switch": clears the equipped marks of category parentName that no longer
    // match its stored equipped name.
    void ClickEquip(std::string parentName, std::string doWhat);
    void SaveItem();
    void StoreUpdate();
    void UpdateCoin();
    void Find_ItemsParent();
    void UpdateCategory();
    void Pressed_MarketButtons();
    void Pressed_GetCoin();

    // The category of the item list on show: its grandparent's name, or "".
    std::string category() const;

private:
    SpawnManager* spawner() const;
};

// The store entry layout: the children of an entry the store reads by position.
inline constexpr std::size_t kEquippedMark = 3;
inline constexpr std::size_t kLockMarker = 4;
inline constexpr std::size_t kPriceTag = 5;

} // namespace game
