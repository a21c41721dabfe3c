// The integer side of a device key-value store, as the loadouts use it.
#pragma once

#include <string>

class vx_IntKeyStore {
 public:
  virtual ~vx_IntKeyStore() = default;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual int GetInt(const std::string& key, int fallback) const = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
};
