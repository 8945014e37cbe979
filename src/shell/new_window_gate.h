#pragma once
// Which of a tab's window.open requests may become a tab or a window. The tab's context script
// opens windows only after a fresh user gesture and names each one with the tab's secret; a
// frame, where that script does not run, passes only when the engine saw the user's press.
#include <string>
#include <string_view>

#include "platform/webviews.h"

namespace qovi {

// 128 random bits as lower-case hex; one per tab.
std::string new_gate_secret();

bool opened_by_gate(const platform::NewWindowRequest& request, std::string_view secret);

// The address a new tab or window opens: the request's, or the empty page for none.
std::string new_window_address(const platform::NewWindowRequest& request);

}  // namespace qovi
