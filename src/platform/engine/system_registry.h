// The services a device or a scene owns, one per type, created on first use from the owner
// and kept in creation order (frame passes run them in that order; they are destroyed newest
// first, since later services use earlier ones).
#pragma once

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
    return ref;
  }

  // A handful of systems: a scan comparing type identities beats hashing type names. Names are
  // compared only when no identity matches (a type seen through another shared library).
  template <class T>
  T* Find() const {
    const std::type_info& type = typeid(T);
    for (const Entry& e : index_)
      if (e.type == &type) return static_cast<T*>(e.system);
    for (const Entry& e : index_)
      if (*e.type == type) return static_cast<T*>(e.system);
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
  }

 private:
  std::vector<std::unique_ptr<Base>> systems_;
  struct Entry {
    const std::type_info* type;
    Base* system;
  };
  std::vector<Entry> index_;
};

}  // namespace engine
