#pragma once
// The store's and the wheel's asks for a rewarded video, through the advert
// controller's request. When the video is watched to the end the controller pays the
// reward and calls back the requesting object ("Coin +10": 10 coins, then the store's
// UpdateCoin; "Spin +1": the wheel countdown's ADS_Spin).

#include "engine/scene/world.hpp"

namespace game {

// Asks for the "Coin +10" rewarded video on behalf of the store's object.
void requestCoinVideo(engine::GameObject& store);
// Asks for the "Spin +1" rewarded video on behalf of the wheel's countdown object.
void requestSpinVideo(engine::GameObject& spinTime);

} // namespace game
