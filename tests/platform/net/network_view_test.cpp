// Network views across devices on the embedded room service: instantiation with the view
// bound before the object wakes, late joiners, typed RPCs, the observed stream, scene views,
// ownership and network destroy.
#include <gtest/gtest.h>

#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "world.h"

namespace {

using nettest::World;

struct Hit {
  int damage;
  float force;
  engine::Vector3 at;
  int32_t sender;
};

// A call names its target by the text and its arguments by the template types, so peers agree on
// an RPC through the name alone, and the argument types are checked when the call arrives.
constexpr net::Rpc<int, float, engine::Vector3> kHit{"Hit"};
constexpr net::Rpc<std::string> kNote{"Note"};
// "Hit" as peers with other argument types would declare it.
constexpr net::Rpc<int, int, engine::Vector3> kHitWithIntForce{"Hit"};
constexpr net::Rpc<std::string, float, engine::Vector3> kHitWithTextDamage{"Hit"};

// The test template's component: records what its view said at Awake, its RPCs and streams.
struct Probe : engine::Behaviour, net::Observed {
  // These three fields are set once, in Awake. A view bound too late would leave a wrong answer
  // here even if it were right by the time a test looks.
  bool mineAtAwake = false;
  int32_t viewIdAtAwake = 0;
  net::Value dataAtAwake;
  std::vector<Hit> hits;
  std::vector<std::string> notes;
  int counter = 0;     // written by the owner, read by copies
  // Stays -1 until the first read; the lowest value a writer sends is 1, so the two can't be
  // confused.
  int lastRead = -1;

  void Awake() override {
    net::NetworkView* view = net::NetworkView::Get(*this);
    mineAtAwake = view->isMine();
    viewIdAtAwake = view->viewId();
    dataAtAwake = view->instantiationData();
    // Both ways of adding a handler, a member function and a lambda, are given this component as
    // owner. That ties the handler's life to the component's, which matters because the lambda
    // keeps a raw this.
    view->RegisterRpc(kHit, *this, &Probe::OnHit);
    view->OnRpc(kNote, *this, [this](const std::string& text, const net::MessageInfo&) { notes.push_back(text); });
    view->AddObserved(*this);
  }
  void OnHit(int damage, float force, engine::Vector3 at, const net::MessageInfo& info) {
    hits.push_back({damage, force, at, info.senderActor});
  }
  void OnSerializeView(net::Stream& stream, const net::MessageInfo&) override {
    if (stream.isWriting()) {
      // Counts up before sending: the first value is 1, each later one is larger, and a counter
      // still at 0 proves that this copy never wrote.
      stream.SendNext(net::Value(++counter));
    } else {
      // Reads must mirror the writes in number and order. Skipping this one would hand the int to
      // Tail, which expects text.
      lastRead = stream.ReceiveNext().AsInt();
    }
  }
};

// A second observed component: checks that the stream keeps the order of AddObserved.
struct Tail : engine::Behaviour, net::Observed {
  std::string lastRead;
  void Awake() override { net::NetworkView::Get(*this)->AddObserved(*this); }
  void OnSerializeView(net::Stream& stream, const net::MessageInfo&) override {
    if (stream.isWriting()) stream.SendNext(net::Value("tail"));
    else lastRead = stream.ReceiveNext().AsString();
  }
};

// The test template: a Probe and a Tail on one object.
const bool probeRegistered = [] {
  // Initialising the constant runs the registration, so the template name is known before the
  // first test spawns it.
  engine::RegisterTemplate("Probe", [](engine::GameObject& root, const nlohmann::json&) {
    // Probe goes before Tail because each adds itself to the view's observed list in its own
    // Awake, and the stream test relies on the int coming before the text.
    root.AddComponent<Probe>();
    root.AddComponent<Tail>();
  });
  return true;
}();

// Makes the device current while f runs, since calls such as NetworkView::Find and Instantiate
// take no device and act on the current one. The plain auto return yields a value, so hand back
// pointers or ids rather than references.
template <class F>
auto On(engine::Device& device, F&& f) {
  engine::DeviceScope scope(device);
  return f();
}

// Gives null both when the device has no view with this id and when the view has lost its Probe,
// so tests can wait on it for arrival as well as for removal.
Probe* ProbeOf(engine::Device& device, int32_t viewId) {
  return On(device, [&]() -> Probe* {
    net::NetworkView* view = net::NetworkView::Find(viewId);
    return view ? view->GetComponent<Probe>() : nullptr;
  });
}

class NetworkViews : public ::testing::Test {
 protected:
  // Members are initialised in this order: the world must exist before the devices, and a joins
  // before b, which makes a the creator of the room and its master client.
  World world;
  engine::Device& a = world.InRoom("a");
  engine::Device& b = world.InRoom("b");

