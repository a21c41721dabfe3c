#include "platform/engine/resources.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace engine {

namespace {

// Asset names are relative paths below the data dir; anything that could leave it is refused.
bool IsSafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  const std::filesystem::path path(name);
  for (const auto& part : path)
    if (part == ".." || part == ".") return false;
  return true;
}

// Asynchronous loads report progress over this many frames before they complete.
constexpr int kAsyncFrames = 2;

// The parsed documents of the process by their text, so that devices reading the same asset
// (every client of a many-device match) parse and hold it once. A document is never written
// after it is parsed; the lock only guards the table, which devices on several threads share.
class ParsedTexts {
 public:
  // The document of `text`; throws nlohmann::json::parse_error on bad text.
  std::shared_ptr<const nlohmann::json> Parse(const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = documents_.find(text); it != documents_.end())
        if (auto shared = it->second.lock()) return shared;
    }
    auto parsed = std::make_shared<const nlohmann::json>(nlohmann::json::parse(text));
    std::lock_guard lock(mutex_);
    std::erase_if(documents_, [](const auto& entry) { return entry.second.expired(); });
    // Another device may have parsed the same text meanwhile: both documents are equal.
    documents_[text] = parsed;
    return parsed;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<const nlohmann::json>, std::less<>> documents_;
};

ParsedTexts& Parsed() {
  static ParsedTexts parsed;
  return parsed;
}

}  // namespace

std::filesystem::path ResourceCache::PathOf(std::string_view name) const {
  return device_.options().dataDir / (std::string(name) + ".json");
}

bool ResourceCache::Exists(std::string_view name) const {
  std::error_code ec;
  if (!IsSafeName(name)) return false;
  return device_.options().assetTexts.count(std::string(name)) || std::filesystem::is_regular_file(PathOf(name), ec);
}

const nlohmann::json* ResourceCache::LoadJson(std::string_view name) { return Read(name, true); }
const nlohmann::json* ResourceCache::FindJson(std::string_view name) { return Read(name, false); }

const nlohmann::json* ResourceCache::Read(std::string_view name, bool missingIsError) {
  if (auto it = json_.find(std::string(name)); it != json_.end()) return it->second.get();
  if (!IsSafeName(name)) {
    device_.log().Write(LogLevel::Error, "Resource name '" + std::string(name) + "' is not a valid asset name.");
    return nullptr;
  }
  std::stringstream text;
  if (auto given = device_.options().assetTexts.find(std::string(name)); given != device_.options().assetTexts.end()) {
    text << given->second;
  } else {
    const std::filesystem::path path = PathOf(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      if (missingIsError)
        device_.log().Write(LogLevel::Error,
                            "Resource '" + std::string(name) + "' not found: cannot read '" + path.string() + "'.");
      return nullptr;
    }
    text << in.rdbuf();
  }
  try {
    auto json = Parsed().Parse(text.str());
    const nlohmann::json* result = json.get();
    json_[std::string(name)] = std::move(json);
    return result;
  } catch (const nlohmann::json::parse_error& e) {
    ReportBadData(name, e.what());
    return nullptr;
  }
}

void ResourceCache::ReportBadData(std::string_view name, const std::string& problem) {
  device_.log().Write(LogLevel::Error, "Resource '" + std::string(name) + "' in '" + PathOf(name).string() +
                                           "' has bad data: " + problem);
}

std::shared_ptr<ResourceRequest> ResourceCache::LoadAsync(std::string_view name) {
  auto request = std::make_shared<ResourceRequest>(std::string(name));
  pending_.push_back(request);
  return request;
}

void ResourceCache::BeginFrame() {
  // Each pending request advances one step per frame and completes on its last step.
  std::erase_if(pending_, [this](const std::shared_ptr<ResourceRequest>& request) {
    request->progress_ += 1.0f / kAsyncFrames;
    if (request->progress_ < 1.0f - 1e-6f) return false;
    request->asset_ = LoadJson(request->name_);
    request->progress_ = 1.0f;
    request->isDone_ = true;
    return true;
  });
}

void ResourceCache::UnloadAll() {
  typed_.clear();
  json_.clear();
}

// --- templates ---------------------------------------------------------------------------------

static std::map<std::string, TemplateBuilder, std::less<>>& Templates() {
  static std::map<std::string, TemplateBuilder, std::less<>> templates;
  return templates;
}

void RegisterTemplate(std::string name, TemplateBuilder builder) { Templates()[std::move(name)] = std::move(builder); }

bool HasTemplate(std::string_view name) { return Templates().find(name) != Templates().end(); }

std::vector<std::string> TemplateNames() {
  std::vector<std::string> names;
  for (const auto& [name, builder] : Templates()) names.push_back(name);
  return names;
}

GameObject* Instantiate(std::string_view name, Vector3 position, Quaternion rotation, Transform* parent) {
  auto it = Templates().find(name);
  if (it == Templates().end()) {
    Debug::LogError("Template '" + std::string(name) + "' is not registered; nothing was instantiated.");
    return nullptr;
  }
  static const nlohmann::json noData;
  const nlohmann::json* data = Resources::Cache().FindJson("templates/" + std::string(name));
  Scene& scene = parent ? parent->gameObject().scene() : ActiveScene();
  GameObject* root;
  {
    BuildScope build(scene);
    root = &scene.CreateGameObject(std::string(name) + "(Clone)");
    if (parent) root->transform().SetParent(parent, false);
    root->transform().SetPositionAndRotation(position, rotation);
    it->second(*root, data ? *data : noData);
  }
  return IsAlive(root) ? root : nullptr;
}

GameObject* Instantiate(std::string_view name, Transform* parent) {
  return Instantiate(name, parent ? parent->position() : Vector3::zero(),
                     parent ? parent->rotation() : Quaternion::identity(), parent);
}

}  // namespace engine
