/*
 * Hands its transform and team to the match manager on each enable, if one exists.
 */
#include "match/spawn_point.h"

#include "match/game_manager.h"

void vx_SpawnPoint::OnEnable() {
  vx_NetworkHelper::OnEnable();
  if (vx_GameManager* manager = vx_GameManager::Instance()) manager->RegisterSpawnPoint(transform(), m_Team);
}

void vx_SpawnPoint::Start() { markerVisible = false; }
