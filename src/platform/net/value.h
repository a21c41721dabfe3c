#pragma once
// The typed values that travel on the room service's wire: property tables, RPC arguments,
// stream contents and event payloads are all made of these.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace net {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quat&) const = default;
};

// A room member named by actor number (0 = nobody).
struct PlayerRef {
  int32_t actorNumber = 0;
  bool operator==(const PlayerRef&) const = default;
};

// Wire tags; their numbers are part of the protocol (docs/room-protocol.md).
enum class ValueType : uint8_t {
  Null = 0, Bool = 1, Byte = 2, Int = 3, Float = 4, Double = 5, String = 6, Vector3 = 7,
  Quaternion = 8, IntArray = 9, StringArray = 10, Player = 11, Table = 12,
};
const char* ValueTypeName(ValueType type);

class Table;

// One immutable wire value. Nested tables are shared on copy; nothing mutates them in place.
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : data_(v) {}
  Value(uint8_t v) : data_(v) {}
  Value(int32_t v) : data_(v) {}
  Value(float v) : data_(v) {}
  Value(double v) : data_(v) {}
  Value(std::string v) : data_(std::move(v)) {}
  Value(const char* v) : data_(std::string(v)) {}
  Value(Vec3 v) : data_(v) {}
  Value(Quat v) : data_(v) {}
  Value(std::vector<int32_t> v) : data_(std::move(v)) {}
  Value(std::vector<std::string> v) : data_(std::move(v)) {}
  Value(PlayerRef v) : data_(v) {}
  Value(Table v);

  ValueType type() const { return static_cast<ValueType>(data_.index()); }
  bool isNull() const { return type() == ValueType::Null; }
  bool is(ValueType t) const { return type() == t; }

  // Typed reads: the stored value when the type matches, otherwise the fallback.
  bool AsBool(bool fallback = false) const;
  uint8_t AsByte(uint8_t fallback = 0) const;
  int32_t AsInt(int32_t fallback = 0) const;
  float AsFloat(float fallback = 0) const;
  double AsDouble(double fallback = 0) const;
  const std::string& AsString() const;  // empty string when not a string
  Vec3 AsVector3() const;
  Quat AsQuaternion() const;
  const std::vector<int32_t>& AsIntArray() const;
  const std::vector<std::string>& AsStringArray() const;
  PlayerRef AsPlayer() const;
  const Table& AsTable() const;  // empty table when not a table

  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, bool, uint8_t, int32_t, float, double, std::string, Vec3, Quat,
               std::vector<int32_t>, std::vector<std::string>, PlayerRef, std::shared_ptr<const Table>>
      data_;
};

// String-keyed table of values, ordered by key so that encoding is deterministic.
class Table {
 public:
  Table() = default;
  Table(std::initializer_list<std::pair<const std::string, Value>> entries) : entries_(entries) {}

  bool Has(const std::string& key) const { return entries_.count(key) != 0; }
  // The value under key, or Null when absent.
  const Value& Get(const std::string& key) const;
  void Set(const std::string& key, Value value) { entries_[key] = std::move(value); }
  void Erase(const std::string& key) { entries_.erase(key); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const Table& other) const { return entries_ == other.entries_; }

  // Applies an update: every key is set, a Null value removes the key.
  void Merge(const Table& update);
  // True when every key of expected holds the same value here (Null expects absence).
  bool Matches(const Table& expected) const;

 private:
  std::map<std::string, Value> entries_;
};

}  // namespace net
