// The platform's protected credential store (stand-in): small secrets such as a remembered
// password, kept per purpose. On disk they live in one sealed file, `credentials.sealed` in the
// device's storage dir (mode 0600), encrypted and authenticated with libsodium's secretbox under
// a per-installation key kept in its own file, `credentials.key` (mode 0600, created on first
// use). Without a storage dir the secrets are kept in memory only. A sealed file that does not
// open with the key (damaged, or the key was replaced) is set aside as
// `credentials.sealed.unreadable` with a log line, and the store starts empty.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/device.h"

namespace services {

class CredentialStore : public engine::DeviceSystem {
 public:
  explicit CredentialStore(engine::Device& device);
  ~CredentialStore() override;

  // The store of the current device.
  static CredentialStore& Current();

  // Keeps the secret under the purpose (replacing what was there); false when it could not be
  // written to disk (the secret is then kept for this run only).
  bool Store(const std::string& purpose, std::string_view secret);
  // The secret kept under the purpose; nothing when there is none.
  std::optional<std::string> Retrieve(std::string_view purpose);
  bool Remove(std::string_view purpose);

  const std::filesystem::path& sealedPath() const { return sealedPath_; }
  const std::filesystem::path& keyPath() const { return keyPath_; }

 private:
  void Load();
  bool Write();
  bool ReadOrCreateKey();

  engine::Device& device_;
  std::filesystem::path sealedPath_, keyPath_;
  std::map<std::string, std::string, std::less<>> secrets_;
  std::string key_;  // empty until read or created
  bool loaded_ = false;
};

}  // namespace services
