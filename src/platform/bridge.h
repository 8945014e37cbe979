#pragma once
// The page-to-host bridge. The back end checks where a page comes from and who may listen or emit;
// what reaches the command handler is an invocation from an embedded page.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace qovi::platform {

// The one reply of an invocation. Safe from any thread; only the first reply counts.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual void resolve(nlohmann::json value) = 0;
  virtual void reject(std::string text) = 0;
};

struct Invocation {
  std::string name;
  nlohmann::json args;  // an object; anything else reads as no arguments
  std::string caller;   // the label of the web view whose page invoked
  std::shared_ptr<Resolver> resolver;
};

// Returns false for an unknown name; the bridge then answers "Command {name} not found".
using CommandHandler = std::function<bool(Invocation)>;

class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual void set_command_handler(CommandHandler handler) = 0;
};

}  // namespace qovi::platform
