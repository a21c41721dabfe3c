// A multicast event: handlers are kept in subscription order and called in that order. Each
// handler is tagged with the object that subscribed it, so that an owner can remove its own
// handlers when it is disabled or destroyed. A handler removed while the event is being raised
// (by itself or by another handler) is not called again, so no handler of a destroyed object
// ever runs; handlers added during a raise are first called by the next raise.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  void Subscribe(const void* owner, Handler handler) { entries_.push_back({owner, std::move(handler), true}); }

  // Removes every handler that `owner` subscribed.
  void Unsubscribe(const void* owner) {
    for (auto& e : entries_)
      if (e.owner == owner) e.live = false;
    if (depth_ == 0) Compact();
  }

  bool HasSubscriber(const void* owner) const {
    for (const auto& e : entries_)
      if (e.live && e.owner == owner) return true;
    return false;
  }

  bool empty() const {
    for (const auto& e : entries_)
      if (e.live) return false;
    return true;
  }

  void Raise(Args... args) {
    if (entries_.empty()) return;
    ++depth_;
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!entries_[i].live) continue;
      Handler handler = entries_[i].handler;  // the entry may move if a handler subscribes
      handler(args...);
    }
    if (--depth_ == 0) Compact();
  }

  void operator()(Args... args) { Raise(args...); }

  void Clear() {
    for (auto& e : entries_) e.live = false;
    if (depth_ == 0) Compact();
  }

 private:
  struct Entry {
    const void* owner;
    Handler handler;
    bool live;
  };
  void Compact() {
    std::erase_if(entries_, [](const Entry& e) { return !e.live; });
  }
  std::vector<Entry> entries_;
  int depth_ = 0;
};

}  // namespace engine
