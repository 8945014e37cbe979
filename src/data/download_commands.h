#pragma once
// The commands of the downloads list: records, downloads in progress, opening and revealing.
namespace qovi {

class CommandTable;

void register_download_commands(CommandTable& table);

}  // namespace qovi
