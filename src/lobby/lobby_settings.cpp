/*
 * Moves the settings between the LobbySettings fields and the device preferences. Load and Save
 * cover the same twelve keys and must agree on key and stored type, so a new setting needs a line
 * in both.
 */
#include "lobby/lobby_settings.h"

#include "match/game_data.h"
#include "match/properties_keys.h"
#include "platform/engine/prefs.h"

// A key that was never stored yields the fallback given beside it, mostly from the catalogue.
// Values are taken as stored, without clamping to the ranges of the sliders.
void LobbySettings::Load() {
  using engine::PlayerPrefs;
  const DefaultSettingsData& d = vx_GameData::LoadedOrDefaults().DefaultSettings;
  quality = PlayerPrefs::GetInt(PropertiesKeys::Quality, d.DefaultQualityLevel);
  aniso = PlayerPrefs::GetInt(PropertiesKeys::Aniso, d.DefaultAnisoTropic);
  volume = PlayerPrefs::GetFloat(PropertiesKeys::Volume, d.DefaultVolume);
  // The fallback is a literal that equals the field's initial value and the lobby's default
  // MaxBackgroundVolume, the top of the music slider.
  backgroundVolume = PlayerPrefs::GetFloat(PropertiesKeys::BackgroundVolume, 0.3f);
  sensitivity = PlayerPrefs::GetFloat(PropertiesKeys::Sensitivity, d.DefaultSensitivity);
  aimSensitivity = PlayerPrefs::GetFloat(PropertiesKeys::SensitivityAim, d.DefaultSensitivityAim);
  weaponFov = PlayerPrefs::GetInt(PropertiesKeys::WeaponFov, d.DefaultWeaponFoV);
  frameRate = PropertiesKeys::GetBoolPrefs(PropertiesKeys::FrameRate, d.DefaultShowFrameRate);
  invertVertical = PropertiesKeys::GetBoolPrefs(PropertiesKeys::InvertMouseVertical, false);
  invertHorizontal = PropertiesKeys::GetBoolPrefs(PropertiesKeys::InvertMouseHorizontal, false);
  muteVoiceChat = PropertiesKeys::GetBoolPrefs(PropertiesKeys::MuteVoiceChat, false);
  pushToTalk = PropertiesKeys::GetBoolPrefs(PropertiesKeys::PushToTalk, false);
}

// Writes all fields, including those that Load filled from defaults. After one save, a changed
// catalogue default no longer reaches this device.
void LobbySettings::Save() const {
  using engine::PlayerPrefs;
  PlayerPrefs::SetInt(PropertiesKeys::Quality, quality);
  PlayerPrefs::SetInt(PropertiesKeys::Aniso, aniso);
  PlayerPrefs::SetFloat(PropertiesKeys::Volume, volume);
  PlayerPrefs::SetFloat(PropertiesKeys::BackgroundVolume, backgroundVolume);
  PlayerPrefs::SetFloat(PropertiesKeys::Sensitivity, sensitivity);
  PlayerPrefs::SetFloat(PropertiesKeys::SensitivityAim, aimSensitivity);
  PlayerPrefs::SetInt(PropertiesKeys::WeaponFov, weaponFov);
  PropertiesKeys::SetBoolPrefs(PropertiesKeys::FrameRate, frameRate);
  PropertiesKeys::SetBoolPrefs(PropertiesKeys::InvertMouseVertical, invertVertical);
  PropertiesKeys::SetBoolPrefs(PropertiesKeys::InvertMouseHorizontal, invertHorizontal);
  PropertiesKeys::SetBoolPrefs(PropertiesKeys::MuteVoiceChat, muteVoiceChat);
  PropertiesKeys::SetBoolPrefs(PropertiesKeys::PushToTalk, pushToTalk);
  // Called once, after the last value is set, so that one call stores the whole group.
  PlayerPrefs::Save();
}
