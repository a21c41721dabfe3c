/*
 * Builds the footstep lists from defaults or JSON and draws each step by reordering the list it is
 * given, so callers must pass the stored list for the last clip to be remembered.
 */
#include "combat/foot_steps_library.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/engine/random.h"

namespace {

std::vector<engine::AudioClip> Clips(std::initializer_list<const char*> names) {
  std::vector<engine::AudioClip> clips;
  for (const char* name : names) clips.push_back({name, 0.35f});
  return clips;
}

void ReadClips(const nlohmann::json& json, const char* key, std::vector<engine::AudioClip>& out) {
  // A missing key keeps the list already there, while a present one replaces it whole; an empty
  // array therefore silences that surface, as NextFootStep returns an empty clip.
  if (!json.contains(key)) return;
  out.clear();
  for (const auto& name : json.at(key)) out.push_back({name.get<std::string>(), 0.35f});
}

}  // namespace

vx_FootStepsLibrary vx_FootStepsLibrary::Default() {
  vx_FootStepsLibrary library;
  library.m_FootstepSounds = Clips({"Footstep_Concrete_1", "Footstep_Concrete_2", "Footstep_Concrete_3",
                                    "Footstep_Concrete_4"});
  library.WatertepSounds = Clips({"Footstep_Water_1", "Footstep_Water_2", "Footstep_Water_3"});
  library.MetalStepSounds = Clips({"Footstep_Metal_1", "Footstep_Metal_2", "Footstep_Metal_3"});
  return library;
}

std::vector<engine::AudioClip>& vx_FootStepsLibrary::ForSurface(const std::string& surfaceTag) {
  if (surfaceTag == "Water") return WatertepSounds;
  if (surfaceTag == "Metal") return MetalStepSounds;
  return m_FootstepSounds;
}

engine::AudioClip NextFootStep(std::vector<engine::AudioClip>& clips) {
  if (clips.size() < 2) return {};
  const int n = engine::Random::Range(1, static_cast<int>(clips.size()));
  engine::AudioClip picked = clips[static_cast<std::size_t>(n)];
  // From A, B, C with n = 2, C is returned and the list becomes C, B, A, so the next draw is
  // between B and A.
  std::swap(clips[static_cast<std::size_t>(n)], clips[0]);
  return picked;
}

void from_json(const nlohmann::json& json, vx_FootStepsLibrary& library) {
  ReadClips(json, "m_FootstepSounds", library.m_FootstepSounds);
  ReadClips(json, "WatertepSounds", library.WatertepSounds);
  ReadClips(json, "MetalStepSounds", library.MetalStepSounds);
}
