/*
 * Loads and saves the favourites as one opaque text in favorites.json. Both commands find the path
 * first and answer with its error when there is none; a save replaces the whole file, so the
 * caller must send the complete tree.
 */
#include "data/favorites.h"

#include "app/app.h"
#include "app/command_table.h"
#include "app/data_folder.h"
#include "app/file_io.h"

namespace qovi {
namespace {

using nlohmann::json;

Reply load_favorites(CallContext& ctx, const Args&) {
  auto path = favorites_path(ctx.app);
  if (!path) return Error{path.error()};
  // The text is wrapped as a JSON string, not parsed; when nothing can be read the page gets "[]".
  return json(read_utf8_file(*path).value_or("[]"));
}

// Written exactly as received: the pages own the tree's form.
Reply save_favorites(CallContext& ctx, const Args& args) {
  auto path = favorites_path(ctx.app);
  if (!path) return Error{path.error()};
  return done_or_error(write_file_atomic(*path, args.text("data")));
}

}  // namespace

Result<std::filesystem::path> favorites_path(const App& app) {
  return data_file_path(app, "favorites.json");
}

void register_favorites_commands(CommandTable& t) {
  t.main("load_favorites", {}, refuse_tabs, load_favorites);
  t.main("save_favorites", {arg::text("data")}, refuse_tabs, save_favorites);
}

}  // namespace qovi
