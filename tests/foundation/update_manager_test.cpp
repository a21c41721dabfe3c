/*
 * Drives the per-frame dispatcher through real engine devices and checks which components it
 * calls, in what order and from which frame on. Small behaviours append "id:letter" lines to a
 * vector reached through the file-wide journal pointer, which has to be set before a callback can
 * run. The tests add components, step the device, then compare the log with the expected lines or
 * look at the dispatcher's arrays and counts. The last test builds two devices by hand to show
 * that a dispatcher serves its own device alone.
 */
#include "foundation/update_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/scene.h"

using namespace engine;

namespace {

std::vector<std::string>* journal = nullptr;

struct Named : vx_DrivenBehaviour {
  std::string id;
  explicit Named(std::string i) : id(std::move(i)) {}
  void Note(const char* what) { journal->push_back(id + ":" + what); }
};
struct Everything : Named {
  using Named::Named;
  void OnUpdate() override { Note("U"); }
  void OnFixedUpdate() override { Note("F"); }
  void OnLateUpdate() override { Note("L"); }
  void OnSlowUpdate() override { Note("S"); }
};
struct UpdateOnly : Named {
  using Named::Named;
  void OnUpdate() override { Note("U"); }
};
struct SlowOnly : Named {
  using Named::Named;
  void OnSlowUpdate() override { Note("S"); }
};
struct Nothing : Named {
  using Named::Named;
};
// Inherits its override: still counts as overriding.
struct DerivedUpdate : UpdateOnly {
  using UpdateOnly::UpdateOnly;
};

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override { journal = &log; }
  // Members are destroyed in reverse order of declaration, so a callback that runs while the
  // device is torn down still has a vector to write to.
  std::vector<std::string> log;  // outlives the device
  Device device;
  // Has to precede the two members below: their initialisers create objects on whichever device is
  // current.
  DeviceScope scope{device};
  GameObject& dispatcherObject = GameObject::Create("UpdateManager");
  vx_UpdateManager& manager = dispatcherObject.AddComponent<vx_UpdateManager>();
  template <class T>
  T& Add(const std::string& id) {
    // The id is both the object's name, which GameObject::Find needs, and the prefix of its log
    // lines.
    return GameObject::Create(id).AddComponent<T>(id);
  }
  void Frame(float dt = 0.02f) { device.Step(dt); }
};

using Lines = std::vector<std::string>;

TEST_F(Dispatcher, OnlyOverridingComponentsAreListed) {
  Add<Everything>("all");
  Add<UpdateOnly>("upd");
  Add<SlowOnly>("slow");
  Add<Nothing>("none");
  Add<DerivedUpdate>("derived");
  // The three are "all", "upd" and "derived"; the slow list below holds "all" and "slow".
  EXPECT_EQ(manager.regularUpdateArrayCount, 3);
  EXPECT_EQ(manager.fixedUpdateArrayCount, 1);
  EXPECT_EQ(manager.lateUpdateArrayCount, 1);
  EXPECT_EQ(manager.slowUpdateArrayCount, 2);
  EXPECT_EQ(manager.regularArray->size(), 3u);
  EXPECT_EQ(manager.slowArray->size(), 2u);
}

TEST_F(Dispatcher, NothingIsCalledBeforeTheDispatcherStarts) {
  Add<Everything>("a");
  manager.Update();
  manager.FixedUpdate();
  manager.LateUpdate();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(manager.Initializate);
  Frame();  // Start runs at the beginning of the first frame
  EXPECT_TRUE(manager.Initializate);
  // No "S" line: the slow pass is not yet due in the first frame.
  EXPECT_EQ(log, (Lines{"a:F", "a:U", "a:L"}));
}

TEST_F(Dispatcher, SlowPassRunsAtMostTwiceASecond) {
  SlowOnly& slow = Add<SlowOnly>("s");
  for (int i = 0; i < 100; ++i) Frame();  // 2 s of engine time
  const auto calls = std::count(log.begin(), log.end(), "s:S");
  // Two seconds at two passes a second give at most 4; 3 is accepted because the phase of the
  // first pass may cost one.
  EXPECT_GE(calls, 3);
  EXPECT_LE(calls, 4);
  EXPECT_EQ(manager.regularUpdateArrayCount, 0) << "on the slow list alone";
  slow.SetEnabled(false);
  log.clear();
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_TRUE(log.empty());
}

TEST_F(Dispatcher, ReEnablingMovesTheComponentToTheEndWithOneEntry) {
  Everything& a = Add<Everything>("a");
  Add<Everything>("b");
  a.SetEnabled(false);
  EXPECT_EQ(manager.regularUpdateArrayCount, 1);
  EXPECT_FALSE(a.isRegister);
  a.SetEnabled(true);
  // The repeated call must not add a second entry, so the sizes below stay at 2.
  a.SetEnabled(true);
  for (const auto* array : {&manager.regularArray, &manager.fixedArray, &manager.lateArray, &manager.slowArray}) {
    ASSERT_EQ((*array)->size(), 2u);
    // Removing "a" moved "b" to index 0, and enabling appended "a" again at index 1.
    EXPECT_EQ((**array)[1].get(), &a);
  }
  EXPECT_EQ(manager.regularUpdateArrayCount, 2);
  EXPECT_EQ(manager.slowUpdateArrayCount, 2);
  // Deactivating the object takes the component off the lists, too.
  a.gameObject().SetActive(false);
  EXPECT_EQ(manager.regularUpdateArrayCount, 1);
}

