// What puts a customizer choice onto a weapon model: the model's option objects per slot
// (CustomizerAttachments) and the renderers that take its camo (CustomizerCamoRender), with the
// camo change effect the screens play on a model.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "economy/customizer_data.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace engine {
class GameObject;
}

// The material slots of one mesh and its main texture offset: what a camo or skin replaces.
class vx_MeshRenderer : public engine::Behaviour {
 public:
  std::vector<std::string> materials;
  engine::Vector2 mainTextureOffset;
};

struct CustomizerModelInfo {
  std::string Name;
  int ID = 0;  // index into the matching ListCustomizer list
  engine::Handle<engine::GameObject> Model;  // may be empty
  AttachInfo Info;
};

// One per weapon model; every list holds its entries in ID order.
struct CustomizerAttachments {
  std::vector<CustomizerModelInfo> Suppressers, Sights, Foregrips, Magazines;

  // Slot 0..3 in vx_AttachType order.
  std::vector<CustomizerModelInfo>& Slot(int type);
  const std::vector<CustomizerModelInfo>& Slot(int type) const;
  // Hides every option model, then shows the model at position ids[k] of each slot k. A
  // position outside its list shows nothing in that slot.
  void Apply(const AttachmentIds& ids);
  // Fills each entry's Info from the weapon's option list by the entry's ID.
  void GetAttachmentInfo(const CustomizerInfo& weapon);
};

struct CustomizerCamoRender {
  int MaterialID = 0;
  std::vector<engine::Handle<vx_MeshRenderer>> Render;
  CamoInfo Info;

  // Puts the weapon's camo of that id into slot MaterialID of every renderer; the material, or
  // none when there are no renderers or the weapon has no such camo.
  std::optional<std::string> ApplyCamo(std::string_view weapon, int camoID);
  // Puts a material into slot MaterialID of every renderer (a camo or a skin).
  void ApplyMaterial(const std::string& material);
  void SetInfo(const CamoInfo& info) { Info = info; }
};

// The camo change effect: the model's first material jitters for a moment, the new camo goes on
// halfway through (`apply`), and the texture offset returns to zero at the end. Run it as a
// routine of a behaviour that lives as long as the model.
engine::Routine CamoChangeEffect(engine::Handle<vx_MeshRenderer> first, std::function<void()> apply);
