// The first-play tutorial of the customisation screens. "FirstPlay" holds the step (1 when
// absent; 0 once the tutorial is over): TutorialManager shows the block of the step, each
// screen's TutorialClass shows its own hint at its step and moves the step on.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/object.h"

namespace engine {
class GameObject;
}

inline constexpr const char* kFirstPlayKey = "FirstPlay";
// The stored step ("FirstPlay", 1 when absent).
int TutorialStep();

struct InfoBlock {
  engine::Handle<engine::GameObject> mask;
  engine::Handle<engine::GameObject> text;
  engine::Handle<engine::GameObject> button;
};

class TutorialManager : public engine::Behaviour {
 public:
  engine::Handle<engine::GameObject> tutor;
  std::vector<InfoBlock> blocks;
  static engine::DeviceLocal<bool> next;

  void Start() override;
  // Shows the tutor and the block of the stored step; the third block ends the tutorial.
  void StartTutor();
  // Starts the tutorial again from its first step.
  void Reset();
};

class TutorialClass : public engine::Behaviour {
 public:
  engine::Handle<engine::GameObject> tutor;
  int ID = 1;
  int nextID = 2;

  void Start() override;
  // Stores nextID as the step.
  void Next();
};

// On a tap: clears TutorialManager::next.
class TutorialTouch : public engine::Behaviour {
 public:
  void OnTap();
};

// On click: selects an entry (the first, or the second) of a customisation list; the screen
// that owns the list sets `select`.
class TutorialSelect : public engine::Behaviour {
 public:
  int entry = 0;
  std::function<void(int)> select;
  void OnClick();
};
class TutorialWeapon : public TutorialSelect {};
class TutorialAttach : public TutorialSelect {};
class TutorialCamo : public TutorialSelect {};
class TutorialSkin : public TutorialSelect {};
