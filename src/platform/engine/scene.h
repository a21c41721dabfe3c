// Scenes own game objects and run their frame passes; the scene manager holds the build list,
// loads scenes by name or index (replacing the current one), asynchronously with progress and
// held-back activation, and keeps the objects marked to survive loads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/system_registry.h"

namespace engine {

class Device;

// A per-scene service (the physics world, the navigation mesh), created on first use by
// `Scene::System<T>()` from `T(Scene&)`. FixedStep runs after the behaviours' FixedUpdate in each
// physics step; Frame after Update.
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  virtual void FixedStep(float /*dt*/) {}
  virtual void Frame() {}
};

class Scene {
 public:
  Scene(Device& device, std::string name, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  Device& device() const { return device_; }

  GameObject& CreateGameObject(std::string name = "GameObject");
  // Root objects in creation order.
  std::vector<GameObject*> GetRootGameObjects() const;
  // Every live object, in creation order.
  std::vector<GameObject*> objects() const;
  std::size_t objectCount() const { return objects_.size(); }
  // The first live object, in creation order, that `match` accepts (no copy of the list).
  // `match` must not create or destroy objects.
  template <class F>
  GameObject* FindObject(F&& match) const {
    for (const auto& go : objects_)
      if (go && go->alive() && match(*go)) return go.get();
    return nullptr;
  }
  // Every live object with this tag, in creation order (no scan of the other objects). Objects
  // keep their default tag "Untagged" unindexed, so that one is found by a scan.
  template <class F>
  void ForEachWithTag(std::string_view tag, F&& visit) const {
    if (tag == kUntagged) {
      for (const auto& go : objects_)
        if (go && go->alive() && go->CompareTag(tag)) visit(*go);
      return;
    }
    const auto list = tagged_.find(tag);
    if (list == tagged_.end()) return;
    for (GameObject* go : list->second)
      if (go->alive()) visit(*go);
  }
  static constexpr std::string_view kUntagged = "Untagged";

  template <class T>
  T& System() {
    return systems_.Get<T>(*this);
  }
  template <class T>
  T* FindSystem() const {
    return systems_.Find<T>();
  }

  // While a build is open, new objects wait for their callbacks; closing the outermost build
  // wakes them in creation order (Awake, OnEnable), as a loaded scene or an instantiated
  // template wakes only once it is complete.
  void BeginBuild() { ++buildDepth_; }
  void EndBuild();
  bool building() const { return buildDepth_ > 0; }

  // Frame passes, called by the device.
  void RunStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  void RunSystemsFixedStep(float dt);
  void RunSystemsFrame();
  // Destroys what is due: queued destructions and delayed ones whose time has come.
  void FlushDestroyed(double now);

  void QueueDestroy(Object& object, double when);
  // Destroys every object at once (scene unload, device shutdown).
  void DestroyAll();

  // Moves a root object and its descendants into this scene.
  void Adopt(GameObject& root);

 private:
  friend class GameObject;
  friend class Behaviour;

  void Register(Behaviour& b);
  void Unregister(Behaviour& b);
  void DestroyNow(GameObject& go);
  // The object's slot among objects_, or objects_.size() when it has none.
  std::size_t SlotOf(const GameObject& go) const;
  void DestroyComponentNow(Component& c);
  // The tag index: objects by tag, each list in creation order.
  void Tag(GameObject& go);
  void Untag(GameObject& go);
  template <class F>
  void Pass(std::vector<Behaviour*>& list, F&& call);

  Device& device_;
  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::uint64_t nextOrder_ = 0;
  struct TagHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<GameObject*>, TagHash, std::equal_to<>> tagged_;
  std::vector<GameObject*> awaitingWake_;
  std::vector<Behaviour*> pendingStart_, updates_, fixedUpdates_, lateUpdates_;
  struct PendingDestroy {
    std::shared_ptr<LifeBlock> target;
    double when;
  };
  std::vector<PendingDestroy> pendingDestroy_;
  SystemRegistry<SceneSystem> systems_;
  int buildDepth_ = 0;
  int passDepth_ = 0;
  bool listsDirty_ = false;
  bool objectsDirty_ = false;
};

// Opens a build on a scene for a scope (see Scene::BeginBuild).
class BuildScope {
 public:
  explicit BuildScope(Scene& scene) : scene_(scene) { scene_.BeginBuild(); }
  ~BuildScope() { scene_.EndBuild(); }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

