#pragma once
// Every stored key of the game with its one default. A read of a key always passes
// the default named here, so that no key is ever read with two different defaults.

#include <array>
#include <cstdint>

namespace game::keys {

// Highest level that may be started; levels above it are locked. Three are open on a
// first run, and it reaches 28 after level 27.
inline constexpr const char* Level = "Level";
inline constexpr std::int32_t LevelDefault = 3;

// The level being played, 1 to 27.
inline constexpr const char* CurrentLevel = "CurrentLevel";
inline constexpr std::int32_t CurrentLevelDefault = 1;

// 1 when an interstitial advert is due as the loading bar ends.
inline constexpr const char* InGameShowAds = "InGameShowAds";
inline constexpr std::int32_t InGameShowAdsDefault = 0;

// Currencies and charges.
inline constexpr const char* Coin = "Coin";
inline constexpr std::int32_t CoinDefault = 0;
inline constexpr const char* Hint = "Hint";
inline constexpr std::int32_t HintDefault = 0;
inline constexpr const char* AddTime = "AddTime"; // extra-time charges, 30 s each
inline constexpr std::int32_t AddTimeDefault = 0;
inline constexpr const char* GhostPower = "GhostPower";
inline constexpr std::int32_t GhostPowerDefault = 0;
inline constexpr const char* DoubleDashPower = "DoubleDashPower";
inline constexpr std::int32_t DoubleDashPowerDefault = 0;
inline constexpr const char* HealthDouble = "HealthDouble";
inline constexpr std::int32_t HealthDoubleDefault = 0;

// Graphics quality 0..3 ("VERY LOW" to "HIGH").
inline constexpr const char* Quality = "Quality";
inline constexpr std::int32_t QualityDefault = 2;

// Music and sound effects on (1) or off (0).
inline constexpr const char* MusicState = "MusicState";
inline constexpr std::int32_t MusicStateDefault = 1;
inline constexpr const char* SoundState = "SoundState";
inline constexpr std::int32_t SoundStateDefault = 1;

// 0 on a first run: the home scene opens the tutorial and seeds the owned items.
inline constexpr const char* FirstTutorial = "FirstTutorial";
inline constexpr std::int32_t FirstTutorialDefault = 0;

// The equipped character and bird: template and body mesh indices, store item names.
inline constexpr const char* CurrentCharacterPrefab = "CurrentCharacterPrefab";
inline constexpr std::int32_t CurrentCharacterPrefabDefault = 0;
inline constexpr const char* CurrentCharacterMesh = "CurrentCharacterMesh";
inline constexpr std::int32_t CurrentCharacterMeshDefault = 0;
inline constexpr const char* CurrentBirdPrefab = "CurrentBirdPrefab";
inline constexpr std::int32_t CurrentBirdPrefabDefault = 0;
inline constexpr const char* CurrentBirdMesh = "CurrentBirdMesh";
inline constexpr std::int32_t CurrentBirdMeshDefault = 0;
inline constexpr const char* StoreCharacter = "StoreCharacter";
inline constexpr const char* StoreCharacterDefault = "";
inline constexpr const char* StoreBird = "StoreBird";
inline constexpr const char* StoreBirdDefault = "";

// The owned store items: ItemsCount entries named "Items0", "Items1", ... (see
// SecurePrefs::ItemsKey).
inline constexpr const char* ItemsCount = "ItemsCount";
inline constexpr std::int32_t ItemsCountDefault = 0;
inline constexpr const char* Items = "Items";
inline constexpr const char* ItemsDefault = "";

// The spin wheel: 1 while the free spin is used up, and when it was used, as the
// decimal text of the serialized local date-time.
inline constexpr const char* SpinRewardCount = "SpinRewardCount";
inline constexpr std::int32_t SpinRewardCountDefault = 0;
inline constexpr const char* spinRewardTime = "spinRewardTime";
inline constexpr const char* spinRewardTimeDefault = "";

// The whole list, for tools and checks. The "Items" family is not in it.
enum class Kind { Int, Text };
struct Key {
    const char* name;
    Kind kind;
    std::int32_t intDefault; // for Kind::Int
    const char* textDefault; // for Kind::Text
};

inline constexpr std::array<Key, 22> all = {{
    {Level, Kind::Int, LevelDefault, ""},
    {CurrentLevel, Kind::Int, CurrentLevelDefault, ""},
    {InGameShowAds, Kind::Int, InGameShowAdsDefault, ""},
    {Coin, Kind::Int, CoinDefault, ""},
    {Hint, Kind::Int, HintDefault, ""},
    {AddTime, Kind::Int, AddTimeDefault, ""},
    {GhostPower, Kind::Int, GhostPowerDefault, ""},
    {DoubleDashPower, Kind::Int, DoubleDashPowerDefault, ""},
    {HealthDouble, Kind::Int, HealthDoubleDefault, ""},
    {Quality, Kind::Int, QualityDefault, ""},
    {MusicState, Kind::Int, MusicStateDefault, ""},
    {SoundState, Kind::Int, SoundStateDefault, ""},
    {FirstTutorial, Kind::Int, FirstTutorialDefault, ""},
    {CurrentCharacterPrefab, Kind::Int, CurrentCharacterPrefabDefault, ""},
    {CurrentCharacterMesh, Kind::Int, CurrentCharacterMeshDefault, ""},
    {CurrentBirdPrefab, Kind::Int, CurrentBirdPrefabDefault, ""},
    {CurrentBirdMesh, Kind::Int, CurrentBirdMeshDefault, ""},
    {ItemsCount, Kind::Int, ItemsCountDefault, ""},
    {StoreCharacter, Kind::Text, 0, StoreCharacterDefault},
    {StoreBird, Kind::Text, 0, StoreBirdDefault},
    {spinRewardTime, Kind::Text, 0, spinRewardTimeDefault},
    {SpinRewardCount, Kind::Int, SpinRewardCountDefault, ""},
}};

} // namespace game::keys
