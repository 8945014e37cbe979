// The command table every page relies on: names, argument keys and types, where each runs and
// who may call it. Each module registers its own; this checks them against the one list.
#include <gtest/gtest.h>

#include <set>

#include "app/command_registry.h"

namespace qovi {
namespace {

// One row of the reference list: what a command must look like once registered. The rows are
// filled by position, so the order of these four fields is the order of the values in each entry
// below; moving a field means reordering the entries too.
struct Expected {
  // Points at a string literal, which lives as long as the program, so a row never owns or frees
  // its name.
  const char* name;
  // Argument keys with their types, in order. The order counts, because the second test compares
  // position by position: for tab_zoom, win must come first, then id, then factor. An empty list
  // means the command must register no arguments.
  std::vector<std::pair<std::string, ArgType>> args;
  Runs runs;
  // Compared with == in both tests, so a row has to name the very value the module registers,
  // any_caller or refuse_tabs.
  Callers callers;
};

// Gives both tests the same list. It returns a reference to a single vector, which matters to the
// search in the second test: the iterator it finds and the end it is compared with come from
// separate calls, and would not be comparable if each call made a new vector.
const std::vector<Expected>& all_commands() {
  // Built once, on the first call, and constant from then on, so references and iterators into it
  // stay valid until the program ends.
  static const std::vector<Expected> table = {
      {"open_window",
       {{"url", ArgType::Text}, {"private", ArgType::Boolean}},
       Runs::Task,
       any_caller},
      {"my_win", {}, Runs::Main, any_caller},
      {"tab_create",
       {{"win", ArgType::Integer},
        {"id", ArgType::Integer},
        {"url", ArgType::Text},
        {"referer", ArgType::TextOrNull}},
       Runs::Task,
       any_caller},
      {"tab_navigate",
       {{"win", ArgType::Integer}, {"id", ArgType::Integer}, {"url", ArgType::Text}},
       Runs::Main,
       any_caller},
      {"tab_reload", {{"win", ArgType::Integer}, {"id", ArgType::Integer}}, Runs::Main, any_caller},
      {"tab_repair", {{"win", ArgType::Integer}, {"id", ArgType::Integer}}, Runs::Main, any_caller},
      {"tab_zoom",
       {{"win", ArgType::Integer}, {"id", ArgType::Integer}, {"factor", ArgType::Number}},
       Runs::Main,
       any_caller},
      {"tab_back", {{"win", ArgType::Integer}, {"id", ArgType::Integer}}, Runs::Main, any_caller},
      {"tab_forward",
       {{"win", ArgType::Integer}, {"id", ArgType::Integer}},
       Runs::Main,
       any_caller},
      {"tab_close", {{"win", ArgType::Integer}, {"id", ArgType::Integer}}, Runs::Main, any_caller},
      {"tab_activate",
       {{"win", ArgType::Integer}, {"id", ArgType::Integer}},
       Runs::Main,
       any_caller},
      {"tab_focus", {{"win", ArgType::Integer}, {"id", ArgType::Integer}}, Runs::Main, any_caller},
      {"load_theme", {}, Runs::Main, refuse_tabs},
      {"save_theme", {{"data", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"open_nav_menu",
       {{"win", ArgType::Integer},
        {"x", ArgType::Number},
        {"y", ArgType::Number},
        {"data", ArgType::Text}},
       Runs::Task,
       any_caller},
      {"get_nav_menu_data", {}, Runs::Main, any_caller},
      {"resize_nav_menu", {{"height", ArgType::Number}}, Runs::Main, any_caller},
      {"hide_nav_menu", {}, Runs::Main, any_caller},
      {"nav_menu_go", {{"idx", ArgType::Integer}}, Runs::Main, any_caller},
      {"open_dis_pop",
       {{"win", ArgType::Integer},
        {"x", ArgType::Number},
        {"y", ArgType::Number},
        {"data", ArgType::Text}},
       Runs::Task,
       any_caller},
      {"get_dis_data", {}, Runs::Main, any_caller},
      {"resize_dis_pop", {{"height", ArgType::Number}}, Runs::Main, any_caller},
      {"hide_dis_pop", {}, Runs::Main, any_caller},
      {"open_fav_menu",
       {{"win", ArgType::Integer},
        {"x", ArgType::Number},
        {"y", ArgType::Number},
        {"index", ArgType::Unsigned}},
       Runs::Task,
       any_caller},
      {"get_fav_menu_index", {}, Runs::Main, any_caller},
      {"resize_fav_menu", {{"height", ArgType::Number}}, Runs::Main, any_caller},
      {"hide_fav_menu", {}, Runs::Main, any_caller},
      {"fav_menu_navigate", {{"url", ArgType::Text}}, Runs::Main, any_caller},
      {"open_fav_picker",
       {{"win", ArgType::Integer},
        {"x", ArgType::Number},
        {"y", ArgType::Number},
        {"title", ArgType::Text},
        {"url", ArgType::Text}},
       Runs::Task,
       refuse_tabs},
      {"get_fav_picker_ctx", {}, Runs::Main, refuse_tabs},
      {"hide_fav_picker", {}, Runs::Main, any_caller},
      {"open_about", {}, Runs::Task, any_caller},
      {"open_theme", {}, Runs::Task, any_caller},
      {"open_usage", {}, Runs::Task, any_caller},
      {"open_manager", {}, Runs::Task, any_caller},
      {"open_history", {}, Runs::Task, any_caller},
      {"open_downloads", {}, Runs::Task, any_caller},
      {"open_passwords", {}, Runs::Task, any_caller},
      {"open_dis", {}, Runs::Task, any_caller},
      {"open_kids", {}, Runs::Task, any_caller},
      {"open_import", {}, Runs::Task, any_caller},
      {"welcome_done", {}, Runs::Task, refuse_tabs},
      {"attention_state", {}, Runs::Main, refuse_tabs},
      {"attention_site",
       {{"score", ArgType::NumberOrNull}, {"internal", ArgType::BooleanOrNull}},
       Runs::Main,
       refuse_tabs},
      {"attention_alert_ack", {{"action", ArgType::Text}}, Runs::Main, any_caller},
      {"open_attention", {}, Runs::Task, any_caller},
      {"attention_timeline", {}, Runs::Task, refuse_tabs},
      {"attention_refresh", {}, Runs::Task, refuse_tabs},
      {"attention_erase", {}, Runs::Task, refuse_tabs},
      {"adblock_get", {}, Runs::Main, any_caller},
      {"adblock_set", {{"enabled", ArgType::Boolean}}, Runs::Main, any_caller},
      {"kid_status", {}, Runs::Main, refuse_tabs},
      {"kid_enable", {{"pin", ArgType::TextOrNull}}, Runs::Main, refuse_tabs},
      {"kid_disable", {{"pin", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"kid_change_pin", {{"old", ArgType::Text}, {"new", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"kid_check", {{"url", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"pw_list", {}, Runs::Main, refuse_tabs},
      {"pw_get", {{"id", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"pw_save",
       {{"origin", ArgType::Text}, {"username", ArgType::Text}, {"password", ArgType::Text}},
       Runs::Main,
       refuse_tabs},
      {"pw_update",
       {{"id", ArgType::Text}, {"username", ArgType::Text}, {"password", ArgType::Text}},
       Runs::Main,
       refuse_tabs},
      {"pw_delete", {{"id", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"vault_status", {}, Runs::Main, refuse_tabs},
      {"vault_lock", {}, Runs::Main, refuse_tabs},
      {"vault_unlock", {}, Runs::Task, refuse_tabs},
      {"pw_confirm_save", {}, Runs::Main, refuse_tabs},
      {"pw_dismiss", {}, Runs::Main, any_caller},
      {"load_favorites", {}, Runs::Main, refuse_tabs},
      {"save_favorites", {{"data", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"load_history", {}, Runs::Main, refuse_tabs},
      {"clear_history", {}, Runs::Main, refuse_tabs},
      {"history_add", {{"url", ArgType::Text}}, Runs::Main, any_caller},
      {"load_usage", {}, Runs::Main, refuse_tabs},
      {"usage_add",
       {{"day", ArgType::Text}, {"deltas", ArgType::UnsignedMap}},
       Runs::Main,
       refuse_tabs},
      {"usage_reset", {{"days", ArgType::TextListOrNull}}, Runs::Main, refuse_tabs},
      {"load_sites", {}, Runs::Main, refuse_tabs},
      {"load_downloads", {}, Runs::Main, refuse_tabs},
      {"clear_downloads", {}, Runs::Main, refuse_tabs},
      {"downloads_active", {}, Runs::Main, refuse_tabs},
      {"open_file", {{"path", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"reveal_in_folder", {{"path", ArgType::Text}}, Runs::Main, refuse_tabs},
      {"import_scan", {}, Runs::Task, refuse_tabs},
  };
  return table;
}

// The pages' eighty, and tab_focus, which hands the keys to the page after an address is typed.
TEST(CommandTable, TheListHoldsEightyOneCommands) {
  // Totals that pin the list itself, without looking at what is registered. A row whose thread or
  // caller rule is changed by mistake shifts a total even if the module was changed in the same
  // way.
  size_t main = 0, refusing = 0;
  std::set<std::string> names;
  for (const Expected& e : all_commands()) {
    // The set keeps a repeated name once, so a copied row whose name was left unchanged does not
    // raise the count of names.
    names.insert(e.name);
    // A true comparison adds 1 and a false one adds 0.
    main += e.runs == Runs::Main;
    refusing += e.callers == refuse_tabs;
  }
  // These three numbers move with the list. Adding one command that runs on Main and refuses tabs,
  // for example, makes them 82, 59 and 39; one that runs as a Task for any caller changes only the
  // first, to 82.
  EXPECT_EQ(names.size(), 81u);
  EXPECT_EQ(main, 58u);
  EXPECT_EQ(refusing, 38u);
}

// Modules that have not landed yet are simply absent; what is registered must match exactly.
TEST(CommandTable, RegisteredCommandsMatchTheList) {
  // The check goes from what is registered to the list, not the other way round, so a listed
  // command that no module registers causes no failure here.
  CommandTable table = build_command_table();
  std::set<std::string> seen;
  for (const Command& c : table.all()) {
    // insert reports false in second when the name is already there, which catches two modules
    // claiming one name. The test goes on, so the second registration is still compared with the
    // list.
    EXPECT_TRUE(seen.insert(c.name).second) << c.name << " registered twice";
    auto it = std::find_if(all_commands().begin(), all_commands().end(),
                           [&](const Expected& e) { return c.name == e.name; });
    // Has to stop the test rather than just note a failure: the lines below read through the
    // iterator, and the end of the vector has no row to read. The commands after an unknown one
    // are therefore not checked in that run.
    ASSERT_NE(it, all_commands().end()) << c.name << " is no command of the pages";
    EXPECT_EQ(c.runs, it->runs) << c.name;
    EXPECT_EQ(c.callers, it->callers) << c.name;
    // Also stops the test, since the loop below uses one index for both lists and would read past
    // the end of the shorter one.
    ASSERT_EQ(c.args.size(), it->args.size()) << c.name;
    for (size_t i = 0; i < c.args.size(); ++i) {
      // Key and type are checked apart, so a failure shows which of the two differs. Two arguments
      // swapped in a module fail here even though the same keys are present.
      EXPECT_EQ(c.args[i].key, it->args[i].first) << c.name;
      EXPECT_EQ(c.args[i].type, it->args[i].second) << c.name << " " << c.args[i].key;
    }
  }
}

}  // namespace
}  // namespace qovi
