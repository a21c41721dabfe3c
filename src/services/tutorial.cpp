/*
 * Drives the first-play hints from one stored step that TutorialManager and TutorialClass share
 * through PlayerPrefs. StartTutor shows the block for that step, while Next only stores the
 * following step and changes nothing on screen.
 */
#include "services/tutorial.h"

#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"

engine::DeviceLocal<bool> TutorialManager::next(false);

int TutorialStep() { return engine::PlayerPrefs::GetInt(kFirstPlayKey, 1); }

namespace {
void Show(const engine::Handle<engine::GameObject>& object, bool show) {
  if (object) object->SetActive(show);
}
}  // namespace

void TutorialManager::Start() {
  Show(tutor, false);
  for (const InfoBlock& block : blocks) {
    Show(block.mask, false);
    Show(block.text, false);
  }
}

void TutorialManager::StartTutor() {
  Show(tutor, true);
  const int step = TutorialStep();
  // Steps 1 to 3 map to blocks 0 to 2; the size check below tolerates a shorter list.
  if (step < 1 || step > 3) return;
  const std::size_t index = static_cast<std::size_t>(step - 1);
  if (index < blocks.size()) {
    Show(blocks[index].mask, true);
    Show(blocks[index].text, true);
    Show(blocks[index].button, true);
  }
  // Written as soon as step 3 is shown, without waiting for a button.
  if (step == 3) engine::PlayerPrefs::SetInt(kFirstPlayKey, 0);
}

void TutorialManager::Reset() { engine::PlayerPrefs::SetInt(kFirstPlayKey, 1); }

void TutorialClass::Start() {
  if (TutorialStep() == ID) Show(tutor, true);
}

void TutorialClass::Next() { engine::PlayerPrefs::SetInt(kFirstPlayKey, nextID); }

void TutorialTouch::OnTap() { TutorialManager::next = false; }

void TutorialSelect::OnClick() {
  if (select) select(entry);
}
