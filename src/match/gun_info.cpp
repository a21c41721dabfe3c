#include "match/gun_info.h"

#include <array>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

namespace {

constexpr std::array<std::pair<GunType, const char*>, 7> kGunTypeNames{{{GunType::Shotgun, "Shotgun"},
                                                                       {GunType::Machinegun, "Machinegun"},
                                                                       {GunType::Sniper, "Sniper"},
                                                                       {GunType::Pistol, "Pistol"},
                                                                       {GunType::Burst, "Burst"},
                                                                       {GunType::Grenade, "Grenade"},
                                                                       {GunType::Knife, "Knife"}}};

GunType GunTypeFromName(const std::string& name) {
  for (const auto& [type, text] : kGunTypeNames)
    if (name == text) return type;
  throw std::invalid_argument("weapon field 'Type': unknown gun type '" + name + "'");
}

PlayerClass PlayerClassFromJson(const std::string& name) {
  if (auto pc = PlayerClassFromName(name)) return *pc;
  throw std::invalid_argument("weapon field 'playerClass': unknown player class '" + name + "'");
}

template <class T>
void Read(const nlohmann::json& json, const char* key, T& field) {
  if (auto it = json.find(key); it != json.end()) it->get_to(field);
}

}  // namespace

const char* ToString(GunType type) {
  for (const auto& [candidate, text] : kGunTypeNames)
    if (candidate == type) return text;
  return "";
}

const char* ToString(AmmunitionType type) { return type == AmmunitionType::Clips ? "Clips" : "Bullets"; }

void from_json(const nlohmann::json& json, vx_GunInfo& info) {
  Read(json, "Name", info.Name);
  if (auto it = json.find("Type"); it != json.end()) info.Type = GunTypeFromName(it->get<std::string>());
  Read(json, "allClass", info.allClass);
  if (auto it = json.find("playerClass"); it != json.end()) info.playerClass = PlayerClassFromJson(it->get<std::string>());
  Read(json, "Damage", info.Damage);
  Read(json, "FireRate", info.FireRate);
  Read(json, "ReloadTime", info.ReloadTime);
  Read(json, "Range", info.Range);
  Read(json, "Accuracy", info.Accuracy);
  Read(json, "Weight", info.Weight);
  Read(json, "Price", info.Price);
  Read(json, "LevelUnlock", info.LevelUnlock);
  Read(json, "PickUpPrefab", info.PickUpPrefab);
  Read(json, "GunIcon", info.GunIcon);
}

void to_json(nlohmann::json& json, const vx_GunInfo& info) {
  json = nlohmann::json{{"Name", info.Name},
                        {"Type", ToString(info.Type)},
                        {"allClass", info.allClass},
                        {"playerClass", ToString(info.playerClass)},
                        {"Damage", info.Damage},
                        {"FireRate", info.FireRate},
                        {"ReloadTime", info.ReloadTime},
                        {"Range", info.Range},
                        {"Accuracy", info.Accuracy},
                        {"Weight", info.Weight},
                        {"Price", info.Price},
                        {"LevelUnlock", info.LevelUnlock},
                        {"PickUpPrefab", info.PickUpPrefab},
                        {"GunIcon", info.GunIcon}};
}
