/*
 * Composes preference keys from the application's names or the stored nickname on each call, and
 * keeps booleans as integers.
 */
#include "match/properties_keys.h"

#include "platform/engine/application.h"
#include "platform/engine/prefs.h"

std::string PropertiesKeys::PlayerClassKey() { return engine::Application::productName() + ".playerclass"; }

// The balance belongs to the nickname: storing another name makes later calls point at another
// key.
std::string PropertiesKeys::UserCoins() { return engine::PlayerPrefs::GetString(PlayerName) + ".kest.coins"; }

std::string PropertiesKeys::GetUniqueKey(const std::string& key) {
  return engine::Application::companyName() + "." + engine::Application::productName() + "." + key;
}

bool PropertiesKeys::GetBoolPrefs(const std::string& key, bool defaultValue) {
  // A stored 2 reads as false, whatever the default.
  return engine::PlayerPrefs::GetInt(key, defaultValue ? 1 : 0) == 1;
}

void PropertiesKeys::SetBoolPrefs(const std::string& key, bool value) { engine::PlayerPrefs::SetInt(key, value ? 1 : 0); }
