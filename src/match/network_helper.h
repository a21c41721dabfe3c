// The base of the networked match components: the room's game mode (cached per instance),
// players' teams, the local nickname, connection state and the ownership test of the
// component's networked object. Everything reads the current device's room client.
// Networked components are driven components too: they override OnUpdate, OnSlowUpdate, ...
// and, when they override OnEnable, OnDisable or OnDestroy, call the base version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match/match_types.h"
#include "match/properties_keys.h"
#include "foundation/driven_behaviour.h"
#include "platform/net/network_view.h"
#include "platform/net/room_client.h"

class vx_NetworkHelper : public vx_DrivenBehaviour {
 public:
  // FFA when not in a room. The room's "GameMode" string is compared with every mode's name
  // until one matches; from then on the cached value is returned.
  GameMode GetGameMode();
  bool GameModeDownloaded() const { return gameModeKnown_; }
  // Only FFA counts as the one-team mode (DM is a team mode here).
  bool isOneTeamMode() { return GetGameMode() == GameMode::FFA; }

  // The raw "Team" string; none for a null player, when not connected or when absent.
  std::optional<std::string> GetTeam(const net::Player* player) const;
  // "Recon" and "Delta" map to their team, everything else to All.
  Team GetTeamEnum(const net::Player* player) const;
  std::optional<std::string> myTeam() const;
  // The local nickname, or "None" when not connected or there is no local player.
  std::string LocalName() const;

  // True in offline mode, otherwise whether the client is connected.
  bool isConnected() const;
  // Connected and joined to a room.
  bool isRoomReady() const;
  // The networked object belongs to the local player, or the local player is the master
  // client and the object's owner is no longer active (or gone).
  bool isMine() const;

  // Every room player whose "Team" string equals `team`, in room order; the list is kept in
  // the component (PlayerList) and returned.
  const std::vector<const net::Player*>& GetPlayersInTeam(const std::string& team);

  // The view of the component's networked object (on its object or nearest ancestor); null
  // when it has none.
  net::NetworkView* photonView() const { return net::NetworkView::Get(*this); }

  std::vector<const net::Player*> PlayerList;

 private:
  GameMode mGameMode_ = GameMode::FFA;
  bool gameModeKnown_ = false;
};
