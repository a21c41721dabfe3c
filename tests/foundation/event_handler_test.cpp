/*
 * Checks the game's event bus: static raise functions call the handlers that components have
 * subscribed to the matching event. A subscription belongs to an owner address and to the bus of
 * the device that is current at the time, so every test makes a device current before it touches
 * an event. The tests cover raising with no handlers, the order and arguments of calls,
 * unsubscribing in the middle of a call, and the separation of two devices.
 */
#include "foundation/event_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

using namespace engine;

// The records travel by reference; the bus only needs their names.
struct DamageData {
  int Damage = 0;
};

namespace {

// A new device for each test means an empty bus, so no handler is left over from another test. The
// owners serve by their addresses alone; their values are never read.
class Bus : public ::testing::Test {
 protected:
  Device device;
  DeviceScope scope{device};
  int owner1 = 0, owner2 = 0, owner3 = 0;  // stand-ins for subscribing components
};

// Raises events with nobody listening, null actor included. The empty log shows that having no
// subscriber is normal and not worth a message.
TEST_F(Bus, RaisingWithoutSubscribersDoesNothing) {
  vx_EventHandler::EventFall(1.0f);
  vx_EventHandler::KillEvent("a", "b", "AK", "Delta", 3, 1);
  vx_EventHandler::PickUpEvent(10);
  vx_EventHandler::KitAirEvent({1, 2, 3}, 1);
  vx_EventHandler::OnAmmo(1, 2, 3);
  vx_EventHandler::OnRoundEndEvent();
  vx_EventHandler::OnSmallImpactEvent();
  vx_EventHandler::eDamage(DamageData{});
  vx_EventHandler::PlayerLocalDeathEvent();
  vx_EventHandler::PlayerLocalSpawnEvent();
  vx_EventHandler::PlayerLocalSpawnEvent(true, true, false, false, true);
  vx_EventHandler::PlayerLocalShakeEvent(0.3f, 1, 0.25f, false);
  vx_EventHandler::ChangeWeaponEvent(2);
  vx_EventHandler::OnRemoteActorChange(nullptr, true, false);
  EXPECT_EQ(device.log().entries().size(), 0u);
}

// The second handler adds its mark after the first one's full line, which shows both the order and
// that each handler gets the event.
TEST_F(Bus, HandlersRunInSubscriptionOrderWithTheirArguments) {
  std::vector<std::string> calls;
  vx_EventHandler::OnKillFeed->Subscribe(&owner1, [&](const std::string& kl, const std::string& kd, const std::string& hw,
                                                      const std::string& team, int gid, int hs) {
    calls.push_back("1 " + kl + ">" + kd + " " + hw + " " + team + " " + std::to_string(gid) + " " + std::to_string(hs));
  });
  // Takes any arguments and ignores them, since only its place in the order matters.
  vx_EventHandler::OnKillFeed->Subscribe(&owner2, [&](auto&&...) { calls.push_back("2"); });
  vx_EventHandler::KillEvent("Ann", "Bob", "Has capture Flag", "Recon", 777, 15);
  EXPECT_EQ(calls, (std::vector<std::string>{"1 Ann>Bob Has capture Flag Recon 777 15", "2"}));

  DamageData damage{42};
  int received = 0;
  vx_EventHandler::OnDamage->Subscribe(&owner1, [&](const DamageData& e) { received = e.Damage; });
  vx_EventHandler::eDamage(damage);
  EXPECT_EQ(received, 42);

  std::vector<bool> effects;
  vx_EventHandler::OnEffectChange->Subscribe(&owner1, [&](bool a, bool b, bool c, bool d, bool e) {
    effects = {a, b, c, d, e};
  });
  vx_EventHandler::PlayerLocalSpawnEvent(true, false, true, false, false);
  EXPECT_EQ(effects, (std::vector<bool>{true, false, true, false, false})) << "the five-flag form is an effect change";
}

// The second handler leaves during the first round, so that round is 1, 2, 3 and the next 1, 3. If
// removal shifted the list under the running loop, the 3 of the first round would be missing.
TEST_F(Bus, AHandlerUnsubscribingItselfDoesNotStopTheOthers) {
  std::vector<int> calls;
  vx_EventHandler::OnRoundEnd->Subscribe(&owner1, [&] { calls.push_back(1); });
  vx_EventHandler::OnRoundEnd->Subscribe(&owner2, [&] {
    calls.push_back(2);
    vx_EventHandler::OnRoundEnd->Unsubscribe(&owner2);
  });
  vx_EventHandler::OnRoundEnd->Subscribe(&owner3, [&] { calls.push_back(3); });
  vx_EventHandler::OnRoundEndEvent();
  vx_EventHandler::OnRoundEndEvent();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 1, 3}));
}

// Subscriptions are told apart by owner, not by handler: one raise gives 2 calls, and after owner1
// leaves the next adds just one, making 3.
TEST_F(Bus, TheSameHandlerOncePerSubscriber) {
  int calls = 0;
  auto handler = [&](int) { ++calls; };
  vx_EventHandler::OnPickUp->Subscribe(&owner1, handler);
  vx_EventHandler::OnPickUp->Subscribe(&owner2, handler);
  vx_EventHandler::PickUpEvent(25);
  EXPECT_EQ(calls, 2);
  vx_EventHandler::OnPickUp->Unsubscribe(&owner1);
  vx_EventHandler::PickUpEvent(25);
  EXPECT_EQ(calls, 3);
}

TEST(BusDevices, EachDeviceHasItsOwnBus) {
  Device a, b;
  int owner = 0;
  int heardOnA = 0;
  {
    // The event accessors work on the bus of the current device, so the handler is placed on a's
    // bus and stays there after this scope ends.
    DeviceScope scope(a);
    vx_EventHandler::OnLocalPlayerSpawn->Subscribe(&owner, [&] { ++heardOnA; });
  }
  {
    DeviceScope scope(b);
    vx_EventHandler::PlayerLocalSpawnEvent();
    // Checked while b is current: the same accessor now leads to another bus, without the handler.
    EXPECT_TRUE(vx_EventHandler::OnLocalPlayerSpawn->empty());
  }
  EXPECT_EQ(heardOnA, 0);
  // Makes a current again. The handler is called now, so its subscription survived the time when b
  // was current.
  DeviceScope scope(a);
  vx_EventHandler::PlayerLocalSpawnEvent();
  EXPECT_EQ(heardOnA, 1);
}

// Raises the same bot's arrival and departure. Only the spawning flag differs; the actor pointer
// and the flag for a real player have to arrive unchanged and in this order.
TEST(BusDevices, RemoteActorChangesCarryTheActorAndFlags) {
  Device device;
  DeviceScope scope(device);
  int owner = 0;
  std::vector<std::tuple<Transform*, bool, bool>> changes;
  vx_EventHandler::RemoteActorsChange->Subscribe(&owner, [&](Transform* actor, bool spawning, bool isRealPlayer) {
    changes.emplace_back(actor, spawning, isRealPlayer);
  });
  Transform* bot = &GameObject::Create("BOT Ann").transform();
  vx_EventHandler::OnRemoteActorChange(bot, true, false);
  vx_EventHandler::OnRemoteActorChange(bot, false, false);
  // Stops here on a wrong count, because the next lines index both entries.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], std::make_tuple(bot, true, false));
  EXPECT_EQ(changes[1], std::make_tuple(bot, false, false));
}

}  // namespace
