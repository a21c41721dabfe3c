/*
 * Keeps secrets in a map in memory and mirrors the whole map to one encrypted file. The first call
 * that stores, retrieves or removes a secret reads the file, and from then on memory is the
 * authority. Each change to the map rewrites the complete file: it is turned into JSON, sealed
 * under a fresh nonce and swapped in by rename. The key comes from its own file, or is generated
 * and saved before anything is sealed with it. When the disk fails, the map still serves the rest
 * of the run.
 */
#include "platform/services/credential_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

namespace services {
namespace {

constexpr const char* kSealedFile = "credentials.sealed";
constexpr const char* kKeyFile = "credentials.key";

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes to `path` through a temporary file created with mode 0600, then renames it
// into place, so the file is never readable by others and never half written.
bool WritePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  // O_TRUNC clears what an interrupted run left in the temporary file, and O_NOFOLLOW makes the
  // open fail if that name is a symbolic link.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open() applies only to a file it creates, so a leftover temporary file would
  // otherwise keep its old permissions.
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t written = 0;
  while (ok && written < bytes.size()) {
    // write() may take fewer bytes than asked, so the loop goes on from the first unwritten byte.
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a power loss could leave the final
  // name pointing at incomplete contents.
  ok = ok && ::fsync(fd) == 0;
  // close() stands first in the expression so that the descriptor is released even when an earlier
  // step failed.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// Secrets are arbitrary bytes; the sealed JSON holds them in base64.
std::string ToBase64(std::string_view bytes) {
  // The encoded length counts a terminating NUL: 3 bytes need 4 characters plus the NUL, so 5 are
  // allocated and the last is cut off below.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

// Decoded data is shorter than its base64 text (4 characters give at most 3 bytes), so a buffer of
// the text's size is enough. With no end pointer passed, libsodium also reports failure when
// characters are left over after the decoded part.
std::optional<std::string> FromBase64(std::string_view text) {
  std::string bytes(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

}  // namespace

CredentialStore::CredentialStore(engine::Device& device) : device_(device) {
  // sodium_init() must come before the other libsodium calls. It returns 1 when the library is
  // already initialised, so only a negative result is a failure.
  if (sodium_init() < 0) device_.log().Write(engine::LogLevel::Error, "Credential store: libsodium cannot start");
  // Without a storage dir both paths stay empty, which Load() and Write() take as the sign to
  // leave the disk alone.
  const auto& dir = device.options().storageDir;
  if (!dir.empty()) {
    sealedPath_ = dir / kSealedFile;
    keyPath_ = dir / kKeyFile;
  }
}

CredentialStore::~CredentialStore() {
  // Freeing a string does not clear its bytes, so they are overwritten while the strings still own
  // them.
  for (auto& [purpose, secret] : secrets_) sodium_memzero(secret.data(), secret.size());
  sodium_memzero(key_.data(), key_.size());
}

CredentialStore& CredentialStore::Current() { return engine::Device::Current().System<CredentialStore>(); }

bool CredentialStore::Store(const std::string& purpose, std::string_view secret) {
  // Loading comes first because Write() replaces the whole file; without it the purposes already
  // on disk would be lost.
  Load();
  secrets_[purpose] = std::string(secret);
  return Write();
}

std::optional<std::string> CredentialStore::Retrieve(std::string_view purpose) {
  Load();
  auto it = secrets_.find(purpose);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

bool CredentialStore::Remove(std::string_view purpose) {
  Load();
  auto it = secrets_.find(purpose);
  // Removing an unknown purpose counts as success and does not touch the disk.
  if (it == secrets_.end()) return true;
  sodium_memzero(it->second.data(), it->second.size());
  secrets_.erase(it);
  return Write();
}

// Makes key_ usable and returns false when it cannot. key_ is either empty or exactly
// crypto_secretbox_KEYBYTES long, which the seal and open calls rely on since they take no key
// length. A key file of another size is left as it is, not replaced.
bool CredentialStore::ReadOrCreateKey() {
  if (!key_.empty()) return true;
  if (auto existing = ReadFile(keyPath_)) {
    if (existing->size() == crypto_secretbox_KEYBYTES) {
      key_ = std::move(*existing);
      return true;
    }
    device_.log().Write(engine::LogLevel::Error,
                        "Credential store: the key file " + keyPath_.string() + " is damaged; secrets are kept for this run only");
    return false;
  }
  std::error_code error;
  // The error is not looked at here: if the directory is missing, writing the key fails next and
  // is logged.
  std::filesystem::create_directories(keyPath_.parent_path(), error);
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
  if (!WritePrivateFile(keyPath_, key)) {
    device_.log().Write(engine::LogLevel::Error,
                        "Credential store: cannot write " + keyPath_.string() + "; secrets are kept for this run only");
    return false;
  }
  // The key is adopted only once it is on disk; data sealed with an unsaved key could not be
  // opened in the next run.
  key_ = std::move(key);
  return true;
}

void CredentialStore::Load() {
  if (loaded_) return;
  // Set before any work, so the file is read at most once and a failed load is not repeated by
  // later calls.
  loaded_ = true;
  if (sealedPath_.empty()) return;
  auto sealed = ReadFile(sealedPath_);
  if (!sealed) return;
  bool opened = false;
  // The file is the nonce, then the MAC and ciphertext. The size check keeps the unsigned
  // subtractions below from wrapping: with a 24-byte nonce and a 16-byte MAC, a 100-byte file
  // gives a 76-byte box and 60 bytes of plain text, while anything under 40 bytes is refused.
  if (ReadOrCreateKey() && sealed->size() >= crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data());
    const auto* box = nonce + crypto_secretbox_NONCEBYTES;
    size_t boxSize = sealed->size() - crypto_secretbox_NONCEBYTES;
    std::string plain(boxSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxSize, nonce,
                                   reinterpret_cast<const unsigned char*>(key_.data())) == 0) {
      // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
      // so counts as not opened.
      auto json = nlohmann::json::parse(plain, nullptr, false);
      if (json.is_object()) {
        opened = true;
        for (const auto& [purpose, secret] : json.items()) {
          auto bytes = secret.is_string() ? FromBase64(secret.get<std::string>()) : std::nullopt;
          // One entry that does not decode marks the whole file as unopened, yet the entries that
          // did decode stay in memory.
          if (bytes) secrets_[purpose] = std::move(*bytes);
          else opened = false;
        }
      }
    }
    sodium_memzero(plain.data(), plain.size());
  }
  if (!opened) {
    std::filesystem::path aside = sealedPath_;
    aside += ".unreadable";
    std::error_code error;
    // Moving the file away keeps its contents from being overwritten by the next Write().
    std::filesystem::rename(sealedPath_, aside, error);
    device_.log().Write(engine::LogLevel::Warning, "Credential store: " + sealedPath_.string() +
                                                       " cannot be opened with this installation's key; set aside as " +
                                                       aside.string());
  }
}

bool CredentialStore::Write() {
  if (sealedPath_.empty()) return true;
  if (!ReadOrCreateKey()) return false;
  nlohmann::json json = nlohmann::json::object();
  // Only the secret is encoded. The purpose becomes a JSON key as it stands, so it has to be valid
  // UTF-8 for dump() to accept it.
  for (const auto& [purpose, secret] : secrets_) json[purpose] = ToBase64(secret);
  std::string plain = json.dump();
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // Secretbox must not see the same nonce twice under one key, so each write draws a new random
  // one and stores it in front of the box for Load().
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reinterpret_cast<const unsigned char*>(key_.data()));
  sodium_memzero(plain.data(), plain.size());
  if (WritePrivateFile(sealedPath_, sealed)) return true;
  device_.log().Write(engine::LogLevel::Error,
                      "Credential store: cannot write " + sealedPath_.string() + "; secrets are kept for this run only");
  return false;
}

}  // namespace services
