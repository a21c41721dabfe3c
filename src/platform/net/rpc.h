#pragma once
// net::Rpc: the one declaration of a remote procedure call, its name on the wire and the types
// of its arguments in order, used by the call and by every handler:
//     inline constexpr net::Rpc<int, engine::Vector3> kFireSync{"FireSync"};
//     view.RPC(kFireSync, net::RpcTarget::Others, type, hitPosition);
//     view.RegisterRpc(kFireSync, *this, &vx_PlayerSync::FireSync);
// A call packs its arguments as the declared types (rpc_args.h), so the wire carries the same
// values whatever the caller passed. On arrival the arguments are read as the declared types;
// a call whose count or types do not fit is logged and not delivered.
//
// Trailing arguments that peers may leave out are declared net::Optional<T>: a call without
// them is delivered with T{} in their place.
#include <cstddef>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/net/network_object.h"
#include "platform/net/room_types.h"
#include "platform/net/rpc_args.h"
#include "platform/net/value.h"

namespace net {

// A trailing argument that a call may omit; it reads as T{} when absent.
template <class T>
struct Optional {};

namespace detail {
template <class T>
struct RpcParam {
  using type = T;
  static constexpr bool optional = false;
};
template <class T>
struct RpcParam<Optional<T>> {
  using type = T;
  static constexpr bool optional = true;
};
template <class T>
using RpcArg = typename RpcParam<T>::type;

// True when no required parameter follows an optional one.
template <class... P>
constexpr bool OptionalsTrail() {
  bool seenOptional = false;
  bool ok = true;
  ((RpcParam<P>::optional ? (seenOptional = true) : (ok = ok && !seenOptional)), ...);
  return ok;
}

// Logs a call whose arguments do not fit its declaration.
void LogRpcMismatch(const std::string& name, size_t minCount, size_t maxCount, std::span<const Value> args,
                    size_t badIndex);
}  // namespace detail

template <class... P>
class Rpc {
  static_assert(detail::OptionalsTrail<P...>(), "optional RPC arguments must come last");

 public:
  // The declared types as a handler receives them.
  using Values = std::tuple<detail::RpcArg<P>...>;
  static constexpr size_t kCount = sizeof...(P);
  static constexpr size_t kRequired = (size_t{0} + ... + (detail::RpcParam<P>::optional ? 0 : 1));

  constexpr explicit Rpc(const char* name) : name_(name) {}
  // The exact name on the wire.
  const char* name() const { return name_; }

  // The wire values of one call, every declared argument in order.
  std::vector<Value> Pack(const detail::RpcArg<P>&... args) const { return {ToValue(args)...}; }

  // Reads a call's arguments into `out` (omitted optional ones stay as they are); false, with a
  // log line, when the count or a type does not fit.
  bool Unpack(std::span<const Value> args, Values& out) const {
    return Unpack(args, out, std::index_sequence_for<P...>{});
  }

  // A handler on wire values that unpacks a call and passes its arguments to `f`, followed by
  // the call's MessageInfo when `f` takes one.
  template <class F>
  RpcHandler Handler(F f) const {
    return [rpc = *this, f = std::move(f)](std::span<const Value> args, const MessageInfo& info) mutable {
      Values values;
      if (!rpc.Unpack(args, values)) return;
      std::apply(
          [&](auto&... v) {
            if constexpr (std::is_invocable_v<F&, decltype(v)..., const MessageInfo&>) {
              f(v..., info);
            } else {
              static_assert(std::is_invocable_v<F&, decltype(v)...>, "the handler does not take this RPC's arguments");
              (void)info;
              f(v...);
            }
          },
          values);
    };
  }

 private:
  template <size_t... I>
  bool Unpack(std::span<const Value> args, Values& out, std::index_sequence<I...>) const {
    if (args.size() < kRequired || args.size() > kCount) {
      detail::LogRpcMismatch(name_, kRequired, kCount, args, args.size() < kRequired ? args.size() : kCount);
      return false;
    }
    size_t bad = kCount;
    ((bad == kCount && I < args.size() && !ReadArg(args[I], std::get<I>(out)) ? bad = I : bad), ...);
    if (bad != kCount) detail::LogRpcMismatch(name_, kRequired, kCount, args, bad);
    return bad == kCount;
  }

  const char* name_;
};

}  // namespace net