TEST_F(Dispatcher, RemovingAnUnlistedComponentChangesNothing) {
  Add<UpdateOnly>("u");
  Nothing& none = Add<Nothing>("n");
  // Keeps the array handle, not a copy of the entries, so a rebuilt array with equal contents
  // would fail the comparison.
  const vx_UpdateManager::Array before = manager.regularArray;
  manager.RemoveSpecificItemFromArray(&none);
  EXPECT_EQ(manager.regularArray, before) << "the very same array";
  EXPECT_EQ(manager.regularUpdateArrayCount, 1);
}

// Leaves the lists without telling the dispatcher (overrides OnDisable without the base).
struct Forgetful : Everything {
  using Everything::Everything;
  void OnDisable() override {}
  void OnDestroy() override {}
};

TEST_F(Dispatcher, DestroyedComponentStillListedIsSkipped) {
  Frame();
  Add<Forgetful>("gone");
  Add<UpdateOnly>("kept");
  Destroy(GameObject::Find("gone"));
  Frame();  // destroyed at the end of this frame
  // The doomed component may still have been called in the frame that destroyed it, so only the
  // next frame counts.
  log.clear();
  Frame();
  EXPECT_EQ(manager.regularUpdateArrayCount, 2) << "skipped, not removed";
  EXPECT_EQ(log, (Lines{"kept:U"}));
}

struct Spawner : UpdateOnly {
  using UpdateOnly::UpdateOnly;
  void OnUpdate() override {
    UpdateOnly::OnUpdate();
    if (!spawned) spawned = &GameObject::Create("late").AddComponent<UpdateOnly>("late");
    // Runs inside the dispatcher's own pass, so the list changes while it is being walked.
    if (victim) victim->SetEnabled(false);
  }
  UpdateOnly* spawned = nullptr;
  UpdateOnly* victim = nullptr;
};

TEST_F(Dispatcher, ChangesDuringAPassTakeEffectFromTheNextPass) {
  Frame();
  // Added before the victim on purpose: it runs first and disables the victim before its turn in
  // the same pass.
  Spawner& spawner = Add<Spawner>("spawner");
  spawner.victim = &Add<UpdateOnly>("victim");
  Frame();
  EXPECT_EQ(log, (Lines{"spawner:U"})) << "the disabled victim is skipped, the new one waits";
  log.clear();
  Frame();
  EXPECT_EQ(log, (Lines{"spawner:U", "late:U"}));
}

TEST_F(Dispatcher, WithoutDispatcherComponentsAreSilentlyUncalled) {
  Destroy(dispatcherObject);
  Frame();
  EXPECT_EQ(vx_UpdateManager::instance(), nullptr);
  Everything& lonely = Add<Everything>("lonely");
  Frame();
  EXPECT_TRUE(log.empty());
  vx_UpdateManager::RemoveSpecificItem(&lonely);

  // A new dispatcher is found and cached on first use.
  vx_UpdateManager& next = GameObject::Create("next").AddComponent<vx_UpdateManager>();
  EXPECT_EQ(vx_UpdateManager::instance(), &next);
}

TEST_F(Dispatcher, RemoveAndDestroyTakesTheWholeObject) {
  Everything& a = Add<Everything>("a");
  Handle<GameObject> object = &a.gameObject();
  vx_UpdateManager::RemoveSpecificItemAndDestroyIt(&a);
  // The component leaves the lists at once, while its object lives until the end of the frame.
  EXPECT_EQ(manager.regularUpdateArrayCount, 0);
  Frame();
  EXPECT_FALSE(object);
  EXPECT_TRUE(log.empty());
}

// Reads the dispatcher's lists while its object is being destroyed.
struct ListWatcher : Behaviour {
  vx_UpdateManager* target = nullptr;
  std::size_t* seen = nullptr;
  void OnDestroy() override { *seen = target->regularArray->size() + target->lateArray->size(); }
};

TEST_F(Dispatcher, DestroyingTheDispatcherEmptiesItsLists) {
  Add<Everything>("a");
  // A value the lists cannot produce here, so 0 proves that the watcher ran and found them empty.
  std::size_t seen = 99;
  ListWatcher& watcher = dispatcherObject.AddComponent<ListWatcher>();
  watcher.target = &manager;
  watcher.seen = &seen;
  Destroy(dispatcherObject);
  Frame();
  EXPECT_EQ(seen, 0u);
}

TEST(DispatcherDevices, EachDeviceHasItsOwnDispatcher) {
  std::vector<std::string> log;
  journal = &log;
  Device a, b;
  {
    DeviceScope scope(a);
    GameObject::Create("UpdateManager").AddComponent<vx_UpdateManager>();
    GameObject::Create("x").AddComponent<UpdateOnly>("a");
  }
  {
    DeviceScope scope(b);
    EXPECT_EQ(vx_UpdateManager::instance(), nullptr);
    GameObject::Create("x").AddComponent<UpdateOnly>("b");
  }
  a.Step(0.02f);
  b.Step(0.02f);
  // Device b has a component but no dispatcher, so "b:U" never appears even though both devices
  // were stepped.
  EXPECT_EQ(log, (Lines{"a:U"}));
}

}  // namespace
