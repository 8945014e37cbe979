#pragma once
// A private folder for the import's copies, removed with everything in it when it goes.
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace qovi {

class ScratchFolder {
 public:
  // Creates "{parent}/{prefix}XXXXXX" exclusively, mode 0700.
  static Result<ScratchFolder> create(const std::filesystem::path& parent,
                                      const std::string& prefix);
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace qovi