  net::NetworkView* Spawn(engine::Device& device, net::Value data = {}) {
    return On(device, [&] { return net::Instantiate("Probe", {1, 2, 3}, engine::Quaternion::identity(), data); });
  }
};

TEST_F(NetworkViews, InstantiateBuildsEveryCopyWithItsViewBoundBeforeAwake) {
  net::NetworkView* mine = Spawn(a, net::Value("red"));
  ASSERT_NE(mine, nullptr);
  int32_t id = mine->viewId();
  // The sender's copy is built inside the Instantiate call, so it can be checked without stepping
  // the world.
  Probe* local = mine->GetComponent<Probe>();
  EXPECT_TRUE(local->mineAtAwake);
  EXPECT_EQ(local->viewIdAtAwake, id);
  EXPECT_EQ(local->dataAtAwake, net::Value("red"));

  world.Until([&] { return ProbeOf(b, id) != nullptr; });
  Probe* copy = ProbeOf(b, id);
  EXPECT_FALSE(copy->mineAtAwake);
  EXPECT_EQ(copy->viewIdAtAwake, id);
  EXPECT_EQ(copy->dataAtAwake, net::Value("red"));
  EXPECT_EQ(copy->transform().position(), (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(On(b, [&] { return net::NetworkView::Find(id)->ownerActorNr(); }), World::Client(a).localActorNumber());

  // This device joins after the object was made and still has to get it, together with its
  // instantiation data.
  engine::Device& late = world.InRoom("late");
  world.Until([&] { return ProbeOf(late, id) != nullptr; });
  EXPECT_EQ(ProbeOf(late, id)->dataAtAwake, net::Value("red"));
}

TEST_F(NetworkViews, UnknownTemplateIsRefusedWithALogLine) {
  net::NetworkView* view = On(a, [] { return net::Instantiate("Nope", {}, engine::Quaternion::identity()); });
  EXPECT_EQ(view, nullptr);
  EXPECT_TRUE(a.log().Contains("cannot instantiate 'Nope'", engine::LogLevel::Error));
  // Gives messages time to reach b; without it the check on b could pass merely because nothing
  // had arrived yet.
  world.Settle();
  // The id the refused object would have taken. Each actor numbers its views from its own block:
  // actor 2, for example, starts at 2 * kViewIdsPerActor + 1.
  int32_t firstId = World::Client(a).localActorNumber() * net::kViewIdsPerActor + 1;
  EXPECT_EQ(World::Client(a).FindObject(firstId), nullptr) << "withdrawn from the room";
  EXPECT_EQ(World::Client(b).FindObject(firstId), nullptr);
}

TEST_F(NetworkViews, TypedRpcsReachTheirTargetsWithSenderAndWrongArgumentsAreDropped) {
  int32_t id = Spawn(a)->viewId();
  world.Until([&] { return ProbeOf(b, id) != nullptr; });

  On(a, [&] { net::NetworkView::Find(id)->RPC(kHit, net::RpcTarget::Others, 25, 1.5f, engine::Vector3{4, 5, 6}); });
  world.Until([&] { return !ProbeOf(b, id)->hits.empty(); });
  const Hit& hit = ProbeOf(b, id)->hits.front();
  EXPECT_EQ(hit.damage, 25);
  EXPECT_FLOAT_EQ(hit.force, 1.5f);
  EXPECT_EQ(hit.at, (engine::Vector3{4, 5, 6}));
  EXPECT_EQ(hit.sender, World::Client(a).localActorNumber());
  EXPECT_TRUE(ProbeOf(a, id)->hits.empty()) << "Others leaves the sender out";

  // An int where a float is expected widens; a string where an int is expected is refused.
  const net::Player& playerA = *World::Client(b).FindPlayer(World::Client(a).localActorNumber());
  // Goes to one player, so b records no hit of its own. The int 2 arrives in OnHit as the float
  // 2.0.
  On(b, [&] { net::NetworkView::Find(id)->RPC(kHitWithIntForce, playerA, 1, 2, engine::Vector3{}); });
  On(b, [&] { net::NetworkView::Find(id)->RPC(kHitWithTextDamage, net::RpcTarget::All, "ten", 2.0f, engine::Vector3{}); });
  // Sent last as a marker: once a has the note, both earlier Hit calls have been handled, so
  // finding exactly one hit means the text one was dropped and not merely late.
  On(b, [&] { net::NetworkView::Find(id)->RPC(kNote, net::RpcTarget::All, "after"); });
  world.Until([&] { return !ProbeOf(a, id)->notes.empty(); });
  ASSERT_EQ(ProbeOf(a, id)->hits.size(), 1u);
  EXPECT_FLOAT_EQ(ProbeOf(a, id)->hits[0].force, 2.0f);
  // The check happens where the call is received, so the line is in a's log. Arguments count from
  // 0, which makes this one the damage.
  EXPECT_TRUE(a.log().Contains("RPC \"Hit\" not delivered: argument 0 has the wrong type", engine::LogLevel::Warning));
  EXPECT_EQ(ProbeOf(b, id)->notes, (std::vector<std::string>{"after"})) << "All runs on the sender too";
}

TEST_F(NetworkViews, HandlersEndWithTheirComponent) {
  int32_t id = Spawn(a)->viewId();
  world.Until([&] { return ProbeOf(b, id) != nullptr; });
  // Destroys the component alone; the object, its view and Tail live on. The step that follows
  // lets the removal finish before the RPC is sent.
  On(b, [&] { engine::Destroy(*ProbeOf(b, id)); });
  world.Step();
  // The note handler captured the Probe that is now gone, so one that outlived its component would
  // write into freed memory here.
  On(a, [&] { net::NetworkView::Find(id)->RPC(kNote, net::RpcTarget::Others, "x"); });
  world.Settle();
  On(b, [&] { EXPECT_EQ(net::NetworkView::Find(id)->observedCount(), 1u) << "only Tail is left"; });
}

TEST_F(NetworkViews, StreamCarriesObservedComponentsInOrderFromTheController) {
  int32_t id = Spawn(a)->viewId();
  // Waiting for a value above 3 takes several rounds of the stream, so a mix-up between rounds
  // would show as well.
  world.Until([&] { return ProbeOf(b, id) != nullptr && ProbeOf(b, id)->lastRead > 3; });
  EXPECT_EQ(ProbeOf(b, id)->GetComponent<Tail>()->lastRead, "tail");
  EXPECT_EQ(ProbeOf(b, id)->counter, 0) << "a copy never writes";
  // The owner keeps counting while values travel, so the copy may lag behind but can't be ahead.
  EXPECT_LE(ProbeOf(b, id)->lastRead, ProbeOf(a, id)->counter);
}

TEST_F(NetworkViews, OwnershipTransferMovesControlAndTheStream) {
  // A room object: the master client hands it out (a player's own object stays his).
  ASSERT_TRUE(World::Client(a).isMasterClient());
  int32_t id = On(a, [] { return net::InstantiateRoomObject("Probe", {1, 2, 3}, engine::Quaternion::identity())->viewId(); });
  world.Until([&] { return ProbeOf(b, id) != nullptr; });
  // The Player is looked up in a's own client, as each client keeps its own list; the actor number
  // is what the devices share.
  On(a, [&] { net::NetworkView::Find(id)->TransferOwnership(*World::Client(a).FindPlayer(World::Client(b).localActorNumber())); });
  world.Until([&] { return On(b, [&] { return net::NetworkView::Find(id)->isMine(); }); });
  EXPECT_FALSE(On(a, [&] { return net::NetworkView::Find(id)->isMine(); }));
  // b counts up only while it writes, so a value above this one must have been sent after the
  // handover. If it is 0, the first value, 1, is enough.
  int before = ProbeOf(b, id)->counter;
  world.Until([&] { return ProbeOf(a, id)->lastRead > before; });
}

TEST_F(NetworkViews, DestroyRemovesEveryCopyAndALeavingOwnerTakesItsObjectsAlong) {
  int32_t first = Spawn(a)->viewId();
  int32_t second = Spawn(a)->viewId();
  world.Until([&] { return ProbeOf(b, first) && ProbeOf(b, second); });

  EXPECT_TRUE(On(a, [&] { return net::Destroy(*net::NetworkView::Find(first)); }));
  world.Until([&] { return ProbeOf(b, first) == nullptr; });
  world.Step();
  EXPECT_EQ(ProbeOf(a, first), nullptr);
  EXPECT_EQ(On(b, [] { return engine::GameObject::Find("Probe(Clone)") != nullptr; }), true) << "the second one stays";

  world.Remove(a);
  // Allows 10000 steps, 100 s of simulated time at 0.01 s each, instead of the default 3000, as
  // the room has to drop the departed owner before its objects go.
  world.Until([&] { return ProbeOf(b, second) == nullptr; }, 10000);
  world.Step();
  EXPECT_EQ(On(b, [] { return engine::GameObject::Find("Probe(Clone)"); }), nullptr);
}

TEST_F(NetworkViews, SceneViewsWithTheSameIdMeetOnEveryDeviceAndTheMasterControlsThem) {
  auto buildSceneView = [](engine::Device& device) {
    return On(device, [] {
      engine::Scene& scene = engine::Device::Current().scenes().GetActiveScene();
      engine::BuildScope build(scene);
      engine::GameObject& object = engine::GameObject::Create("Flag");
      // The id is set before the Probe is added, because the Probe reads it in Awake.
      object.AddComponent<net::NetworkView>().SetSceneViewId(7);
      object.AddComponent<Probe>();
      return object.GetComponent<Probe>();
    });
  };
  // Nothing is instantiated over the network here: each device builds its own object, and the
  // equal id alone links them.
  Probe* onA = buildSceneView(a);
  Probe* onB = buildSceneView(b);
  EXPECT_TRUE(onA->mineAtAwake) << "a is the master client";
  EXPECT_FALSE(onB->mineAtAwake);
  EXPECT_EQ(onB->viewIdAtAwake, 7);
  On(b, [] { net::NetworkView::Find(7)->RPC(kNote, net::RpcTarget::MasterClient, "to master"); });
  world.Until([&] { return !onA->notes.empty(); });
  EXPECT_EQ(onA->notes[0], "to master");
  EXPECT_FALSE(On(a, [] { return net::Destroy(*net::NetworkView::Find(7)); })) << "scene views are not network-destroyed";

  // A second object with id 7 on the same device. It still carries the number itself, but Find
  // keeps leading to the first, and the clash is logged.
  Probe* twin = buildSceneView(a);
  EXPECT_EQ(twin->viewIdAtAwake, 7);
  EXPECT_NE(On(a, [] { return net::NetworkView::Find(7)->GetComponent<Probe>(); }), twin) << "the first one keeps the id";
  EXPECT_TRUE(a.log().Contains("scene view id 7 on 'Flag' is already used", engine::LogLevel::Error));
}

}  // namespace
