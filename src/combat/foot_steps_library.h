// The footstep sounds by surface, and the choice of the next step: never the clip just played.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/audio.h"

struct vx_FootStepsLibrary {
  std::vector<engine::AudioClip> m_FootstepSounds;
  std::vector<engine::AudioClip> WatertepSounds;
  std::vector<engine::AudioClip> MetalStepSounds;

  // The shipped library (two or more clips per surface).
  static vx_FootStepsLibrary Default();

  // The list for a surface tag: "Water", "Metal", anything else the plain steps.
  std::vector<engine::AudioClip>& ForSurface(const std::string& surfaceTag);
};

// Picks clip n at random in 1 … count−1, then swaps clips n and 0, so the clip just played sits
// at 0 and is never picked next. An empty clip when the list has fewer than two clips.
engine::AudioClip NextFootStep(std::vector<engine::AudioClip>& clips);

// JSON form: {"m_FootstepSounds": [names], "WatertepSounds": [...], "MetalStepSounds": [...]}.
void from_json(const nlohmann::json& json, vx_FootStepsLibrary& library);
