// Audio without speakers: clips have a name and a length, sources play them and record what was
// played, so game code and tests can see every sound the game made.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/math.h"

namespace engine {

struct AudioClip {
  std::string name;
  float length = 0.0f;  // seconds at pitch 1
  explicit operator bool() const { return !name.empty(); }
  bool operator==(const AudioClip&) const = default;
};

// One sound that started: which clip, from where, how loud.
struct PlayedSound {
  std::string clip;
  std::string source;  // the source's game object name ("" for PlayClipAtPoint)
  float volume = 1.0f;
  bool oneShot = false;
  Vector3 position;
  double time = 0.0;  // game time when it started
};

// Every sound one device played, and the listener volume.
class AudioLog : public DeviceSystem {
 public:
  explicit AudioLog(Device&) {}
  std::vector<PlayedSound> played;
  float listenerVolume = 1.0f;
  bool listenerPaused = false;
  // How often a clip was started on this device.
  int CountOf(const std::string& clip) const;
};

class AudioSource : public Behaviour {
 public:
  AudioClip clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  float spatialBlend = 0.0f;
  // Stereo pan (-1 left .. 1 right); the game's "stereo spread" goes here as it sets it.
  float panStereo = 0.0f;
  bool mute = false;
  bool playOnAwake = false;

  // Starts `clip` from the beginning (nothing without a clip or when the source is inactive).
  void Play();
  void Stop();
  void Pause() { paused_ = isPlaying(); }
  void UnPause() { paused_ = false; }
  // Plays `clip` once over whatever the source plays, scaled by `volumeScale`.
  void PlayOneShot(const AudioClip& oneShot, float volumeScale = 1.0f);
  // Playing the main clip: started, not stopped, and (unless looping) its length not yet over.
  bool isPlaying() const;
  // The sounds this source started, in order.
  const std::vector<PlayedSound>& history() const { return history_; }

  // A sound at a point in the world, with no source object.
  static void PlayClipAtPoint(const AudioClip& clip, Vector3 position, float volume = 1.0f);

  void Awake() override;
  void OnDisable() override { playing_ = false; }

 private:
  void Record(const AudioClip& played, float volumeScale, bool oneShot);
  std::vector<PlayedSound> history_;
  bool playing_ = false;
  bool paused_ = false;
  double startedAt_ = 0.0;
};

// The game's spelling of the listener.
struct AudioListener {
  static float volume() { return Device::Current().System<AudioLog>().listenerVolume; }
  static void SetVolume(float volume) { Device::Current().System<AudioLog>().listenerVolume = volume; }
  static bool pause() { return Device::Current().System<AudioLog>().listenerPaused; }
  static void SetPause(bool paused) { Device::Current().System<AudioLog>().listenerPaused = paused; }
};

}  // namespace engine
