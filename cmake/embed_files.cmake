# Turns files into a C++ source of named byte strings.
#   cmake -DOUT=file.cpp -DNAMESPACE=ns -DFUNCTION=fn -DFILES="a;b" -P embed_files.cmake
# The generated function: std::optional<std::pair<std::string_view, std::string_view>> fn(name),
# giving the bytes and the MIME type of the file with that base name.
set(body "")
set(table "")
set(i 0)
foreach(f ${FILES})
  get_filename_component(name ${f} NAME)
  get_filename_component(ext ${f} EXT)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(mime "application/octet-stream")
  if(ext STREQUAL ".html")
    set(mime "text/html")
  elseif(ext STREQUAL ".js" OR ext STREQUAL ".mjs")
    set(mime "text/javascript")
  elseif(ext STREQUAL ".css")
    set(mime "text/css")
  elseif(ext STREQUAL ".json")
    set(mime "application/json")
  elseif(ext STREQUAL ".svg")
    set(mime "image/svg+xml")
  elseif(ext STREQUAL ".png")
    set(mime "image/png")
  elseif(ext STREQUAL ".ico")
    set(mime "image/x-icon")
  endif()
  string(APPEND body "constexpr char f${i}[] = {${bytes} '\\0'};\n")
  string(APPEND table "    {\"${name}\", {f${i}, ${size}}, \"${mime}\"},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from the embedded files; do not edit.
#include <optional>
#include <string_view>
#include <utility>

namespace ${NAMESPACE} {
namespace {
${body}
struct Entry {
  std::string_view name;
  std::string_view bytes;
  std::string_view mime;
};
constexpr Entry entries[] = {
${table}    {{}, {}, {}},
};
}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> ${FUNCTION}(std::string_view name) {
  for (const Entry& e : entries) {
    if (!e.name.empty() && e.name == name) return std::make_pair(e.bytes, e.mime);
  }
  return std::nullopt;
}

}  // namespace ${NAMESPACE}
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
file(REMOVE ${OUT}.tmp)
