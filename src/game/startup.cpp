/*
 * Prepares the process for its first scene in one guarded pass: types, models and pictures are
 * registered, then the shared materials and the sound bank are read from assets.
 */
#include "game/startup.hpp"

#include "engine/audio/synth.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/render.hpp"
#include "game/content/models.hpp"
#include "game/content/pictures.hpp"
#include "game/register.hpp"

#include <mutex>
#include <string>

namespace game {

void startUp(const StartUpOptions& options) {
    static std::once_flag once;
    std::call_once(once, [&options] {
        registerTypes();
        content::registerModels();
        content::registerPictures();
        std::string error;
        const auto materials = engine::paths::assets() / "materials.json";
        // A materials file that fails to load is only logged, and start-up goes on to the sounds.
        if (!engine::MaterialLibrary::get().loadFile(materials, error)) {
            engine::log::warning(error);
        }
        using engine::synth::Rendering;
        // If both options are set, rendering now wins over rendering ahead.
        engine::synth::loadSoundBank(engine::paths::assets() / "sounds.json",
                                     options.renderSoundsNow     ? Rendering::Now
                                     : options.renderSoundsAhead ? Rendering::Ahead
                                                                 : Rendering::OnFirstUse);
    });
}

} // namespace game