 private:
  Scene& scene_;
};

// The progress of an asynchronous scene load. Progress climbs to 0.9 over a few frames; the
// scene is switched in only when activation is allowed, after which progress is 1 and isDone.
struct AsyncOperation {
  float progress = 0.0f;
  bool isDone = false;
  bool allowSceneActivation = true;
};

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;

  explicit SceneManager(Device& device);
  ~SceneManager();

  // The build list: scene names in build-index order.
  void SetBuildScenes(std::vector<std::string> names);
  const std::vector<std::string>& buildScenes() const { return buildScenes_; }
  // What a scene holds when it loads.
  void RegisterScene(std::string name, Builder builder);
  bool HasScene(std::string_view name) const;

  // Replaces the active scene. Inside a frame the switch happens at the end of the frame;
  // outside one it happens at once. An unknown name or index is logged and ignored.
  void LoadScene(std::string_view name);
  void LoadScene(int buildIndex);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);

  Scene& GetActiveScene() { return *active_; }
  // Objects kept across loads live here.
  Scene& persistentScene() { return *persistent_; }
  void DontDestroyOnLoad(GameObject& object);

  // Raised after a scene has loaded and its objects are awake: (scene).
  Event<Scene&> sceneLoaded;

  // The active scene then the persistent one, for frame passes and finds.
  template <class F>
  void ForEachScene(F&& f) {
    f(*active_);
    f(*persistent_);
  }
  // Called by the device at the end of each frame.
  void EndOfFrame();
  void UnloadAll();

 private:
  struct PendingLoad {
    std::string name;
    std::shared_ptr<AsyncOperation> operation;
  };
  std::string NameOf(int buildIndex) const;
  void SwitchTo(const std::string& name);

  Device& device_;
  std::vector<std::string> buildScenes_;
  std::unordered_map<std::string, Builder> builders_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::vector<PendingLoad> pending_;
};

// Destroys an object (a game object with its children, or one component) at the end of the
// frame, or `delay` seconds of game time later.
void Destroy(Object* object, float delay = 0.0f);
inline void Destroy(Object& object, float delay = 0.0f) { Destroy(&object, delay); }
void DontDestroyOnLoad(GameObject& object);

// Finds components by type in the active scene and the kept-across-loads scene.
template <class T>
T* FindObjectOfType(bool includeInactive = false);
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

Scene& ActiveScene();
SceneManager& Scenes();

template <class T>
T* FindObjectOfType(bool includeInactive) {
  T* found = nullptr;
  Scenes().ForEachScene([&](Scene& scene) {
    if (found) return;
    scene.FindObject([&](const GameObject& go) {
      if (!includeInactive && !go.activeInHierarchy()) return false;
      return (found = go.GetComponent<T>()) != nullptr;
    });
  });
  return found;
}

// FindObjectOfType for lookups made every frame (a manager's Instance()), kept per device: what
// was found is kept while it lives (and, when inactive objects do not count, while it is
// active); that nothing was found is kept until the scenes change shape
// (Device::sceneShapeVersion), so a missing manager costs one scan per change rather than one
// per call.
template <class T>
class CachedFind {
 public:
  explicit CachedFind(bool includeInactive = false) : includeInactive_(includeInactive) {}

  T* get() const {
    Entry& entry = entry_.get();
    if (T* kept = entry.found.get(); kept && (includeInactive_ || kept->gameObject().activeInHierarchy())) return kept;
    const std::uint64_t version = Device::Current().sceneShapeVersion();
    if (!entry.found && entry.missVersion == version) return nullptr;
    T* found = FindObjectOfType<T>(includeInactive_);
    entry = Entry{found, version};
    return found;
  }

 private:
  struct Entry {
    Handle<T> found;
    std::uint64_t missVersion = ~std::uint64_t{0};
  };
  DeviceLocal<Entry> entry_;
  bool includeInactive_;
};

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  Scenes().ForEachScene([&](Scene& scene) {
    scene.FindObject([&](const GameObject& go) {
      if (includeInactive || go.activeInHierarchy())
        for (const auto& c : go.components())
          if (c->alive())
            if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
      return false;
    });
  });
  return out;
}

}  // namespace engine
