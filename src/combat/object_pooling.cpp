/*
 * Keeps a ring of reusable copies for each registered name. Start registers the configured
 * entries, and Instantiate then walks each ring, moving and reactivating one copy per call. A name
 * has to be registered before it is asked for.
 */
#include "combat/object_pooling.h"

#include <algorithm>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"

namespace {
const engine::CachedFind<vx_ObjectPooling> cachedPool{true};
}

vx_ObjectPooling* vx_ObjectPooling::Instance() { return cachedPool.get(); }

void vx_ObjectPooling::Start() {
  for (const PreRegister& entry : RegistreOnStart) RegisterObject(entry.Name, entry.Prefab, entry.Lenght);
}

// Copies become children of the pool object and stay inactive until handed out.
engine::GameObject* vx_ObjectPooling::CreateCopy(const PoolObject& pool) {
  engine::GameObject* copy = engine::Instantiate(pool.Prefab, &transform());
  if (copy) copy->SetActive(false);
  return copy;
}

void vx_ObjectPooling::RegisterObject(const std::string& _name, const std::string& prefab, int count) {
  if (prefab.empty() || !engine::HasTemplate(prefab)) {
    engine::Debug::LogError("Can't pooled the prefab for: " + _name + " because the prefab has not been assigned.");
    return;
  }
  PoolObject pool{_name, prefab, {}, 0};
  // At least one copy is made even for a count of 0, so the modulo in Instantiate never divides by
  // zero.
  for (int i = 0; i < std::max(count, 1); ++i) pool.PoolList.emplace_back(CreateCopy(pool));
  PoolObjectList.push_back(std::move(pool));
}

engine::GameObject* vx_ObjectPooling::Instantiate(std::string_view objectName, engine::Vector3 position,
                                                  engine::Quaternion rotation) {
  // If a name was registered twice, the first entry serves all requests.
  auto pool = std::find_if(PoolObjectList.begin(), PoolObjectList.end(),
                           [&](const PoolObject& p) { return p.Name == objectName; });
  if (pool == PoolObjectList.end()) {
    engine::Debug::LogWarning("Object " + std::string(objectName) + " has not been register for pooling.");
    return nullptr;
  }
  engine::Handle<engine::GameObject>& slot = pool->PoolList[pool->CurrentPool];
  // A copy destroyed since its last use is replaced in its slot.
  if (!slot) slot = engine::Handle<engine::GameObject>(CreateCopy(*pool));
  engine::GameObject* copy = slot.get();
  // With three copies the index runs 0, 1, 2, 0; it advances even when creation failed, so a bad
  // slot cannot block the ring.
  pool->CurrentPool = (pool->CurrentPool + 1) % pool->PoolList.size();
  if (!copy) return nullptr;
  // Reactivating a copy that is still out restarts it where it is asked to be.
  copy->SetActive(false);
  copy->transform().SetPositionAndRotation(position, rotation);
  copy->SetActive(true);
  return copy;
}
