/*
 * Owns the game objects of a scene, calls their behaviours' callbacks and takes them down again.
 * Behaviours enter one list per callback they use, and RunStarts and the Run passes walk those
 * lists. Callbacks may create, disable or destroy things during a walk, so removal only blanks a
 * list entry, and the blanks are erased when the outermost pass ends. Queued destruction is
 * carried out by FlushDestroyed, which also closes the gaps it leaves among the objects.
 */
#include "platform/engine/scene.h"

#include <algorithm>

#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"

namespace engine {

Scene::Scene(Device& device, std::string name, int buildIndex)
    : device_(device), name_(std::move(name)), buildIndex_(buildIndex) {}

// Objects go first, so their OnDisable and OnDestroy still find the scene's systems in place.
Scene::~Scene() {
  DestroyAll();
  systems_.Clear();
}

// Appending with a rising sceneOrder_ keeps objects_ sorted by it, which SlotOf's binary search
// relies on. During a build the object is also noted for EndBuild to wake.
GameObject& Scene::CreateGameObject(std::string name) {
  objects_.push_back(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name))));
  GameObject& go = *objects_.back();
  go.sceneOrder_ = nextOrder_++;
  if (building()) {
    go.awaitingWake_ = true;
    awaitingWake_.push_back(&go);
  }
  return go;
}

std::vector<GameObject*> Scene::objects() const {
  std::vector<GameObject*> out;
  out.reserve(objects_.size());
  for (const auto& go : objects_)
    if (go && go->alive()) out.push_back(go.get());
  return out;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  for (const auto& go : objects_)
    if (go && go->alive() && !go->transform().parent()) out.push_back(go.get());
  return out;
}

// Only the outermost build wakes anything. The list is swapped out first because waking may start
// another build, and all flags are cleared before the first object wakes.
void Scene::EndBuild() {
  if (--buildDepth_ > 0) return;
  std::vector<GameObject*> waking;
  waking.swap(awaitingWake_);
  for (GameObject* go : waking) go->awaitingWake_ = false;
  for (GameObject* go : waking)
    if (go->alive() && go->activeInHierarchy()) go->WakeComponents();
}

// A behaviour enabled again after its Start has run joins only its callback lists, so Start runs
// once.
void Scene::Register(Behaviour& b) {
  if (!b.started_) pendingStart_.push_back(&b);
  if (b.callbacks_ & kCallsUpdate) updates_.push_back(&b);
  if (b.callbacks_ & kCallsFixedUpdate) fixedUpdates_.push_back(&b);
  if (b.callbacks_ & kCallsLateUpdate) lateUpdates_.push_back(&b);
}

// Blanks the entries instead of erasing them, since a running pass holds an index into these
// lists; outside a pass they are compacted at once.
void Scene::Unregister(Behaviour& b) {
  for (auto* list : {&pendingStart_, &updates_, &fixedUpdates_, &lateUpdates_})
    for (auto& entry : *list)
      if (entry == &b) entry = nullptr;
  listsDirty_ = true;
  if (passDepth_ == 0) {
    for (auto* list : {&pendingStart_, &updates_, &fixedUpdates_, &lateUpdates_})
      std::erase(*list, nullptr);
    listsDirty_ = false;
  }
}

// Skips behaviours whose Start has not run, so RunStarts has to come before RunUpdate for a new
// behaviour to be updated in the same frame.
template <class F>
void Scene::Pass(std::vector<Behaviour*>& list, F&& call) {
  ++passDepth_;
  const std::size_t count = list.size();  // behaviours registered during the pass wait a frame
  for (std::size_t i = 0; i < count; ++i) {
    Behaviour* b = list[i];
    if (b && b->started_ && b->activeState_) call(*b);
  }
  if (--passDepth_ == 0 && listsDirty_) {
    for (auto* l : {&pendingStart_, &updates_, &fixedUpdates_, &lateUpdates_}) std::erase(*l, nullptr);
    listsDirty_ = false;
  }
}

// The size is read anew each round, so a behaviour registered by another's Start is started in
// this same run. Each slot is blanked before its Start, and one that is inactive is dropped until
// Register queues it again.
void Scene::RunStarts() {
  ++passDepth_;
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Behaviour* b = pendingStart_[i];
    pendingStart_[i] = nullptr;
    if (b && !b->started_ && b->activeState_) {
      b->started_ = true;
      b->Start();
    }
  }
  pendingStart_.clear();
  if (--passDepth_ == 0 && listsDirty_) {
    for (auto* l : {&updates_, &fixedUpdates_, &lateUpdates_}) std::erase(*l, nullptr);
    listsDirty_ = false;
  }
}

