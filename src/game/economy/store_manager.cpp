/*
 * Runs the coin store on top of the values kept in SecurePrefs. Waking loads the owned names into
 * `_items`, and starting picks the panel on show, marks what is owned or equipped and previews the
 * current character. A press on an entry previews it, then either equips it or remembers it for
 * the buy button, depending on its lock marker. Buying works on that remembered button, grants the
 * goods first and writes the new balance last. The category name decides which stored keys and
 * which preview a step uses, so `Items_Parent` has to be set before it means anything.
 */
#include "game/economy/store_manager.hpp"

#include "engine/anim/animation.hpp"
#include "engine/core/text.hpp"
#include "engine/input/event_system.hpp"
#include "engine/ui/ui.hpp"
#include "game/economy/reward_requests.hpp"
#include "game/economy/spawn_manager.hpp"
#include "game/scenehelpers/shown.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>
#include <optional>

namespace game {

namespace {

// Null counts as hidden. An object that is itself active but sits under an inactive parent is
// hidden too, so marks on a closed panel do not count as shown.
bool shownInHierarchy(const engine::GameObject* o) {
    return o && o->activeInHierarchy();
}

// The category of an item list: its grandparent's name.
std::string categoryOf(const engine::GameObject* itemList) {
    const engine::GameObject* parent = itemList ? itemList->parent() : nullptr;
    const engine::GameObject* grandparent = parent ? parent->parent() : nullptr;
    return grandparent ? grandparent->name() : std::string();
}

// The equipped-name key of a category, or nullptr for a category without one.
const char* equippedKey(const std::string& category) {
    if (category == "Character") {
        return keys::StoreCharacter;
    }
    if (category == "Bird") {
        return keys::StoreBird;
    }
    return nullptr;
}

// The price on an entry's price tag; nothing when the label is missing or does not
// hold a price (a whole number of coins, 0 or more).
std::optional<std::int32_t> priceOf(const engine::GameObject& entry) {
    const engine::GameObject* tag = entry.child(kPriceTag);
    const engine::GameObject* label = tag ? tag->child(0) : nullptr;
    const auto* text = label ? label->getComponent<engine::Text>() : nullptr;
    if (!text) {
        return std::nullopt;
    }
    const auto price = engine::parseInt32(text->text);
    // A negative price would pay the player: 100 coins minus -50 would leave 150.
    if (!price || *price < 0) {
        return std::nullopt;
    }
    return price;
}

} // namespace

// Looked up again on every call, on the store's own object. The result can be null, so callers
// test it before previewing.
SpawnManager* StoreManager::spawner() const {
    return gameObject().getComponent<SpawnManager>();
}

std::string StoreManager::category() const {
    return categoryOf(Items_Parent.get());
}

// Fills `_items` from the stored count and the numbered keys that SaveItem writes. StoreUpdate
// uses the size of this list, so it has to be loaded before start runs.
void StoreManager::awake() {
    _items.clear();
    const std::int32_t count = SecurePrefs::GetInt(keys::ItemsCount, keys::ItemsCountDefault);
    for (std::int32_t i = 0; i < count; ++i) {
        _items.push_back(SecurePrefs::GetString(SecurePrefs::ItemsKey(i), keys::ItemsDefault));
    }
}

void StoreManager::start() {
    // Comes first because StoreUpdate returns at once without an `Items_Parent`, leaving owned
    // entries locked and priced.
    Find_ItemsParent();
    StoreUpdate();
    UpdateCoin();
    if (SpawnManager* s = spawner()) {
        s->StoreSpawn(
            "Character",
            SecurePrefs::GetInt(keys::CurrentCharacterPrefab, keys::CurrentCharacterPrefabDefault),
            SecurePrefs::GetInt(keys::CurrentCharacterMesh, keys::CurrentCharacterMeshDefault), "",
            0);
    }
}

// If no panel is active, `Items_Parent` keeps the value it had.
void StoreManager::Find_ItemsParent() {
    // The last active panel wins.
    for (const auto& panel : _contents) {
        if (shownInHierarchy(panel.get())) {
            Items_Parent = panel;
        }
    }
}

// Takes the owned names one by one and looks for entries of the same name in the list on show.
// Names from another category match nothing here and are passed over, so one owned list serves
// characters and birds alike. Entries that are not owned keep their lock and price tag.
void StoreManager::StoreUpdate() {
    engine::GameObject* list = Items_Parent.get();
    if (!list) {
        return;
    }
    const std::string cat = category();
    const char* key = equippedKey(cat);
    const std::string equipped = key ? SecurePrefs::GetString(key, "") : std::string();
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const std::string owned =
            SecurePrefs::GetString(SecurePrefs::ItemsKey(static_cast<int>(i)), keys::ItemsDefault);
        for (engine::GameObject* entry : list->children()) {
            if (entry->name() != owned) {
                continue;
            }
            // A category without an equipped key, such as "Skill", leaves the marks alone.
            if (key) {
                if (entry->name() == equipped) {
                    setShown(entry->child(kEquippedMark), true);
                } else if (std::find(_items.begin(), _items.end(), entry->name()) != _items.end()) {
                    setShown(entry->child(kEquippedMark), false);
                }
            }
            setShown(entry->child(kPriceTag), false);
            setShown(entry->child(kLockMarker), false);
        }
    }
}

