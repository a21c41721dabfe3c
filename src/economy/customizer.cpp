/*
 * Runs one weapon model on the customizer screen: which option objects are visible, its camo, its
 * turning and its exploded view. AttachmentsIDs is the shared state: OnEnable fills it from the
 * stored choice, ChangeCamo changes its camo entry, and Update makes the visible models and labels
 * follow it on each call. Awake has to record the resting positions before anything moves the
 * roots, because uniting the model returns them there. Longer motions run as coroutines, which
 * ToggleSeparate stops before it starts a new move.
 */
#include "economy/customizer.h"

#include <cmath>
#include <numbers>

#include "economy/touch_pad_customizer.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui.h"

namespace {

const char* const kSlotNames[] = {"Suppressor", "Sight", "Foregrip", "Magazine", "Camo"};

}  // namespace

void vx_Customizer::Awake() {
  for (int k = 0; k < kAttachmentSlots; ++k)
    if (engine::Transform* root = Positions.Roots[k].get()) Positions.defaultPositions[k] = root->localPosition();
  if (const CustomizerInfo* info = WeaponInfo()) Attachments.GetAttachmentInfo(*info);
  const engine::Vector3 angles = transform().localEulerAngles();
  // Stored with the sign reversed, since Update writes -rootx back as the yaw. The model so starts
  // from the heading it was placed with.
  rootx = -angles.y;
  rooty = angles.x;
  for (const auto& button : SlotButtons)
    if (button) button->SetActive(customize_);
}

const CustomizerInfo* vx_Customizer::WeaponInfo() const {
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  return data ? data->GetWeapon(WeaponName) : nullptr;
}

void vx_Customizer::OnEnable() {
  // With nothing stored, the ids already in AttachmentsIDs stay in force, and their camo is
  // applied.
  if (std::optional<AttachmentIds> stored = vx_CustomizerData::LoadAttachmentsForWeapon(WeaponName))
    AttachmentsIDs = *stored;
  CamoRender.ApplyCamo(WeaponName, AttachmentsIDs[kCamoSlot]);
}

// Matches by entry ID, not by position in the list, and gives null when no entry has the chosen
// ID. It is meant for the four attachment slots, because Slot answers other numbers with the
// magazine list.
const CustomizerModelInfo* vx_Customizer::Chosen(int slot) const {
  const std::vector<CustomizerModelInfo>& list = Attachments.Slot(slot);
  for (const CustomizerModelInfo& entry : list)
    if (entry.ID == AttachmentsIDs[slot]) return &entry;
  return nullptr;
}

void vx_Customizer::RefreshSlotLabels() {
  for (int k = 0; k <= kCamoSlot; ++k) {
    engine::GameObject* button = SlotButtons[k].get();
    engine::Text* label = button ? button->GetComponent<engine::Text>() : nullptr;
    if (!label) continue;
    std::string chosen, note;
    // The camo has no entry in the attachment lists, so its name comes from the weapon's data. Its
    // note stays empty, which keeps the note text hidden.
    if (k == kCamoSlot) {
      const CustomizerInfo* info = WeaponInfo();
      const CamoInfo* camo = info ? info->GetCamo(AttachmentsIDs[k]) : nullptr;
      chosen = camo ? camo->Name : "";
    } else if (const CustomizerModelInfo* entry = Chosen(k)) {
      chosen = entry->Info.Name.empty() ? entry->Name : entry->Info.Name;
      note = entry->Info.Description;
    }
    label->text = std::string(kSlotNames[k]) + ": " + chosen;
    // The chosen option's note beside its slot button, while separated.
    engine::Text* noteText = SlotNotes[k].get();
    if (!noteText) continue;
    noteText->gameObject().SetActive(ShowHud && customize_ && !note.empty());
    noteText->text = "<size=10>" + note + "</size>";
  }
}

void vx_Customizer::Update() {
  for (int k = 0; k < kAttachmentSlots; ++k)
    for (CustomizerModelInfo& entry : Attachments.Slot(k))
      if (engine::GameObject* model = entry.Model.get()) model->SetActive(entry.ID == AttachmentsIDs[k]);
  RefreshSlotLabels();
  const float dt = engine::Time::deltaTime();
  if (!AutoRot) {
    if (const TouchPadCustomizer* pad = engine::FindObjectOfType<TouchPadCustomizer>()) {
      const engine::Vector2 input = pad->GetInput(sensitivity);
      rootx += RotateSpeed * input.x;
      rooty -= RotateSpeed * input.y;
    }
  } else if (!customize_) {
    rootx -= AutoRotSpeed * dt;
    rooty += (0 - rooty) * 0.1f;
  }
  rooty = std::clamp(rooty, -40.0f, 40.0f);
  transform().SetLocalEulerAngles({rooty, -rootx, 0});
}

