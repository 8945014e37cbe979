/*
 * Answers the messages of pages: each one is parsed, checked against the page it came from, then
 * handed to the command handler or to the events. A ScriptResolver made at the start of receive
 * carries the reply through each path, so refusals and results travel the same way. The handler
 * may keep the resolver and answer later from another thread; the reply itself is posted to the
 * main thread.
 */
#include "platform/gtk/page_bridge.h"

#include <atomic>
#include <utility>

namespace qovi::platform::gtk {

namespace {

using nlohmann::json;

// The one reply of an invocation. It can be sent from any thread; the engine's reply object is
// only touched, and released, on the main thread.
class ScriptResolver final : public Resolver {
 public:
  ScriptResolver(Runtime& runtime, JSCContext* context, ScriptReplyPtr reply)
      : runtime_(runtime), context_(context), reply_(std::move(reply)) {}

  ~ScriptResolver() override {
    // Nothing is left to release after a send, and on the main thread the member's own destructor
    // does it.
    if (!reply_ || runtime_.on_main_thread()) return;
    auto unsent = std::shared_ptr<WebKitScriptMessageReply>(reply_.release(),
                                                            webkit_script_message_reply_unref);
    // The task body is empty on purpose: destroying its capture on the main thread releases the
    // reply.
    runtime_.post_to_main([unsent] {});
  }

  // Both outcomes go back as an ordinary returned string, so the page tells them apart by the key,
  // "value" or "error".
  void resolve(json value) override { send(json{{"value", std::move(value)}}); }
  void reject(std::string text) override { send(json{{"error", std::move(text)}}); }

 private:
  void send(const json& envelope) {
    // The first answer wins, whichever thread it comes from; later ones are dropped.
    if (sent_.exchange(true)) return;
    auto reply = std::shared_ptr<WebKitScriptMessageReply>(reply_.release(),
                                                           webkit_script_message_reply_unref);
    // Invalid UTF-8 is replaced, where the default setting would throw.
    std::string text = envelope.dump(-1, ' ', false, json::error_handler_t::replace);
    runtime_.post_to_main([reply, context = context_, text] {
      auto value = adopt(jsc_value_new_string(context, text.c_str()));
      webkit_script_message_reply_return_value(reply.get(), value.get());
    });
  }

  Runtime& runtime_;
  // Borrowed from the PageBridge, which must outlive the posted replies that use it.
  JSCContext* context_;
  ScriptReplyPtr reply_;
  std::atomic<bool> sent_{false};
};

// A missing field and one of another type both read as empty, so callers need a single check.
std::string text_field(const json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json field(const json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() ? *it : json(nullptr);
}

std::string not_allowed(const std::string& name) {
  return "Command " + name + " not allowed by ACL";
}

constexpr const char* kBadMessage = "invalid bridge message";

}  // namespace

PageBridge::PageBridge(Runtime& runtime, GtkWebViews& webviews, Events& events,
                       PermissionSet permissions)
    : runtime_(runtime),
      webviews_(webviews),
      events_(events),
      permissions_(std::move(permissions)),
      context_(adopt(jsc_context_new())) {}

void PageBridge::set_command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
}

void PageBridge::receive(const std::string& label, const std::string& text, ScriptReplyPtr reply) {
  auto resolver = std::make_shared<ScriptResolver>(runtime_, context_.get(), std::move(reply));
  // Parsing without exceptions: malformed text gives a discarded value, which is not an object and
  // is rejected below.
  json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return resolver->reject(kBadMessage);
  std::string kind = text_field(message, "kind");
  if (kind == "invoke") return invoke(label, message, resolver);
  if (kind == "listen" || kind == "unlisten" || kind == "emit" || kind == "emitTo") {
    return page_function(kind, label, message, resolver);
  }
  resolver->reject(kBadMessage);
}

// Commands come only from the embedded pages, whatever the label of the view showing them.
void PageBridge::invoke(const std::string& label, const json& message,
                        const std::shared_ptr<Resolver>& resolver) {
  std::string name = text_field(message, "name");
  if (!webviews_.shows_own_page(label)) return resolver->reject(not_allowed(name));
  json args = field(message, "args");
  // The handler can rely on an object, as missing or other arguments become an empty one.
  if (!args.is_object()) args = json::object();
  CommandHandler handler = handler_;
  // Returning false means the handler does not know the command, and the rejection is then sent
  // here.
  bool known = handler && handler(Invocation{name, std::move(args), label, resolver});
  if (!known) resolver->reject("Command " + name + " not found");
}

// listen, unlisten, emit and emitTo: own pages of the labels in the permission set only.
void PageBridge::page_function(const std::string& kind, const std::string& label,
                               const json& message, const std::shared_ptr<Resolver>& resolver) {
  // Judged by the committed document, so a view that has moved on to another site loses these
  // functions even if its label is permitted.
  if (!webviews_.shows_own_page(label) || !permissions_.allows(label)) {
    return resolver->reject(not_allowed(kind));
  }
  std::string event = text_field(message, "event");
  if (event.empty()) return resolver->reject(kBadMessage);
  // listen and unlisten match neither branch; once past the checks they are just answered with
  // null.
  if (kind == "emit") events_.emit_all(event, field(message, "payload"));
  if (kind == "emitTo")
    events_.emit_to(text_field(message, "target"), event, field(message, "payload"));
  resolver->resolve(nullptr);
}

}  // namespace qovi::platform::gtk
