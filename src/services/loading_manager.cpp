/*
 * Changes scenes by way of a loading scene. LoadScene() records the target in per-device state and
 * opens the loading scene, whose LoadingManager picks the target up in Start() and loads it in the
 * background. LoadAsync() shows the progress between two fades and lets the new scene activate
 * only at the end.
 */
#include "services/loading_manager.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"

engine::DeviceLocal<int> LoadingManager::sceneToLoad(-1);
engine::DeviceLocal<int> LoadingManager::loadingSceneIndex(6);
engine::DeviceLocal<int> LoadingManager::loadsRequested(0);

void LoadingManager::LoadScene(int levelNum) {
  const int count = static_cast<int>(engine::Scenes().buildScenes().size());
  // The loading scene itself is refused as a target, since it would only load itself again.
  if (levelNum < 0 || levelNum >= count || levelNum == loadingSceneIndex.get()) {
    engine::Debug::LogError("LoadingManager: no build scene " + std::to_string(levelNum) + " to load.");
    return;
  }
  // Must be set before the loading scene opens, because Start() there reads it.
  sceneToLoad = levelNum;
  ++loadsRequested.get();
  engine::Scenes().LoadScene(loadingSceneIndex.get());
}

void LoadingManager::Start() {
  // Still -1 when the scene was opened without LoadScene(): nothing to load.
  if (sceneToLoad.get() < 0) return;
  if (fadeOverlay) fadeOverlay->gameObject().SetActive(true);
  currentScene = gameObject().scene().name();
  listening_ = true;
  engine::Scenes().sceneLoaded.Subscribe(this, [this](engine::Scene& scene) { OnSceneLoaded(scene); });
  StartCoroutine(LoadAsync(sceneToLoad.get()));
}

void LoadingManager::OnDestroy() {
  if (listening_) engine::Scenes().sceneLoaded.Unsubscribe(this);
  listening_ = false;
}

void LoadingManager::OnSceneLoaded(engine::Scene&) {
  // The engine makes the loaded scene the active one; only stop listening.
  listening_ = false;
  engine::Scenes().sceneLoaded.Unsubscribe(this);
}

engine::Routine LoadingManager::FadeOverlay(float from, float to) {
  if (!fadeOverlay) co_return;
  for (float t = 0; t < fadeDuration; t += engine::Time::unscaledDeltaTime()) {
    // Checked again after each frame, as the overlay may be destroyed while the fade is suspended.
    if (!fadeOverlay) co_return;
    fadeOverlay->color.a = from + (to - from) * (fadeDuration > 0 ? t / fadeDuration : 1.0f);
    co_await engine::NextFrame();
  }
  // The loop ends before t reaches fadeDuration, so the exact end value is set here; with a
  // duration of 0 this is the whole fade.
  if (fadeOverlay) fadeOverlay->color.a = to;
}

engine::Routine LoadingManager::LoadAsync(int levelNum) {
  if (progressBar) progressBar->fillAmount = 0;
  if (loadingText) loadingText->text = "Loading...";
  co_await engine::NextFrame();
  co_await FadeOverlay(1.0f, 0.0f);
  operation_ = engine::Scenes().LoadSceneAsync(levelNum);
  if (!operation_) co_return;
  // Holds the finished scene back until the closing fade is done; meanwhile a progress of 0.9
  // counts as loaded.
  operation_->allowSceneActivation = false;
  // Below any real progress, so the first value is drawn even if it is 0.
  float shown = -1.0f;
  while (operation_->progress < 0.9f) {
    if (operation_->progress != shown && progressBar) progressBar->fillAmount = shown = operation_->progress;
    co_await engine::NextFrame();
  }
  if (progressBar) progressBar->fillAmount = 1.0f;
  if (loadingText) loadingText->text = "Complete";
  co_await engine::WaitForSecondsRealtime(waitOnLoadEnd);
  co_await FadeOverlay(0.0f, 1.0f);
  co_await engine::WaitForSecondsRealtime(fadeDuration);
  operation_->allowSceneActivation = true;
}
