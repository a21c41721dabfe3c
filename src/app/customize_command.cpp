/*
 * Shows and changes the attachments and camo that a device stores for each weapon, without opening
 * the customizer screen. Both subcommands open a device over the storage folder, make it current,
 * load the customizer data and look the weapon up by name. Show then prints the stored choices as
 * text or JSON. Set starts from the stored choice, replaces the slots that were named, checks the
 * camo lock, saves, and prints the result. The choice travels as one id array: a list position for
 * each attachment slot, and the camo's ID at index 4.
 */
#include "app/customize_command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/command_line.h"
#include "app/commands/embedded_backend.h"
#include "economy/customizer_data.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"

namespace {

constexpr int kDone = 0, kFailed = 1, kBadOptions = 2, kLocked = 3;

constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  done\n"
    "  1  the customizer data or the device storage could not be read or written\n"
    "  2  bad options: an unknown weapon, option or camo\n"
    "  3  the camo is locked (a rewarded video on the weapon customizer screen unlocks it)";

// The order must match the slot numbers of Attachments.Slot and of the stored id array. The names
// also serve as labels, and in lower case as JSON keys and option names: "Sight" is slot 1, key
// "sight" and option --sight.
const char* const kSlotNames[] = {"Suppressor", "Sight", "Foregrip", "Magazine"};

struct CustomizeOptions {
  std::filesystem::path dataDir;
  std::string weapon;
  bool json = false;
  // set: the new option per slot and the camo, by name or number
  std::array<std::string, kAttachmentSlots> slots;
  std::string camo;
};

// Taking each character as unsigned char matters: std::tolower is undefined for negative values
// other than EOF, which plain char can give for non-ASCII text.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A choice by its number (the position in its list) or its name in any case; none when absent.
template <class Entry>
std::optional<int> Find(const std::vector<Entry>& list, const std::string& wanted) {
  // Text that is a number from end to end is judged as a position and is not tried as a name. In a
  // list of three, "2" gives 2, while "3" and "-1" give none. Text such as "2x" stops the parse
  // early and is compared with the names, as is a number too large for an int.
  int number = -1;
  const auto [end, error] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
  if (error == std::errc{} && end == wanted.data() + wanted.size())
    return number >= 0 && number < static_cast<int>(list.size()) ? std::optional<int>(number) : std::nullopt;
  // When two entries share a name, the first is found; the later one can still be chosen by its
  // number.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (Lower(list[i].Name) == Lower(wanted)) return static_cast<int>(i);
  return std::nullopt;
}

// A stored position can lie outside the list, since it comes from the device's storage; it is
// shown as "(none)" instead of being used as an index.
template <class Entry>
std::string NameAt(const std::vector<Entry>& list, int position) {
  return position >= 0 && position < static_cast<int>(list.size()) ? list[position].Name : "(none)";
}

// The weapon's stored choice; `readable` false when the stored value is not an id array.
AttachmentIds StoredChoice(const std::string& weapon, bool& readable) {
  // An unreadable value is replaced by a default-constructed id array, so callers can go on and
  // use the ids whatever the flag says.
  std::optional<AttachmentIds> ids = vx_CustomizerData::LoadAttachmentsForWeapon(weapon);
  readable = ids.has_value();
  return ids.value_or(AttachmentIds{});
}

// "stored" is the id array in its compiled form and the other entries are its readable meaning.
// With "readable" false, both describe the defaults and not what the storage holds.
nlohmann::json WeaponJson(const CustomizerInfo& info) {
  bool readable = true;
  const AttachmentIds ids = StoredChoice(info.WeaponName, readable);
  nlohmann::json out = {{"weapon", info.WeaponName}, {"stored", vx_CustomizerData::CompileArray(ids)}, {"readable", readable}};
  for (int k = 0; k < kAttachmentSlots; ++k) {
    nlohmann::json options = nlohmann::json::array();
    for (const AttachInfo& option : info.Attachments.Slot(k)) options.push_back(option.Name);
    out[Lower(kSlotNames[k])] = {{"chosen", NameAt(info.Attachments.Slot(k), ids[k])}, {"options", options}};
  }
  nlohmann::json camos = nlohmann::json::array();
  for (const CamoInfo& camo : info.Camos)
    camos.push_back({{"name", camo.Name}, {"locked", !vx_CustomizerData::IsCamoUnlocked(info.WeaponName, camo.ID)}});
  // Index 4 holds a camo ID, not a position in Camos, so it goes through GetCamo, which may find
  // nothing.
  const CamoInfo* chosen = info.GetCamo(ids[4]);
  out["camo"] = {{"chosen", chosen ? chosen->Name : "(none)"}, {"camos", camos}};
  return out;
}

void PrintWeapon(const CustomizerInfo& info) {
  bool readable = true;
  const AttachmentIds ids = StoredChoice(info.WeaponName, readable);
  std::cout << info.WeaponName << (readable ? "" : "  (the stored choice is unreadable: the defaults are used)") << '\n';
  for (int k = 0; k < kAttachmentSlots; ++k) {
    const std::vector<AttachInfo>& list = info.Attachments.Slot(k);
    std::cout << "  " << kSlotNames[k] << ": " << NameAt(list, ids[k]) << "  [";
    for (std::size_t i = 0; i < list.size(); ++i) std::cout << (i ? ", " : "") << i << ' ' << list[i].Name;
    std::cout << "]\n";
  }
  const CamoInfo* chosen = info.GetCamo(ids[4]);
  std::cout << "  Camo: " << (chosen ? chosen->Name : "(none)") << "  [";
  for (std::size_t i = 0; i < info.Camos.size(); ++i)
    std::cout << (i ? ", " : "") << i << ' ' << info.Camos[i].Name
              << (vx_CustomizerData::IsCamoUnlocked(info.WeaponName, info.Camos[i].ID) ? "" : " (locked)");
  std::cout << "]\n";
}

// The device whose storage holds the choices; null (reported) when its folder cannot be made.
// Only a change makes the folder: shown without one, every weapon has its defaults.
std::unique_ptr<engine::Device> OpenDevice(const CustomizeOptions& options, bool forChange) {
  // Stays clear when nothing is to be changed, so the check below can fail only for a folder that
  // Set tried to create.
  std::error_code error;
  if (forChange) std::filesystem::create_directories(options.dataDir, error);
  if (error) {
    std::cerr << "vxfps customize: cannot use the storage folder " << options.dataDir << ": " << error.message() << "\n";
    return nullptr;
  }
  engine::DeviceOptions device;
  device.name = "customize";
  // For a listing without an existing folder, storageDir is left at its default, so looking at the
  // weapons does not create the folder.
  if (forChange || std::filesystem::exists(options.dataDir, error)) device.storageDir = options.dataDir;
  return std::make_unique<engine::Device>(device);
}

const vx_CustomizerData* Data() {
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  if (!data) std::cerr << "vxfps customize: the customizer data (CustomizerData.json) could not be read\n";
  return data;
}

// The result points into data.Weapons and is valid only as long as that list is. On an unknown
// name the known ones are printed, so callers just return their exit code.
const CustomizerInfo* Weapon(const vx_CustomizerData& data, const std::string& name) {
  for (const CustomizerInfo& info : data.Weapons)
    if (Lower(info.WeaponName) == Lower(name)) return &info;
  std::cerr << "vxfps customize: no customizable weapon \"" << name << "\"; one of:";
  for (const std::string& known : data.GetWeaponStringArray()) std::cerr << " \"" << known << '"';
  std::cerr << "\n";
  return nullptr;
}

int Show(const CustomizeOptions& options) {
  std::unique_ptr<engine::Device> device = OpenDevice(options, false);
  if (!device) return kFailed;
  // Makes this device the current one for the calls below that take no device, such as the
  // customizer data and the stored choices. The scope is declared after the device, so it ends
  // first.
  engine::DeviceScope scope(*device);
  device->log().SetEchoLevel(engine::LogLevel::Error);
  const vx_CustomizerData* data = Data();
  if (!data) return kFailed;
  std::vector<const CustomizerInfo*> weapons;
  if (!options.weapon.empty()) {
    const CustomizerInfo* one = Weapon(*data, options.weapon);
    if (!one) return kBadOptions;
    weapons.push_back(one);
  } else {
    for (const CustomizerInfo& info : data->Weapons) weapons.push_back(&info);
  }
  for (const CustomizerInfo* info : weapons) {
    if (options.json)
      std::cout << WeaponJson(*info).dump() << '\n';
    else
      PrintWeapon(*info);
  }
  return OutputWritten() ? kDone : kFailed;
}

// Slots and camo are all resolved before anything is saved, so an unknown option or a locked camo
// leaves the stored choice as it was, even when other options on the same command line were valid.
int Set(const CustomizeOptions& options) {
  std::unique_ptr<engine::Device> device = OpenDevice(options, true);
  if (!device) return kFailed;
  engine::DeviceScope scope(*device);
  device->log().SetEchoLevel(engine::LogLevel::Error);
  const vx_CustomizerData* data = Data();
  if (!data) return kFailed;
  const CustomizerInfo* info = Weapon(*data, options.weapon);
  if (!info) return kBadOptions;
  bool readable = true;
  // Slots that are not named keep these values. If the stored choice was unreadable, they start
  // from the defaults, and the save below replaces the unreadable value.
  AttachmentIds ids = StoredChoice(info->WeaponName, readable);
  for (int k = 0; k < kAttachmentSlots; ++k) {
    if (options.slots[k].empty()) continue;
    std::optional<int> position = Find(info->Attachments.Slot(k), options.slots[k]);
    if (!position) {
      std::cerr << "vxfps customize: " << info->WeaponName << " has no " << Lower(kSlotNames[k]) << " \""
                << options.slots[k] << "\"\n";
      return kBadOptions;
    }
    ids[k] = *position;
  }
  if (!options.camo.empty()) {
    std::optional<int> position = Find(info->Camos, options.camo);
    if (!position) {
      std::cerr << "vxfps customize: " << info->WeaponName << " has no camo \"" << options.camo << "\"\n";
      return kBadOptions;
    }
    // Find returns a position in Camos, but the lock check and the stored array use the camo's ID,
    // so the entry is fetched first.
    const CamoInfo& camo = info->Camos[*position];
    if (!vx_CustomizerData::IsCamoUnlocked(info->WeaponName, camo.ID)) {
      std::cerr << "vxfps customize: the camo " << camo.Name << " of " << info->WeaponName
                << " is locked; it is unlocked by watching a video on the customizer screen\n";
      return kLocked;
    }
    ids[4] = camo.ID;
  }
  vx_CustomizerData::SaveAttachmentsForWeapon(info->WeaponName, ids);
  engine::PlayerPrefs::Save();
  // The save calls' results are not looked at here, so a failure is recognised by the device's
  // error log. Any error logged on this device counts, including one from before the save.
  if (device->log().Count(engine::LogLevel::Error) > 0) {
    std::cerr << "vxfps customize: the choice could not be stored in " << options.dataDir << "\n";
    return kFailed;
  }
  // Reads the choice back from the storage, so the output shows what was stored and not just what
  // was asked for.
  PrintWeapon(*info);
  return OutputWritten() ? kDone : kFailed;
}

}  // namespace

