// Decides at start whether this copy of a player object is the local player (tagged "Player":
// remote-only parts off, the hands in the team's colours blinking through spawn protection) or
// another player's copy (tagged "Remote", on the "Ignore Raycast" layer, local-only parts off,
// announced to the actor registry). The match's player body carries a taken flag.
#pragma once

#include <string>
#include <vector>

#include "match/match_types.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

// A hand material: its texture and, when it has a "_Color" property, its colour.
struct vx_HandsMaterial {
  std::string texture;
  bool hasColor = true;
  engine::Color color = engine::Color::white();
};

struct vx_PlayerHands {
  vx_HandsMaterial SlevesMat;
  vx_HandsMaterial GlovesMat;
  std::string SlevesTeam1 = "Sleeves_Delta";
  std::string GlovesTeam1 = "Gloves_Delta";
  std::string SlevesTeam2 = "Sleeves_Recon";
  std::string GlovesTeam2 = "Gloves_Recon";
  bool useEffect = true;
  engine::Color HandsInitColor = engine::Color(1, 1, 1);
  engine::Color mBettewColor = engine::Color(0.1f, 0.1f, 1);
  engine::Handle<engine::Transform> AimPositionReference;
};

class vx_PlayerSettings : public engine::Behaviour {
 public:
  static constexpr const char* LocalTag = "Player";
  static constexpr const char* RemoteTag = "Remote";
  static constexpr int kBlinks = 8;
  static constexpr float kBlinkHalf = 0.25f;

  void Start() override;
  void OnDestroy() override;

  bool isLocal() const { return isLocal_; }

  Team m_Team = Team::All;
  std::vector<engine::Handle<engine::Behaviour>> RemoteOnlyScripts;
  std::vector<engine::Handle<engine::Behaviour>> LocalOnlyScripts;
  std::vector<engine::Handle<engine::GameObject>> LocalObjects;
  std::vector<engine::Handle<engine::GameObject>> RemoteObjects;
  engine::Handle<engine::GameObject> PlayerCamera;
  vx_PlayerHands m_hands;

 private:
  void SetUpLocal();
  void SetUpRemote();
  engine::Routine HandsBlink();

  bool isLocal_ = false;
  bool announced_ = false;
};
