/*
 * Places a few boxes, a capsule and a mesh in an empty scene and checks what rays, sphere casts,
 * line casts and overlap tests report about them. Most tests query straight after placing the
 * colliders, without a step, and take the expected distances from the box faces: a box centred at
 * z = 10 with depth 1 is hit at 9.5. Later tests check that queries follow moved, scaled, disabled
 * and destroyed colliders. The last compares the nearest-hit query that skips a hierarchy with a
 * search through the full hit list.
 */
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace physics_test {
namespace {

using physics::Physics;
using physics::QueryTriggerInteraction;
using physics::RaycastHit;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Queries : public PhysicsTest {};

TEST_F(Queries, RayHitsNearestSurfaceWithPointNormalDistanceAndObject) {
  GameObject& parent = GameObject::Create("root");
  GameObject& wall = Box({0, 0, 10}, {4, 4, 1}, "wall");
  wall.SetTag("Metal");
  wall.transform().SetParent(&parent.transform());
  // Stands behind the wall on the same line, so a query that returned just some hit instead of the
  // nearest could pick it.
  Box({0, 0, 20}, {4, 4, 1}, "far");
  RaycastHit hit;
  ASSERT_TRUE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  EXPECT_EQ(hit.point, Vector3(0, 0, 9.5f));
  EXPECT_EQ(hit.normal, Vector3(0, 0, -1));
  EXPECT_EQ(hit.gameObject(), &wall);
  EXPECT_EQ(hit.tag(), "Metal");
  EXPECT_EQ(hit.root(), &parent.transform());
  // The wall has a collider but no Rigidbody, so the hit has no body to name.
  EXPECT_EQ(hit.rigidbody(), nullptr);
  EXPECT_FALSE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, 9.0f)) << "short of the wall";
  EXPECT_FALSE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, -1})) << "nothing behind";
}

TEST_F(Queries, LayerMasksAndIgnoreRaycastLayer) {
  Box({0, 0, 5}, {4, 4, 1}, "ignored", physics::kIgnoreRaycastLayer);
  Box({0, 0, 10}, {4, 4, 1}, "player", physics::kPlayerLayer);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.gameObject()->name(), "player") << "Ignore Raycast is outside the default mask";
  // Neither box is on the default layer, so a mask with that bit alone leaves nothing to hit.
  EXPECT_FALSE(
      Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, 1u << physics::kDefaultLayer));
  ASSERT_TRUE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, physics::kAllLayers));
  EXPECT_EQ(hit.gameObject()->name(), "ignored");
  EXPECT_EQ(physics::LayerMask::NameToLayer("Ignore Raycast"), 2);
  // A mask has one bit per layer number: 0 and 4 give 1 + 16 = 17.
  EXPECT_EQ(physics::LayerMask::GetMask({"Default", "Water"}).value, (1u << 0) | (1u << 4));
}

TEST_F(Queries, TriggerRuleDecidesWhetherTriggersAreHit) {
  // The trigger stands in front of the wall, so the name of the nearest hit tells whether triggers
  // counted.
  TriggerBox({0, 0, 5}, {4, 4, 1});
  Box({0, 0, 10}, {4, 4, 1}, "wall");
  RaycastHit hit;
  struct Case {
    QueryTriggerInteraction rule;
    bool global;
    const char* expected;
  };
  // UseGlobal is tried with both settings. The two explicit rules are each paired with the
  // opposite global setting, so a rule that failed to override it would give the wrong name.
  for (const Case& c : {Case{QueryTriggerInteraction::UseGlobal, true, "zone"},
                        Case{QueryTriggerInteraction::UseGlobal, false, "wall"},
                        Case{QueryTriggerInteraction::Ignore, true, "wall"},
                        Case{QueryTriggerInteraction::Collide, false, "zone"}}) {
    Physics::Of(engine::ActiveScene()).SetQueriesHitTriggers(c.global);
    ASSERT_TRUE(
        Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, physics::kAllLayers, c.rule));
    EXPECT_EQ(hit.gameObject()->name(), c.expected);
  }
}

