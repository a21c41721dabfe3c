// The root of everything a scene holds, and handles: references that test as absent once the
// object they name has been destroyed, so game code never follows a dangling pointer.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Object;

// Shared between an object and every handle to it; cleared when the object is destroyed.
struct LifeBlock {
  Object* object;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int GetInstanceID() const { return instanceId_; }
  // False from the moment the object is destroyed (at the end of the frame it was destroyed in).
  bool alive() const { return life_->object != nullptr; }
  const std::shared_ptr<LifeBlock>& life() const { return life_; }

 protected:
  // Called by the owner just before the object is freed: every handle now tests as absent.
  void MarkDestroyed() { life_->object = nullptr; }
  friend class GameObject;
  friend class Scene;

 private:
  std::shared_ptr<LifeBlock> life_;
  int instanceId_;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* object) : ptr_(object) {
    if (object) life_ = object->life();
  }

  T* get() const { return life_ && life_->object ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { life_.reset(); ptr_ = nullptr; }

  bool operator==(const Handle& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  std::shared_ptr<LifeBlock> life_;
  T* ptr_ = nullptr;
};

// Alive test for raw pointers the game received this frame (null or destroyed is "absent").
inline bool IsAlive(const Object* o) { return o && o->alive(); }

}  // namespace engine
