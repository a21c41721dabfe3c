/*
 * Keeps an animator's state as plain records: parameters and state lengths are looked up by name,
 * and Play and CrossFade set a layer's current state and add to the played history. Nothing here
 * advances time or blends poses.
 */
#include "platform/engine/animator.h"

namespace engine {

namespace {
template <class Map, class T>
T Lookup(const Map& map, std::string_view name, T fallback) {
  // Using find means that asking for an unknown name returns the fallback without adding an entry.
  auto it = map.find(name);
  return it == map.end() ? fallback : it->second;
}
}  // namespace

float Animator::GetFloat(std::string_view name) const { return Lookup(floats_, name, 0.0f); }
int Animator::GetInteger(std::string_view name) const { return Lookup(ints_, name, 0); }
bool Animator::GetBool(std::string_view name) const { return Lookup(bools_, name, false); }
bool Animator::GetTrigger(std::string_view name) const { return Lookup(triggers_, name, false); }
float Animator::GetStateLength(std::string_view state) const { return Lookup(lengths_, state, 0.0f); }

std::vector<std::string> Animator::setHistory() const {
  std::vector<std::string> out;
  out.reserve(setHistory_.size());
  for (const ParameterSet& set : setHistory_) out.push_back(std::string(set.kind) + ":" + *set.name);
  return out;
}

// Reports a set trigger once: the first call clears it and returns true, the next returns false
// until it is set again.
bool Animator::ConsumeTrigger(const std::string& name) {
  auto it = triggers_.find(name);
  if (it == triggers_.end() || !it->second) return false;
  it->second = false;
  return true;
}

void Animator::Play(const std::string& state, int layer, float /*normalizedTime*/) {
  const int index = layer < 0 ? 0 : layer;
  layers_[index] = state;
  Keep(played_, Played{state, index, 0.0f});
}

void Animator::CrossFade(const std::string& state, float duration, int layer, float /*normalizedTime*/) {
  const int index = layer < 0 ? 0 : layer;
  // The target becomes the current state at once; the duration is only recorded.
  layers_[index] = state;
  Keep(played_, Played{state, index, duration});
}

std::string Animator::currentState(int layer) const {
  auto it = layers_.find(layer);
  return it == layers_.end() ? std::string() : it->second;
}

// Entries whose length is not a number are skipped, and GetStateLength then gives 0 unless a
// length was already stored.
void Animator::LoadStates(const nlohmann::json& data) {
  auto states = data.find("states");
  if (states == data.end() || !states->is_object()) return;
  for (const auto& [name, length] : states->items())
    if (length.is_number()) lengths_[name] = length.get<float>();
}

}  // namespace engine
