/*
 * Shares kill reports between devices and keeps the resulting lines for a limited time. KillEvent,
 * reached from the event bus or directly, sends a report as a remote call; AddNewKillFeed receives
 * it, adds what this device knows about the room and the colours, and stores the line, which
 * OnUpdate then ages and drops. The subscription and the remote handler exist between OnEnable and
 * OnDisable.
 */
#include "combat/kill_feed.h"

#include <algorithm>

#include "foundation/event_handler.h"
#include "match/game_data.h"
#include "match/game_texts.h"
#include "match/network_helper.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

// The finder is static, so all callers share one cached lookup; the result can be null and callers
// test it.
vx_KillFeed* vx_KillFeed::Instance() {
  static const engine::CachedFind<vx_KillFeed> instance;
  return instance.get();
}

void vx_KillFeed::OnEnable() {
  vx_DrivenBehaviour::OnEnable();
  // The bus event has six values and no head-shot flag, so HeadShotKill is false on lines that
  // arrive this way.
  vx_EventHandler::OnKillFeed->Subscribe(
      this, [this](const std::string& killer, const std::string& killed, const std::string& how,
                   const std::string& team, int gunId, int headshot) { KillEvent(killer, killed, how, team, gunId, headshot); });
  net::NetworkObject& object = net::Client().RegisterSceneObject(kViewId);
  object.RegisterRpc(kAddNewKillFeed.name(),
                     kAddNewKillFeed.Handler([this](const std::string& killer, const std::string& killed,
                                                    const std::string& how, const std::string& team, int gunId,
                                                    int headshot, bool headShotKill) {
                       AddNewKillFeed(killer, killed, how, team, gunId, headshot, headShotKill);
                     }));
}

void vx_KillFeed::OnDisable() {
  vx_DrivenBehaviour::OnDisable();
  vx_EventHandler::OnKillFeed->Unsubscribe(this);
  // The handler captures this component, so it must not outlive it. The object is looked up again
  // because it may already be gone.
  if (net::NetworkObject* object = net::Client().FindObject(kViewId)) object->UnregisterRpc(kAddNewKillFeed.name());
}

void vx_KillFeed::OnUpdate() {
  const float dt = engine::Time::deltaTime();
  for (KillFeed& line : Lines) line.TimeToShow -= dt;
  // Ageing and erasing are separate passes, so no line is removed while the list is being walked.
  // The copies in History keep their full time.
  std::erase_if(Lines, [](const KillFeed& line) { return line.TimeToShow <= 0; });
}

void vx_KillFeed::KillEvent(const std::string& killer, const std::string& killed, const std::string& how,
                            const std::string& team, int gunId, int headshot, bool headShotKill) {
  net::NetworkObject* object = net::Client().FindObject(kViewId);
  // The sender's own line also arrives through the remote call, so without the object nothing is
  // shown here either.
  if (!object) return;
  object->RPC(kAddNewKillFeed.name(), net::RpcTarget::All,
              kAddNewKillFeed.Pack(killer, killed, how, team, gunId, headshot, headShotKill));
}

void vx_KillFeed::AddNewKillFeed(const std::string& killer, const std::string& killed, const std::string& how,
                                 const std::string& team, int gunId, int headshot, bool headShotKill) {
  KillFeedView view;
  net::RoomClient& room = net::Client();
  view.localNickName = room.nickName();
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  view.teamColor1 = data.Team1Color;
  view.teamColor2 = data.Team2Color;
  const std::string& mode = room.roomProperties().Get("GameMode").AsString();
  // A name that matches no mode counts as FFA, which leaves team colours off the line.
  view.mode = GameModeFromName(mode).value_or(GameMode::FFA);
  view.selfColor = SelfColor;
  view.serverMessage = std::string(vx_GameTexts::ServerMesagge);
  KillFeed line = MakeKillFeedLine(killer, killed, how, team, gunId, headshot, view);
  line.HeadShotKill = headShotKill;
  // The copy must come before the move below, which gives up the line's strings.
  Lines.push_back(line);
  History.push_back(std::move(line));
}
