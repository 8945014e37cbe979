/*
 * Holds the lookups behind the nullable arguments and the command table. Modules add entries
 * through main or task, which differ only in the Runs value that tells the dispatcher whether to
 * run the body at once or in a spawned task.
 */
#include "app/command_table.h"

#include <algorithm>

namespace qovi {

// No value comes back for a stored null, and also for a value of another type; a key that was
// never set throws from at().
std::optional<std::string> Args::text_or_null(const std::string& key) const {
  const ArgValue& v = at(key);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

std::optional<double> Args::number_or_null(const std::string& key) const {
  const ArgValue& v = at(key);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return std::nullopt;
}

std::optional<bool> Args::boolean_or_null(const std::string& key) const {
  const ArgValue& v = at(key);
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  return std::nullopt;
}

std::optional<std::vector<std::string>> Args::text_list_or_null(const std::string& key) const {
  const ArgValue& v = at(key);
  if (const auto* l = std::get_if<std::vector<std::string>>(&v)) return *l;
  return std::nullopt;
}

void CommandTable::main(std::string name, std::vector<ArgSpec> args, Callers callers, Body body) {
  commands_.push_back({std::move(name), std::move(args), Runs::Main, callers, std::move(body)});
}

void CommandTable::task(std::string name, std::vector<ArgSpec> args, Callers callers, Body body) {
  commands_.push_back({std::move(name), std::move(args), Runs::Task, callers, std::move(body)});
}

// The pointer leads into the vector, so adding a command afterwards can invalidate it. Finish the
// table before looking anything up.
const Command* CommandTable::find(const std::string& name) const {
  auto it = std::find_if(commands_.begin(), commands_.end(),
                         [&](const Command& c) { return c.name == name; });
  return it == commands_.end() ? nullptr : &*it;
}

bool is_content_caller(const std::string& label) {
  return label.size() >= 8 && label.starts_with("content-");
}

}  // namespace qovi
