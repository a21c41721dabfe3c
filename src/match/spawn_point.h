// A spawn point of the map: its team (Delta, Recon, anything else for a neutral point) and
// the radius of random scatter around it. It registers itself with the match manager.
#pragma once

#include "match/match_types.h"
#include "match/network_helper.h"

class vx_SpawnPoint : public vx_NetworkHelper {
 public:
  vx_SpawnPoint() = default;
  vx_SpawnPoint(Team team, float spawnSpace) : m_Team(team), SpawnSpace(spawnSpace) {}

  void OnEnable() override;
  void Start() override;

  Team m_Team = Team::All;
  float SpawnSpace = 1.0f;
  // The editor marker, hidden at start.
  bool markerVisible = true;
};
