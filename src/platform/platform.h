#pragma once
// What the host sees of the framework: one reference per service.
#include <string>
#include <vector>

#include "platform/bridge.h"
#include "platform/credentials.h"
#include "platform/events.h"
#include "platform/os.h"
#include "platform/runtime.h"
#include "platform/webviews.h"
#include "platform/windows.h"

namespace qovi::platform {

// Who may use the bridge's own functions (listen, unlisten, emit): labels matching a prefix or
// named outright. Commands need no entry: every embedded page may invoke them.
struct PermissionSet {
  std::vector<std::string> label_prefixes;
  std::vector<std::string> labels;

  bool allows(const std::string& label) const;
};

struct Platform {
  Runtime& runtime;
  Windows& windows;
  WebViews& webviews;
  Events& events;
  Bridge& bridge;
  Os& os;
  Credentials& credentials;
};

}  // namespace qovi::platform
