#include "economy/skin_data.h"

#include <nlohmann/json.hpp>

#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/resources.h"

using engine::PlayerPrefs;

SkinData* SkinData::Instance() { return engine::Resources::Load<SkinData>("SkinData"); }

// Returns the first match, or null for an unknown id. The pointer leads into Camos and is lost
// when that vector changes.
const SkinInfo* SkinData::GetSkin(int id) const {
  for (const SkinInfo& skin : Camos)
    if (skin.ID == id) return &skin;
  return nullptr;
}

std::optional<SkinArray> SkinData::LoadSkin() {
  // Nothing stored is a normal first run and gives skin 0 for each class, unlike an unreadable
  // line, which gives no value.
  if (!PlayerPrefs::HasKey(CustomizerKey)) return SkinArray{0, 0, 0, 0};
  const std::string line = PlayerPrefs::GetString(CustomizerKey);
  auto ids = DecompileLine(line);
  if (!ids) engine::Debug::LogWarning("The stored skins can't be read: \"" + line + "\"");
  return ids;
}

void SkinData::SaveSkin(const SkinArray& ids) {
  PlayerPrefs::SetString(CustomizerKey, CompileArray(ids));
  PlayerPrefs::Save();
}

std::string SkinData::CompileArray(const SkinArray& ids) {
  std::string line;
  // The comma goes before each id except the first, so {2, 0, 5, 1} becomes "2,0,5,1" with no
  // comma at the end.
  for (size_t i = 0; i < ids.size(); ++i) line += (i ? "," : "") + std::to_string(ids[i]);
  return line;
}

std::optional<SkinArray> SkinData::DecompileLine(std::string_view line) {
  const std::vector<std::string> pieces = account_protocol::Split(line, ',');
  // Guards the indexing below: "1,2,3" has three pieces and is rejected.
  if (pieces.size() < 4) return std::nullopt;
  SkinArray ids{};
  for (size_t i = 0; i < ids.size(); ++i) {
    auto id = account_protocol::ParseInt32(pieces[i]);
    // One bad piece rejects the whole line, so callers don't get a half-filled array.
    if (!id) return std::nullopt;
    ids[i] = *id;
  }
  return ids;
}

// Skin 0 needs no stored mark. For the others the name is the key, so renaming a skin in the asset
// loses its unlock.
bool SkinData::IsUnlocked(const SkinInfo& skin) { return skin.ID == 0 || PlayerPrefs::GetInt(skin.Name, 0) == 1; }

void SkinData::Unlock(const SkinInfo& skin) {
  PlayerPrefs::SetInt(skin.Name, 1);
  PlayerPrefs::Save();
}

void from_json(const nlohmann::json& json, SkinInfo& info) {
  // A missing key keeps the value the field already has; a value of the wrong type makes the JSON
  // library throw.
  info.Name = json.value("Name", info.Name);
  info.ID = json.value("ID", info.ID);
  info.Camo = json.value("Camo", info.Camo);
  info.Preview = json.value("Preview", info.Preview);
  info.Description = json.value("Description", info.Description);
}

// Without "Camos" the list becomes empty. Elements are converted by the SkinInfo overload above.
void from_json(const nlohmann::json& json, SkinData& data) { data.Camos = json.value("Camos", std::vector<SkinInfo>{}); }
