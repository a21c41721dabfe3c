// The home of a player object's identity: whether this copy is the local player, its owner's
// team and name. They are resolved as the object appears (so that calls replayed to a late
// joiner right after it see them); everything else asks here. At start the copy is set up:
// the local player's is tagged "Player" (remote-only parts off, the hands in the team's colours
// blinking through spawn protection), another player's is tagged "Remote", goes on the
// "Ignore Raycast" layer, has its local-only parts off and is announced to the actor registry.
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

  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

  bool isLocal() const { return isLocal_; }

  // The owner's team; All while he has none (Delta, Recon or All otherwise).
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
