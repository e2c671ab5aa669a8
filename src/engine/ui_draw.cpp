/*
 * Supplies an interface drawer that draws nothing; creation succeeds and leaves the error text
 * untouched.
 */
#include "engine/ui_draw.hpp"

namespace engine {
namespace {
class NoUi final : public UiDrawer {
public:
    void draw(World&, int, int) override {}
};
} // namespace

std::unique_ptr<UiDrawer> UiDrawer::create(bool, std::string&) {
    return std::make_unique<NoUi>();
}

} // namespace engine
