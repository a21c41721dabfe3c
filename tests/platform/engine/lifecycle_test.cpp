/*
 * Checks the engine's object model: callback order, deferred destruction, activation, lookups,
 * scene loading, per-device statics and transform poses. The Lifecycle fixture owns a device,
 * makes it current and points the global journal at its log; Recorder components write each
 * callback there, so a test acts, steps the device and compares the log with the expected lines.
 * Destroyed objects stay alive until a step completes, so checks after Destroy come in pairs,
 * before and after stepping. The transform tests compare engine poses with hand-worked values or
 * with a model kept beside them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/scene.h"

using namespace engine;

namespace {

// Global so that recorders can reach the log without being handed it. It is valid only while a
// Lifecycle fixture lives, so recorders belong in tests built on that fixture.
std::vector<std::string>* journal = nullptr;

// Writes one "id:callback" line for each callback, so the order across several objects can be
// compared as one flat list.
struct Recorder : Behaviour {
  std::string id;
  explicit Recorder(std::string i) : id(std::move(i)) {}
  void Note(const char* what) { journal->push_back(id + ":" + what); }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { journal = &log; }
  std::vector<std::string> log;  // outlives the device, whose shutdown still writes to it
  Device device;
  DeviceScope scope{device};
};

using Lines = std::vector<std::string>;

TEST_F(Lifecycle, CallbacksRunInEngineOrder) {
  GameObject& go = GameObject::Create("a");
  go.AddComponent<Recorder>("a");
  // Adding a component to an active object runs Awake and OnEnable at once; Start waits for the
  // first step and comes just before the first Update.
  EXPECT_EQ(log, (Lines{"a:Awake", "a:OnEnable"}));
  device.Step(0.016f);
  device.Step(0.016f);
  EXPECT_EQ(log, (Lines{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:Update"}));
  log.clear();
  Destroy(go);
  EXPECT_TRUE(go.alive()) << "destruction waits for the end of the frame";
  device.Step(0.016f);
  // The object still gets its Update in the frame that destroys it; OnDisable and OnDestroy follow
  // once the updates are done.
  EXPECT_EQ(log, (Lines{"a:Update", "a:OnDisable", "a:OnDestroy"}));
}

TEST_F(Lifecycle, BuildWakesTheWholeTreeOnlyWhenComplete) {
  Scene& scene = device.scenes().GetActiveScene();
  {
    // While this scope is open, added components get no callbacks. Closing it wakes the tree, so
    // an Awake can count on parents and siblings being in place.
    BuildScope build(scene);
    GameObject& root = scene.CreateGameObject("root");
    root.AddComponent<Recorder>("root");
    GameObject& child = scene.CreateGameObject("child");
    child.transform().SetParent(&root.transform());
    child.AddComponent<Recorder>("child");
    EXPECT_TRUE(log.empty());
  }
  // Each object finishes its Awake and OnEnable pair before the next begins, with the parent ahead
  // of the child.
  EXPECT_EQ(log, (Lines{"root:Awake", "root:OnEnable", "child:Awake", "child:OnEnable"}));
}

TEST_F(Lifecycle, DeactivationDisablesChildrenAndReactivationEnablesThem) {
  GameObject& root = GameObject::Create("root");
  GameObject& child = GameObject::Create("child");
  child.transform().SetParent(&root.transform());
  auto& r = child.AddComponent<Recorder>("child");
  // Only the root is switched off; the child keeps its own active flag but loses
  // activeInHierarchy, and so its recorder is disabled.
  root.SetActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_FALSE(r.isActiveAndEnabled());
  device.Step(0.016f);  // inactive: no Start, no Update
  root.SetActive(true);
  device.Step(0.016f);
  // Awake appears once although the child was enabled twice, and Start is put off until the first
  // step in which the child is active.
  EXPECT_EQ(log, (Lines{"child:Awake", "child:OnEnable", "child:OnDisable", "child:OnEnable", "child:Start",
                        "child:Update"}));
}

TEST_F(Lifecycle, AwakeWaitsForFirstActivation) {
  GameObject& go = GameObject::Create("off");
  go.SetActive(false);
  auto& r = go.AddComponent<Recorder>("off");
  EXPECT_TRUE(log.empty());
  // Disabled before the object is first activated, to separate the two conditions: Awake needs
  // only an active object, OnEnable needs an enabled behaviour as well.
  r.SetEnabled(false);
  go.SetActive(true);
  EXPECT_EQ(log, (Lines{"off:Awake"})) << "a disabled behaviour wakes but is not enabled";
  r.SetEnabled(true);
  EXPECT_EQ(log, (Lines{"off:Awake", "off:OnEnable"}));
}

TEST_F(Lifecycle, HandlesTestAbsentAfterDestruction) {
  GameObject& go = GameObject::Create("target");
  auto& r = go.AddComponent<Recorder>("t");
  Handle<GameObject> objectHandle(&go);
  Handle<Recorder> componentHandle(&r);
  Destroy(go, 0.5f);
  device.Step(0.25f);
  EXPECT_TRUE(objectHandle);
  // Game time is now 0.25 + 0.3 = 0.55 s, past the 0.5 s delay; the earlier step stopped short of
  // it.
  device.Step(0.3f);
  EXPECT_FALSE(objectHandle);
  EXPECT_FALSE(componentHandle);
  EXPECT_EQ(componentHandle.get(), nullptr);
}

TEST_F(Lifecycle, DestroyingAComponentKeepsTheObject) {
  GameObject& go = GameObject::Create("keeper");
  auto& r = go.AddComponent<Recorder>("c");
  // Passing the component rather than its object removes just that component, again at the end of
  // the frame.
  Destroy(r);
  device.Step(0.016f);
  EXPECT_TRUE(go.alive());
  EXPECT_EQ(go.GetComponent<Recorder>(), nullptr);
}

TEST_F(Lifecycle, FindsByNameTagAndType) {
  GameObject& a = GameObject::Create("Alpha");
  a.SetTag("Player");
  GameObject& b = GameObject::Create("Beta");
  b.AddComponent<Recorder>("b");
  b.SetActive(false);
  EXPECT_EQ(GameObject::Find("Alpha"), &a);
  EXPECT_EQ(GameObject::FindWithTag("Player"), &a);
  EXPECT_EQ(GameObject::Find("Beta"), nullptr) << "inactive objects are not found by name";
  EXPECT_EQ(FindObjectOfType<Recorder>(), nullptr);
  // The true argument includes inactive objects, so the recorder on the switched-off Beta is found
  // only here.
  EXPECT_NE(FindObjectOfType<Recorder>(true), nullptr);
}

TEST_F(Lifecycle, FindsByTagInCreationOrderAcrossRetagsDestroysAndMoves) {
  GameObject& a = GameObject::Create("a");
  GameObject& b = GameObject::Create("b");
  GameObject& c = GameObject::Create("c");
  // The tags are set in the order c, a, b on purpose, so a list kept in tagging order would give
  // "cab" instead of "abc".
  c.SetTag("Enemy");
  a.SetTag("Enemy");
  b.SetTag("Enemy");
  const auto names = [] {
    std::string out;
    for (GameObject* go : GameObject::FindGameObjectsWithTag("Enemy")) out += go->name();
    return out;
  };
  EXPECT_EQ(names(), "abc") << "creation order, whatever order the tags were set in";
  b.SetTag("Friend");
  EXPECT_EQ(names(), "ac");
  EXPECT_EQ(GameObject::FindWithTag("Friend"), &b);
  Destroy(a);
  device.Step(0.016f);
  EXPECT_EQ(names(), "c");
  // This moves b into the scene that survives loads, so it is listed after the active scene's
  // objects although it was created before c.
  DontDestroyOnLoad(b);
  b.SetTag("Enemy");
  EXPECT_EQ(names(), "cb") << "the active scene first, then the kept-across-loads one";
  c.SetTag("Untagged");
  EXPECT_EQ(names(), "b");
  // "Untagged" is looked up like any other tag; c is the only object left in these scenes that
  // carries it.
  EXPECT_EQ(GameObject::FindWithTag("Untagged"), &c);
}

// A plain interface unrelated to Behaviour, so finding it on a component takes a cast across the
// class's bases, not just a check of the component's own type.
struct Named {
  virtual ~Named() = default;
  virtual std::string label() const = 0;
};
struct Labelled : Behaviour, Named {
  std::string label() const override { return "labelled"; }
};

TEST_F(Lifecycle, ComponentLookupsFollowAddsAndDestroys) {
  GameObject& go = GameObject::Create("holder");
  // These early misses matter: a remembered "none" must not outlive the AddComponent calls that
  // follow.
  EXPECT_EQ(go.GetComponent<Named>(), nullptr);
  EXPECT_EQ(go.GetComponent<Recorder>(), nullptr);
  auto& first = go.AddComponent<Labelled>();
  auto& recorder = go.AddComponent<Recorder>("r");
  EXPECT_EQ(go.GetComponent<Named>(), &first) << "a miss is forgotten when a component is added";
  EXPECT_EQ(go.GetComponent<Behaviour>(), &first) << "the first in component order";
  auto& second = go.AddComponent<Labelled>();
  Destroy(first);
  EXPECT_EQ(go.GetComponent<Named>(), &first) << "alive until the end of the frame";
  device.Step(0.016f);
  EXPECT_EQ(go.GetComponent<Named>(), &second);
  // With first gone the component order is recorder, second, so the Behaviour lookup moves to
  // recorder while the Named lookup skips it and gives second.
  EXPECT_EQ(go.GetComponent<Behaviour>(), &recorder);
  EXPECT_EQ(go.GetComponent<Named>()->label(), "labelled");
}

// Named sits at a different place in each of these classes.
struct Padded {
  virtual ~Padded() = default;
  // Takes up room ahead of Named in LabelledLater, so its Named part lies at another offset than
  // in Labelled.
  double padding[3] = {};
};
// Reusing the offset learnt from Labelled on this class would give a pointer into Padded, and
// label() would then go through the wrong part of the object.
struct LabelledLater : Behaviour, Padded, Named {
  std::string label() const override { return "later"; }
};

TEST_F(Lifecycle, ChildLookupsByInterfaceFindEachClassesPartEveryTime) {
  GameObject& root = GameObject::Create("root");
  const auto add = [&](const char* name) -> GameObject& {
    GameObject& child = GameObject::Create(name);
    child.transform().SetParent(&root.transform(), false);
    return child;
  };
  root.AddComponent<Recorder>("root");
  // The two classes alternate among the children, so each walk has to switch between their offsets
  // instead of settling on one.
  add("a").AddComponent<Labelled>();
  GameObject& b = add("b");
  b.AddComponent<Recorder>("b");
  b.AddComponent<LabelledLater>();
  add("c").AddComponent<Labelled>();
  add("d").AddComponent<LabelledLater>();
  // The second walk answers from what the first one learnt about each class.
  for (int walk = 0; walk < 2; ++walk) {
    std::string labels;
    for (Named* named : root.GetComponentsInChildren<Named>()) labels += named->label() + " ";
    // The walk goes through the children in the order they were attached: a, b, c, d. The
    // recorders on root and b add nothing, since they have no Named part.
    EXPECT_EQ(labels, "labelled later labelled later ") << "walk " << walk;
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>().size(), 2u);
    EXPECT_EQ(b.GetComponent<Named>()->label(), "later");
  }
}

TEST_F(Lifecycle, CachedFindRemembersAMissUntilTheScenesChangeShape) {
  const CachedFind<Recorder> active;
  // With true the search counts inactive objects as well, so the two finds part ways whenever the
  // holder is switched off.
  const CachedFind<Recorder> any{true};
  EXPECT_EQ(active.get(), nullptr);
  // Asking both now makes each remember a miss, which the objects created below must overturn.
  EXPECT_EQ(any.get(), nullptr);

  GameObject& holder = GameObject::Create("holder");
  holder.SetActive(false);
  auto& first = holder.AddComponent<Recorder>("first");
  EXPECT_EQ(active.get(), nullptr) << "inactive objects do not count";
  EXPECT_EQ(any.get(), &first) << "a component added after a miss is found";
  holder.SetActive(true);
  EXPECT_EQ(active.get(), &first) << "an object switched on after a miss is found";
  holder.SetActive(false);
  EXPECT_EQ(active.get(), nullptr) << "a kept answer switched off no longer counts";

  auto& second = GameObject::Create("second").AddComponent<Recorder>("second");
  // active had lost its answer when the holder was switched off and searches again; any still
  // holds first, which is inactive but alive.
  EXPECT_EQ(active.get(), &second);
  EXPECT_EQ(any.get(), &first) << "what was found is kept while it lives";
  Destroy(holder);
  device.Step(0.016f);
  EXPECT_EQ(any.get(), &second) << "a destroyed answer is looked up again";

  device.scenes().SetBuildScenes({"Empty"});
  device.scenes().RegisterScene("Empty", [](Scene&) {});
  // The load destroys second along with the old scene, and Empty builds nothing, so any has no
  // recorder left to find.
  device.scenes().LoadScene("Empty");
  EXPECT_EQ(any.get(), nullptr);
  DeviceOptions otherOptions;
  otherOptions.name = "other";
  Device other(otherOptions);
  DeviceScope otherScope(other);
  auto& elsewhere = GameObject::Create("elsewhere").AddComponent<Recorder>("elsewhere");
  // The same CachedFind object is asked under another device, where the miss just stored for the
  // first device must not count.
  EXPECT_EQ(any.get(), &elsewhere) << "each device keeps its own answer";
}

TEST_F(Lifecycle, SceneLoadReplacesObjectsButKeepsPersistentOnes) {
  // The position in this list is the build index, so LoadScene(1) below loads "Two".
  device.scenes().SetBuildScenes({"One", "Two"});
  device.scenes().RegisterScene("One", [](Scene& s) { s.CreateGameObject("one").AddComponent<Recorder>("one"); });
  device.scenes().RegisterScene("Two", [](Scene& s) { s.CreateGameObject("two"); });
  device.scenes().LoadScene("One");
  GameObject& keeper = GameObject::Create("keeper");
  DontDestroyOnLoad(keeper);
  int loaded = 0;
  // Subscribed after "One" was loaded, so only the load of "Two" is counted.
  device.scenes().sceneLoaded.Subscribe(this, [&](Scene&) { ++loaded; });
  device.scenes().LoadScene(1);
  EXPECT_EQ(device.scenes().GetActiveScene().name(), "Two");
  EXPECT_EQ(device.scenes().GetActiveScene().buildIndex(), 1);
  EXPECT_EQ(GameObject::Find("one"), nullptr);
  EXPECT_EQ(GameObject::Find("keeper"), &keeper);
  EXPECT_EQ(loaded, 1);
  // No step runs between the two loads, so the recorder is disabled and destroyed without ever
  // getting Start or Update.
  EXPECT_EQ(log, (Lines{"one:Awake", "one:OnEnable", "one:OnDisable", "one:OnDestroy"}));
}

TEST_F(Lifecycle, AsyncLoadWaitsForActivation) {
  device.scenes().RegisterScene("Map", [](Scene& s) { s.CreateGameObject("map"); });
  auto op = device.scenes().LoadSceneAsync("Map");
  op->allowSceneActivation = false;
  for (int i = 0; i < 10; ++i) device.Step(0.016f);
  // With activation held back, progress stops at 0.9 and isDone stays false however many frames
  // pass; the first step after permission finishes the load.
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_FALSE(op->isDone);
  op->allowSceneActivation = true;
  device.Step(0.016f);
  EXPECT_TRUE(op->isDone);
  EXPECT_NE(GameObject::Find("map"), nullptr);
}

struct Flag {
  // One static object for the whole process, but its value is looked up per device: each device
  // starts at 7 until it assigns its own.
  static inline DeviceLocal<int> counter{7};
};

TEST(Devices, KeepTheirStaticsApart) {
  DeviceOptions oa, ob;
  oa.name = "a";
  ob.name = "b";
  Device a(oa), b(ob);
  {
    DeviceScope s(a);
    Flag::counter = 1;
  }
  {
    DeviceScope s(b);
    EXPECT_EQ(Flag::counter.get(), 7);
    Flag::counter = 2;
  }
  DeviceScope s(a);
  // a still reads the 1 it stored, although b has since written 2 through the same static.
  EXPECT_EQ(Flag::counter.get(), 1);
}

TEST(Transforms, ComposeThroughParents) {
  Device device;
  DeviceScope scope(device);
  GameObject& parent = GameObject::Create("p");
  GameObject& child = GameObject::Create("c");
  parent.transform().SetPosition({10, 0, 0});
  parent.transform().SetRotation(Quaternion::Euler(0, 90, 0));
  child.transform().SetParent(&parent.transform(), false);
  child.transform().SetLocalPosition({0, 0, 1});
  // The parent's 90 degree yaw turns local +Z into world +X, so an offset of one unit from (10, 0,
  // 0) ends at (11, 0, 0).
  EXPECT_EQ(child.transform().position(), Vector3(11, 0, 0));
  EXPECT_EQ(child.transform().forward(), Vector3(1, 0, 0));
  // true keeps the world pose by rewriting the local one, so the child takes over the parent's yaw
  // of 90 as its own; false, as used above, keeps the local values.
  child.transform().SetParent(nullptr, true);
  EXPECT_EQ(child.transform().position(), Vector3(11, 0, 0)) << "world pose stays";
  EXPECT_NEAR(child.transform().eulerAngles().y, 90.0f, 1e-3f);
}

TEST(Transforms, ABodyAndItsCameraTurnInOnePoseChange) {
  Device device;
  DeviceScope scope(device);
  Transform& body = GameObject::Create("body").transform();
  Transform& camera = GameObject::Create("camera").transform();
  Transform& gun = GameObject::Create("gun").transform();
  Transform& other = GameObject::Create("other").transform();
  camera.SetParent(&body, false);
  gun.SetParent(&camera, false);
  gun.SetLocalPosition({0, 0, 1});
  EXPECT_EQ(gun.position(), Vector3(0, 0, 1)) << "the gun's world pose is known before the turn";
  const auto version = gun.poseVersion();
  // Sets the rotations of two transforms in a single call. The gun hangs below both, so its
  // already computed world pose has to be dropped, which the changed poseVersion confirms.
  body.SetLocalRotations(Quaternion::Euler(0, 90, 0), camera, Quaternion::Euler(-90, 0, 0));
  EXPECT_EQ(gun.position(), Vector3(0, 1, 0)) << "pitched up, then turned: straight up";
  EXPECT_NE(gun.poseVersion(), version);
  EXPECT_NEAR(body.eulerAngles().y, 90.0f, 1e-3f);
  // A transform outside the body's tree takes its rotation all the same.
  body.SetLocalRotations(Quaternion::identity(), other, Quaternion::Euler(0, 45, 0));
  EXPECT_NEAR(other.eulerAngles().y, 45.0f, 1e-3f);
  // The body is back at identity but the camera keeps its pitch, and since yaw does not move a
  // point on the vertical axis, the gun stays at (0, 1, 0).
  EXPECT_EQ(gun.position(), Vector3(0, 1, 0));
}

// Poses change in random places of a tree and are read in random places in between: every read
// gives exactly the pose composed afresh from the locals, and a transform's pose version differs
// from the one last read there exactly when it or an ancestor changed since.
TEST(Transforms, ReadsSeeEveryChangeAboveThemWhateverWasReadBetween) {
  Device device;
  DeviceScope scope(device);
  std::vector<Transform*> nodes;
  std::vector<std::uint32_t> lastRead;
  std::vector<bool> changed;  // since the last read, by the model
  // A fixed start value makes every run take the same path, so the step number in a failure
  // message leads back to the same state.
  std::uint64_t state = 12345;
  auto next = [&](int n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Uses the high bits because the low bits of such a generator repeat after short cycles. The
    // result lies in 0 to n - 1, so n must be positive.
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  auto index = [&](const Transform* t) { return std::find(nodes.begin(), nodes.end(), t) - nodes.begin(); };
  // A change moves everything below it, so the model flags the transform and all its descendants.
  // The lambda receives itself as an argument because it cannot call itself by name.
  auto markSubtree = [&](auto&& self, Transform* t) -> void {
    changed[static_cast<std::size_t>(index(t))] = true;
    for (Transform* child : t->children()) self(self, child);
  };
  std::function<Vector3(const Transform*)> composedPosition = [&](const Transform* t) {
    return t->parent() ? t->parent()->TransformPoint(t->localPosition()) : t->localPosition();
  };
  // Multiplies local rotations from the root down without reading any world rotation, so a stale
  // one in the engine cannot hide in the expected value.
  std::function<Quaternion(const Transform*)> composedRotation = [&](const Transform* t) {
    return t->parent() ? composedRotation(t->parent()) * t->localRotation() : t->localRotation();
  };
  // Compares the raw floats because Vector3's == accepts small differences. The value must consist
  // of nothing but floats; the braces pick the range constructor, since pointers do not convert to
  // float.
  auto bits = [](auto value) { return std::vector<float>{reinterpret_cast<const float*>(&value),
                                                         reinterpret_cast<const float*>(&value + 1)}; };
  for (int i = 0; i < 40; ++i) {
    Transform& t = GameObject::Create("n" + std::to_string(i)).transform();
    // The parent comes from nodes 0 to i - 1, all already in the tree, so no cycle can arise.
    if (i > 0) t.SetParent(nodes[static_cast<std::size_t>(next(i))], false);
    nodes.push_back(&t);
    // Read after SetParent, so the baseline includes the attachment and the changed flag can start
    // out false.
    lastRead.push_back(t.poseVersion());
    changed.push_back(false);
  }
  for (int step = 0; step < 20000; ++step) {
    Transform* t = nodes[static_cast<std::size_t>(next(static_cast<int>(nodes.size())))];
    const std::size_t at = static_cast<std::size_t>(index(t));
    // Values 0 to 4 pick one case each, while 5 and 6 both reach the default, so version reads
    // come up twice as often as any other action.
    switch (next(7)) {
      case 0:
        // The new pose may happen to equal the old one; the model still counts it as a change, so
        // setting a pose must advance the version regardless.
        t->SetLocalPositionAndRotation({next(9) - 4.0f, next(5) * 0.5f, next(7) * 0.25f},
                                       Quaternion::Euler(0, next(360) * 1.0f, next(30) * 1.0f));
        markSubtree(markSubtree, t);
        break;
      case 1: {  // a new parent (never a descendant), or none
        Transform* parent = nodes[static_cast<std::size_t>(next(static_cast<int>(nodes.size())))];
        // Hanging t below its own descendant would close a loop, so t is detached instead.
        if (parent->IsChildOf(*t)) parent = nullptr;
        if (parent != t->parent()) {
          // Half of the moves keep the world pose and half the local one. Both are marked as
          // changes, even though the first leaves the world pose where it was.
          t->SetParent(parent, next(2) == 0);
          markSubtree(markSubtree, t);
        }
        break;
      }
      case 2:
        // Reading a pose leaves lastRead and changed alone; only the version read in the default
        // case resets them.
        ASSERT_EQ(bits(t->position()), bits(composedPosition(t))) << "step " << step;
        break;
      case 3:
        ASSERT_EQ(bits(t->rotation()), bits(composedRotation(t))) << "step " << step;
        break;
      case 4:  // a check that is not a read: the changes after it are still seen
        ASSERT_EQ(t->ChangedSince(lastRead[at]), changed[at]) << "step " << step;
        break;
      default: {
        const std::uint32_t version = t->poseVersion();
        ASSERT_EQ(version != lastRead[at], changed[at]) << "step " << step;
        lastRead[at] = version;
        changed[at] = false;
      }
    }
  }
}

TEST(MathRules, EulerRoundTripAndTolerantEquality) {
  const Vector3 angles{30, 250, 10};
  const Vector3 back = Quaternion::Euler(angles).eulerAngles();
  EXPECT_NEAR(back.x, 30, 1e-3);
  // The angle comes back as 250, not as the equivalent -110.
  EXPECT_NEAR(back.y, 250, 1e-3);
  EXPECT_NEAR(back.z, 10, 1e-3);
  EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3.000001f));
  // The tolerance of == lies between these two cases: a difference of about 0.000001 counts as
  // equal, one of 0.001 does not.
  EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1, 2, 3.001f));
  EXPECT_EQ(Quaternion::LookRotation({1, 0, 0}) * Vector3::forward(), Vector3(1, 0, 0));
  EXPECT_EQ(Mathf::RoundToInt(2.5f), 2) << "halves round to even";
  EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), Vector3(3, 0, 0));
}

}  // namespace

TEST_F(Lifecycle, DestroyingManyTreesInOneFrameFreesExactlyTheirObjects) {
  // Trees destroyed together leave gaps among the scene's objects while the frame's destroys run;
  // every later one must still find its own objects' slots, and only those.
  constexpr int kRoots = 40;
  std::vector<GameObject*> roots;
  for (int i = 0; i < kRoots; ++i) {
    GameObject& root = GameObject::Create("root" + std::to_string(i));
    // Root i gets i % 4 leaves, so its tree holds 1 + i % 4 objects and neighbouring trees differ
    // in size.
    for (int k = 0; k < i % 4; ++k) GameObject::Create("leaf").transform().SetParent(&root.transform(), false);
    roots.push_back(&root);
  }
  // Taken while roots[0] is alive, since it is among the objects destroyed below.
  Scene& scene = roots[0]->scene();
  const std::size_t before = scene.objectCount();
  std::size_t destroyed = 0;
  std::vector<Handle<GameObject>> kept;
  // Mixes neighbours, both ends of the range and backward jumps, so gaps open before and after the
  // trees still to be removed. The eleven trees add up to 27 objects.
  for (int i : {5, 6, 7, 39, 0, 20, 21, 38, 13, 1, 30}) {
    destroyed += 1 + i % 4;
    Destroy(*roots[i]);
  }
  // Handles show whether these trees survive. The raw pointers of destroyed roots dangle after the
  // step and must not be used again.
  for (int i : {2, 12, 22, 37}) kept.emplace_back(roots[i]);
  device.Step(0.016f);
  EXPECT_EQ(scene.objectCount(), before - destroyed);
  for (const auto& root : kept) EXPECT_TRUE(root);
  EXPECT_EQ(GameObject::Find("root6"), nullptr);
  EXPECT_NE(GameObject::Find("root37"), nullptr);
  // A later frame's destroys, after the gaps have closed, still find theirs.
  Destroy(*roots[37]);
  device.Step(0.016f);
  // Root 37 has 37 % 4 = 1 leaf, so two more objects go; its handle was added last, which is why
  // kept.back() is now empty.
  EXPECT_EQ(scene.objectCount(), before - destroyed - 2);
  EXPECT_FALSE(kept.back());
}
