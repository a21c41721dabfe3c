// The weapon customizer's data: per weapon its camos and its attachment options (the
// "CustomizerData" asset), the attachment id array and its stored form, and the camo unlock
// keys. Every weapon carries one suppressor, sight, foregrip, magazine and camo.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Also the index into an attachment id array.
enum class vx_AttachType { Suppressers = 0, Sights = 1, Foregrips = 2, Magazine = 3, Camo = 4 };

// Suppressor, sight, foregrip and magazine positions in the weapon's option lists, then the camo id.
using AttachmentIds = std::array<int, 5>;
inline constexpr int kAttachmentSlots = 4;

struct AttachInfo {
  std::string Name;
  int ID = 0;
  std::string Description;
};

// A camo's material and preview picture are named resources.
struct CamoInfo {
  std::string Name;
  int ID = 0;
  std::string Camo;
  std::string Preview;
  std::string Description;
};

struct ListCustomizer {
  std::vector<AttachInfo> Suppressers, Sights, Foregrips, Magazines;
  // Slot 0..3 in vx_AttachType order; an empty list for any other value.
  const std::vector<AttachInfo>& Slot(int type) const;
};

struct CustomizerInfo {
  std::string WeaponName;
  std::vector<CamoInfo> Camos;
  ListCustomizer Attachments;
  // The camo with that ID, if any.
  const CamoInfo* GetCamo(int id) const;
};

void from_json(const nlohmann::json& json, AttachInfo& info);
void from_json(const nlohmann::json& json, CamoInfo& info);
void from_json(const nlohmann::json& json, ListCustomizer& list);
void from_json(const nlohmann::json& json, CustomizerInfo& info);

class vx_CustomizerData {
 public:
  static constexpr const char* kResourceName = "CustomizerData";
  static constexpr const char* CustomizerWeaponKey = "cmz.cweapon";

  // The device's asset, loaded on first use; null (logged) when it is missing or malformed.
  static vx_CustomizerData* Instance();

  std::vector<CustomizerInfo> Weapons;
  int OpenedWeapon = 0;

  const CustomizerInfo* GetWeapon(std::string_view weaponName) const;
  std::vector<std::string> GetWeaponStringArray() const;

  // ---- the stored choices on the current device's key-value store
  static std::string GetWeaponKey(std::string_view wname);
  // Five zeros when nothing is stored; none (with a warning naming the weapon and the stored
  // value) when the stored value is not an id array.
  static std::optional<AttachmentIds> LoadAttachmentsForWeapon(std::string_view weapon);
  // Stores the array under the weapon's key, then the weapon's name as the one saved last.
  static void SaveAttachmentsForWeapon(std::string_view weapon, const AttachmentIds& ids);
  static std::string CompileArray(const AttachmentIds& ids);
  // The first five pieces between ","; none when there are fewer or one is not a decimal integer.
  static std::optional<AttachmentIds> DecompileLine(std::string_view line);

  // ---- camo unlocks: the weapon name immediately followed by the camo id holds 1.
  static std::string CamoUnlockKey(std::string_view weapon, int camoId);
  // Camo 0 is always unlocked.
  static bool IsCamoUnlocked(std::string_view weapon, int camoId);
  static void UnlockCamo(std::string_view weapon, int camoId);
};

void from_json(const nlohmann::json& json, vx_CustomizerData& data);
