#include "combat/kill_feed.h"

#include <algorithm>

#include "foundation/event_handler.h"
#include "match/game_data.h"
#include "match/game_texts.h"
#include "match/network_helper.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

vx_KillFeed* vx_KillFeed::Instance() {
  static const engine::CachedFind<vx_KillFeed> instance;
  return instance.get();
}

void vx_KillFeed::OnEnable() {
  vx_DrivenBehaviour::OnEnable();
  vx_EventHandler::OnKillFeed->Subscribe(
      this, [this](const std::string& killer, const std::string& killed, const std::string& how,
                   const std::string& team, int gunId, int headshot) { KillEvent(killer, killed, how, team, gunId, headshot); });
  net::NetworkObject& object = CurrentRoomClient().RegisterSceneObject(kViewId);
  object.RegisterRpc("AddNewKillFeed", [this](std::span<const net::Value> args, const net::MessageInfo&) {
    if (args.size() < 6) return;
    AddNewKillFeed(args[0].AsString(), args[1].AsString(), args[2].AsString(), args[3].AsString(), args[4].AsInt(),
                   args[5].AsInt(), args.size() > 6 && args[6].AsBool());
  });
}

void vx_KillFeed::OnDisable() {
  vx_DrivenBehaviour::OnDisable();
  vx_EventHandler::OnKillFeed->Unsubscribe(this);
  if (net::NetworkObject* object = CurrentRoomClient().FindObject(kViewId)) object->UnregisterRpc("AddNewKillFeed");
}

void vx_KillFeed::OnUpdate() {
  const float dt = engine::Time::deltaTime();
  for (KillFeed& line : Lines) line.TimeToShow -= dt;
  std::erase_if(Lines, [](const KillFeed& line) { return line.TimeToShow <= 0; });
}

void vx_KillFeed::KillEvent(const std::string& killer, const std::string& killed, const std::string& how,
                            const std::string& team, int gunId, int headshot, bool headShotKill) {
  net::NetworkObject* object = CurrentRoomClient().FindObject(kViewId);
  if (!object) return;
  object->RPC("AddNewKillFeed", net::RpcTarget::All,
              {killer, killed, how, team, static_cast<std::int32_t>(gunId), static_cast<std::int32_t>(headshot),
               headShotKill});
}

void vx_KillFeed::AddNewKillFeed(const std::string& killer, const std::string& killed, const std::string& how,
                                 const std::string& team, int gunId, int headshot, bool headShotKill) {
  KillFeedView view;
  net::RoomClient& room = CurrentRoomClient();
  view.localNickName = room.nickName();
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  view.teamColor1 = data.Team1Color;
  view.teamColor2 = data.Team2Color;
  const std::string& mode = room.roomProperties().Get("GameMode").AsString();
  view.mode = GameModeFromName(mode).value_or(GameMode::FFA);
  view.selfColor = SelfColor;
  view.serverMessage = std::string(vx_GameTexts::ServerMesagge);
  KillFeed line = MakeKillFeedLine(killer, killed, how, team, gunId, headshot, view);
  line.HeadShotKill = headShotKill;
  Lines.push_back(line);
  History.push_back(std::move(line));
}
