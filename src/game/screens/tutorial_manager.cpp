/*
 * Opens the picture tutorial on a first run, or starts the menu music on later ones, and leafs
 * through the pages. currentPage is the shared position: each change to it here is followed by
 * showPage for the picture and caption and by CheckExit for the exit button. Check_FirstTutor
 * tells Pressed_ExitButton whether to lead on to Graphic_Menu or back to the home buttons.
 */
#include "game/screens/tutorial_manager.hpp"

#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/content/tutorial_pages.hpp"
#include "game/scenehelpers/shown.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace game {

void TutorialManager::awake() {
    drawTutorialPages();
}

void TutorialManager::start() {
    Check_Save();
}

void TutorialManager::Check_Save() {
    if (SecurePrefs::GetInt(keys::FirstTutorial, keys::FirstTutorialDefault) != 0) {
        Check_FirstTutor = false;
        if (SoundManager* sounds = SoundManager::Instance()) {
            sounds->Play("Music");
        }
        return;
    }
    Pressed_OpenTutorial();
    // FirstTutorial stays 0 here, so a start before it is set opens the tutorial and writes the
    // defaults below again.
    Check_FirstTutor = true;
    // What the store starts from: the first character and bird, owned and worn.
    SecurePrefs::SetInt(keys::CurrentBirdPrefab, 0);
    SecurePrefs::SetInt(keys::CurrentBirdMesh, 0);
    SecurePrefs::SetInt(keys::CurrentCharacterPrefab, 0);
    SecurePrefs::SetInt(keys::CurrentCharacterMesh, 0);
    SecurePrefs::SetString(SecurePrefs::ItemsKey(0), "Default");
    SecurePrefs::SetInt(keys::ItemsCount, 1);
    SecurePrefs::SetString(keys::StoreCharacter, "Default");
    SecurePrefs::SetString(keys::StoreBird, "Default");
}

void TutorialManager::Pressed_OpenTutorial() {
    currentPage = 0;
    CheckExit();
    setHomeButtons(false);
    setShown(TutorialUI_parent, true);
    showPage();
}

void TutorialManager::showPage() {
    const auto at = static_cast<std::size_t>(currentPage);
    if (engine::Image* image = currentPage_Image.get(); image && at < pages.size()) {
        image->sprite = pages[at];
    }
    if (engine::Text* text = caption.get()) {
        text->text = at < captions.size() ? captions[at] : std::string();
    }
}

void TutorialManager::Pressed_NextPage() {
    // The size is made signed before subtracting, so an empty list gives -1 and Next does nothing.
    if (currentPage < static_cast<std::int32_t>(pages.size()) - 1) {
        ++currentPage;
        showPage();
        CheckExit();
    }
}

void TutorialManager::Pressed_PreviousPage() {
    if (currentPage > 0) {
        --currentPage;
        showPage();
        CheckExit();
    }
}

void TutorialManager::CheckExit() {
    // With four pages the button shows at currentPage 3 alone, and leafing back hides it again.
    setShown(exitButton, currentPage + 1 == static_cast<std::int32_t>(pages.size()));
}

void TutorialManager::Pressed_ExitButton() {
    setShown(TutorialUI_parent, false);
    if (Check_FirstTutor) {
        setShown(Graphic_Menu, true);
        Check_FirstTutor = false;
        return;
    }
    setHomeButtons(true);
    // The first showing returned above without writing the key; a later closing marks the tutorial
    // as seen if nothing else has.
    if (SecurePrefs::GetInt(keys::FirstTutorial, keys::FirstTutorialDefault) == 0) {
        SecurePrefs::SetInt(keys::FirstTutorial, 1);
    }
}

void TutorialManager::setHomeButtons(bool shown) {
    setShown(CenterButton, shown);
    setShown(LeftButton, shown);
    setShown(Spin, shown);
    setShown(RateUs, shown);
}

} // namespace game
