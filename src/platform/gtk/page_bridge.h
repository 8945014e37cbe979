#pragma once
// The host side of window.__QOVI_BRIDGE: where a message comes from decides what it may do.
#include <string>

#include <jsc/jsc.h>

#include "platform/bridge.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_events.h"
#include "platform/gtk/gtk_webviews.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace qovi::platform::gtk {

class PageBridge final : public Bridge {
 public:
  PageBridge(Runtime& runtime, GtkWebViews& webviews, Events& events, PermissionSet permissions);

  void set_command_handler(CommandHandler handler) override;
  // One message of the page whose web view bears this label.
  void receive(const std::string& label, const std::string& message, ScriptReplyPtr reply);

 private:
  void invoke(const std::string& label, const nlohmann::json& message,
              const std::shared_ptr<Resolver>& resolver);
  void page_function(const std::string& kind, const std::string& label,
                     const nlohmann::json& message, const std::shared_ptr<Resolver>& resolver);

  Runtime& runtime_;
  GtkWebViews& webviews_;
  Events& events_;
  PermissionSet permissions_;
  CommandHandler handler_;
  GObjectPtr<JSCContext> context_;  // makes the reply values
};

}  // namespace qovi::platform::gtk