void Scene::RunFixedUpdate() { Pass(fixedUpdates_, [](Behaviour& b) { b.FixedUpdate(); }); }
void Scene::RunUpdate() { Pass(updates_, [](Behaviour& b) { b.Update(); }); }
void Scene::RunLateUpdate() { Pass(lateUpdates_, [](Behaviour& b) { b.LateUpdate(); }); }

void Scene::RunSystemsFixedStep(float dt) {
  systems_.ForEach([dt](SceneSystem& s) { s.FixedStep(dt); });
}

void Scene::RunSystemsFrame() {
  systems_.ForEach([](SceneSystem& s) { s.Frame(); });
}

// Keeps the object's life record rather than a pointer, so the flush can tell whether there is
// still an object to destroy.
void Scene::QueueDestroy(Object& object, double when) { pendingDestroy_.push_back({object.life(), when}); }

void Scene::FlushDestroyed(double now) {
  // Destroying runs OnDestroy, which may destroy more: repeat until nothing is due.
  for (;;) {
    std::vector<PendingDestroy> due;
    // Moves due entries to the tail, keeping queue order: at time 5, entries for 4, 7 and 5 leave
    // 7 waiting and take 4 and 5. They leave the queue before any callback runs, because OnDestroy
    // may add to it.
    auto split = std::stable_partition(pendingDestroy_.begin(), pendingDestroy_.end(),
                                       [now](const PendingDestroy& p) { return p.when > now + 1e-9; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(pendingDestroy_.end()));
    pendingDestroy_.erase(split, pendingDestroy_.end());
    if (due.empty()) break;
    for (const PendingDestroy& p : due) {
      Object* target = p.target->object;
      if (!target) continue;
      if (auto* go = dynamic_cast<GameObject*>(target)) {
        // Asks the object for its scene, as Adopt may have moved it since it was queued here.
        go->scene().DestroyNow(*go);
      } else if (auto* c = dynamic_cast<Component*>(target)) {
        c->gameObject().scene().DestroyComponentNow(*c);
      }
    }
  }
  if (objectsDirty_) {
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& go) { return !go; });
    objectsDirty_ = false;
  }
}

static void CollectTree(GameObject& go, std::vector<GameObject*>& out) {
  out.push_back(&go);
  for (Transform* child : go.transform().children()) CollectTree(child->gameObject(), out);
}

// Works on the whole tree in stages, so that during OnDisable and OnDestroy the tree's other
// objects still exist. Routines are stopped before OnDisable, and Forget runs after OnDestroy to
// drop whatever those callbacks started or scheduled. Component loops go by index because a
// callback may change the list.
void Scene::DestroyNow(GameObject& root) {
  if (!root.alive()) return;
  std::vector<GameObject*> tree;
  CollectTree(root, tree);
  for (GameObject* go : tree) go->destroyQueued_ = true;
  // Everything stops first (OnDisable), then every component hears OnDestroy.
  for (GameObject* go : tree)
    for (std::size_t i = 0; i < go->components_.size(); ++i)
      if (auto* b = detail::ComponentCast<Behaviour>(go->components_[i].get()); b && b->activeState_) {
        b->activeState_ = false;
        Unregister(*b);
        device_.routines().StopAll(b);
        b->OnDisable();
      }
  for (GameObject* go : tree)
    for (std::size_t i = 0; i < go->components_.size(); ++i)
      if (auto* b = detail::ComponentCast<Behaviour>(go->components_[i].get())) {
        if (b->awoken_) b->OnDestroy();
        device_.routines().Forget(b);
      }
  if (Transform* parent = root.transform().parent()) std::erase(parent->children_, &root.transform());
  root.transform().parent_ = nullptr;
  root.transform().PoseChanged();
  // Children go before their parents, as they were made after them.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    GameObject* go = *it;
    for (auto& c : go->components_) c->MarkDestroyed();
    go->MarkDestroyed();
    Untag(*go);
    if (const std::size_t slot = SlotOf(*go); slot < objects_.size()) {
      // Leaves an empty slot instead of shifting the vector; FlushDestroyed removes such slots
      // later.
      objects_[slot].reset();
      objectsDirty_ = true;
    }
  }
}

