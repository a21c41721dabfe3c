// The outcome of a call that can fail: its value, or what went wrong (by default a text fit for
// a log line or a message). Header-only and free of the engine, so every library, the servers'
// too, returns it the same way.
//
//   vx::Result<Config> Load(path) { ...; if (bad) return vx::Fail("the file is empty"); return config; }
//   if (auto config = Load(path)) Use(*config); else Log(config.error());
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vx {

// What a failed call returns; converts to a Result of any value type with the same error type.
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> Fail(E&& error) {
  return {std::forward<E>(error)};
}
inline Failure<std::string> Fail(const char* text) { return {std::string(text)}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  template <class F>
  Result(Failure<F> failure) : error_(std::move(failure.error)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The value; only when ok().
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // What went wrong; empty (default) when ok().
  const E& error() const { return error_; }

 private:
  std::optional<T> value_;
  E error_{};
};

// A call that gives nothing back but can fail.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class F>
  Result(Failure<F> failure) : failed_(true), error_(std::move(failure.error)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const { return error_; }

 private:
  bool failed_ = false;
  E error_{};
};

}  // namespace vx
