#pragma once
// Operating-system services the host needs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace qovi::platform {

class Os {
 public:
  virtual ~Os() = default;

  // The per-user application-data folder (not created here); none when it cannot be told.
  virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
  virtual std::optional<std::filesystem::path> downloads_dir() const = 0;
  virtual std::filesystem::path temp_dir() const = 0;
  virtual std::optional<std::string> env(const std::string& name) const = 0;
  // Wall-clock milliseconds since the Unix epoch.
  virtual int64_t now_ms() const = 0;
  // Hands the file to its default application, without waiting for it; the error is the system's.
  virtual Status open_file(const std::filesystem::path& file) = 0;
  // Shows the file selected in the file manager, else opens its folder; does not wait.
  virtual Status reveal_file(const std::filesystem::path& file) = 0;
  // Milliseconds since the user's last keyboard or pointer input; 0 when it cannot be told.
  // Main thread only: it asks the window system.
  virtual uint32_t idle_ms() const = 0;
};

}  // namespace qovi::platform
