// The transform-view model: interpolation between buffered states at server time minus the
// delay, bounded extrapolation, teleport snaps; and a copy following its owner over a network
// with delay, jitter and loss.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/resources.h"
#include "platform/net/transform_view.h"
#include "world.h"

namespace {

using engine::Quaternion;
using engine::Vector3;

net::TransformState At(double time, float x, float speed = 10) {
  return {time, {x, 0, 0}, Quaternion::Euler(0, x, 0), {speed, 0, 0}};
}

// States every 0.05 s of an object moving at 10 m/s along x, up to t = 1.
net::TransformView Moving() {
  net::TransformView view;  // delay 0.1 s, extrapolation 0.25 s, teleport 4 m
  for (int i = 0; i <= 20; ++i) view.Receive(At(i * 0.05, i * 0.5f));
  return view;
}

TEST(TransformView, ShowsTheStateAtServerTimeMinusTheDelay) {
  net::TransformView view = Moving();
  struct Case {
    double serverTime;
    float x;
    bool extrapolated;
  } cases[] = {
      {0.05, 0.0f, false},    // before the oldest state: hold it
      {0.6, 5.0f, false},     // exactly on a state
      {0.625, 5.25f, false},  // halfway between two states
      {1.15, 10.5f, true},    // 0.05 s past the newest: along its velocity
      {5.0, 12.5f, true},     // far past: no further than the extrapolation limit
  };
  for (const Case& c : cases) {
    net::TransformPose pose = view.Sample(c.serverTime);
    ASSERT_TRUE(pose.valid);
    EXPECT_NEAR(pose.position.x, c.x, 1e-4) << "server time " << c.serverTime;
    EXPECT_EQ(pose.extrapolated, c.extrapolated) << "server time " << c.serverTime;
  }
  EXPECT_EQ(view.Sample(0.625).rotation, Quaternion::Euler(0, 5.25f, 0));
  EXPECT_FALSE(net::TransformView().Sample(1).valid);
}

TEST(TransformView, ALostPacketIsBridgedAndLateOnesAreIgnored) {
  net::TransformView view;
  for (int i = 0; i <= 20; ++i) {
    if (i != 12 && i != 13) view.Receive(At(i * 0.05, i * 0.5f));  // two packets lost
  }
  view.Receive(At(0.3, 99));  // older than what is buffered
  for (double t = 0.55; t < 0.8; t += 0.01) {
    EXPECT_NEAR(view.Sample(t + 0.1).position.x, t * 10, 1e-3) << t;
  }
  // The stream stops: the copy carries on along the last velocity, then holds.
  EXPECT_NEAR(view.Sample(1.2).position.x, 11.0f, 1e-4);
  EXPECT_NEAR(view.Sample(1.3).position.x, 12.0f, 1e-4);
  EXPECT_NEAR(view.Sample(2.0).position.x, 12.5f, 1e-4);
}

TEST(TransformView, ATeleportSnapsInsteadOfSliding) {
  net::TransformView view = Moving();
  view.Receive({1.05, {200, 0, 5}, Quaternion::identity(), {}});
  EXPECT_EQ(view.Sample(1.06).position, (Vector3{200, 0, 5})) << "shown at once";
  EXPECT_EQ(view.Sample(1.3).position, (Vector3{200, 0, 5}));
  view.Receive({1.10, {203, 0, 5}, Quaternion::identity(), {}});  // within the distance: interpolated
  EXPECT_NEAR(view.Sample(1.175).position.x, 201.5f, 1e-3);
}

// Moves at constant speed on its owner's device (x = speed × server time) and follows the
// stream through a TransformView on every other device.
struct Mover : engine::Behaviour, net::Observed {
  static constexpr float kSpeed = 5;
  net::TransformView follower{net::TransformViewSettings::ForSendRate(20)};
  bool shown = false;

  void Awake() override { net::NetworkView::Get(*this)->AddObserved(*this); }
  void Update() override {
    if (net::NetworkView::Get(*this)->isMine()) {
      transform().SetPosition({kSpeed * static_cast<float>(net::ServerTime()), 0, 0});
      return;
    }
    net::TransformPose pose = follower.Sample(net::ServerTime());
    if (!pose.valid) return;
    transform().SetPositionAndRotation(pose.position, pose.rotation);
    shown = true;
  }
  void OnSerializeView(net::Stream& stream, const net::MessageInfo& info) override {
    if (stream.isWriting()) {
      net::TransformView::Write(stream, transform().position(), transform().rotation(), {kSpeed, 0, 0});
    } else {
      follower.Read(stream, info);
    }
  }
};

const bool moverRegistered = [] {
  engine::RegisterTemplate("Mover", [](engine::GameObject& root, const nlohmann::json&) { root.AddComponent<Mover>(); });
  return true;
}();

TEST(TransformView, ACopyFollowsItsOwnerOverADelayedJitteryLossyNetwork) {
  const net::LinkConditions link{.delay = 0.04, .jitter = 0.02, .loss = 0.05, .seed = 7};
  nettest::World world(link);
  engine::Device& owner = world.InRoom("owner");
  engine::Device& viewer = world.InRoom("viewer");
  int32_t id = 0;
  {
    engine::DeviceScope scope(owner);
    id = net::Instantiate("Mover", {}, Quaternion::identity())->viewId();
  }
  engine::DeviceScope scope(viewer);
  world.Until([&] { return net::NetworkView::Find(id) && net::NetworkView::Find(id)->GetComponent<Mover>()->shown; });
  world.Settle(50);

  // The copy shows the owner as it was one interpolation delay ago, plus the uplink's delay
  // (the state's time is when the server relayed it; a packet waits up to a frame for the
  // next poll).
  const double frame = 0.01;
  const double bound = Mover::kSpeed * (link.delay + link.jitter + 2 * frame) + 0.05;
  double worst = 0;
  for (int frame = 0; frame < 500; ++frame) {
    world.Step();
    double render = net::ServerTime() - 0.1;
    float shownX = net::NetworkView::Find(id)->transform().position().x;
    worst = std::max(worst, std::abs(shownX - Mover::kSpeed * render));
  }
  EXPECT_LE(worst, bound);
}

}  // namespace