TEST_F(Queries, RaycastAllReturnsEveryColliderOnceNearestFirst) {
  // Created in the order c, a, b, so neither creation order nor its reverse gives the expected a,
  // b, c.
  Box({0, 0, 15}, {4, 4, 1}, "c");
  Box({0, 0, 5}, {4, 4, 1}, "a");
  TriggerBox({0, 0, 10}, {4, 4, 1}, "b");
  auto hits = Physics::Of(engine::ActiveScene()).RaycastAll({0, 0, 0}, {0, 0, 1});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].gameObject()->name(), "a");
  EXPECT_EQ(hits[1].gameObject()->name(), "b");
  EXPECT_EQ(hits[2].gameObject()->name(), "c");
  // Only a remains: b is a trigger and ignored, and c begins at 14.5, beyond the length of 12.
  EXPECT_EQ(Physics::Of(engine::ActiveScene())
                .RaycastAll({0, 0, 0}, {0, 0, 1}, 12.0f, physics::kAllLayers, QueryTriggerInteraction::Ignore)
                .size(),
            1u);
}

TEST_F(Queries, SphereCastTravelsUntilTheSphereTouchesAndSkipsWhatItStartsIn) {
  Box({0, -0.5f, 0}, {10, 1, 10}, "floor");
  GameObject& body = GameObject::Create("self");
  body.transform().SetPosition({0, 1, 0});
  // The cast below starts at this capsule's centre. It must pass over the collider it starts in
  // and go on to the floor.
  body.AddComponent<physics::CapsuleCollider>();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Of(engine::ActiveScene()).SphereCast({0, 1, 0}, 0.25f, {0, -1, 0}, hit, 5.0f));
  EXPECT_EQ(hit.gameObject()->name(), "floor");
  // The distance is how far the sphere's centre travels: from y = 1 down to 0.25, where its
  // underside touches the floor at 0.
  EXPECT_NEAR(hit.distance, 0.75f, 0.01f);
  EXPECT_NEAR(hit.point.y, 0.0f, 0.01f);
  EXPECT_EQ(hit.normal, Vector3(0, 1, 0));
  // After 0.5 the centre is at y = 0.5 and the underside still 0.25 above the floor.
  EXPECT_FALSE(Physics::Of(engine::ActiveScene()).SphereCast({0, 1, 0}, 0.25f, {0, -1, 0}, hit, 0.5f))
      << "floor out of reach";
}

TEST_F(Queries, LinecastAndOverlapSphere) {
  Box({0, 0, 5}, {1, 1, 1}, "a");
  Box({3, 0, 5}, {1, 1, 1}, "b");
  TriggerBox({0, 0, -5}, {1, 1, 1});
  EXPECT_TRUE(Physics::Of(engine::ActiveScene()).Linecast({0, 0, 0}, {0, 0, 10}));
  // The segment ends at z = 4, before the box's front face at 4.5.
  EXPECT_FALSE(Physics::Of(engine::ActiveScene()).Linecast({0, 0, 0}, {0, 0, 4}));
  // The nearest faces are at x = 0.5 and 2.5, each 1.0 from the centre, so a radius of 1.1 just
  // reaches both boxes.
  auto near = Physics::Of(engine::ActiveScene()).OverlapSphere({1.5f, 0, 5}, 1.1f);
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0]->name(), "a");
  EXPECT_EQ(near[1]->name(), "b");
  EXPECT_EQ(Physics::Of(engine::ActiveScene()).OverlapSphere({0, 0, -5}, 0.2f).size(), 1u);
  EXPECT_TRUE(Physics::Of(engine::ActiveScene())
                  .OverlapSphere({0, 0, -5}, 0.2f, physics::kAllLayers, QueryTriggerInteraction::Ignore)
                  .empty());
  EXPECT_TRUE(Physics::Of(engine::ActiveScene()).OverlapSphere({0, 0, 5}, 2.0f, 1u << physics::kWaterLayer).empty());
}

