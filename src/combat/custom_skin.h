// The character skin a player wears: the local soldier takes the stored skin of the class it
// spawned as, wears it and announces it ("SyncSkin", again to every player who joins later);
// the copies on the other devices wear what they are told.
#pragma once

#include <string>

#include "platform/engine/component.h"

class CustomSkin : public engine::Behaviour {
 public:
  bool isSync = false;
  int skinID = 0;
  // What the soldier's meshes wear: the skin id (−1 before any) and its material.
  int AppliedSkin = -1;
  std::string AppliedMaterial;

  void Start() override;
  void OnDestroy() override;
  // skinID = the stored skin of the class chosen for this spawn; false when the stored line
  // can't be read.
  bool Load();
  void Skin(int id);
  // Puts the skin's material on the soldier's meshes; nothing for an id outside the skin list.
  void ApplySkin(int id);

 private:
  void Announce();
};
