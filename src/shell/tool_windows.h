#pragma once
// Tool windows: one ordinary window per tool, opened once and focused on every later opening.
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/result.h"

namespace qovi {

class App;
class CommandTable;

struct ToolWindow {
  const char* label;  // also its page's name
  const char* name;   // the title is "{name} — QOVI Browser"
  LogicalSize size;
  std::optional<LogicalSize> min_size;  // none: not resizable (about)
};

// By label ("about", "history", "attention", ...); none for an unknown one.
std::optional<ToolWindow> tool_window(const std::string& label);
std::string tool_window_title(const ToolWindow& tool);
// Focuses the window when it exists, else builds it; on the main thread.
Status open_tool_window(App& app, const ToolWindow& tool);

void register_tool_window_commands(CommandTable& table);

}  // namespace qovi