void AddCustomizeCommand(CLI::App& app) {
  // Shared with the callbacks, because parsing happens after this function has returned. The
  // options are bound to its fields by reference, so the object has to stay at one address until
  // then.
  auto options = std::make_shared<CustomizeOptions>();
  options->dataDir = ClientDataFolder() / "device";
  CLI::App* command = app.add_subcommand(
      "customize",
      "Show or change the attachments (suppressor, sight, foregrip, magazine) and camo stored for each weapon, as "
      "the weapon customizer screen does. A match shows the stored choice on the weapon and to every other player.");
  command->require_subcommand(1);
  command->footer(kExitCodes);
  const std::string dataDirHelp =
      "The device's storage folder, as for 'vxfps client --data-dir' (default: the one 'vxfps client --account' uses)";

  CLI::App* show = command->add_subcommand("show", "List each weapon's stored choice, its options and the camo locks");
  show->add_option("weapon", options->weapon, "Only this weapon (its name, in any case)");
  show->add_option("--data-dir", options->dataDir, dataDirHelp);
  show->add_flag("--json", options->json, "One JSON object per weapon and line");
  show->footer(kExitCodes);
  // Ends the process with the command's own status, so control does not return to main. The device
  // inside Show is already destroyed by then, which std::exit would not do for a local that is
  // still alive.
  show->callback([options] { std::exit(Show(*options)); });

  CLI::App* set = command->add_subcommand(
      "set", "Change a weapon's stored choice; every option is named or numbered as 'show' lists it, unnamed slots keep "
             "their choice. A locked camo is refused. The weapon locks of an account (bought, level) are not checked here.");
  set->add_option("weapon", options->weapon, "The weapon (its name, in any case)")->required();
  for (int k = 0; k < kAttachmentSlots; ++k)
    set->add_option("--" + Lower(kSlotNames[k]), options->slots[k], std::string("The ") + Lower(kSlotNames[k]));
  set->add_option("--camo", options->camo, "The camo");
  set->add_option("--data-dir", options->dataDir, dataDirHelp);
  set->footer(kExitCodes);
  set->callback([options] { std::exit(Set(*options)); });
}
