/*
 * Switches attachment models on and off, fills their descriptions from weapon data, and puts camo
 * materials on renderers. ApplyCamo resolves a weapon and camo id to a material name, and
 * ApplyMaterial writes that name into one material index of each renderer. CamoChangeEffect is the
 * animated way in: it shakes the texture and calls back partway through to make the actual change.
 */
#include "economy/customizer_attachments.h"

#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"

std::vector<CustomizerModelInfo>& CustomizerAttachments::Slot(int type) {
  switch (static_cast<vx_AttachType>(type)) {
    case vx_AttachType::Suppressers: return Suppressers;
    case vx_AttachType::Sights: return Sights;
    case vx_AttachType::Foregrips: return Foregrips;
    default: return Magazines;
  }
}

const std::vector<CustomizerModelInfo>& CustomizerAttachments::Slot(int type) const {
  return const_cast<CustomizerAttachments*>(this)->Slot(type);
}

void CustomizerAttachments::Apply(const AttachmentIds& ids) {
  // Hides everything first, then shows one model per slot. Here an id is a position in the list,
  // and one outside it, such as -1, leaves the slot bare.
  for (int k = 0; k < kAttachmentSlots; ++k)
    for (CustomizerModelInfo& entry : Slot(k))
      if (engine::GameObject* model = entry.Model.get()) model->SetActive(false);
  for (int k = 0; k < kAttachmentSlots; ++k) {
    std::vector<CustomizerModelInfo>& list = Slot(k);
    if (ids[k] < 0 || ids[k] >= static_cast<int>(list.size())) continue;
    if (engine::GameObject* model = list[ids[k]].Model.get()) model->SetActive(true);
  }
}

void CustomizerAttachments::GetAttachmentInfo(const CustomizerInfo& weapon) {
  for (int k = 0; k < kAttachmentSlots; ++k) {
    const std::vector<AttachInfo>& options = weapon.Attachments.Slot(k);
    for (CustomizerModelInfo& entry : Slot(k))
      if (entry.ID >= 0 && entry.ID < static_cast<int>(options.size())) entry.Info = options[entry.ID];
  }
}

std::optional<std::string> CustomizerCamoRender::ApplyCamo(std::string_view weapon, int camoID) {
  if (Render.empty()) return std::nullopt;
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  const CustomizerInfo* info = data ? data->GetWeapon(weapon) : nullptr;
  const CamoInfo* camo = info ? info->GetCamo(camoID) : nullptr;
  // An empty result means nothing was changed: there was no renderer, no data, or no such weapon
  // or camo.
  if (!camo) return std::nullopt;
  ApplyMaterial(camo->Camo);
  return camo->Camo;
}

void CustomizerCamoRender::ApplyMaterial(const std::string& material) {
  if (MaterialID < 0) return;
  for (const auto& handle : Render) {
    vx_MeshRenderer* renderer = handle.get();
    if (!renderer) continue;
    // Grows the list so the index exists: with MaterialID 2 and one material it becomes three
    // long, and the entry between stays empty.
    if (renderer->materials.size() <= static_cast<std::size_t>(MaterialID)) renderer->materials.resize(MaterialID + 1);
    renderer->materials[MaterialID] = material;
  }
}

engine::Routine CamoChangeEffect(engine::Handle<vx_MeshRenderer> first, std::function<void()> apply) {
  float t = 0;
  bool applied = false;
  while (t < 1) {
    t += 8 * engine::Time::deltaTime();
    if (vx_MeshRenderer* renderer = first.get())
      renderer->mainTextureOffset = {engine::Random::Range(-0.012f, 0.012f), engine::Random::Range(-0.033f, 0.033f)};
    // Swaps once, about halfway, while the shaking covers the change. At 60 steps a second t grows
    // by 0.133 a step, so the fourth step, at 0.533, makes the swap.
    if (t > 0.5f && !applied) {
      applied = true;
      if (apply) apply();
    }
    co_await engine::WaitForSeconds(0.0112f);
  }
  if (!applied && apply) apply();
  // Clears the last random offset, which would otherwise leave the texture shifted.
  if (vx_MeshRenderer* renderer = first.get()) renderer->mainTextureOffset = {0, 0};
}
