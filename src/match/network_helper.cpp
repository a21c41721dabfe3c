#include "match/network_helper.h"

namespace {

const net::Player* LocalPlayer() { return CurrentRoomClient().localPlayer(); }

}  // namespace

GameMode vx_NetworkHelper::GetGameMode() {
  if (!isConnected() || !CurrentRoomClient().inRoom()) return GameMode::FFA;
  if (gameModeKnown_) return mGameMode_;
  const net::Value& name = CurrentRoomClient().roomProperties().Get(PropertiesKeys::RoomGameMode);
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
  const net::RoomClient& client = CurrentRoomClient();
  return client.offlineMode() || client.isConnected();
}

bool vx_NetworkHelper::isRoomReady() const { return isConnected() && CurrentRoomClient().inRoom(); }

bool vx_NetworkHelper::isMine() const {
  const net::NetworkView* view = photonView();
  if (view == nullptr) return false;
  if (view->isMine()) return true;
  if (view->ownerActorNr() == 0) return false;  // scene and room objects: isMine() decides
  const net::Player* owner = view->owner();
  return CurrentRoomClient().isMasterClient() && (owner == nullptr || owner->isInactive);
}

const std::vector<const net::Player*>& vx_NetworkHelper::GetPlayersInTeam(const std::string& team) {
  PlayerList.clear();
  for (const net::Player* player : CurrentRoomClient().players()) {
    const net::Value& playerTeam = player->customProperties.Get(PropertiesKeys::PlayerTeam);
    if (playerTeam.is(net::ValueType::String) && playerTeam.AsString() == team) PlayerList.push_back(player);
  }
  return PlayerList;
}
