// An animator without a skeleton: parameters, states and their lengths. It records the latest
// parameter sets and states played (the last kHistory of each, so a long match does not grow
// them without end), so game code can read them back and tests can check what a player would
// have seen. State lengths (how long "Reload" runs) come from template data,
// e.g. `{"states": {"Reload": 2.3, "Draw": 0.5}}` under the animator's entry.
#pragma once

#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/component.h"

namespace engine {

class Animator : public Behaviour {
 public:
  float speed = 1.0f;

  // A set that leaves a parameter's value as it was is not recorded; a trigger set always is.
  void SetFloat(std::string_view name, float value) { Set(floats_, "float", name, value); }
  void SetInteger(std::string_view name, int value) { Set(ints_, "int", name, value); }
  void SetBool(std::string_view name, bool value) { Set(bools_, "bool", name, value); }
  void SetTrigger(std::string_view name) {
    auto slot = Slot(triggers_, name);
    slot->second = true;
    Note("trigger", slot->first);
  }
  void ResetTrigger(const std::string& name) { triggers_[name] = false; }
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  // Whether the trigger is set and not yet reset or consumed.
  bool GetTrigger(std::string_view name) const;
  // Clears a set trigger and answers whether it was set (what a state transition does).
  bool ConsumeTrigger(const std::string& name);

  // Switches a layer to a state at once, or over `duration` seconds; layer -1 means layer 0.
  void Play(const std::string& state, int layer = -1, float normalizedTime = 0.0f);
  void CrossFade(const std::string& state, float duration, int layer = -1, float normalizedTime = 0.0f);
  // The state a layer is in ("" before anything was played).
  std::string currentState(int layer = 0) const;

  // Lengths of the states, in seconds at speed 1; 0 for an unknown state.
  void SetStateLength(const std::string& state, float seconds) { lengths_[state] = seconds; }
  float GetStateLength(std::string_view state) const;
  // Reads {"states": {name: seconds, ...}} (other fields are ignored).
  void LoadStates(const nlohmann::json& data);

  struct Played {
    std::string state;
    int layer;
    float fade;  // 0 for Play
  };
  // The latest states played, in order, and the latest parameter names set (as "kind:name").
  static constexpr std::size_t kHistory = 64;
  const std::deque<Played>& played() const { return played_; }
  std::vector<std::string> setHistory() const;

 private:
  template <class T>
  static void Keep(std::deque<T>& history, T entry) {
    if (history.size() == kHistory) history.pop_front();
    history.push_back(std::move(entry));
  }
  template <class Map>
  static typename Map::iterator Slot(Map& map, std::string_view name) {
    auto it = map.find(name);
    if (it == map.end()) it = map.emplace(std::string(name), typename Map::mapped_type{}).first;
    return it;
  }
  template <class Map, class T>
  void Set(Map& map, const char* kind, std::string_view name, T value) {
    const auto before = map.size();
    auto slot = Slot(map, name);
    if (map.size() == before && slot->second == value) return;
    slot->second = value;
    Note(kind, slot->first);
  }
  // A set is kept as its kind and the parameter's name in the map (map keys never move).
  struct ParameterSet {
    const char* kind;
    const std::string* name;
  };
  void Note(const char* kind, const std::string& name) { Keep(setHistory_, ParameterSet{kind, &name}); }
  // Parameters by name, set several times a frame: hashed, and nodes that never move.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  template <class T>
  using Parameters = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;
  Parameters<float> floats_;
  Parameters<int> ints_;
  Parameters<bool> bools_;
  Parameters<bool> triggers_;
  std::map<std::string, float, std::less<>> lengths_;
  std::map<int, std::string> layers_;
  std::deque<Played> played_;
  std::deque<ParameterSet> setHistory_;
};

}  // namespace engine
