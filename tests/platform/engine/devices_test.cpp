// Several devices in one process: each keeps its own services and statics.
#include <gtest/gtest.h>

#include "platform/engine/analytics.h"
#include "platform/engine/application.h"
#include "platform/engine/input.h"
#include "platform/engine/prefs.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"

using namespace engine;

namespace {

// The shared seed 7 makes fresh devices draw identical random sequences, which the test below
// relies on when it compares b with c.
DeviceOptions Named(std::string name) {
  DeviceOptions options;
  options.name = std::move(name);
  options.seed = 7;
  return options;
}

TEST(DeviceServices, EachDeviceHasItsOwn) {
  Device a(Named("a")), b(Named("b"));
  {
    // The static services act on the device whose scope is innermost, so everything in this block
    // lands on a alone.
    DeviceScope scope(a);
    PlayerPrefs::SetInt("Kick", 1);
    Input::SetKey("W", true);
    Analytics::CustomEvent("automatch");
    Application::Quit();
    Random::Range(0, 10);  // a's sequence moves on, b's does not
  }
  a.Step(0.02f);
  // Key feeds show up only at the next frame, so b must be stepped too; otherwise the GetKey check
  // would pass even if a's key had reached b.
  b.Step(0.02f);
  DeviceScope scope(b);
  EXPECT_FALSE(PlayerPrefs::HasKey("Kick"));
  EXPECT_FALSE(Input::GetKey("W"));
  EXPECT_EQ(Analytics::Sink().CountOf("automatch"), 0);
  EXPECT_FALSE(Application::State().quitRequested);
  const int firstOfB = Random::Range(0, 1000000);
  Device c(Named("c"));
  DeviceScope scopeC(c);
  // c has drawn nothing yet, so its first draw equals b's first only if a's earlier draw left b's
  // sequence where it started.
  EXPECT_EQ(Random::Range(0, 1000000), firstOfB);
}

TEST(DeviceServices, ApplicationRecordsWhatLeavesTheGame) {
  Device device;
  DeviceScope scope(device);
  EXPECT_FALSE(Application::version().empty());
  Application::OpenURL("https://example.org/privacy");
  EXPECT_FALSE(Application::HasUserAuthorizedPermission("android.permission.RECORD_AUDIO"));
  // An answer stored beforehand decides the request: CAMERA stays refused, while RECORD_AUDIO,
  // with no stored answer, is granted once requested. Both requests are recorded either way.
  Application::State().permissions["android.permission.CAMERA"] = false;
  Application::RequestUserPermission("android.permission.RECORD_AUDIO");
  Application::RequestUserPermission("android.permission.CAMERA");
  EXPECT_TRUE(Application::HasUserAuthorizedPermission("android.permission.RECORD_AUDIO"));
  EXPECT_FALSE(Application::HasUserAuthorizedPermission("android.permission.CAMERA")) << "the test's answer holds";
  EXPECT_EQ(Application::State().permissionRequests.size(), 2u);
  EXPECT_EQ(Application::State().openedUrls, (std::vector<std::string>{"https://example.org/privacy"}));
}

struct Marker : Behaviour {};

TEST(DeferredDestruction, DelayedDestroyWaitsForGameTime) {
  Device device;
  DeviceScope scope(device);
  GameObject& go = GameObject::Create("shell");
  Handle<Marker> marker = &go.AddComponent<Marker>();
  Handle<GameObject> handle = &go;
  Destroy(go, 0.1f);
  for (int i = 0; i < 4; ++i) device.Step(0.02f);
  EXPECT_TRUE(handle) << "0.08 s of game time is not yet 0.1 s";
  device.Step(0.02f);
  // Five steps add up to about 0.1 s, where float rounding could fall on either side; the sixth
  // reaches 0.12 s and settles it.
  device.Step(0.02f);
  EXPECT_FALSE(handle);
  EXPECT_FALSE(marker) << "components go with their object";
  EXPECT_EQ(GameObject::Find("shell"), nullptr);
}

}  // namespace
