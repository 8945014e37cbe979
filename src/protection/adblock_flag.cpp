/*
 * Keeps the switch as the bare text "true" or "false", which the next start reads back.
 */
#include "protection/adblock_flag.h"

#include "app/app.h"
#include "app/data_folder.h"
#include "app/file_io.h"
#include "protection/text_lines.h"

namespace qovi {

Result<std::filesystem::path> adblock_flag_path(const App& app) {
  return data_file_path(app, "adblock.json");
}

bool read_adblock_flag(const App& app) {
  auto path = adblock_flag_path(app);
  if (!path) return true;
  std::optional<std::string> text = read_text_file(*path);
  // A missing file, blank text and "False" all read as on.
  return !text || trim_space(*text) != "false";
}

Status set_adblock_flag(App& app, AdblockFlag& flag, bool on) {
  flag.on.store(on);
  auto path = adblock_flag_path(app);
  // The flag has already changed here, so without a path the switch still holds for this run.
  if (!path) return Error{path.error()};
  return write_file_atomic(*path, on ? "true" : "false");
}

}  // namespace qovi
