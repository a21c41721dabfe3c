/*
 * Feeds keys, touch buttons, a mouse button, the stick and look deltas to a device and checks what
 * game code reads back frame by frame. A feed stays pending until device.Step starts the next
 * frame, so the tests feed first, then step, then compare. Reader samples the keys from inside
 * Update, while other checks read after the step has returned; the frame's down and up edges are
 * still visible then and change only with the next step.
 */
#include "platform/engine/input.h"

#include <gtest/gtest.h>

#include "platform/engine/device.h"
#include "platform/engine/scene.h"

using namespace engine;

namespace {

// What a behaviour reads from the input during each frame's Update.
struct Reader : Behaviour {
  // One entry per Update, with fixed places for down, held and up: "DH-" is the frame of the
  // press, "--U" the frame of the release.
  std::vector<std::string> frames;
  void Update() override {
    std::string s;
    s += Input::GetKeyDown("Space") ? "D" : "-";
    s += Input::GetKey("Space") ? "H" : "-";
    s += Input::GetKeyUp("Space") ? "U" : "-";
    frames.push_back(s);
  }
};

class InputTest : public ::testing::Test {
 protected:
  Device device;
  // Must stay between device and reader: members are built in declaration order, and
  // GameObject::Create needs a current device.
  DeviceScope scope{device};
  Reader& reader = GameObject::Create("reader").AddComponent<Reader>();
  void Frames(int n) {
    for (int i = 0; i < n; ++i) device.Step(0.02f);
  }
};

TEST_F(InputTest, EdgesLastExactlyOneFrame) {
  Input::SetKey("Space", true);
  EXPECT_FALSE(Input::GetKey("Space")) << "feeding takes effect at the next frame";
  Frames(3);
  Input::SetKey("Space", false);
  Frames(2);
  // Three frames with the key held and two after its release: the down edge shows only in the
  // first, the up edge only in the fourth.
  EXPECT_EQ(reader.frames, (std::vector<std::string>{"DH-", "-H-", "-H-", "--U", "---"}));
}

TEST_F(InputTest, ATapBetweenTwoFramesIsNotLost) {
  Input::TapKey("Space");
  Frames(3);
  // Press and release both come before the first frame, yet they are spread over two: down and
  // held first, up in the second.
  EXPECT_EQ(reader.frames, (std::vector<std::string>{"DH-", "--U", "---"}));
}

TEST_F(InputTest, TouchButtonsStickAndLookDelta) {
  Input::TapButton("Fire");
  Input::SetMouseButton(0, true);
  Input::SetStick({0.5f, -3.0f});
  Input::AddLookDelta({1, 2});
  Input::AddLookDelta({3, 4});
  Frames(1);
  EXPECT_TRUE(Input::GetButtonDown("Fire"));
  EXPECT_TRUE(Input::GetButton("Fire"));
  EXPECT_FALSE(Input::GetButtonDown("Jump"));
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.5f);
  EXPECT_EQ(Input::GetAxis("Vertical"), -1.0f) << "the stick is clamped";
  EXPECT_EQ(Input::lookDelta(), Vector2(4, 6)) << "look deltas between frames are summed";
  EXPECT_FALSE(Input::GetKey("Fire")) << "keys and touch buttons are separate";
  Frames(1);
  EXPECT_TRUE(Input::GetButtonUp("Fire"));
  EXPECT_EQ(Input::lookDelta(), Vector2(0, 0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  // Like any other feed, the release is seen from the next frame on, hence the step before the up
  // edge is checked.
  Input::State().ReleaseAll();
  Frames(1);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::anyKey());
}

// A control's reads are its own: one held for several frames, another going down and up beside
// it, and one never fed, in the frames where something changed and where nothing did.
TEST_F(InputTest, EachControlReadsItsOwnState) {
  struct Frame {
    const char* feed;  // fed before the frame: "+X" presses key X, "-X" releases it
    bool wHeld, wDown, spaceDown, spaceUp, anyDown;
  };
  // Each row builds on the state left by the rows before it. In the "+Space" row W is still held
  // but no longer down, and releasing Space sets spaceUp without setting anyDown.
  const Frame frames[] = {
      {"+W", true, true, false, false, true},      {"+Space", true, false, true, false, true},
      {"-Space", true, false, false, true, false}, {"", true, false, false, false, false},
      {"-W", false, false, false, false, false},   {"", false, false, false, false, false},
  };
  for (const Frame& f : frames) {
    const std::string feed = f.feed;
    // An empty feed means a frame without changes; it has to be skipped because substr(1) throws
    // on an empty string.
    if (!feed.empty()) Input::SetKey(feed.substr(1), feed[0] == '+');
    Frames(1);
    SCOPED_TRACE(feed);
    EXPECT_EQ(Input::GetKey("W"), f.wHeld);
    EXPECT_EQ(Input::GetKeyDown("W"), f.wDown);
    EXPECT_EQ(Input::GetKeyDown("Space"), f.spaceDown);
    EXPECT_EQ(Input::GetKeyUp("Space"), f.spaceUp);
    EXPECT_FALSE(Input::GetButton("W")) << "a touch button of the same name is another control";
    EXPECT_FALSE(Input::GetKey("Q") || Input::GetKeyDown("Q") || Input::GetKeyUp("Q")) << "never fed";
    EXPECT_EQ(Input::anyKeyDown(), f.anyDown);
    // wHeld can stand for any key here because Space is held in just one row, and W is held in
    // that row too.
    EXPECT_EQ(Input::anyKey(), f.wHeld);
  }
}

}  // namespace
