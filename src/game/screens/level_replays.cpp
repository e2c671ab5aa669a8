/*
 * Connects the replay library with the badges on the level buttons. At start the library is read
 * once and each badge is shown or hidden to match; a press looks the level up again and hands the
 * file to ReplayControls. A badge whose replay has gone or cannot be played is hidden on that
 * press. Level numbers come from the button names, so these must be plain decimal numbers.
 */
#include "game/screens/level_replays.hpp"

#include "engine/core/log.hpp"
#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "engine/ui/ui.hpp"
#include "game/screens/level_pages.hpp"
#include "game/screens/replay_controls.hpp"
#include "game/state/replay.hpp"

#include <set>
#include <string>

namespace game {

namespace {

constexpr const char* kBadge = "BestReplay";

// Not owned: whoever sets a library must keep it alive until it is replaced or reset with nullptr.
ReplayLibrary* chosenLibrary = nullptr;

// A run that keeps its stored settings in memory (tests, tools) has no replays of the
// player's to offer unless given a library.
bool libraryReadable() {
    const engine::Engine* eng = engine::Engine::current();
    // A chosen library always counts as readable, and so does the shared one when no engine is
    // running.
    return chosenLibrary || !eng || !eng->options().memoryPrefs;
}

engine::GameObject* badgeChild(engine::GameObject& button) {
    for (engine::GameObject* c : button.children()) {
        if (c->name() == kBadge) {
            return c;
        }
    }
    return nullptr;
}

} // namespace

void LevelReplays::useLibrary(ReplayLibrary* library) {
    chosenLibrary = library;
}

ReplayLibrary& LevelReplays::library() {
    return chosenLibrary ? *chosenLibrary : ReplayLibrary::shared();
}

void LevelReplays::start() {
    std::set<std::int32_t> best;
    for (const ReplayInfo& info :
         libraryReadable() ? library().list() : std::vector<ReplayInfo>{}) {
        // Both conditions are needed: an entry marked best whose attempt was not won earns no
        // badge.
        if (info.best && info.result == AttemptResult::Won) {
            best.insert(info.level);
        }
    }
    engine::GameObject* holder = pages.get();
    if (!holder) {
        return;
    }
    for (engine::GameObject* page : holder->children()) {
        for (engine::GameObject* button : page->children()) {
            const auto level = engine::parseInt32(button->name());
            if (engine::GameObject* badge = badgeChild(*button); badge && level) {
                // Sets the state both ways, so a badge left visible in the scene is hidden when
                // its level has no won best attempt.
                badge->setActive(best.contains(*level));
            }
        }
    }
}

engine::GameObject* LevelReplays::badgeOf(std::int32_t level) const {
    engine::GameObject* holder = pages.get();
    if (!holder) {
        return nullptr;
    }
    const std::string name = std::to_string(level);
    for (engine::GameObject* page : holder->children()) {
        for (engine::GameObject* button : page->children()) {
            if (button->name() == name) {
                return badgeChild(*button);
            }
        }
    }
    return nullptr;
}

std::vector<std::int32_t> LevelReplays::shownLevels() const {
    std::vector<std::int32_t> levels;
    for (std::int32_t level = 1; level <= 27; ++level) {
        // Looks at the badge's own flag, so badges on pages that are turned away count as well.
        if (const engine::GameObject* badge = badgeOf(level); badge && badge->activeSelf()) {
            levels.push_back(level);
        }
    }
    return levels;
}

void LevelReplays::Pressed_BestReplay() {
    engine::GameObject* pressed = engine::ui::currentSelectedGameObject();
    if (!pressed || !pressed->parent()) {
        return;
    }
    // The end of a swipe over the pages is not a press on the badge it began on.
    if (LevelPages* leaf = LevelPages::instance.get(); leaf && leaf->swiping()) {
        return;
    }
    // The badge is a child of the level button, so the number is in its parent's name.
    const auto level = engine::parseInt32(pressed->parent()->name());
    if (!level) {
        return;
    }
    // Asked afresh because the library may have changed since start filled the badges.
    const std::optional<ReplayInfo> best =
        libraryReadable() ? library().best(*level) : std::nullopt;
    if (!best) {
        pressed->setActive(false);
        return;
    }
    std::string error;
    if (!ReplayControls::playFile(best->file, ReplayControls::End::BackToLevels, error)) {
        // A file that no longer reads: its badge goes, the file stays for a look.
        engine::log::warning("best attempt of level " + std::to_string(*level) + ": " + error);
        pressed->setActive(false);
    }
}

} // namespace game
