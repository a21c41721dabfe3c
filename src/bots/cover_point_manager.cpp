/*
 * Keeps the list of cover points found under the manager's object and answers three kinds of
 * search over it. Each search walks the whole list, passes over points that are gone or owned, and
 * measures straight-line distances. A search reserves nothing: until a point's Owner is set, the
 * next search can return the same point again.
 */
#include "bots/cover_point_manager.h"

#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"

namespace {
const engine::CachedFind<vx_CoverPointManager> cachedInstance{true};
}

engine::Vector3 vx_CoverPoint::position() const { return transform().position(); }

vx_CoverPointManager* vx_CoverPointManager::Instance() { return cachedInstance.get(); }

void vx_CoverPointManager::Awake() {
  // Emptied first, so running this again rebuilds the list instead of doubling it.
  AllCovers.clear();
  for (vx_CoverPoint* point : gameObject().GetComponentsInChildren<vx_CoverPoint>(true)) AllCovers.emplace_back(point);
}

vx_CoverPoint* vx_CoverPointManager::GetCoverOnRadius(engine::Vector3 from, float radius) const {
  std::vector<vx_CoverPoint*> near;
  for (const auto& cover : AllCovers)
    if (cover && cover->isFree() && engine::Vector3::Distance(cover->position(), from) <= radius) near.push_back(cover.get());
  // Has to come before the draw, which needs at least one entry to pick from.
  if (near.empty()) return nullptr;
  return near[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(near.size())))];
}

vx_CoverPoint* vx_CoverPointManager::GetCloseCover(engine::Vector3 from, float radius, const vx_CoverPoint* except) const {
  vx_CoverPoint* best = nullptr;
  // Starting at the radius lets one comparison serve as both range check and minimum. With a
  // radius of 10, points at 12, 8 and 8 give the second 8, because an equal distance replaces the
  // earlier find.
  float bestDistance = radius;
  for (const auto& cover : AllCovers) {
    if (!cover || !cover->isFree() || cover.get() == except) continue;
    const float d = engine::Vector3::Distance(cover->position(), from);
    if (d <= bestDistance) {
      bestDistance = d;
      best = cover.get();
    }
  }
  return best;
}

vx_CoverPoint* vx_CoverPointManager::GetCoverTowards(engine::Vector3 from, engine::Vector3 target, float radius,
                                                     float keepAway) const {
  const float current = engine::Vector3::Distance(from, target);
  vx_CoverPoint* best = nullptr;
  float bestToTarget = engine::Mathf::Infinity;
  for (const auto& cover : AllCovers) {
    if (!cover || !cover->isFree()) continue;
    const engine::Vector3 at = cover->position();
    const float toTarget = engine::Vector3::Distance(at, target);
    // Say the bot is 30 from the target, with a radius of 25 and a keepAway of 8. Reachable points
    // 20 and 12 from the target qualify and the one at 12 wins; one at 6 is too near, and one at
    // 30 gains nothing.
    if (engine::Vector3::Distance(at, from) > radius || toTarget >= current || toTarget < keepAway) continue;
    if (toTarget < bestToTarget) {
      bestToTarget = toTarget;
      best = cover.get();
    }
  }
  return best;
}