// The pressed button's parent is taken as the entry, while the StoreItem may sit on the button or
// higher up. The preview comes before the lock test, so a locked entry can be looked at before it
// is bought.
void StoreManager::Click_Item() {
    engine::GameObject* pressed = engine::ui::currentSelectedGameObject();
    engine::GameObject* entry = pressed ? pressed->parent() : nullptr;
    const StoreItem* item = pressed ? pressed->getComponentInParent<StoreItem>() : nullptr;
    if (!entry || !item) {
        return;
    }
    const std::string cat = category();
    SpawnManager* s = spawner();
    if (s) {
        if (cat == "Character" || cat == "Bird") {
            s->StoreSpawn(cat, item->prefab_index, item->mesh_index, "", 0);
        } else if (cat == "Skill" &&
                   (item->skill_Name == "Ghost" || item->skill_Name == "DoubleDash" ||
                    item->skill_Name == "HealthDouble")) {
            s->StoreSpawn("Skill", 0, 0, item->skill_Name, item->skill_Number);
        }
    }
    // A visible lock means the entry is for sale: it is remembered for Buy_Item and nothing is
    // equipped. Skill entries keep their lock after a purchase, so they come through here again
    // and can be bought repeatedly.
    if (shownInHierarchy(entry->child(kLockMarker))) {
        setShown(buyButton.get(), true);
        _buyItem = pressed;
        return;
    }
    setShown(buyButton.get(), false);
    if (cat == "Character") {
        // The name must be stored before ClickEquip runs, because ClickEquip compares the visible
        // marks with the stored name. In the opposite order it would clear the new mark and keep
        // the old one.
        SecurePrefs::SetString(keys::StoreCharacter, entry->name());
        setShown(entry->child(kEquippedMark), true);
        ClickEquip("Character", "Switch");
        SecurePrefs::SetInt(keys::CurrentCharacterPrefab, item->prefab_index);
        SecurePrefs::SetInt(keys::CurrentCharacterMesh, item->mesh_index);
    } else if (cat == "Bird") {
        SecurePrefs::SetString(keys::StoreBird, entry->name());
        setShown(entry->child(kEquippedMark), true);
        ClickEquip("Bird", "Switch");
        SecurePrefs::SetInt(keys::CurrentBirdPrefab, item->prefab_index);
        SecurePrefs::SetInt(keys::CurrentBirdMesh, item->mesh_index);
    }
}

void StoreManager::ClickEquip(std::string parentName, std::string doWhat) {
    const char* key = equippedKey(parentName);
    engine::GameObject* list = Items_Parent.get();
    if (doWhat != "Switch" || !key || !list) {
        return;
    }
    const std::string equipped = SecurePrefs::GetString(key, "");
    for (engine::GameObject* entry : list->children()) {
        engine::GameObject* mark = entry->child(kEquippedMark);
        // Hidden marks are skipped, so this can clear marks but never shows one; the caller has
        // already shown the new one.
        if (shownInHierarchy(mark) && entry->name() != equipped) {
            mark->setActive(false);
        }
    }
}

