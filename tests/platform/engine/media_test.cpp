// Audio, animator and camera: what they record and compute.
#include <gtest/gtest.h>

#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/scene.h"

using namespace engine;

namespace {

// Fixture whose members are initialised in declaration order: the device exists before the scope
// that makes it current, and the scope is destroyed first. The tests rely on that scope, because
// calls such as GameObject::Create name no device.
class Media : public ::testing::Test {
 protected:
  Device device;
  DeviceScope scope{device};
};

TEST_F(Media, SourcesPlayForTheClipLengthAndRecordEverySound) {
  AudioSource& source = GameObject::Create("Gun").AddComponent<AudioSource>();
  source.clip = {"fire", 0.1f};
  source.Play();
  source.PlayOneShot({"shell", 0.5f}, 0.5f);
  EXPECT_TRUE(source.isPlaying());
  // Six steps of 0.02 s make 0.12 s, just past the 0.1 s clip; five would land on the boundary,
  // where rounding decides.
  for (int i = 0; i < 6; ++i) device.Step(0.02f);
  EXPECT_FALSE(source.isPlaying()) << "a 0.1 s clip is over after 0.12 s";
  source.loop = true;
  source.Play();
  // 0.4 s is four clip lengths, so only looping can explain a source that is still playing.
  for (int i = 0; i < 20; ++i) device.Step(0.02f);
  EXPECT_TRUE(source.isPlaying());
  source.Stop();
  EXPECT_FALSE(source.isPlaying());
  AudioSource::PlayClipAtPoint({"boom", 2.0f}, {1, 2, 3});
  const AudioLog& log = device.System<AudioLog>();
  // The log keeps call order: fire, shell, the looped fire, boom. A loop counts as one entry
  // however often it wraps, and indexes 1 and 3 below depend on this order.
  ASSERT_EQ(log.played.size(), 4u);
  EXPECT_EQ(log.CountOf("fire"), 2);
  EXPECT_EQ(log.played[1].volume, 0.5f);
  EXPECT_TRUE(log.played[1].oneShot);
  EXPECT_EQ(log.played[3].position, Vector3(1, 2, 3));
}

TEST_F(Media, AnimatorKeepsParametersStatesAndLengths) {
  Animator& animator = GameObject::Create("Arms").AddComponent<Animator>();
  animator.LoadStates(nlohmann::json::parse(R"({"states": {"Reload": 2.5, "Draw": 0.4}})"));
  animator.SetFloat("Speed", 3.5f);
  animator.SetBool("Aim", true);
  animator.SetTrigger("Fire");
  animator.CrossFade("Reload", 0.1f, 0);
  EXPECT_EQ(animator.GetFloat("Speed"), 3.5f);
  EXPECT_TRUE(animator.GetBool("Aim"));
  // Consuming answers true and clears the trigger in the same call, so the plain read on the next
  // line finds it unset.
  EXPECT_TRUE(animator.ConsumeTrigger("Fire"));
  EXPECT_FALSE(animator.GetTrigger("Fire"));
  EXPECT_EQ(animator.currentState(0), "Reload");
  EXPECT_EQ(animator.GetStateLength("Reload"), 2.5f);
  EXPECT_EQ(animator.GetStateLength("Unknown"), 0.0f);
  // Only parameter sets enter the history, as kind and name without the value; the CrossFade above
  // leaves no entry.
  EXPECT_EQ(animator.setHistory(), (std::vector<std::string>{"float:Speed", "bool:Aim", "trigger:Fire"}));
  for (int i = 0; i < 1000; ++i) animator.SetFloat("Speed", static_cast<float>(i));
  EXPECT_EQ(animator.setHistory().size(), Animator::kHistory) << "a long match keeps only the latest sets";
}

TEST_F(Media, CameraProjectsAndTheMainCameraIsTheTaggedOne) {
  GameObject& other = GameObject::Create("Weapon camera");
  other.AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), nullptr);
  GameObject& go = GameObject::Create("Main");
  go.SetTag("MainCamera");
  Camera& camera = go.AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), &camera);

  go.transform().SetPosition({0, 1, 0});
  const Vector3 ahead = camera.WorldToScreenPoint({0, 1, 10});
  // The centre is (960, 540), half of a 1920 by 1080 screen, and z carries the distance ahead of
  // the camera, which is why a point behind it gives a negative z.
  EXPECT_EQ(ahead, Vector3(960, 540, 10)) << "straight ahead is the screen centre";
  EXPECT_LT(camera.WorldToScreenPoint({0, 1, -5}).z, 0.0f) << "behind the camera";
  const Vector3 corner = camera.ViewportToWorldPoint({1, 1, 10});
  const Vector3 back = camera.WorldToViewportPoint(corner);
  EXPECT_NEAR(back.x, 1.0f, 1e-4f);
  EXPECT_NEAR(back.y, 1.0f, 1e-4f);
  const Ray ray = camera.ScreenPointToRay({960, 540, 0});
  EXPECT_EQ(ray.direction, Vector3::forward());
  camera.SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
