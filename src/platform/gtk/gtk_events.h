/*
 * Either emit method copies its arguments into a job for the main thread. Permission and the page
 * shown are judged there, at delivery time, before the script goes to the web views.
 */
#pragma once
// Events to own pages, delivered by a dispatch call evaluated in the page.
#include <string>

#include "platform/events.h"
#include "platform/gtk/gtk_webviews.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace qovi::platform::gtk {

class GtkEvents final : public Events {
 public:
  GtkEvents(Runtime& runtime, GtkWebViews& webviews, PermissionSet permissions);

  void emit_to(const std::string& label, const std::string& event,
               const nlohmann::json& payload) override;
  void emit_all(const std::string& event, const nlohmann::json& payload) override;

 private:
  bool may_receive(const std::string& label) const;
  // The target is the label from emit_to and JSON null from emit_all.
  void dispatch(const std::string& label, const std::string& event, const nlohmann::json& payload,
                const nlohmann::json& target);

  Runtime& runtime_;
  GtkWebViews& webviews_;
  PermissionSet permissions_;
};

}  // namespace qovi::platform::gtk
