#include "app/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qovi {
namespace {

Error system_error_text() {
  return error(std::strerror(errno));
}

// Closes a descriptor and removes the temporary file unless released.
class TempFile {
 public:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!released_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool close_now() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void release() { released_ = true; }

 private:
  int fd_;
  std::string path_;
  bool released_ = false;
};

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view text) {
  std::string pattern = path.string() + ".XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return system_error_text();
  TempFile temp(fd, pattern);
  // Keep the old file's permissions where there is one; mkstemp gives 0600 otherwise.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) (void)::fchmod(temp.fd(), st.st_mode & 07777);
  if (!write_all(temp.fd(), text) || ::fsync(temp.fd()) != 0) return system_error_text();
  if (!temp.close_now()) return system_error_text();
  if (::rename(temp.path().c_str(), path.c_str()) != 0) return system_error_text();
  temp.release();
  return {};
}

}  // namespace qovi
