#pragma once
// Leafing through the home screen's level pages: the page buttons, a swipe across
// the pages, the page label ("2 / 3"), and the frame round the current level's
// button. Opens on the current level's page.
//
// A level button's children: 0 and 1 its number (shadow and face), 2 the frame of
// the current level, 3 the lock (shown by LevelButton).

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>

namespace engine {
class Text;
}

namespace game {

class LevelPages : public engine::Behaviour {
public:
    static engine::Ref<LevelPages> instance;

    // The object whose children are the pages (the one carrying LevelButton).
    engine::Ref<engine::GameObject> pages;
    engine::Ref<engine::Text> pageText;
    engine::Ref<engine::GameObject> previousButton;
    engine::Ref<engine::GameObject> nextButton;
    // 0-based page shown.
    std::int32_t currentPage = 0;
    // How far a finger must travel across, in canvas units, to turn the page.
    float swipeDistance = 160.0f;

    void awake() override;
    void start() override;
    void update() override;

    void Pressed_NextPage();
    void Pressed_PreviousPage();
    void ShowPage(std::int32_t page);
    std::int32_t pageCount() const;
    // The page that holds a level's button (0 when none does).
    std::int32_t pageOfLevel(std::int32_t level) const;
    // A finger (or the mouse) is down, or lifting, after moving far enough across the
    // pages to count as a swipe rather than a press.
    bool swiping() const;

private:
    void markLevels();
    // The travel of the pointer that went down on the pages, in canvas units.
    std::optional<glm::vec2> travel() const;

    bool tracking_ = false;
    bool mouse_ = false;
    int finger_ = 0;
    glm::vec2 from_{0.0f};
    glm::vec2 last_{0.0f};
};

} // namespace game
