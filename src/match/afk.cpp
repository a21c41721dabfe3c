/*
 * Removes a player who gives no input for TimeLimit seconds. Start reads the limit or switches the
 * component off; OnUpdate then restarts the idle clock on input, or counts down, warns and finally
 * kicks.
 */
#include "match/afk.h"

#include "match/cursor.h"
#include "match/game_data.h"
#include "match/game_texts.h"
#include "match/network_game.h"
#include "match/network_helper.h"
#include "match/ui_references.h"
#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "services/utility_helper.h"

void vx_AFK::Start() {
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  if (!data.DetectAFK) {
    SetEnabled(false);
    return;
  }
  TimeLimit = data.AFKTimeLimit;
  lastInput_ = engine::Time::time();
}

void vx_AFK::OnUpdate() {
  const float now = engine::Time::time();
  vx_UIReferences* hud = vx_UIReferences::Instance();
  if (engine::Input::anyKey() || engine::Input::lookDelta().sqrMagnitude() > 0) {
    lastInput_ = now;
    if (warned_ && hud) hud->SetAFKWarning("", false);
    warned_ = false;
    return;
  }
  // Nothing happens in the first half of the limit, so a limit of 12 warns after 6 idle seconds,
  // not after 2.
  if (kicked_ || now - lastInput_ < TimeLimit / 2) return;
  const float remaining = TimeLimit - (now - lastInput_);
  // With a limit of 60 the warning starts past 50 idle seconds; 9.2 seconds left are shown as 10.
  if (now > lastInput_ + TimeLimit - 10 && remaining >= 0) {
    warned_ = true;
    if (hud) hud->SetAFKWarning(FormatText(vx_GameTexts::AFKWarning, {std::to_string(engine::Mathf::CeilToInt(remaining))}), true);
  }
  if (now > lastInput_ + TimeLimit) {
    // Set before leaving, so later frames return early and the kick runs once.
    kicked_ = true;
    vx_Cursor::Lock(false);
    vx_NetworkGame::Instance().OnAFKKick();
    net::RoomClient& room = net::Client();
    if (room.inRoom()) {
      room.LeaveRoom();
    } else {
      // Without a room to leave, the menu scene is loaded directly.
      vx_UtilityHelper::LoadLevel(vx_GameData::LoadedOrDefaults().MainMenuScene);
    }
  }
}
