// Preferences: the persistent key-value store of one device (ints, floats and strings).
//
// Kept in `<storageDir>/prefs.json` (nothing on disk when the device has no storage dir).
// Changes are written at the end of the frame in which they were made, on Save() and when the
// device shuts down, so a crash loses at most one frame. Every write replaces the file
// atomically (temporary file, fsync, rename): a crash mid-write leaves the old file intact.
// A corrupt or unreadable file is reported once in the log, renamed to `prefs.json.corrupt-N`
// (never overwritten) for inspection, and the defaults are used; later saves work as usual.
//
// A key holds one value of one type; setting it with another type replaces it, and a getter of
// another type answers its default.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/engine/device.h"

namespace engine {

class Preferences : public DeviceSystem {
 public:
  explicit Preferences(Device& device);
  ~Preferences() override;

  void SetInt(const std::string& key, int value);
  int GetInt(std::string_view key, int defaultValue = 0) const;
  void SetFloat(const std::string& key, float value);
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  void SetString(const std::string& key, std::string value);
  std::string GetString(std::string_view key, std::string defaultValue = "") const;
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Writes pending changes now.
  void Save();

  // Where the store lives (empty: memory only).
  const std::filesystem::path& path() const { return path_; }

  void EndFrame() override;

 private:
  using Value = std::variant<int, float, std::string>;
  void Load();
  void Set(const std::string& key, Value value);
  void SetAside(const std::string& reason);

  Device& device_;
  std::filesystem::path path_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  bool saveFailureReported_ = false;
};

// The game's spelling, on the current device's store.
struct PlayerPrefs {
  static void SetInt(const std::string& key, int value) { Store().SetInt(key, value); }
  static int GetInt(std::string_view key, int defaultValue = 0) { return Store().GetInt(key, defaultValue); }
  static void SetFloat(const std::string& key, float value) { Store().SetFloat(key, value); }
  static float GetFloat(std::string_view key, float defaultValue = 0.0f) { return Store().GetFloat(key, defaultValue); }
  static void SetString(const std::string& key, std::string value) { Store().SetString(key, std::move(value)); }
  static std::string GetString(std::string_view key, std::string defaultValue = "") {
    return Store().GetString(key, std::move(defaultValue));
  }
  static bool HasKey(std::string_view key) { return Store().HasKey(key); }
  static void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
  static void DeleteAll() { Store().DeleteAll(); }
  static void Save() { Store().Save(); }
  static Preferences& Store() { return Device::Current().System<Preferences>(); }
};

}  // namespace engine
