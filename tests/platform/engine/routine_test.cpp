/*
 * Drives coroutines and delayed calls through Device::Step and checks in which frame each part
 * runs. Runner appends a word to its steps at each point it reaches, so the length and last entry
 * of that list show how far a routine got. StartCoroutine runs the body up to its first wait at
 * once; after that only Step moves it on. Routines belong to the behaviour that started them and
 * end when it is disabled or destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"

using namespace engine;

namespace {

struct Runner : Behaviour {
  std::vector<std::string> steps;
  bool ready = false;

  // Passes through each kind of wait once, in a fixed order, ending with a nested routine that the
  // parent awaits.
  Routine Timed() {
    steps.push_back("begin");
    co_await WaitForSeconds(1.0f);
    steps.push_back("after 1s");
    co_await NextFrame();
    steps.push_back("next frame");
    // The condition reads the member through this, so the Runner must outlive the suspended
    // routine.
    co_await WaitUntil([this] { return ready; });
    steps.push_back("ready");
    co_await Nested();
    steps.push_back("nested done");
  }
  Routine Nested() {
    steps.push_back("nested begin");
    co_await WaitForFixedUpdate();
    steps.push_back("nested after step");
  }
  // Has no end of its own, so it leaves the running count only when something stops it.
  Routine Forever() {
    for (;;) {
      steps.push_back("tick");
      co_await NextFrame();
    }
  }
};

// The member order matters: creating the object needs the scope, and adding the component needs
// the object.
class Routines : public ::testing::Test {
 protected:
  Device device;
  DeviceScope scope{device};
  GameObject& go = GameObject::Create("runner");
  Runner& runner = go.AddComponent<Runner>();
};

TEST_F(Routines, WaitsOnTimeFramesConditionsAndNestedRoutines) {
  runner.StartCoroutine(runner.Timed());
  EXPECT_EQ(runner.steps, (std::vector<std::string>{"begin"})) << "runs at once to its first wait";
  // Nine steps reach 0.9 s, short of the 1 s wait; the tenth completes it.
  for (int i = 0; i < 9; ++i) device.Step(0.1f);
  EXPECT_EQ(runner.steps.size(), 1u);
  device.Step(0.1f);
  EXPECT_EQ(runner.steps.back(), "after 1s");
  device.Step(0.1f);
  EXPECT_EQ(runner.steps.back(), "next frame");
  // ready is still false, so this frame adds nothing.
  device.Step(0.1f);
  EXPECT_EQ(runner.steps.back(), "next frame");
  runner.ready = true;
  device.Step(0.1f);
  EXPECT_EQ(runner.steps.back(), "nested begin");
  device.Step(0.1f);
  ASSERT_EQ(runner.steps.size(), 7u) << testing::PrintToString(runner.steps);
  EXPECT_EQ(runner.steps[5], "nested after step");
  EXPECT_EQ(runner.steps[6], "nested done") << "the parent goes on in the frame its nested routine ends";
  EXPECT_EQ(device.routines().runningCount(), 0u);
}

TEST_F(Routines, StopOnDisableDestroyAndStopAll) {
  runner.StartCoroutine(runner.Forever());
  device.Step(0.1f);
  // One tick at the start and one from the frame.
  EXPECT_EQ(runner.steps.size(), 2u);
  runner.SetEnabled(false);
  device.Step(0.1f);
  EXPECT_EQ(runner.steps.size(), 2u) << "disabling stops routines";
  runner.SetEnabled(true);
  auto c = runner.StartCoroutine(runner.Forever());
  runner.StopCoroutine(c);
  device.Step(0.1f);
  // Enabling again does not revive the stopped routine. The third tick is the immediate first run
  // of the new one, which is stopped before the next frame.
  EXPECT_EQ(runner.steps.size(), 3u);
  runner.StartCoroutine(runner.Forever());
  runner.StartCoroutine(runner.Timed());
  runner.StopAllCoroutines();
  EXPECT_EQ(device.routines().runningCount(), 0u);
  runner.StartCoroutine(runner.Forever());
  Destroy(go);
  device.Step(0.1f);
  EXPECT_EQ(device.routines().runningCount(), 0u);
}

TEST_F(Routines, DelayedAndRepeatingCalls) {
  int once = 0, repeated = 0;
  runner.Invoke("Once", [&] { ++once; }, 0.5f);
  runner.InvokeRepeating("Tick", [&] { ++repeated; }, 0.2f, 0.2f);
  for (int i = 0; i < 10; ++i) device.Step(0.1f);
  EXPECT_EQ(once, 1);
  // Over 1 s of steps the calls fall at 0.2, 0.4, 0.6, 0.8 and 1.0 s.
  EXPECT_EQ(repeated, 5);
  EXPECT_TRUE(runner.IsInvoking("Tick"));
  EXPECT_FALSE(runner.IsInvoking("Once"));
  runner.CancelInvoke("Tick");
  for (int i = 0; i < 5; ++i) device.Step(0.1f);
  EXPECT_EQ(repeated, 5);
}

}  // namespace