void vx_Customizer::ToggleSeparate() {
  customize_ = !customize_;
  // Stops an exploded move still under way, which would otherwise pull the roots against the new
  // one. It also ends a camo effect, perhaps before its material was set, so the camo is applied
  // directly below from the id that ChangeCamo has already recorded.
  StopAllCoroutines();
  // A camo change cut short still puts its camo on.
  if (camoEffect_) CamoRender.ApplyCamo(WeaponName, AttachmentsIDs[kCamoSlot]);
  camoEffect_ = {};
  StartCoroutine(ExplodedMove());
}

engine::Routine vx_Customizer::ExplodedMove() {
  for (const auto& button : SlotButtons)
    if (button) button->SetActive(customize_);
  std::array<engine::Vector3, kAttachmentSlots> from{};
  std::array<engine::Vector3, kAttachmentSlots> to{};
  for (int k = 0; k < kAttachmentSlots; ++k) {
    engine::Transform* root = Positions.Roots[k].get();
    if (!root) continue;
    // Starts from where the root is now, so reversing halfway continues without a jump. Targets
    // are world positions too, which is why the resting local position goes through the parent. A
    // root without a separated place stays put.
    from[k] = root->position();
    engine::Transform* place = Positions.Places[k].get();
    to[k] = customize_ ? (place ? place->position() : root->position())
                       : (root->parent() ? root->parent()->TransformPoint(Positions.defaultPositions[k])
                                         : Positions.defaultPositions[k]);
  }
  const bool separating = customize_;
  const float duration = separating ? DetachDuration : DetachDuration / 3;
  float t = 0;
  while (t < 1) {
    t = duration > 0 ? std::min(1.0f, t + engine::Time::deltaTime() / duration) : 1.0f;
    const float s = SeparateCurve(t);
    // Separating springs: the blend is 0 at s = 0, overshoots to about 1.34 near s = 0.15 and
    // settles at 1. Uniting eases out without overshoot, with 0.75 at s = 0.5.
    const float blend = separating
                            ? 1 + std::sin(-6.5f * std::numbers::pi_v<float> * (s + 1)) * std::pow(2.0f, -10 * s)
                            : s * (2 - s);
    // The interpolation must be unclamped, or the overshoot above 1 would be cut off. Roots are
    // looked up again on each pass because they may disappear between frames.
    for (int k = 0; k < kAttachmentSlots; ++k)
      if (engine::Transform* root = Positions.Roots[k].get())
        root->SetPosition(engine::Vector3::LerpUnclamped(from[k], to[k], blend));
    co_await engine::NextFrame();
  }
}

void vx_Customizer::PlayAppearance(int slot) {
  if (slot >= 0 && slot < kAttachmentSlots && Positions.Roots[slot]) StartCoroutine(Appearance(slot));
}

engine::Routine vx_Customizer::Appearance(int slot) {
  engine::Transform* root = Positions.Roots[slot].get();
  if (!root) co_return;
  const engine::Vector3 start = root->localPosition();
  float t = 0;
  while (t < 1) {
    t = std::min(1.0f, t + engine::Time::deltaTime() / 0.2f);
    if (!Positions.Roots[slot]) co_return;
    root->SetLocalScale({t, t, t});
    // The lift fades out as the scale reaches 1. With the default path, t = 0.5 raises the root by
    // 0.025 * 0.5 = 0.0125, and t = 1 puts it back at its start. A replacement path must also end
    // at 0 for that.
    root->SetLocalPosition(engine::Vector3::Lerp(start, start + engine::Vector3::up() * ChangeMovementPath(t), t));
    co_await engine::NextFrame();
  }
}

void vx_Customizer::ChangeCamo(int camoID) {
  // Recorded before the effect starts, so the label shows the new camo at once, and ToggleSeparate
  // can finish the change if it cuts the effect short.
  AttachmentsIDs[kCamoSlot] = camoID;
  if (camoEffect_) StopCoroutine(camoEffect_);
  engine::Handle<vx_MeshRenderer> first = CamoRender.Render.empty() ? engine::Handle<vx_MeshRenderer>{} : CamoRender.Render[0];
  camoEffect_ = StartCoroutine(CamoChangeEffect(first, [this, camoID] { CamoRender.ApplyCamo(WeaponName, camoID); }));
}
