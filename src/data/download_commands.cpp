/*
 * Answers the pages' calls about downloads. The stored list is read from and reset in
 * downloads.json, the running downloads come from the app's DlState, and opening or revealing a
 * file goes to the OS layer. The two lists are separate, so emptying the stored one leaves running
 * downloads alone.
 */
#include "data/download_commands.h"

#include "app/app.h"
#include "app/command_table.h"
#include "app/file_io.h"
#include "data/dl_state.h"
#include "data/downloads_file.h"
#include "data/json_object_file.h"

namespace qovi {
namespace {

using nlohmann::json;

// The stored text as it is: the page parses it.
Reply load_downloads(CallContext& ctx, const Args&) {
  return file_text_reply(downloads_path(ctx.app), "[]");
}

// The downloaded files stay where they are.
Reply clear_downloads(CallContext& ctx, const Args&) {
  auto path = downloads_path(ctx.app);
  if (!path) return Error{path.error()};
  return done_or_error(write_file_atomic(*path, "[]"));
}

Reply downloads_active(CallContext& ctx, const Args&) {
  std::shared_ptr<DlState> state = ctx.app.state().get<DlState>();
  // The snapshot goes out as text, so the caller gets a string to parse and not an array; without
  // a DlState that text is "[]".
  return json(state ? state->snapshot().dump() : std::string("[]"));
}

Reply open_file(CallContext& ctx, const Args& args) {
  return done_or_error(ctx.app.os().open_file(args.text("path")));
}

Reply reveal_in_folder(CallContext& ctx, const Args& args) {
  return done_or_error(ctx.app.os().reveal_file(args.text("path")));
}

}  // namespace

void register_download_commands(CommandTable& t) {
  t.main("load_downloads", {}, refuse_tabs, load_downloads);
  t.main("clear_downloads", {}, refuse_tabs, clear_downloads);
  t.main("downloads_active", {}, refuse_tabs, downloads_active);
  t.main("open_file", {arg::text("path")}, refuse_tabs, open_file);
  t.main("reveal_in_folder", {arg::text("path")}, refuse_tabs, reveal_in_folder);
}

}  // namespace qovi
