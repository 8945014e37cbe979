/*
 * Reads whole files, checks UTF-8 and replaces files through a temporary one. read_utf8_file
 * builds on read_text_file and is_utf8, which steps from one lead byte to the next.
 * write_file_atomic fills a TempFile beside the target, and the TempFile cleans up on each early
 * return until the rename has succeeded.
 */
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
    // Cleared before closing, so the destructor does not close the same number again, even when
    // this close fails.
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
    // A signal can interrupt a write before any byte is taken; that is a retry, not a failure. A
    // short write just loops with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  // A folder opens as a stream that reads as empty.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  // An empty file gives an empty string, not none.
  return std::move(out).str();
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text || !is_utf8(*text)) return std::nullopt;
  return text;
}

namespace {

// Length of the sequence led by byte b, and the range its second byte must fall in (which rules
// out overlong forms, surrogates and code points past U+10FFFF).
struct Lead {
  int length;
  unsigned char low;
  unsigned char high;
};

Lead lead_of(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  // Length 0 marks a byte that cannot lead: a stray 0x80 to 0xBF, 0xC0 and 0xC1, or anything above
  // 0xF4.
  return {0, 0, 0};
}

bool continues(std::string_view bytes, size_t at, const Lead& lead) {
  // Checked first so the reads below stay inside the text. E2 82 at the very end fails, as 3 bytes
  // are needed and 2 remain; E2 82 AC passes.
  if (at + static_cast<size_t>(lead.length) > bytes.size()) return false;
  auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < lead.low || second > lead.high) return false;
  for (int k = 2; k < lead.length; ++k) {
    auto c = static_cast<unsigned char>(bytes[at + static_cast<size_t>(k)]);
    if (c < 0x80 || c > 0xBF) return false;
  }
  return true;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    Lead lead = lead_of(static_cast<unsigned char>(bytes[i]));
    if (lead.length == 0) return false;
    if (lead.length > 1 && !continues(bytes, i, lead)) return false;
    i += static_cast<size_t>(lead.length);
  }
  return true;
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view text) {
  std::string pattern = path.string() + ".XXXXXX";
  // mkstemp writes the chosen name into pattern. The file sits in the target's folder, so the
  // rename stays on one file system.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return system_error_text();
  TempFile temp(fd, pattern);
  // Keep the old file's permissions where there is one; mkstemp gives 0600 otherwise.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) (void)::fchmod(temp.fd(), st.st_mode & 07777);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents. The error text is taken before TempFile's destructor runs and can change
  // errno.
  if (!write_all(temp.fd(), text) || ::fsync(temp.fd()) != 0) return system_error_text();
  if (!temp.close_now()) return system_error_text();
  if (::rename(temp.path().c_str(), path.c_str()) != 0) return system_error_text();
  temp.release();
  return {};
}

}  // namespace qovi
