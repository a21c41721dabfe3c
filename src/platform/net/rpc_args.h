#pragma once
// Conversions between game-side argument types and wire values, for typed RPCs: ToValue packs
// an argument, ReadArg unpacks one and says whether the wire value fits the parameter.
// Numbers widen (a byte reads as an int, an int as a float or a double); every other type
// must match exactly. Engine vectors and rotations travel as the wire's 3-vector and
// quaternion; enumerations as ints.
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/math.h"
#include "platform/net/room_types.h"
#include "platform/net/value.h"

namespace net {

inline Vec3 ToNet(engine::Vector3 v) { return {v.x, v.y, v.z}; }
inline Quat ToNet(engine::Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline engine::Vector3 ToEngine(Vec3 v) { return {v.x, v.y, v.z}; }
inline engine::Quaternion ToEngine(Quat q) { return {q.x, q.y, q.z, q.w}; }

template <class T>
Value ToValue(T&& arg) {
  using U = std::decay_t<T>;
  if constexpr (std::is_same_v<U, Value>) {
    return std::forward<T>(arg);
  } else if constexpr (std::is_same_v<U, engine::Vector3> || std::is_same_v<U, engine::Quaternion>) {
    return Value(ToNet(arg));
  } else if constexpr (std::is_same_v<U, Player>) {
    return Value(PlayerRef{arg.actorNumber});
  } else if constexpr (std::is_enum_v<U>) {
    return Value(static_cast<int32_t>(arg));
  } else if constexpr (std::is_same_v<U, int64_t> || std::is_same_v<U, uint32_t> || std::is_same_v<U, int16_t>) {
    return Value(static_cast<int32_t>(arg));
  } else {
    return Value(std::forward<T>(arg));
  }
}

// Reads `value` into `out`; false when the wire type does not fit T.
template <class T>
bool ReadArg(const Value& value, T& out) {
  if constexpr (std::is_same_v<T, Value>) {
    out = value;
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    out = value.AsBool();
    return value.is(ValueType::Bool);
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    out = value.AsByte();
    return value.is(ValueType::Byte);
  } else if constexpr (std::is_enum_v<T>) {
    int32_t raw = 0;
    if (!ReadArg(value, raw)) return false;
    out = static_cast<T>(raw);
    return true;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    if (value.is(ValueType::Byte)) out = value.AsByte();
    else out = value.AsInt();
    return value.is(ValueType::Int) || value.is(ValueType::Byte);
  } else if constexpr (std::is_floating_point_v<T>) {
    switch (value.type()) {
      case ValueType::Float: out = static_cast<T>(value.AsFloat()); return true;
      case ValueType::Double: out = static_cast<T>(value.AsDouble()); return true;
      case ValueType::Int: out = static_cast<T>(value.AsInt()); return true;
      case ValueType::Byte: out = static_cast<T>(value.AsByte()); return true;
      default: return false;
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = value.AsString();
    return value.is(ValueType::String);
  } else if constexpr (std::is_same_v<T, Vec3>) {
    out = value.AsVector3();
    return value.is(ValueType::Vector3);
  } else if constexpr (std::is_same_v<T, engine::Vector3>) {
    out = ToEngine(value.AsVector3());
    return value.is(ValueType::Vector3);
  } else if constexpr (std::is_same_v<T, Quat>) {
    out = value.AsQuaternion();
    return value.is(ValueType::Quaternion);
  } else if constexpr (std::is_same_v<T, engine::Quaternion>) {
    out = ToEngine(value.AsQuaternion());
    return value.is(ValueType::Quaternion);
  } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
    out = value.AsIntArray();
    return value.is(ValueType::IntArray);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    out = value.AsStringArray();
    return value.is(ValueType::StringArray);
  } else if constexpr (std::is_same_v<T, PlayerRef>) {
    out = value.AsPlayer();
    return value.is(ValueType::Player);
  } else if constexpr (std::is_same_v<T, Table>) {
    out = value.AsTable();
    return value.is(ValueType::Table);
  } else {
    static_assert(sizeof(T) == 0, "no wire value for this RPC parameter type");
  }
}

}  // namespace net
