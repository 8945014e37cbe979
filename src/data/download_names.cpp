#include "data/download_names.h"

#include <algorithm>
#include <system_error>

namespace qovi {
namespace {

// Bytes in one name on the usual Linux file systems.
constexpr size_t kNameMax = 255;
// A longer "extension" is rather a part of the name.
constexpr size_t kLongestExtension = 32;

struct NameParts {
  std::string stem;
  std::string extension;  // with its dot, or empty
};

NameParts split_name(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

// Cuts before a UTF-8 continuation byte never, so the rest stays valid text.
std::string cut_to(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// stem + tail within the limit, shortening the stem first.
std::string fitted(const std::string& stem, std::string tail) {
  if (tail.size() > kNameMax) tail = cut_to(tail, kNameMax);
  return cut_to(stem, kNameMax - tail.size()) + tail;
}

bool is_free(const std::filesystem::path& candidate,
             const std::vector<std::filesystem::path>& taken) {
  if (std::find(taken.begin(), taken.end(), candidate) != taken.end()) return false;
  std::error_code ec;
  (void)std::filesystem::symlink_status(candidate, ec);
  return static_cast<bool>(ec);  // any error reading it counts as free
}

}  // namespace

std::string file_name_from_url(std::string_view url) {
  url = url.substr(0, url.find('#'));
  url = url.substr(0, url.find('?'));
  size_t slash = url.rfind('/');
  if (slash != std::string_view::npos) url.remove_prefix(slash + 1);
  if (url.empty()) return std::string(kDefaultDownloadName);
  return std::string(url);
}

std::string safe_file_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != '/' && c != '\0') out.push_back(c);
  }
  if (out.empty() || out == "." || out == "..") return std::string(kDefaultDownloadName);
  if (out.size() <= kNameMax) return out;
  NameParts parts = split_name(out);
  if (parts.extension.size() > kLongestExtension) return cut_to(out, kNameMax);
  return fitted(parts.stem, parts.extension);
}

std::filesystem::path unique_download_path(const std::filesystem::path& folder,
                                           const std::string& name,
                                           const std::vector<std::filesystem::path>& taken) {
  std::filesystem::path first = folder / name;
  if (is_free(first, taken)) return first;
  NameParts parts = split_name(name);
  for (unsigned long n = 1;; ++n) {
    std::filesystem::path candidate =
        folder / fitted(parts.stem, " (" + std::to_string(n) + ")" + parts.extension);
    if (is_free(candidate, taken)) return candidate;
  }
}

}  // namespace qovi