std::size_t Scene::SlotOf(const GameObject& go) const {
  // Objects sit in creation order, so a binary search by creation order finds one; the empty
  // slots that objects destroyed since the last compaction left are stepped over. (A scan of the
  // whole scene per destroyed tree made every bullet or decal destroyed cost the scene's size.)
  std::size_t lo = 0, hi = objects_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    // With orders 0, empty, empty, 3 and a search for 0, the middle is slot 2, which steps on to
    // 3. That is too high, so hi becomes 2, not 3, as the slots stepped over are empty. Slot 1
    // then finds nothing below hi, hi becomes 1, and slot 0 matches.
    std::size_t at = mid;
    while (at < hi && !objects_[at]) ++at;
    if (at == hi) {
      hi = mid;
      continue;
    }
    const GameObject* found = objects_[at].get();
    if (found->sceneOrder_ < go.sceneOrder_) {
      lo = at + 1;
    } else if (found->sceneOrder_ > go.sceneOrder_) {
      hi = mid;
    } else {
      return found == &go ? at : objects_.size();
    }
  }
  return objects_.size();
}

void Scene::DestroyComponentNow(Component& c) {
  if (dynamic_cast<Transform*>(&c)) {
    Debug::LogError("Destroying a transform is not permitted; destroy the game object instead.");
    return;
  }
  GameObject& go = c.gameObject();
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    if (b->activeState_) {
      b->activeState_ = false;
      Unregister(*b);
      device_.routines().StopAll(b);
      b->OnDisable();
    }
    // OnDestroy is owed only to a behaviour that has had its Awake.
    if (b->awoken_) b->OnDestroy();
    device_.routines().Forget(b);
  }
  c.MarkDestroyed();
  go.ForgetLookups();
  std::erase_if(go.components_, [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
}

// Keeps each tag's list in scene order: an object of order 7 goes between those of 5 and 9.
// Untagged objects are not listed.
void Scene::Tag(GameObject& go) {
  if (go.tag_ == kUntagged) return;
  auto list = tagged_.find(std::string_view(go.tag_));
  if (list == tagged_.end()) list = tagged_.emplace(go.tag_, std::vector<GameObject*>{}).first;
  auto& objects = list->second;
  const auto at = std::lower_bound(objects.begin(), objects.end(), go.sceneOrder_,
                                   [](const GameObject* o, std::uint64_t order) { return o->sceneOrder_ < order; });
  objects.insert(at, &go);
}

// Finds the list by the current tag, so it must run before tag_ changes.
void Scene::Untag(GameObject& go) {
  if (go.tag_ == kUntagged) return;
  if (const auto list = tagged_.find(std::string_view(go.tag_)); list != tagged_.end()) std::erase(list->second, &go);
}

void Scene::DestroyAll() {
  for (GameObject* root : GetRootGameObjects()) DestroyNow(*root);
  // Requests still queued are dropped, and the flush that follows then only clears out empty
  // slots.
  pendingDestroy_.clear();
  FlushDestroyed(0.0);
  objects_.clear();
}

// Moves ownership of the whole tree, parents before children. Each object gets a fresh sceneOrder_
// to keep objects_ sorted here, and Tag must come after that because it sorts by the same number.
// Only active behaviours change lists, as inactive ones are in none.
void Scene::Adopt(GameObject& root) {
  std::vector<GameObject*> tree;
  CollectTree(root, tree);
  Scene& from = root.scene();
  if (&from == this) return;
  device_.SceneShapeChanged();
  for (GameObject* go : tree) {
    for (auto& slot : from.objects_)
      if (slot.get() == go) {
        objects_.push_back(std::move(slot));
        from.objectsDirty_ = true;
        break;
      }
    from.Untag(*go);
    go->scene_ = this;
    go->sceneOrder_ = nextOrder_++;
    Tag(*go);
    for (auto& c : go->components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->activeState_) {
        from.Unregister(*b);
        Register(*b);
      }
  }
  if (from.passDepth_ == 0) std::erase_if(from.objects_, [](const std::unique_ptr<GameObject>& go) { return !go; });
}

}  // namespace engine
