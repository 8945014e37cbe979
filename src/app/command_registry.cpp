/*
 * Builds the command table by passing one empty table through each module's register function,
 * then returns it by value. Lookup takes the first entry with a matching name, so if two modules
 * used the same name, the one registered earlier here would answer. A module whose register
 * function is not called here has no commands in this table.
 */
#include "app/command_registry.h"

#include "attention/attention_commands.h"
#include "data/download_commands.h"
#include "data/favorites.h"
#include "data/history.h"
#include "data/import_scan.h"
#include "data/site_meta.h"
#include "data/usage.h"
#include "protection/adblock_commands.h"
#include "protection/kid_commands.h"
#include "protection/save_offers.h"
#include "protection/vault_commands.h"
#include "shell/popup_commands.h"
#include "shell/shell_commands.h"
#include "shell/theme.h"
#include "shell/tool_windows.h"
#include "shell/welcome_window.h"

namespace qovi {

CommandTable build_command_table() {
  CommandTable table;
  register_shell_commands(table);
  register_theme_commands(table);
  register_popup_commands(table);
  register_tool_window_commands(table);
  register_welcome_commands(table);
  register_usage_commands(table);
  register_site_commands(table);
  register_download_commands(table);
  register_attention_commands(table);
  register_favorites_commands(table);
  register_history_commands(table);
  register_import_commands(table);
  register_adblock_commands(table);
  register_kid_commands(table);
  register_vault_commands(table);
  register_offer_commands(table);
  return table;
}

}  // namespace qovi
