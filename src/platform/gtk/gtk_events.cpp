#include "platform/gtk/gtk_events.h"

#include <utility>

namespace qovi::platform::gtk {

GtkEvents::GtkEvents(Runtime& runtime, GtkWebViews& webviews, PermissionSet permissions)
    : runtime_(runtime), webviews_(webviews), permissions_(std::move(permissions)) {}

// An own view still loading its page counts: its events wait for the page.
bool GtkEvents::may_receive(const std::string& label) const {
  return permissions_.allows(label) &&
         (webviews_.is_own_view(label) || webviews_.shows_own_page(label));
}

void GtkEvents::dispatch(const std::string& label, const std::string& event,
                         const nlohmann::json& payload, const nlohmann::json& target) {
  nlohmann::json message = {{"event", event}, {"payload", payload}, {"target", target}};
  // The message goes in as a JSON literal, never as spliced text; bad UTF-8 is replaced.
  std::string script = "window.__QOVI_BRIDGE_DISPATCH&&window.__QOVI_BRIDGE_DISPATCH(" +
                       message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                       ");";
  webviews_.deliver_event(label, std::move(script));
}

void GtkEvents::emit_to(const std::string& label, const std::string& event,
                        const nlohmann::json& payload) {
  runtime_.post_to_main([this, label, event, payload] {
    if (may_receive(label)) dispatch(label, event, payload, label);
  });
}

void GtkEvents::emit_all(const std::string& event, const nlohmann::json& payload) {
  runtime_.post_to_main([this, event, payload] {
    for (const std::string& label : webviews_.labels()) {
      if (may_receive(label)) dispatch(label, event, payload, nullptr);
    }
  });
}

}  // namespace qovi::platform::gtk
