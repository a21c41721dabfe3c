/*
 * Turns play requests into log entries instead of sound. Play and PlayOneShot go through Record,
 * which writes to both the source's own history and the device-wide AudioLog, while
 * PlayClipAtPoint writes to the log alone. Whether a source is playing is worked out from game
 * time when asked, so nothing has to tick.
 */
#include "platform/engine/audio.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace engine {

int AudioLog::CountOf(const std::string& clip) const {
  return static_cast<int>(std::count_if(played.begin(), played.end(), [&](const PlayedSound& s) { return s.clip == clip; }));
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Record(const AudioClip& played, float volumeScale, bool oneShot) {
  PlayedSound sound{played.name, gameObject().name(), volume * volumeScale, oneShot, transform().position(),
                    Time::timeAsDouble()};
  history_.push_back(sound);
  Device::Current().System<AudioLog>().played.push_back(std::move(sound));
}

void AudioSource::Play() {
  if (!clip || !isActiveAndEnabled()) return;
  playing_ = true;
  paused_ = false;
  startedAt_ = Time::timeAsDouble();
  Record(clip, 1.0f, false);
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
}

void AudioSource::PlayOneShot(const AudioClip& oneShot, float volumeScale) {
  if (!oneShot || !isActiveAndEnabled()) return;
  Record(oneShot, volumeScale, true);
}

bool AudioSource::isPlaying() const {
  if (!playing_ || paused_) return false;
  if (loop) return true;
  // A 2 second clip at pitch 2 ends 1 second after startedAt_. A pitch of zero or below counts as
  // 1, which keeps the division valid.
  const float speed = pitch > 0.0f ? pitch : 1.0f;
  return Time::timeAsDouble() < startedAt_ + clip.length / speed;
}

void AudioSource::PlayClipAtPoint(const AudioClip& clip, Vector3 position, float volume) {
  if (!clip) return;
  Device::Current().System<AudioLog>().played.push_back({clip.name, "", volume, true, position, Time::timeAsDouble()});
}

}  // namespace engine
