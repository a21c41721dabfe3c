#include "economy/device_key_store.h"

#include <map>

#include "platform/engine/device.h"

namespace {

// Kept with the device for the life of the device.
class MemoryKeyStore final : public vx_IntKeyStore {
 public:
  bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
  int GetInt(const std::string& key, int fallback) const override {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
  }
  void SetInt(const std::string& key, int value) override { values_[key] = value; }
  void DeleteKey(const std::string& key) override { values_.erase(key); }

 private:
  std::map<std::string, int> values_;
};

engine::DeviceLocal<std::shared_ptr<MemoryKeyStore>> store;

}  // namespace

vx_IntKeyStore& DeviceKeyStore() {
  if (!store.get()) store = std::make_shared<MemoryKeyStore>();
  return *store.get();
}
