/*
 * Switches the active scene and keeps a second, persistent scene that outlives the switches. Load
 * requests are checked against the registered builders, then carried out at once or queued.
 * EndOfFrame takes the queue from its front, and both routes end in SwitchTo, which tears down the
 * old scene and builds the new one. The free functions at the end reach the manager through the
 * current device.
 */
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace engine {

SceneManager::SceneManager(Device& device)
    : device_(device),
      active_(std::make_unique<Scene>(device, "Untitled", -1)),
      persistent_(std::make_unique<Scene>(device, "DontDestroyOnLoad", -1)) {}

SceneManager::~SceneManager() { UnloadAll(); }

void SceneManager::UnloadAll() {
  if (active_) active_->DestroyAll();
  if (persistent_) persistent_->DestroyAll();
  pending_.clear();
}

void SceneManager::SetBuildScenes(std::vector<std::string> names) { buildScenes_ = std::move(names); }

void SceneManager::RegisterScene(std::string name, Builder builder) { builders_[std::move(name)] = std::move(builder); }

bool SceneManager::HasScene(std::string_view name) const { return builders_.count(std::string(name)) > 0; }

std::string SceneManager::NameOf(int buildIndex) const {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildScenes_.size())) return {};
  return buildScenes_[static_cast<std::size_t>(buildIndex)];
}

static void LogUnknownScene(std::string_view what) {
  std::string message = "Scene '";
  message.append(what).append("' couldn't be loaded because it has not been added to the build settings.");
  Debug::LogError(std::move(message));
}

void SceneManager::LoadScene(std::string_view name) {
  if (!HasScene(name)) return LogUnknownScene(name);
  // A null operation marks a plain load: EndOfFrame gives it no progress steps and switches as
  // soon as it is at the front.
  if (device_.loadsWait()) {
    pending_.push_back({std::string(name), nullptr});
  } else {
    SwitchTo(std::string(name));
  }
}

void SceneManager::LoadScene(int buildIndex) {
  const std::string name = NameOf(buildIndex);
  if (name.empty()) return LogUnknownScene("build index " + std::to_string(buildIndex));
  LoadScene(name);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
  auto operation = std::make_shared<AsyncOperation>();
  if (!HasScene(name)) {
    LogUnknownScene(name);
    return nullptr;
  }
  pending_.push_back({std::string(name), operation});
  return operation;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
  const std::string name = NameOf(buildIndex);
  if (name.empty()) {
    LogUnknownScene("build index " + std::to_string(buildIndex));
    return nullptr;
  }
  return LoadSceneAsync(name);
}

void SceneManager::DontDestroyOnLoad(GameObject& object) {
  Transform& root = object.transform().root();
  // A child is not refused: after the warning its whole hierarchy moves, from the root down.
  if (&root != &object.transform()) Debug::LogWarning("DontDestroyOnLoad only works for root GameObjects.");
  persistent_->Adopt(root.gameObject());
}

void SceneManager::EndOfFrame() {
  // One load at a time, in the order asked; an asynchronous load holds the queue until it may
  // activate.
  if (pending_.empty()) return;
  PendingLoad& next = pending_.front();
  if (next.operation) {
    AsyncOperation& op = *next.operation;
    // Three calls reach the limit (0.3, 0.6, 0.9), so a load that may activate switches in the
    // third.
    op.progress = std::min(0.9f, op.progress + 0.3f);
    if (op.progress < 0.9f || !op.allowSceneActivation) return;
  }
  // The entry leaves the queue before the switch, because a builder or sceneLoaded handler may ask
  // for another load, and growing the vector would invalidate `next`.
  PendingLoad load = std::move(next);
  pending_.erase(pending_.begin());
  SwitchTo(load.name);
  if (load.operation) {
    load.operation->progress = 1.0f;
    load.operation->isDone = true;
  }
}

void SceneManager::SwitchTo(const std::string& name) {
  int index = -1;
  // Without a break, the last of several equal names gives the index; an unlisted scene keeps -1.
  for (std::size_t i = 0; i < buildScenes_.size(); ++i)
    if (buildScenes_[i] == name) index = static_cast<int>(i);
  // The new scene is in place before the old one is torn down, so code that asks for the active
  // scene during DestroyAll finds one.
  std::unique_ptr<Scene> old = std::move(active_);
  active_ = std::make_unique<Scene>(device_, name, index);
  device_.SceneShapeChanged();
  old->DestroyAll();
  old.reset();
  {
    // The builder's objects wake when this scope closes, ahead of sceneLoaded.
    BuildScope build(*active_);
    builders_[name](*active_);
  }
  sceneLoaded.Raise(*active_);
}

Scene& ActiveScene() { return Device::Current().scenes().GetActiveScene(); }
SceneManager& Scenes() { return Device::Current().scenes(); }

void Destroy(Object* object, float delay) {
  if (!IsAlive(object)) return;
  Scene* scene = nullptr;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    scene = &go->scene();
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    scene = &c->gameObject().scene();
  } else {
    return;
  }
  // The due time is on the scaled clock: a delay of 1.5 asked at 12.0 is due at 13.5.
  scene->QueueDestroy(*object, scene->device().clock().time + static_cast<double>(delay));
}

void DontDestroyOnLoad(GameObject& object) { Scenes().DontDestroyOnLoad(object); }

}  // namespace engine
