/*
 * Answers questions about the room, its players and the ownership of this component's object from
 * the current state of the room client. Only the game mode is remembered, once its name has been
 * recognised. Mode, team and name lookups give a fallback when there is no connection.
 */
#include "match/network_helper.h"

namespace {

const net::Player* LocalPlayer() { return net::Client().localPlayer(); }

}  // namespace

GameMode vx_NetworkHelper::GetGameMode() {
  // This fallback is not cached, so a call made too early does no harm to later ones in the room.
  if (!isConnected() || !net::Client().inRoom()) return GameMode::FFA;
  if (gameModeKnown_) return mGameMode_;
  const net::Value& name = net::Client().roomProperties().Get(PropertiesKeys::RoomGameMode);
  // A missing or unknown name leaves the flag unset, so the next call reads the property again.
  if (auto mode = GameModeFromName(name.AsString())) {
    mGameMode_ = *mode;
    gameModeKnown_ = true;
  }
  return mGameMode_;
}

std::optional<std::string> vx_NetworkHelper::GetTeam(const net::Player* player) const {
  if (player == nullptr || !isConnected()) return std::nullopt;
  const net::Value& team = player->customProperties.Get(PropertiesKeys::PlayerTeam);
  if (team.isNull()) return std::nullopt;
  return team.AsString();
}

Team vx_NetworkHelper::GetTeamEnum(const net::Player* player) const {
  auto team = GetTeam(player);
  // An empty optional equals no string, so a player without a team falls through to All.
  if (team == "Recon") return Team::Recon;
  if (team == "Delta") return Team::Delta;
  return Team::All;
}

std::optional<std::string> vx_NetworkHelper::myTeam() const { return GetTeam(LocalPlayer()); }

std::string vx_NetworkHelper::LocalName() const {
  const net::Player* local = LocalPlayer();
  if (local == nullptr || !isConnected()) return "None";
  return local->nickName;
}

bool vx_NetworkHelper::isConnected() const {
  const net::RoomClient& client = net::Client();
  return client.offlineMode() || client.isConnected();
}

bool vx_NetworkHelper::isRoomReady() const { return isConnected() && net::Client().inRoom(); }

bool vx_NetworkHelper::isMine() const {
  const net::NetworkView* view = photonView();
  if (view == nullptr) return false;
  if (view->isMine()) return true;
  // Must come before the owner test: with number 0 a null owner would look like a player who has
  // left, and the master client would claim the object.
  if (view->ownerActorNr() == 0) return false;  // scene and room objects: isMine() decides
  const net::Player* owner = view->owner();
  return net::Client().isMasterClient() && (owner == nullptr || owner->isInactive);
}

const std::vector<const net::Player*>& vx_NetworkHelper::GetPlayersInTeam(const std::string& team) {
  // The list is reused, so a reference from an earlier call now shows the new team's players; copy
  // it to keep both.
  PlayerList.clear();
  for (const net::Player* player : net::Client().players()) {
    const net::Value& playerTeam = player->customProperties.Get(PropertiesKeys::PlayerTeam);
    if (playerTeam.is(net::ValueType::String) && playerTeam.AsString() == team) PlayerList.push_back(player);
  }
  return PlayerList;
}
