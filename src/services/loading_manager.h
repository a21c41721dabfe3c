// The loading scene: every scene change first loads this scene, which loads the target in the
// background behind a progress bar and lets it activate only once the bar says "Complete" and
// the overlay has faded to opaque.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace engine {
class Text;
class Image;
struct AsyncOperation;
class Scene;
}  // namespace engine

class LoadingManager : public engine::Behaviour {
 public:
  // ---- scene values
  engine::Handle<engine::Text> loadingText;
  engine::Handle<engine::Image> progressBar;
  engine::Handle<engine::Image> fadeOverlay;
  float waitOnLoadEnd = 0.25f;
  float fadeDuration = 0.25f;

  // The build index to load next (-1 before any) and the loading scene's own.
  static engine::DeviceLocal<int> sceneToLoad;
  static engine::DeviceLocal<int> loadingSceneIndex;
  // Scene changes asked for, and the ones that went through this scene (for the command line
  // and tests).
  static engine::DeviceLocal<int> loadsRequested;

  // Changes to the scene of build index `levelNum` through the loading scene. An index outside
  // the build list is logged and leaves the current scene.
  static void LoadScene(int levelNum);

  void Start() override;
  void OnDestroy() override;

  // The load under way (null before it starts).
  const std::shared_ptr<engine::AsyncOperation>& operation() const { return operation_; }
  std::string currentScene;

 private:
  engine::Routine LoadAsync(int levelNum);
  engine::Routine FadeOverlay(float from, float to);
  void OnSceneLoaded(engine::Scene& scene);

  std::shared_ptr<engine::AsyncOperation> operation_;
  bool listening_ = false;
};