void StoreManager::Buy_Item() {
    engine::GameObject* pressed = _buyItem.get();
    engine::GameObject* entry = pressed ? pressed->parent() : nullptr;
    if (!entry) {
        return;
    }
    const std::optional<std::int32_t> price = priceOf(*entry);
    if (!price) {
        return;
    }
    // Only the member changes here; the stored balance is untouched until the goods are granted.
    // With 120 coins and a price of 150 this gives -30 and the purchase stops below. With a price
    // of 120 it gives 0, which is enough.
    newCoin = SecurePrefs::GetInt(keys::Coin, keys::CoinDefault) - *price;
    if (newCoin < 0) {
        return;
    }
    // The entry's own list says what is bought, even when another category has
    // been opened since it was pressed.
    const std::string cat = categoryOf(entry->parent());
    if (cat == "Character" || cat == "Bird") {
        // The list is extended and saved before the coins are taken. Buying does not equip: with
        // the lock hidden, the next press on the entry does that through Click_Item.
        _items.push_back(entry->name());
        SaveItem();
        setShown(buyButton.get(), false);
        setShown(entry->child(kLockMarker), false);
        setShown(entry->child(kPriceTag), false);
    } else {
        const StoreItem* item = pressed->getComponentInParent<StoreItem>();
        const std::string skill = item ? item->skill_Name : std::string();
        const char* key = skill == "Ghost"          ? keys::GhostPower
                          : skill == "DoubleDash"   ? keys::DoubleDashPower
                          : skill == "HealthDouble" ? keys::HealthDouble
                                                    : nullptr;
        if (!key) {
            return; // nothing to sell: keep the coins
        }
        // Charges add up, so a stored 2 becomes 3, and a key that was never written counts as 0.
        SecurePrefs::SetInt(key, SecurePrefs::GetInt(key, 0) + 1);
    }
    SecurePrefs::SetInt(keys::Coin, newCoin);
    UpdateCoin();
}

// Rewrites the whole list under the keys awake reads. The count goes last, so it covers names that
// have already been written.
void StoreManager::SaveItem() {
    for (std::size_t i = 0; i < _items.size(); ++i) {
        SecurePrefs::SetString(SecurePrefs::ItemsKey(static_cast<int>(i)), _items[i]);
    }
    SecurePrefs::SetInt(keys::ItemsCount, static_cast<std::int32_t>(_items.size()));
}

void StoreManager::UpdateCoin() {
    if (engine::Text* label = _coinText.get()) {
        label->text = std::to_string(SecurePrefs::GetInt(keys::Coin, keys::CoinDefault));
    }
}

// Previews what is equipped in the category on show, not the entry pressed last. Skills have no
// equipped one, so the preview starts with Ghost and passes a fixed 15 where Click_Item passes the
// entry's `skill_Number`.
void StoreManager::UpdateCategory() {
    SpawnManager* s = spawner();
    if (!s) {
        return;
    }
    const std::string cat = category();
    if (cat == "Character") {
        s->StoreSpawn(
            "Character",
            SecurePrefs::GetInt(keys::CurrentCharacterPrefab, keys::CurrentCharacterPrefabDefault),
            SecurePrefs::GetInt(keys::CurrentCharacterMesh, keys::CurrentCharacterMeshDefault), "",
            0);
    } else if (cat == "Bird") {
        s->StoreSpawn(
            "Bird", SecurePrefs::GetInt(keys::CurrentBirdPrefab, keys::CurrentBirdPrefabDefault),
            SecurePrefs::GetInt(keys::CurrentBirdMesh, keys::CurrentBirdMeshDefault), "", 0);
    } else if (cat == "Skill") {
        s->StoreSpawn("Skill", 0, 0, "Ghost", 15);
    }
}

void StoreManager::Pressed_MarketButtons() {
    engine::GameObject* strip = market_Buttons.get();
    auto* player = strip ? strip->getComponent<engine::ClipPlayer>() : nullptr;
    // The state flips even when the strip has no clip player, so the next press still asks for the
    // opposite clip. A value other than 0 or 1 does nothing.
    if (market_Buttons_State == 1) {
        if (player) {
            player->play("MarketButtons_Close");
        }
        market_Buttons_State = 0;
    } else if (market_Buttons_State == 0) {
        if (player) {
            player->play("MarketButtons_Open");
        }
        market_Buttons_State = 1;
    }
}

void StoreManager::Pressed_GetCoin() {
    requestCoinVideo(gameObject());
}

} // namespace game
