#pragma once
// Offers to save a login submitted in a tab, and the chrome's answers to them.
#include <string>

namespace qovi {

class App;
class CommandTable;

// A report from the tab's page. It counts only for the document the tab has committed.
void offer_save_password(App& app, const std::string& tab, const std::string& chrome,
                         const std::string& origin, const std::string& username,
                         const std::string& password);

void register_offer_commands(CommandTable& table);

}  // namespace qovi
