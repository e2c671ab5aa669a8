#include "game/level/objects.hpp"

#include "engine/log.hpp"
#include "engine/text.hpp"
#include "game/powerups/hint_numbers.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <string>

namespace game {

engine::Ref<Objects> Objects::instance;

std::optional<int> levelSlot(int level) {
    const int r = level % 9; // remainder of integer division: negative below 0
    if (r < 0) {
        return std::nullopt;
    }
    return r == 0 ? 9 : r;
}

engine::Ref<engine::GameObject>* Objects::slot_Labirent(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kLabirent[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

engine::Ref<engine::GameObject>* Objects::slot_Keys_Small_Parent(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kKeysSmallParent[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

engine::Ref<engine::GameObject>* Objects::slot_Keys_Big_Parent(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kKeysBigParent[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

glm::vec3* Objects::slot_StartPos(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kStartPos[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

glm::vec3* Objects::slot_ShowLevelRef(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kShowLevelRef[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

engine::Ref<engine::GameObject>* Objects::slot_HintPowers_Parent(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kHintPowersParent[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

engine::Ref<engine::GameObject>* Objects::slot_TimePowers_Parent(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kTimePowersParent[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

engine::Ref<engine::GameObject>* Objects::slot_Heals_Parent(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kHealsParent[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

engine::Ref<engine::GameObject>* Objects::slot_coin_Parent(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kcoinParent[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

std::vector<engine::Ref<engine::GameObject>>* Objects::slot_Hints(int slot) {
    return slot >= 1 && slot <= 9 ? &(this->*kHints[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

namespace {

bool contains(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

bool isMaze(const std::string& name) {
    return contains(name, "Labirent") || contains(name, "labirent");
}

} // namespace

void Objects::awake() {
    if (!instance) {
        instance = this;
    }
    buildTables();
}

void Objects::start() { SetObject(); }

void Objects::buildTables() {
    engine::GameObject& holder = gameObject();

    // The level objects, their level numbers and their parts. A level object whose
    // name is not a decimal number has no slot: it is listed in Levels but its
    // parts fill no table.
    struct Level {
        engine::GameObject* object;
        std::optional<int> slot;
    };
    std::vector<Level> levels;
    for (engine::GameObject* child : holder.children()) {
        Level l{child, std::nullopt};
        if (auto n = engine::parseInt32(child->name())) {
            l.slot = levelSlot(*n);
        } else {
            engine::log::warning("level object '" + child->name() +
                                 "' is not named with a level number; its parts are ignored");
        }
        levels.push_back(l);
    }
    auto parts = [](const Level& l) {
        engine::GameObject* content = l.object->child(0);
        return content ? content->children() : std::vector<engine::GameObject*>{};
    };

    // Pass 1: the level objects.
    for (const Level& l : levels) {
        Levels.emplace_back(l.object);
    }
    // Pass 2: bird positions, in level-object order.
    for (const Level& l : levels) {
        for (engine::GameObject* p : parts(l)) {
            if (contains(p->name(), "Bird_Follow")) {
                _birdPos.push_back(p->position());
            }
        }
    }
    // Every later pass fills the entry of the part's level slot.
    auto pass = [&](auto&& fill) {
        for (const Level& l : levels) {
            if (!l.slot) {
                continue;
            }
            for (engine::GameObject* p : parts(l)) {
                fill(*l.slot, *p);
            }
        }
    };
    pass([&](int s, engine::GameObject& p) {
        if (isMaze(p.name())) {
            *slot_Labirent(s) = &p;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "KeysSmall")) {
            *slot_Keys_Small_Parent(s) = &p;
        }
        if (contains(p.name(), "KeysBig")) {
            *slot_Keys_Big_Parent(s) = &p;
        }
    });
    // Hint paths: entry k of hint_Numbers names child k - 1 of the slot's maze.
    for (const Level& l : levels) {
        auto* numbers = l.object->getComponent<HintNumbers>();
        if (!l.slot || !numbers || numbers->hint_Numbers.empty()) {
            continue;
        }
        for (engine::GameObject* p : parts(l)) {
            if (!isMaze(p->name())) {
                continue;
            }
            engine::GameObject* maze = slot_Labirent(*l.slot)->get();
            for (std::size_t k = 0; k < numbers->hint_Numbers.size(); ++k) {
                const int piece = numbers->hint_Numbers[k];
                engine::GameObject* child =
                    maze && piece >= 1 ? maze->child(static_cast<std::size_t>(piece - 1))
                                       : nullptr;
                if (!child) {
                    // A number outside the maze would break the whole table; the
                    // path just skips it.
                    engine::log::warning("level " + l.object->name() + ": hint_Numbers entry " +
                                         std::to_string(k) + " (" + std::to_string(piece) +
                                         ") names no maze piece; skipped");
                    continue;
                }
                slot_Hints(*l.slot)->emplace_back(child);
            }
        }
    }
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "StartPos")) {
            *slot_StartPos(s) = p.position();
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "ShowLevelRef")) {
            *slot_ShowLevelRef(s) = p.position();
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (p.name() == "Hints") {
            *slot_HintPowers_Parent(s) = &p;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (p.name() == "Times") {
            *slot_TimePowers_Parent(s) = &p;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "Heals")) {
            *slot_Heals_Parent(s) = &p;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "Coins")) {
            *slot_coin_Parent(s) = &p;
        }
    });

    if (Levels.size() != 9 || _birdPos.size() != 9) {
        engine::log::warning("level holder '" + holder.name() + "' has " +
                             std::to_string(Levels.size()) + " level objects and " +
                             std::to_string(_birdPos.size()) +
                             " Bird_Follow parts; nine of each are expected");
    }
}

void Objects::SetObject() {
    const int k = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) % 9;
    if (k < 0) {
        return;
    }
    const std::size_t index = k == 0 ? 8 : static_cast<std::size_t>(k - 1);
    // A scene with fewer level objects or bird positions than the slot asks for
    // selects nothing rather than reading past the end.
    currentLevel = index < Levels.size() ? Levels[index] : engine::Ref<engine::GameObject>();
    if (index < _birdPos.size()) {
        currentBirdPos = _birdPos[index];
    }
}

} // namespace game
