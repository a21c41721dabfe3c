// The services a device or a scene owns, one per type, created on first use from the owner
// and kept in creation order (frame passes run them in that order; they are destroyed newest
// first, since later services use earlier ones).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <typeinfo>
#include <vector>

namespace engine {

template <class Base>
class SystemRegistry {
 public:
  SystemRegistry() = default;
  SystemRegistry(const SystemRegistry&) = delete;
  SystemRegistry& operator=(const SystemRegistry&) = delete;
  ~SystemRegistry() { Clear(); }

  template <class T, class Owner>
  T& Get(Owner& owner) {
    if (T* existing = Find<T>()) return *existing;
    auto created = std::make_unique<T>(owner);
    T& ref = *created;
    index_.push_back({&typeid(T), created.get()});
    systems_.push_back(std::move(created));
    Remember(SlotOf<T>(), &ref);
    return ref;
  }

  // Each type has a slot of its own, so a system asked for again is one array read. A type not
  // in its slot is looked for by identity and then by name (the same type seen through another
  // shared library has another identity and another slot).
  template <class T>
  T* Find() const {
    const std::size_t slot = SlotOf<T>();
    if (slot < bySlot_.size() && bySlot_[slot]) return static_cast<T*>(bySlot_[slot]);
    const std::type_info& type = typeid(T);
    for (const Entry& e : index_)
      if (e.type == &type || *e.type == type) {
        Remember(slot, e.system);
        return static_cast<T*>(e.system);
      }
    return nullptr;
  }

  // Calls f on every system in creation order; systems created meanwhile are included.
  template <class F>
  void ForEach(F&& f) {
    for (std::size_t i = 0; i < systems_.size(); ++i) f(*systems_[i]);
  }

  void Clear() {
    while (!systems_.empty()) systems_.pop_back();
    index_.clear();
    bySlot_.clear();
  }

 private:
  std::vector<std::unique_ptr<Base>> systems_;
  struct Entry {
    const std::type_info* type;
    Base* system;
  };
  std::vector<Entry> index_;
  mutable std::vector<Base*> bySlot_;

  template <class T>
  static std::size_t SlotOf() {
    static const std::size_t slot = NextSlot();
    return slot;
  }
  static std::size_t NextSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
  }
  void Remember(std::size_t slot, Base* system) const {
    if (slot >= bySlot_.size()) bySlot_.resize(slot + 1, nullptr);
    bySlot_[slot] = system;
  }
};

}  // namespace engine
