// A private folder for one benchmark run under the system's temporary folder, made afresh
// (mkdtemp) so that runs at the same time never share or remove each other's databases, and
// removed when the run ends.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace backend_bench {

inline std::filesystem::path FreshFolder(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for " + name + ": " + std::strerror(errno));
  struct Removed {
    std::vector<std::filesystem::path> folders;
    ~Removed() {
      std::error_code ignored;
      for (const auto& folder : folders) std::filesystem::remove_all(folder, ignored);
    }
  };
  static Removed removed;
  removed.folders.emplace_back(pattern);
  return pattern;
}

}  // namespace backend_bench
