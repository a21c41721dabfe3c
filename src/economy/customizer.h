// One weapon model on the weapon customizer screen: its option objects and camo, its stored
// choice (read each time it is shown), the exploded view ("separated") with its slot buttons,
// the appearance of a newly chosen option, and turning.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "economy/customizer_attachments.h"
#include "economy/customizer_data.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace engine {
class GameObject;
class Text;
class Transform;
}  // namespace engine
class vx_CustomizerManager;

// The roots of the four attachment slots, their places in the exploded view and their resting
// local positions.
struct vx_AttachmentsPositions {
  std::array<engine::Handle<engine::Transform>, kAttachmentSlots> Roots;   // barrel, optics, feeder, cylinder
  std::array<engine::Handle<engine::Transform>, kAttachmentSlots> Places;  // their separated places
  std::array<engine::Vector3, kAttachmentSlots> defaultPositions{};
};

class vx_Customizer : public engine::Behaviour {
 public:
  // Slot types of the model's slot buttons: 0..3 the attachment slots, 4 the camo.
  static constexpr int kCamoSlot = 4;

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  bool Customize() const { return customize_; }
  // Separates or unites the model and starts the exploded view move.
  void ToggleSeparate();
  // A newly chosen option's root grows into place.
  void PlayAppearance(int slot);
  // Puts a camo on with the change effect (a running one is stopped first).
  void ChangeCamo(int camoID);
  // The chosen option of a slot, for the slot button's label.
  const CustomizerModelInfo* Chosen(int slot) const;
  const CustomizerInfo* WeaponInfo() const;

  bool ShowHud = true;
  int WeaponID = 0;
  std::string WeaponName;
  CustomizerAttachments Attachments;
  CustomizerCamoRender CamoRender;
  vx_AttachmentsPositions Positions;
  std::function<float(float)> SeparateCurve = [](float t) { return t; };
  std::function<float(float)> ChangeMovementPath = [](float t) { return 0.05f * (1 - t); };
  AttachmentIds AttachmentsIDs{};
  float rootx = 0, rooty = 0;
  bool AutoRot = false;
  float DetachDuration = 0.6f;
  float RotateSpeed = 90;
  float sensitivity = 1;
  float AutoRotSpeed = 20;
  // The slot buttons (one per slot type), shown only while separated.
  std::array<engine::Handle<engine::GameObject>, 5> SlotButtons;
  // The chosen option's description beside each slot button (ShowHud, while separated).
  std::array<engine::Handle<engine::Text>, 5> SlotNotes;
  engine::Handle<vx_CustomizerManager> Manager;

 private:
  engine::Routine ExplodedMove();
  engine::Routine Appearance(int slot);
  void RefreshSlotLabels();

  bool customize_ = false;
  engine::Coroutine camoEffect_;
};
