// The player's state stream after the transform view's position and rotation blocks, in this
// order: head target position (3 floats), head target rotation (quaternion), movement state
// (int), grounded (bool), current weapon id (int, −1 when none), weapon state (int), velocity
// (3 floats).
#pragma once

#include "combat/gun_rules.h"
#include "combat/player_state.h"
#include "platform/engine/math.h"
#include "platform/net/network_object.h"

struct PlayerSyncRecord {
  engine::Vector3 HeadPos;
  engine::Quaternion HeadRot;
  PlayerState m_state = PlayerState::Idle;
  bool m_grounded = false;
  int CurNetGun = -1;
  PlayerFPState FPState = PlayerFPState::Idle;
  engine::Vector3 velocity;
};

void WritePlayerSync(net::Stream& stream, const PlayerSyncRecord& record);
// False (the record unchanged) when the stream's values do not have the record's types.
bool ReadPlayerSync(net::Stream& stream, PlayerSyncRecord& record);
