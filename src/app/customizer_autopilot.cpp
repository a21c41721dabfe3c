/*
 * Plays one visit to the weapon customizer as a chain of button presses: weapon, slot, option,
 * leave. Update is called each frame and takes at most one step per pause, returning true while
 * the visit goes on. A step whose screen or model is not ready keeps its place and is tried again
 * after the next pause. When there is nothing to press, the visit moves on towards leaving.
 */
#include "app/customizer_autopilot.h"

#include "economy/class_manager.h"
#include "economy/customizer_manager.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace {

engine::Button* ButtonOf(engine::GameObject* object) {
  // A button that cannot be pressed counts as absent, which is how locked weapons and unavailable
  // options are passed over.
  engine::Button* button = object ? object->GetComponent<engine::Button>() : nullptr;
  return button && button->IsInteractable() ? button : nullptr;
}

}  // namespace

bool CustomizerAutopilot::Update(float dt) {
  if (step_ == Step::None) return false;
  wait_ -= dt;
  if (wait_ > 0) return true;
  wait_ = kPause;
  vx_CustomizerManager* screen = engine::FindObjectOfType<vx_CustomizerManager>();
  if (!screen) return true;  // still loading
  switch (step_) {
    case Step::Weapon: {
      // The class's primary when the list unlocks it, else the first weapon it unlocks.
      std::string primary;
      if (const vx_GameData* data = vx_GameData::Instance()) {
        const vx_ClassManager& classes = vx_ClassManager::Instance();
        primary = data->GetWeapon(classes.LoadOutOf(classes.m_Class).primary).Name;
      }
      engine::Button* chosen = nullptr;
      for (const auto& info : screen->WeaponButtons) {
        engine::Button* button = info ? ButtonOf(&info->gameObject()) : nullptr;
        if (!button) continue;
        // The first usable button is a fallback that the primary replaces. With usable buttons A,
        // B and C and primary B, A is taken, then B, and the search stops. Without game data the
        // primary stays empty and A is kept.
        if (!chosen || info->WeaponName == primary) {
          chosen = button;
          weapon_ = info->WeaponName;
        }
        if (info->WeaponName == primary) break;
      }
      if (!chosen) {
        step_ = Step::Leave;
        return true;
      }
      chosen->Click();
      step_ = Step::Slot;
      return true;
    }
    case Step::Slot: {
      // Waits until the model on show is the chosen weapon's and Customize() accepts; until then
      // the step is repeated.
      vx_Customizer* model = screen->CurrentCustomizer.get();
      if (!model || model->WeaponName != weapon_ || !model->Customize()) return true;
      const int slot = engine::Random::Range(0, kAttachmentSlots);
      if (engine::Button* button = ButtonOf(model->SlotButtons[slot].get())) button->Click();
      step_ = Step::Option;
      return true;
    }
    case Step::Option: {
      for (const auto& object : screen->cacheButtons) {
        const auto* info = object ? object->GetComponent<vx_AttachmentInfoButton>() : nullptr;
        engine::Button* button = ButtonOf(object.get());
        if (!info || info->isCamo || !button) continue;
        button->Click();
        report_("customize", weapon_ + ": " + info->Info.Name,
                {{"weapon", weapon_}, {"slot", info->Slot}, {"option", info->Info.Name}});
        break;
      }
      step_ = Step::Leave;
      return true;
    }
    case Step::Leave:
      // Cleared before Exit, so active() is already false while the screen closes.
      step_ = Step::None;
      screen->Exit();
      return false;
    case Step::None: break;
  }
  return false;
}
