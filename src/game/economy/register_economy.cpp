/*
 * Describes the store and prize wheel components to the engine's registry, giving each type, field
 * and method a text name. The names are spelled like the C++ members, but the compiler checks only
 * the member pointers: after renaming a member, its string here still has to be considered by
 * hand. Members that aren't listed stay unknown to the registry.
 */
#include "game/economy/register_economy.hpp"

#include "engine/scene/registry.hpp"
#include "engine/ui/ui.hpp"
#include "game/economy/spin.hpp"
#include "game/economy/store_manager.hpp"

namespace game {

void registerEconomy(engine::Registry& r) {
    r.add<StoreItem>("StoreItem")
        .field("prefab_index", &StoreItem::prefab_index)
        .field("mesh_index", &StoreItem::mesh_index)
        .field("skill_Name", &StoreItem::skill_Name)
        .field("skill_Number", &StoreItem::skill_Number);
    r.add<StoreManager>("StoreManager")
        .field("Items_Parent", &StoreManager::Items_Parent)
        .field("_coinText", &StoreManager::_coinText)
        .field("buyButton", &StoreManager::buyButton)
        .field("_contents", &StoreManager::_contents)
        .field("market_Buttons_State", &StoreManager::market_Buttons_State)
        .field("market_Buttons", &StoreManager::market_Buttons)
        .method("Click_Item", &StoreManager::Click_Item)
        .method("Buy_Item", &StoreManager::Buy_Item)
        .method("SaveItem", &StoreManager::SaveItem)
        .method("StoreUpdate", &StoreManager::StoreUpdate)
        .method("UpdateCoin", &StoreManager::UpdateCoin)
        .method("Find_ItemsParent", &StoreManager::Find_ItemsParent)
        .method("UpdateCategory", &StoreManager::UpdateCategory)
        .method("Pressed_MarketButtons", &StoreManager::Pressed_MarketButtons)
        .method("Pressed_GetCoin", &StoreManager::Pressed_GetCoin);
    // Spining's running state, m_spinning and _maxAngle, is left out. `angles` needs eight
    // entries, because Luck draws an index from 0 to 7 and gives up with a warning when the entry
    // is missing. `a` holds the last target angle, from which the next spin's travel is worked
    // out.
    r.add<Spin>("Spin")
        .field("_animCurve", &Spin::_animCurve)
        .field("_spinTime", &Spin::_spinTime)
        .field("_spinHandle", &Spin::_spinHandle)
        .field("CloseButton", &Spin::CloseButton)
        .field("SpinButton", &Spin::SpinButton)
        .field("more_Spin", &Spin::more_Spin)
        .field("_Star", &Spin::_Star)
        .field("a", &Spin::a)
        .field("angles", &Spin::angles)
        .method("DoSpin", &Spin::DoSpin)
        .method("Luck", &Spin::Luck);
    // reward_Obj changes with every trigger contact, so GiveReward pays for the last sector
    // touched.
    r.add<SpinHandle>("SpinHandle")
        .field("reward_Obj", &SpinHandle::reward_Obj)
        .method("GiveReward", &SpinHandle::GiveReward);
    // The countdown's own state, such as `reset` and `_timer`, isn't registered; Check, ADS_Spin
    // and the countdown set it while running.
    r.add<SpinTime>("SpinTime")
        .field("_time", &SpinTime::_time)
        .field("_spin", &SpinTime::_spin)
        .method("Check", &SpinTime::Check)
        .method("GetTime", &SpinTime::GetTime)
        .method("ADS_Spin", &SpinTime::ADS_Spin)
        .method("RequestSpinVideo", &SpinTime::RequestSpinVideo);
}

} // namespace game
