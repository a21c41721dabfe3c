// Button bindings for the game-services screens: each operation forwards to the bridge in use
// (nothing when there is none). The three empty components mark objects of the social screens.
#pragma once

#include <string>

#include "platform/engine/component.h"

struct SocialHelper {
  static void ShowAchievements();
  static void ShowLeaderboards();
  static void ShowLeaderboard(const std::string& board);
  static void Connect();
  static void SignOut();
};

class SocialButton : public engine::Behaviour {};
class SocialAchievements : public engine::Behaviour {};
class SocialBehaviour : public engine::Behaviour {};
