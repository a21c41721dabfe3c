/*
 * Runs the life of a game object's components and finds objects by name or tag across the scenes.
 * The cached activeInHierarchy_ flag links the parts: it is derived from the object's own flag and
 * its parent's, and a change to it wakes or refreshes the components here before moving on to the
 * children. Behaviours wake only while that flag is set and awaitingWake_ is clear, and awoken_
 * keeps Awake to one call each.
 */
#include "platform/engine/game_object.h"

#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, std::string name) : name_(std::move(name)), scene_(&scene) {
  auto transform = std::make_unique<Transform>();
  transform->gameObject_ = this;
  transform_ = transform.get();
  components_.push_back(std::move(transform));
}

GameObject::~GameObject() = default;

GameObject& GameObject::Create(std::string name) { return ActiveScene().CreateGameObject(std::move(name)); }

void GameObject::SetTag(std::string tag) {
  if (tag == tag_) return;
  // Told before and after the change, the scene sees the old tag in Untag and the new one in Tag.
  scene_->Untag(*this);
  tag_ = std::move(tag);
  scene_->Tag(*this);
}

void GameObject::Remember(const std::type_info* type, Component* component, void* found) const {
  for (Lookup& l : lookups_)
    if (l.type == type) {
      // An entry exists already when GetComponent found its remembered component dead; replacing
      // it keeps one entry per type.
      l = {type, component, found};
      return;
    }
  lookups_.push_back({type, component, found});
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  component->gameObject_ = this;
  scene_->device().SceneShapeChanged();
  // A remembered miss would otherwise hide the new component from GetComponent.
  ForgetLookups();
  Component* raw = component.get();
  components_.push_back(std::move(component));
  auto* behaviour = dynamic_cast<Behaviour*>(raw);
  if (!behaviour || !activeInHierarchy_ || awaitingWake_) return;
  // Set before the call, so a WakeComponents started from inside Awake does not run it again.
  behaviour->awoken_ = true;
  behaviour->Awake();
  behaviour->RefreshActiveState();
}

void GameObject::WakeComponents() {
  // Index loop: Awake may add components.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    auto* behaviour = detail::ComponentCast<Behaviour>(components_[i].get());
    if (!behaviour || !behaviour->alive()) continue;
    if (!activeInHierarchy_) return;  // an Awake switched the object off
    if (!behaviour->awoken_) {
      behaviour->awoken_ = true;
      behaviour->Awake();
    }
    behaviour->RefreshActiveState();
  }
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshHierarchyActive();
}

void GameObject::RefreshHierarchyActive() {
  Transform* parent = transform_->parent();
  const bool active = activeSelf_ && (!parent || parent->gameObject().activeInHierarchy_);
  // Descendants depend on this object only through the flag, so an unchanged value ends the walk
  // here.
  if (active == activeInHierarchy_) return;
  activeInHierarchy_ = active;
  if (active) scene_->device().SceneShapeChanged();
  if (!awaitingWake_) {
    if (active) {
      WakeComponents();
    } else {
      for (std::size_t i = 0; i < components_.size(); ++i)
        if (auto* behaviour = detail::ComponentCast<Behaviour>(components_[i].get())) behaviour->RefreshActiveState();
    }
  }
  // Indexed against the current list, because callbacks run on the way may change the children.
  for (std::size_t i = 0; i < transform_->children().size(); ++i)
    transform_->children()[i]->gameObject().RefreshHierarchyActive();
}

template <class Pred>
static GameObject* FindFirst(Pred pred) {
  GameObject* found = nullptr;
  Scenes().ForEachScene([&](Scene& scene) {
    // The callback returns nothing, so it cannot stop the walk; later scenes are passed over
    // instead.
    if (found) return;
    found = scene.FindObject([&](const GameObject& go) { return go.activeInHierarchy() && pred(go); });
  });
  return found;
}

GameObject* GameObject::Find(std::string_view name) {
  return FindFirst([&](const GameObject& go) { return go.name() == name; });
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  Scenes().ForEachScene([&](Scene& scene) {
    scene.ForEachWithTag(tag, [&](GameObject& go) {
      if (!found && go.activeInHierarchy()) found = &go;
    });
  });
  return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  Scenes().ForEachScene([&](Scene& scene) {
    scene.ForEachWithTag(tag, [&](GameObject& go) {
      if (go.activeInHierarchy()) out.push_back(&go);
    });
  });
  return out;
}

}  // namespace engine
