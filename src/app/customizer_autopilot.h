// The user autopilot at the weapon customizer screen: opens a weapon it owns (the primary of
// its class when that one is unlocked), opens one of its attachment slots, fits the first
// option it does not carry yet, and goes back to the lobby. One visit, step by step, a person's
// reading pause between the presses.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

class CustomizerAutopilot {
 public:
  using Report = std::function<void(const std::string& kind, const std::string& text, nlohmann::json fields)>;
  explicit CustomizerAutopilot(Report report) : report_(std::move(report)) {}

  // Starts a visit (the screen is loaded by the caller).
  void Begin() { step_ = Step::Weapon, wait_ = kPause; }
  // Acts on the customizer screen for the frame about to run; false once the visit is over.
  bool Update(float dt);
  // Whether a visit is under way.
  bool active() const { return step_ != Step::None; }

 private:
  static constexpr float kPause = 0.6f;  // longer than the screen's save lock
  enum class Step { None, Weapon, Slot, Option, Leave } step_ = Step::None;
  float wait_ = 0;
  std::string weapon_;
  Report report_;
};
