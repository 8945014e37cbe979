#pragma once
// The origin of the document a tab has committed, as pages write it ("https://host[:port]").
#include <optional>
#include <string>

namespace qovi {

class App;

// None for an address that does not parse or has no origin of its own.
std::optional<std::string> origin_of(const std::string& url);
// None for a tab that is gone or shows a document without an origin of its own.
std::optional<std::string> committed_origin(App& app, const std::string& tab);

}  // namespace qovi
