// Data assets and object templates.
//
// Data assets are JSON files under the device's data dir (`Device::options().dataDir`): the asset
// "GameData" is `data/GameData.json`, "templates/Player1" is `data/templates/Player1.json`. An
// asset is read once per device and kept; typed loading converts it once to a record that has a
// nlohmann-style `from_json(const nlohmann::json&, T&)` and keeps that too, so every caller of
// `Resources::Load<vx_GameData>("GameData")` on a device gets the same object. A missing file or
// bad data is a logged error naming the file and the problem, and the load answers null. The
// parsed JSON is read-only and shared by the devices of a process that read the same text.
//
// Object templates are code that builds a game object tree, registered process-wide by name
// (`RegisterTemplate`), optionally reading `data/templates/<name>.json`. `Instantiate(name, ...)`
// builds the tree inside a build scope, so its behaviours wake (Awake, OnEnable) only once the
// whole tree exists, already at its position.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/math.h"

namespace engine {

class GameObject;
class Transform;

// An asynchronous load: progress climbs over a few frames; once isDone, `asset()` is the loaded
// JSON (null when the load failed) and `Get<T>()` the typed record.
class ResourceRequest {
 public:
  explicit ResourceRequest(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  float progress() const { return progress_; }
  bool isDone() const { return isDone_; }
  const nlohmann::json* asset() const { return asset_; }
  // The typed record of the loaded asset on the current device (null until done or on failure).
  template <class T>
  T* Get() const;

 private:
  friend class ResourceCache;
  std::string name_;
  float progress_ = 0.0f;
  bool isDone_ = false;
  const nlohmann::json* asset_ = nullptr;
};

// The loaded assets of one device (a device system; use the Resources facade in game code).
class ResourceCache : public DeviceSystem {
 public:
  explicit ResourceCache(Device& device) : device_(device) {}

  // The asset's JSON, read on first use; null (with a logged error) when missing or malformed.
  const nlohmann::json* LoadJson(std::string_view name);
  // Like LoadJson, but a missing file is not an error (optional data such as template data).
  const nlohmann::json* FindJson(std::string_view name);
  bool Exists(std::string_view name) const;
  std::filesystem::path PathOf(std::string_view name) const;

  template <class T>
  T* Load(std::string_view name) {
    const std::string key(name);
    const std::type_index type(typeid(T));
    if (auto it = typed_.find({key, type}); it != typed_.end()) return static_cast<T*>(it->second.get());
    const nlohmann::json* json = LoadJson(name);
    if (!json) return nullptr;
    auto record = std::make_shared<T>();
    try {
      json->get_to(*record);
    } catch (const std::exception& e) {
      ReportBadData(name, e.what());
      return nullptr;
    }
    typed_[{key, type}] = record;
    return record.get();
  }

  std::shared_ptr<ResourceRequest> LoadAsync(std::string_view name);
  // Forgets every loaded asset (the next load reads the files again).
  void UnloadAll();

  void BeginFrame() override;

 private:
  struct TypedKey {
    std::string name;
    std::type_index type;
    bool operator==(const TypedKey& o) const { return name == o.name && type == o.type; }
  };
  struct TypedKeyHash {
    std::size_t operator()(const TypedKey& k) const {
      return std::hash<std::string>()(k.name) ^ (k.type.hash_code() * 31);
    }
  };
  const nlohmann::json* Read(std::string_view name, bool missingIsError);
  void ReportBadData(std::string_view name, const std::string& problem);

  Device& device_;
  std::unordered_map<std::string, std::shared_ptr<const nlohmann::json>> json_;
  std::unordered_map<TypedKey, std::shared_ptr<void>, TypedKeyHash> typed_;
  std::vector<std::shared_ptr<ResourceRequest>> pending_;
};

// The game's spelling, on the current device.
struct Resources {
  static const nlohmann::json* LoadJson(std::string_view name) { return Cache().LoadJson(name); }
  template <class T>
  static T* Load(std::string_view name) {
    return Cache().Load<T>(name);
  }
  static std::shared_ptr<ResourceRequest> LoadAsync(std::string_view name) { return Cache().LoadAsync(name); }
  static ResourceCache& Cache() { return Device::Current().System<ResourceCache>(); }
};

template <class T>
T* ResourceRequest::Get() const {
  return isDone_ && asset_ ? Resources::Load<T>(name_) : nullptr;
}

// Builds the content of a template's root object: its components and children. `data` is the
// JSON of data/templates/<name>.json, or null when there is none.
using TemplateBuilder = std::function<void(GameObject& root, const nlohmann::json& data)>;

// Registers (or replaces) a template for the whole process.
void RegisterTemplate(std::string name, TemplateBuilder builder);
bool HasTemplate(std::string_view name);
std::vector<std::string> TemplateNames();

// Builds template `name` as "<name>(Clone)" at the world pose, under `parent` (in the parent's
// scene) or at the root of the active scene. An unknown template is a logged error and null.
GameObject* Instantiate(std::string_view name, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
GameObject* Instantiate(std::string_view name, Transform* parent = nullptr);

}  // namespace engine
