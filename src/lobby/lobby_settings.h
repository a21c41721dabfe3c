// The lobby's settings window state, loaded from and saved to the device preferences, with the
// catalogue's default settings as the defaults where it has them.
#pragma once

#include <cstdint>

struct LobbySettings {
  std::int32_t quality = 1;  // 1 until loaded
  std::int32_t aniso = 2;
  float volume = 1.0f;
  float backgroundVolume = 0.3f;
  float sensitivity = 15.0f;
  float aimSensitivity = 7.0f;
  std::int32_t weaponFov = 60;
  bool frameRate = false;
  bool invertVertical = false;
  bool invertHorizontal = false;
  bool muteVoiceChat = false;
  bool pushToTalk = false;

  // Reads every settings key of the current device's preferences.
  void Load();
  // Writes every settings key back (booleans as 1 and 0).
  void Save() const;
};
