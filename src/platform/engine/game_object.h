// A game object: a name, a tag, a layer, an active flag, a transform and components. Scenes own
// game objects; game objects own their components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/transform.h"

namespace engine {

class Scene;

namespace detail {

// dynamic_cast<T*> of a component, remembered per concrete class on each thread: a component's
// class fixes whether it is a T and where the T sits in it, so walks over many objects test a
// table entry instead of searching the class hierarchy for every component.
template <class T>
T* ComponentCast(Component* component) {
  if (!component) return nullptr;
  struct Known {
    const std::type_info* type;
    std::ptrdiff_t offset;
  };
  constexpr std::size_t kSlots = 64;  // 1 KiB of thread-local storage per looked-up type
  constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
  thread_local Known known[kSlots];
  const std::type_info* type = &typeid(*component);
  Known& slot = known[(reinterpret_cast<std::uintptr_t>(type) >> 4) % kSlots];
  char* base = reinterpret_cast<char*>(component);
  if (slot.type != type) {
    T* cast = dynamic_cast<T*>(component);
    slot = {type, cast ? reinterpret_cast<char*>(const_cast<std::remove_cv_t<T>*>(cast)) - base : kNotA};
    return cast;
  }
  return slot.offset == kNotA ? nullptr : reinterpret_cast<T*>(base + slot.offset);
}

}  // namespace detail

class GameObject final : public Object {
 public:
  // A new, active object in the current device's active scene (or the scene being built).
  static GameObject& Create(std::string name = "GameObject");

  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  Transform& transform() const { return *transform_; }
  Scene& scene() const { return *scene_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    if constexpr (std::is_base_of_v<Behaviour, T>) ref.callbacks_ = detail::CallbackMask<T>();
    // Layers above the engine learn the concrete class of a new component before it wakes (the
    // update dispatcher reads which of its operations the class overrides).
    if constexpr (requires { ref.OnAddedAs(std::type_identity<T>{}); }) ref.OnAddedAs(std::type_identity<T>{});
    Attach(std::move(component));
    return ref;
  }

  // The first live component that is a T (a component class or an interface one implements).
  // Answers, misses included, are kept per type until the object's components change, so a
  // lookup made every frame costs a short scan of pointers instead of dynamic_casts.
  template <class T>
  T* GetComponent() const {
    const std::type_info* type = &typeid(T);
    for (const Lookup& l : lookups_)
      if (l.type == type) {
        if (!l.component) return nullptr;
        if (l.component->alive()) return static_cast<T*>(l.found);
        break;
      }
    T* found = nullptr;
    Component* owner = nullptr;
    for (const auto& c : components_)
      if (c->alive())
        if ((found = detail::ComponentCast<T>(c.get()))) {
          owner = c.get();
          break;
        }
    Remember(type, owner, found);
    return found;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (c->alive())
        if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (Transform* child : transform_->children())
      if (T* found = child->gameObject().GetComponentInChildren<T>(includeInactive)) return found;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  // This object first, then its ancestors.
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
      if (T* found = t->gameObject().GetComponent<T>()) return found;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Active objects only, in the active scene and the kept-across-loads scene.
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

 private:
  friend class Scene;
  friend class Transform;
  friend class Behaviour;
  GameObject(Scene& scene, std::string name);

  void Attach(std::unique_ptr<Component> component);
  void Remember(const std::type_info* type, Component* component, void* found) const;
  void ForgetLookups() const { lookups_.clear(); }
  // Recomputes activeInHierarchy below this object and runs the callbacks that follow.
  void RefreshHierarchyActive();
  // Awake (once) and the active state of every component, once the object is in play.
  void WakeComponents();
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_->children())
      child->gameObject().CollectInChildren<T>(out, includeInactive);
  }

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  // Set while the object is created inside a scene build or an instantiation: callbacks wait
  // until the whole tree exists.
  bool awaitingWake_ = false;
  bool destroyQueued_ = false;
  Scene* scene_;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  // GetComponent's answers by requested type: the component found (null for none) and it as
  // that type.
  struct Lookup {
    const std::type_info* type;
    Component* component;
    void* found;
  };
  mutable std::vector<Lookup> lookups_;
  // Position among the scene's objects, for finds by tag in creation order.
  std::uint64_t sceneOrder_ = 0;
};

template <class T>
T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }

}  // namespace engine
