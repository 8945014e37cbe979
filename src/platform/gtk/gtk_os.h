#pragma once
// Paths, environment, clock and file actions on Linux, after the XDG rules.
#include <string>

#include "platform/os.h"

namespace qovi::platform::gtk {

class GtkOs final : public Os {
 public:
  explicit GtkOs(std::string app_id);

  std::optional<std::filesystem::path> app_data_dir() const override;
  std::optional<std::filesystem::path> downloads_dir() const override;
  std::filesystem::path temp_dir() const override;
  std::optional<std::string> env(const std::string& name) const override;
  int64_t now_ms() const override;
  Status open_file(const std::filesystem::path& file) override;
  Status reveal_file(const std::filesystem::path& file) override;
  uint32_t idle_ms() const override;

 private:
  std::string app_id_;
};

}  // namespace qovi::platform::gtk
