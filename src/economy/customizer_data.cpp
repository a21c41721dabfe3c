#include "economy/customizer_data.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/resources.h"

namespace {

// An absent key leaves the member's default in place, so the asset may omit fields; a present key
// with a value of the wrong type makes get_to throw.
template <class T>
void Read(const nlohmann::json& json, const char* key, T& value) {
  if (auto it = json.find(key); it != json.end()) it->get_to(value);
}

// Slot returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<AttachInfo> kNoOptions;

}  // namespace

const std::vector<AttachInfo>& ListCustomizer::Slot(int type) const {
  switch (static_cast<vx_AttachType>(type)) {
    case vx_AttachType::Suppressers: return Suppressers;
    case vx_AttachType::Sights: return Sights;
    case vx_AttachType::Foregrips: return Foregrips;
    case vx_AttachType::Magazine: return Magazines;
    default: return kNoOptions;
  }
}

// The result points into Camos and goes stale once that vector changes. When ids repeat, the first
// entry wins.
const CamoInfo* CustomizerInfo::GetCamo(int id) const {
  for (const CamoInfo& camo : Camos)
    if (camo.ID == id) return &camo;
  return nullptr;
}

void from_json(const nlohmann::json& json, AttachInfo& info) {
  Read(json, "Name", info.Name);
  Read(json, "ID", info.ID);
  Read(json, "Description", info.Description);
}

void from_json(const nlohmann::json& json, CamoInfo& info) {
  Read(json, "Name", info.Name);
  Read(json, "ID", info.ID);
  Read(json, "Camo", info.Camo);
  Read(json, "Preview", info.Preview);
  Read(json, "Description", info.Description);
}

void from_json(const nlohmann::json& json, ListCustomizer& list) {
  Read(json, "Suppressers", list.Suppressers);
  Read(json, "Sights", list.Sights);
  Read(json, "Foregrips", list.Foregrips);
  Read(json, "Magazines", list.Magazines);
}

void from_json(const nlohmann::json& json, CustomizerInfo& info) {
  Read(json, "WeaponName", info.WeaponName);
  Read(json, "Camos", info.Camos);
  Read(json, "Attachments", info.Attachments);
}

void from_json(const nlohmann::json& json, vx_CustomizerData& data) {
  Read(json, "Weapons", data.Weapons);
  Read(json, "OpenedWeapon", data.OpenedWeapon);
}

vx_CustomizerData* vx_CustomizerData::Instance() { return engine::Resources::Load<vx_CustomizerData>(kResourceName); }

const CustomizerInfo* vx_CustomizerData::GetWeapon(std::string_view weaponName) const {
  for (const CustomizerInfo& weapon : Weapons)
    if (weapon.WeaponName == weaponName) return &weapon;
  return nullptr;
}

std::vector<std::string> vx_CustomizerData::GetWeaponStringArray() const {
  std::vector<std::string> names;
  names.reserve(Weapons.size());
  for (const CustomizerInfo& weapon : Weapons) names.push_back(weapon.WeaponName);
  return names;
}

std::string vx_CustomizerData::GetWeaponKey(std::string_view wname) { return "cmz.att." + std::string(wname); }

std::optional<AttachmentIds> vx_CustomizerData::LoadAttachmentsForWeapon(std::string_view weapon) {
  const std::string key = GetWeaponKey(weapon);
  if (!engine::PlayerPrefs::HasKey(key)) return AttachmentIds{};
  const std::string line = engine::PlayerPrefs::GetString(key);
  std::optional<AttachmentIds> ids = DecompileLine(line);
  if (!ids)
    engine::Debug::LogWarning("The stored attachments of " + std::string(weapon) + " are not readable: \"" + line +
                              "\"");
  return ids;
}

void vx_CustomizerData::SaveAttachmentsForWeapon(std::string_view weapon, const AttachmentIds& ids) {
  engine::PlayerPrefs::SetString(GetWeaponKey(weapon), CompileArray(ids));
  // vx_CustomizerManager::Start reads this key to reopen the weapon saved last.
  engine::PlayerPrefs::SetString(CustomizerWeaponKey, std::string(weapon));
}

std::string vx_CustomizerData::CompileArray(const AttachmentIds& ids) {
  std::string line;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) line += ',';
    line += std::to_string(ids[i]);
  }
  return line;
}

// Cuts one piece per id. In "3,0,12,1,5" the third piece starts at 4 and ends at the comma at 6,
// giving 12, and the next starts at 7.
std::optional<AttachmentIds> vx_CustomizerData::DecompileLine(std::string_view line) {
  AttachmentIds ids{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The last piece ends at line.size(), which leaves start one past it. "1,2" fails here on the
    // third pass, with start 4 and size 3; without the test, substr would throw.
    if (start > line.size()) return std::nullopt;
    const std::size_t end = std::min(line.find(',', start), line.size());
    const std::string_view piece = line.substr(start, end - start);
    const char* first = piece.data();
    const char* last = first + piece.size();
    const auto [at, error] = std::from_chars(first, last, ids[i]);
    // from_chars stops at the first character that does not fit a number, so at != last is what
    // turns down "3x"; a number too large for int comes back as an error.
    if (piece.empty() || error != std::errc{} || at != last) return std::nullopt;
    start = end + 1;
  }
  return ids;
}

std::string vx_CustomizerData::CamoUnlockKey(std::string_view weapon, int camoId) {
  return std::string(weapon) + std::to_string(camoId);
}

bool vx_CustomizerData::IsCamoUnlocked(std::string_view weapon, int camoId) {
  return camoId == 0 || engine::PlayerPrefs::GetInt(CamoUnlockKey(weapon, camoId), 0) == 1;
}

void vx_CustomizerData::UnlockCamo(std::string_view weapon, int camoId) {
  engine::PlayerPrefs::SetInt(CamoUnlockKey(weapon, camoId), 1);
}
