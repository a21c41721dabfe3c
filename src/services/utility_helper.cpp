/*
 * Defines the order of the build scenes and routes scene changes to LoadingManager. A name is
 * first resolved to its index in the current device's list, while a given index is handed on as it
 * is.
 */
#include "services/utility_helper.h"

#include <algorithm>

#include "platform/engine/scene.h"
#include "services/loading_manager.h"

const std::vector<std::string>& vx_UtilityHelper::FixedScenes() {
  // The order is fixed by the header's constants: MainMenu must stay at index 5 and LoadingScene
  // at 6.
  static const std::vector<std::string> fixed{"Init",           "Login",    "Ranking",     "Customizer",
                                              "ClassCustomizer", "MainMenu", "LoadingScene"};
  return fixed;
}

// Given "City", "Login", "City", only one "City" is added, at index 7.
std::vector<std::string> vx_UtilityHelper::BuildSceneList(const std::vector<std::string>& mapScenes) {
  std::vector<std::string> list = FixedScenes();
  for (const std::string& scene : mapScenes)
    if (!scene.empty() && std::find(list.begin(), list.end(), scene) == list.end()) list.push_back(scene);
  return list;
}

const std::vector<std::string>& vx_UtilityHelper::Scenes() { return engine::Scenes().buildScenes(); }

int vx_UtilityHelper::BuildIndexOf(const std::string& scene) {
  const std::vector<std::string>& list = Scenes();
  const auto it = std::find(list.begin(), list.end(), scene);
  return it == list.end() ? kMainMenuIndex : static_cast<int>(it - list.begin());
}

void vx_UtilityHelper::LoadLevel(const std::string& scene) {
  // A device whose build has no loading scene (a headless match registers only the scenes it
  // plays) changes scene at once.
  const std::vector<std::string>& list = Scenes();
  // The size test comes first because it keeps the indexing that follows within the list.
  if (static_cast<int>(list.size()) <= kLoadingSceneIndex || list[kLoadingSceneIndex] != FixedScenes()[kLoadingSceneIndex]) {
    engine::Scenes().LoadScene(scene);
    return;
  }
  LoadingManager::LoadScene(BuildIndexOf(scene));
}

void vx_UtilityHelper::LoadLevel(int buildIndex) { LoadingManager::LoadScene(buildIndex); }
