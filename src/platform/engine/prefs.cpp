/*
 * Loads a device's preferences from a JSON file into a map and writes them back when they change.
 * The constructor loads once; after that the getters and setters touch only the map, and the
 * setters raise a dirty flag. Save, reached at the end of a frame, from the destructor or
 * directly, does nothing unless that flag is up, and lowers it only once the file has been
 * replaced. A file that fails any check during loading is moved aside and the store starts empty.
 */
#include "platform/engine/prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace engine {

namespace {

constexpr int kFormat = 1;

// Writes the whole buffer to `fd`, retrying short writes.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal interrupted the call before anything was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero progress counts as failure too, or the loop might never end.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces `path` with `text` so that a crash at any point leaves either the old or the new file.
std::string ReplaceFile(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Sits in the same directory as the target, because a rename is atomic only within one file
  // system.
  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  // Saved at once, since close and remove may overwrite errno.
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    std::filesystem::remove(temporary, ec);
    return std::strerror(writeError);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    std::filesystem::remove(temporary, ec);
    return std::strerror(renameError);
  }
  // The rename itself is durable once the directory is synced.
  const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  // An empty string means success; any other result is the error text. Failing to open or sync the
  // directory is not reported.
  return {};
}

}  // namespace

Preferences::Preferences(Device& device) : device_(device) {
  // Without a storage directory path_ stays empty, which Load and Save take as memory only.
  if (!device.options().storageDir.empty()) path_ = device.options().storageDir / "prefs.json";
  Load();
}

Preferences::~Preferences() { Save(); }

void Preferences::Load() {
  if (path_.empty()) return;
  std::error_code ec;
  // No file yet is the normal first run, so nothing is logged.
  if (!std::filesystem::exists(path_, ec)) return;
  std::ifstream in(path_, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  // An empty file passes this test, because only the output stream fails when nothing is copied;
  // the parser then rejects it.
  if (!in || in.bad() || !std::filesystem::is_regular_file(path_, ec)) return SetAside("it could not be read");

  const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return SetAside("it is not valid JSON");
  if (!doc.is_object() || doc.value("format", 0) != kFormat || !doc.contains("values") || !doc["values"].is_object())
    return SetAside("it is not a preferences file of this version");

  // Entries gather in a separate map, so one malformed entry never leaves values_ half filled.
  std::map<std::string, Value, std::less<>> loaded;
  for (const auto& [key, entry] : doc["values"].items()) {
    if (entry.is_object() && entry.size() == 1) {
      if (auto i = entry.find("int"); i != entry.end() && i->is_number_integer()) {
        loaded[key] = i->get<int>();
        continue;
      }
      // Accepts whole numbers as well, so {"float": 2} loads as 2.0.
      if (auto f = entry.find("float"); f != entry.end() && f->is_number()) {
        loaded[key] = f->get<float>();
        continue;
      }
      if (auto s = entry.find("string"); s != entry.end() && s->is_string()) {
        loaded[key] = s->get<std::string>();
        continue;
      }
    }
    return SetAside("the entry '" + key + "' is malformed");
  }
  values_ = std::move(loaded);
}

void Preferences::SetAside(const std::string& reason) {
  std::filesystem::path aside;
  // Takes the first free number, so files set aside earlier are kept.
  for (int n = 1;; ++n) {
    aside = path_.string() + ".corrupt-" + std::to_string(n);
    std::error_code ec;
    if (!std::filesystem::exists(aside, ec) && !ec) break;
  }
  std::error_code ec;
  // Moves the file out of the way, since the next save would replace it.
  std::filesystem::rename(path_, aside, ec);
  std::string message = "Preferences file '" + path_.string() + "' was ignored because " + reason + "; ";
  message += ec ? "it could not be kept aside (" + ec.message() + ")" : "it was kept as '" + aside.string() + "'";
  message += ". Default preferences are used.";
  device_.log().Write(LogLevel::Error, std::move(message));
  values_.clear();
}

void Preferences::Save() {
  if (!dirty_) return;
  if (path_.empty()) {
    dirty_ = false;
    return;
  }
  nlohmann::json values = nlohmann::json::object();
  for (const auto& [key, value] : values_) {
    // Each value is stored as a one-entry object naming its type, such as {"int": 5}, so that Load
    // restores the same variant type.
    if (const int* i = std::get_if<int>(&value)) values[key] = {{"int", *i}};
    else if (const float* f = std::get_if<float>(&value)) values[key] = {{"float", *f}};
    else values[key] = {{"string", std::get<std::string>(value)}};
  }
  const nlohmann::json doc = {{"format", kFormat}, {"values", std::move(values)}};
  const std::string error = ReplaceFile(path_, doc.dump(1));
  if (error.empty()) {
    dirty_ = false;
    saveFailureReported_ = false;
    return;
  }
  // Stay dirty: the next frame tries again. Report only the first failure of a run of them.
  if (!saveFailureReported_)
    device_.log().Write(LogLevel::Error, "Preferences could not be saved to '" + path_.string() + "': " + error);
  saveFailureReported_ = true;
}

void Preferences::EndFrame() { Save(); }

void Preferences::Set(const std::string& key, Value value) {
  // Writing the value a key already holds changes nothing on disk.
  auto it = values_.find(key);
  // Variant equality compares the type as well, so replacing int 1 with float 1.0 counts as a
  // change.
  if (it != values_.end() && it->second == value) return;
  values_.insert_or_assign(key, std::move(value));
  dirty_ = true;
}

void Preferences::SetInt(const std::string& key, int value) { Set(key, value); }
void Preferences::SetFloat(const std::string& key, float value) { Set(key, value); }
void Preferences::SetString(const std::string& key, std::string value) { Set(key, std::move(value)); }

int Preferences::GetInt(std::string_view key, int defaultValue) const {
  auto it = values_.find(key);
  // A key of another type yields null here and so the default; nothing is converted.
  const int* value = it == values_.end() ? nullptr : std::get_if<int>(&it->second);
  return value ? *value : defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
  auto it = values_.find(key);
  const float* value = it == values_.end() ? nullptr : std::get_if<float>(&it->second);
  return value ? *value : defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string defaultValue) const {
  auto it = values_.find(key);
  const std::string* value = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
  return value ? *value : defaultValue;
}

bool Preferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Preferences::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  // Deleting an absent key leaves the store clean, which avoids a needless write.
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void Preferences::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

}  // namespace engine
