/*
 * Gives typed access to the variant behind a wire value, and holds the update and comparison rules
 * of property tables. A read returns the stored alternative on an exact type match and otherwise a
 * fallback or a shared empty constant, so callers need no null checks. A missing table key reads
 * as Null, the value that also stands for absence in Merge and Matches.
 */
#include "platform/net/value.h"

namespace net {
namespace {
// The reads that return references hand these out on a mismatch or a missing key, so they need
// static storage; a local would dangle.
const std::string kEmptyString;
const std::vector<int32_t> kEmptyInts;
const std::vector<std::string> kEmptyStrings;
const Table kEmptyTable;
const Value kNull;

// Nothing is converted: an Int holding 3 read through AsFloat gives the fallback, not 3.0.
template <typename T>
T Read(const auto& data, T fallback) {
  const T* v = std::get_if<T>(&data);
  return v ? *v : fallback;
}
}  // namespace

const char* ValueTypeName(ValueType type) {
  switch (type) {
    case ValueType::Null: return "null";
    case ValueType::Bool: return "bool";
    case ValueType::Byte: return "byte";
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::Double: return "double";
    case ValueType::String: return "string";
    case ValueType::Vector3: return "vector3";
    case ValueType::Quaternion: return "quaternion";
    case ValueType::IntArray: return "int array";
    case ValueType::StringArray: return "string array";
    case ValueType::Player: return "player";
    case ValueType::Table: return "table";
  }
  return "unknown";
}

Value::Value(Table v) : data_(std::make_shared<const Table>(std::move(v))) {}

bool Value::AsBool(bool fallback) const { return Read<bool>(data_, fallback); }
uint8_t Value::AsByte(uint8_t fallback) const { return Read<uint8_t>(data_, fallback); }
int32_t Value::AsInt(int32_t fallback) const { return Read<int32_t>(data_, fallback); }
float Value::AsFloat(float fallback) const { return Read<float>(data_, fallback); }
double Value::AsDouble(double fallback) const { return Read<double>(data_, fallback); }
Vec3 Value::AsVector3() const { return Read<Vec3>(data_, Vec3{}); }
Quat Value::AsQuaternion() const { return Read<Quat>(data_, Quat{}); }
PlayerRef Value::AsPlayer() const { return Read<PlayerRef>(data_, PlayerRef{}); }

const std::string& Value::AsString() const {
  const auto* v = std::get_if<std::string>(&data_);
  return v ? *v : kEmptyString;
}
const std::vector<int32_t>& Value::AsIntArray() const {
  const auto* v = std::get_if<std::vector<int32_t>>(&data_);
  return v ? *v : kEmptyInts;
}
const std::vector<std::string>& Value::AsStringArray() const {
  const auto* v = std::get_if<std::vector<std::string>>(&data_);
  return v ? *v : kEmptyStrings;
}
const Table& Value::AsTable() const {
  const auto* v = std::get_if<std::shared_ptr<const Table>>(&data_);
  return v ? **v : kEmptyTable;
}

bool Value::operator==(const Value& other) const {
  if (type() != other.type()) return false;
  // The variant would compare the shared pointers by address; comparing the tables themselves
  // makes two separately built ones with the same entries equal.
  if (type() == ValueType::Table) return AsTable() == other.AsTable();
  return data_ == other.data_;
}

const Value& Table::Get(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? kNull : it->second;
}

void Table::Merge(const Table& update) {
  // Merging {a: Null, b: 2} into {a: 1} leaves {b: 2}. A nested table replaces the old one whole.
  for (const auto& [key, value] : update) {
    if (value.isNull()) {
      entries_.erase(key);
    } else {
      entries_[key] = value;
    }
  }
}

bool Table::Matches(const Table& expected) const {
  for (const auto& [key, value] : expected) {
    // Keys that expected does not name are ignored, so an empty expected matches any table.
    if (!(Get(key) == value)) return false;
  }
  return true;
}

}  // namespace net
