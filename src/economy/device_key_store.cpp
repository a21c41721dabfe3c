/*
 * Backs the integer key store interface with the engine's player preferences. Each override
 * forwards its call unchanged, and DeviceKeyStore hands out one shared object, built on first use,
 * which callers borrow and must not delete.
 */
#include "economy/device_key_store.h"

#include "platform/engine/prefs.h"

namespace {

// The device's player preferences.
class PlayerPrefsStore final : public vx_IntKeyStore {
 public:
  bool HasKey(const std::string& key) const override { return engine::PlayerPrefs::HasKey(key); }
  int GetInt(const std::string& key, int fallback) const override { return engine::PlayerPrefs::GetInt(key, fallback); }
  void SetInt(const std::string& key, int value) override { engine::PlayerPrefs::SetInt(key, value); }
  void DeleteKey(const std::string& key) override { engine::PlayerPrefs::DeleteKey(key); }
};

}  // namespace

vx_IntKeyStore& DeviceKeyStore() {
  static PlayerPrefsStore store;  // stateless: every call reaches the current device's preferences
  return store;
}
