// Character skins: the "SkinData" asset (one material per skin), the stored skin of each class
// ("cmz.cskin", four ids joined by ",", Assault first, in PlayerClass order) and the unlock
// marks (1 under a skin's Name once its rewarded advertisement paid out; skin 0 is free).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "match/match_types.h"

struct SkinInfo {
  std::string Name;  // also the unlock key
  int ID = 0;
  std::string Camo;  // the material put on the soldier
  std::string Preview;
  std::string Description;
};

// The skin id of each class, by PlayerClass value.
using SkinArray = std::array<int, 4>;

class SkinData {
 public:
  static constexpr const char* CustomizerKey = "cmz.cskin";

  // The device's asset; null (logged) when it is missing or malformed.
  static SkinData* Instance();

  std::vector<SkinInfo> Camos;
  const SkinInfo* GetSkin(int id) const;

  // ---- on the current device's key-value store
  // Four zeros when nothing is stored; none (with a warning) when the stored line can't be read.
  static std::optional<SkinArray> LoadSkin();
  static void SaveSkin(const SkinArray& ids);
  static std::string CompileArray(const SkinArray& ids);
  // The first four pieces between "," as decimal integers; none when there are fewer or one is
  // not a decimal integer. Pieces after the fourth are ignored.
  static std::optional<SkinArray> DecompileLine(std::string_view line);
  static bool IsUnlocked(const SkinInfo& skin);
  static void Unlock(const SkinInfo& skin);
};

void from_json(const nlohmann::json& json, SkinInfo& info);
void from_json(const nlohmann::json& json, SkinData& data);