TEST_F(Queries, MovedDisabledAndDestroyedCollidersAreSeenAtOnce) {
  GameObject& box = Box({0, 0, 5}, {1, 1, 1});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, hit));
  box.transform().SetPosition({0, 0, 8});
  // Brings the new position to the queries without running a step. Enabling and disabling below
  // are expected to show with neither a sync nor a step.
  Physics::Of(engine::ActiveScene()).SyncTransforms();
  ASSERT_TRUE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
  box.GetComponent<physics::BoxCollider>()->SetEnabled(false);
  EXPECT_FALSE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}));
  box.GetComponent<physics::BoxCollider>()->SetEnabled(true);
  EXPECT_TRUE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}));
  engine::Destroy(box);
  // The destroyed box is looked for only after a step, unlike the disabled one.
  Steps(1);
  EXPECT_FALSE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}));
}

// A collider whose scale changed is rebuilt during the sync; the colliders after it are still
// brought up to date by the same sync.
TEST_F(Queries, ScaledAndMovedCollidersAreSeenAfterOneSync) {
  GameObject& grown = Box({0, 0, 5}, {1, 1, 1}, "grown");
  GameObject& moved = Box({10, 0, 5}, {1, 1, 1}, "moved");
  // The step comes first, so the sync below has to update colliders that are already in the world
  // rather than add new ones.
  Steps(1);
  grown.transform().SetLocalScale({4, 4, 4});
  moved.transform().SetPosition({20, 0, 5});
  Physics::Of(engine::ActiveScene()).SyncTransforms();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Of(engine::ActiveScene()).Raycast({0, 0, 0}, {0, 0, 1}, hit));
  // Scaled by 4, the box reaches 2 from its centre at z = 5, so its front face moves from 4.5 to
  // 3.
  EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
  ASSERT_TRUE(Physics::Of(engine::ActiveScene()).Raycast({20, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(&hit.collider->gameObject(), &moved);
  // The moved box must be gone from its old place; the grown one reaches only to x = 2 and cannot
  // be hit here.
  EXPECT_FALSE(Physics::Of(engine::ActiveScene()).Raycast({10, 0, 0}, {0, 0, 1}, hit, 20.0f));
}

// Hits on a mesh name the triangle, every other hit -1 (a box alone, and a box on a rigid body,
// whose part index is not a triangle), whichever query made them.
TEST_F(Queries, MeshCollidersAloneReportTriangles) {
  GameObject& go = GameObject::Create("mesh");
  auto& mesh = go.AddComponent<physics::MeshCollider>();
  // Two triangles form a flat square at y = 0. Their corner order makes both face up, towards the
  // casts that come from above.
  mesh.SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
  Box({20, 0, 0}, {2, 2, 2}, "box");
  GameObject& body = Box({40, 0, 0}, {2, 2, 2}, "body");
  body.AddComponent<physics::Rigidbody>().SetKinematic(true);
  Physics physics = Physics::Of(engine::ActiveScene());
  // The three objects stand far apart along x, so each downward cast meets exactly one collider.
  const struct {
    float x;
    const char* name;
    bool mesh;
  } cases[] = {{1, "mesh", true}, {20, "box", false}, {40, "body", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit ray, sphere;
    ASSERT_TRUE(physics.Raycast({c.x, 5, 0}, {0, -1, 0}, ray));
    ASSERT_TRUE(physics.SphereCast({c.x, 5, 0}, 0.25f, {0, -1, 0}, sphere));
    std::vector<RaycastHit> all = physics.RaycastAll({c.x, 5, 0}, {0, -1, 0});
    ASSERT_EQ(all.size(), 1u);
    // The single ray, the sphere cast and the full list must agree on the triangle rule, so all
    // three hits go through the same checks.
    for (const RaycastHit* hit : {&ray, &sphere, &all[0]}) {
      EXPECT_EQ(hit->gameObject()->name(), c.name);
      if (c.mesh) EXPECT_GE(hit->triangleIndex, 0);
      else EXPECT_EQ(hit->triangleIndex, -1);
    }
  }
  RaycastHit hit;
  ASSERT_TRUE(physics.Raycast({1, 5, -2}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
}


// The nearest hit outside one hierarchy is the first entry of RaycastAll outside it, collider,
// distance, point and normal alike: for rays through a body's own compound and colliders, two
// walls at the same distance (the first created wins), and a rigid body of someone else.
TEST_F(Queries, NearestHitOutsideAHierarchyIsTheFirstSuchHitOfRaycastAll) {
  GameObject& self = GameObject::Create("self");
  self.AddComponent<physics::Rigidbody>().SetKinematic(true);
  // The limbs' front faces are at z = 0.25 and 1.25, and the shield's is at 2.4. They share the
  // Rigidbody on their parent.
  for (float z : {0.5f, 1.5f}) Box({0, 0, z}, {1, 2, 0.5f}, "limb").transform().SetParent(&self.transform());
  Box({0, 0, 2.5f}, {3, 3, 0.2f}, "shield").transform().SetParent(&self.transform());
  GameObject& other = GameObject::Create("other");
  other.transform().SetPosition({1, 0, 6});
  other.AddComponent<physics::Rigidbody>().SetKinematic(true);
  GameObject& part = Box({1, 0, 6}, {1, 1, 1}, "part");
  part.transform().SetParent(&other.transform());
  GameObject& first = Box({-1, 0, 10}, {2, 2, 1}, "twin a");
  Box({-1, 0, 10}, {2, 2, 1}, "twin b");
  Box({0, 0, 20}, {8, 8, 1}, "far");
  // Has no colliders and no children, so ignoring it excludes nothing and the plain nearest hit is
  // expected.
  GameObject& nobody = GameObject::Create("nobody");
  Physics physics = Physics::Of(engine::ActiveScene());

  RaycastHit hit;
  ASSERT_TRUE(physics.RaycastNearestExcept({-1, 0, 0}, {0, 0, 1}, self.transform(), hit));
  EXPECT_EQ(hit.gameObject(), &first) << "equal distance: the collider created first";

  struct Ray {
    Vector3 origin, direction;
    float length;
  };
  // The rays cover different cases: x = 1 passes through the other body, x = -1 meets the twins,
  // length 8 stops before the twins and the far wall, and the ray backwards and the one from x = 5
  // meet nothing at all.
  for (const Ray& ray : {Ray{{0, 0, 0}, {0, 0, 1}, 100}, Ray{{1, 0, 0}, {0, 0, 1}, 100}, Ray{{-1, 0, 0}, {0, 0, 1}, 100},
                         Ray{{0, 0, 0}, {0.1f, 0.05f, 1}, 100}, Ray{{0, 0, 0}, {0, 0, 1}, 8}, Ray{{0, 0, 0}, {0, 0, -1}, 100},
                         Ray{{5, 0, 0}, {0, 0, 1}, 100}}) {
    // Each ignored transform is the root of its own hierarchy, which is why comparing root() below
    // is enough to tell inside from outside. Ignoring the first twin must bring out the second at
    // the same distance.
    for (const engine::Transform* ignored : {&self.transform(), &other.transform(), &first.transform(), &nobody.transform()}) {
      SCOPED_TRACE(ignored->gameObject().name() + " ignored, ray from x " + std::to_string(ray.origin.x));
      const RaycastHit* expected = nullptr;
      // The list has to stay alive through the checks, because expected points into it.
      const auto all = physics.RaycastAll(ray.origin, ray.direction, ray.length);
      for (const RaycastHit& h : all)
        if (h.root() != ignored) {
          expected = &h;
          break;
        }
      RaycastHit nearest;
      // The query must also fail exactly when the list holds no hit outside the hierarchy, as with
      // length 8 from x = 0 and self ignored.
      ASSERT_EQ(physics.RaycastNearestExcept(ray.origin, ray.direction, *ignored, nearest, ray.length), expected != nullptr);
      if (!expected) continue;
      EXPECT_EQ(nearest.collider, expected->collider) << nearest.gameObject()->name();
      EXPECT_EQ(nearest.distance, expected->distance);
      EXPECT_EQ(nearest.point, expected->point);
      EXPECT_EQ(nearest.normal, expected->normal);
    }
  }
  // Within 2.0 the ray meets only the two limbs, both part of the ignored hierarchy.
  EXPECT_FALSE(physics.RaycastNearestExcept({0, 0, 0}, {0, 0, 1}, self.transform(), hit, 2.0f)) << "only its own body";
  // A zero direction gives no ray, so the call must report no hit even though nothing in the scene
  // is excluded.
  EXPECT_FALSE(physics.RaycastNearestExcept({0, 0, 0}, Vector3::zero(), nobody.transform(), hit));
}

}  // namespace
}  // namespace physics_test
