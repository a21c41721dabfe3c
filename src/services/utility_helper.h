// The build scene list and scene changes by name or build index. Every scene change of the game
// goes through here and the loading scene (LoadingManager).
#pragma once

#include <string>
#include <vector>

class vx_UtilityHelper {
 public:
  // The scenes every build holds first, by build index; the map scenes of the catalogue follow.
  static const std::vector<std::string>& FixedScenes();
  // The fixed scenes, then each map scene not already listed, in the given order.
  static std::vector<std::string> BuildSceneList(const std::vector<std::string>& mapScenes);
  // The build list of the current device.
  static const std::vector<std::string>& Scenes();
  // The build index of `scene`; the main menu's when the list does not hold it.
  static int BuildIndexOf(const std::string& scene);

  static constexpr int kMainMenuIndex = 5;
  static constexpr int kLoadingSceneIndex = 6;

  // Both go through LoadingManager::LoadScene.
  static void LoadLevel(const std::string& scene);
  static void LoadLevel(int buildIndex);
};
