/*
 * Gives web processes their extension and its settings along two paths: a signal handler fills in
 * the start data of new processes, and a message tells running ones about a changed switch. Both
 * draw on one shared record, which set creates; before that, set_on does nothing.
 */
#include "platform/gtk/web_process_filter.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/webext/request_policy.h"

namespace qovi::platform::gtk {
namespace {

// Beside the program in the build tree, or in its lib folder once installed.
std::filesystem::path extension_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::filesystem::path dir = exe.parent_path();
  // For a program at /usr/bin/app these are /usr/bin/webext and /usr/lib/qovi-browser/webext; the
  // first that holds the extension file wins.
  for (const auto& candidate :
       {dir / "webext", dir.parent_path() / "lib" / "qovi-browser" / "webext"}) {
    if (std::filesystem::exists(candidate / webext::kExtensionFile, ec)) {
      return std::filesystem::canonical(candidate, ec);
    }
  }
  return {};
}

}  // namespace

struct WebProcessFilter::Shared {
  RequestFilter filter;
  std::atomic<bool> on{true};
  std::string folder = extension_folder().string();
};

namespace {

void initialize(WebKitWebContext* context, gpointer data) {
  auto* shared = static_cast<WebProcessFilter::Shared*>(data);
  // Without a folder or an image the context is left as it is.
  if (shared->folder.empty() || shared->filter.image_file.empty()) return;
  webkit_web_context_set_web_process_extensions_directory(context, shared->folder.c_str());
  // The format is a string, an unsigned 64-bit number and a boolean; varargs are not converted,
  // hence the cast to exactly guint64.
  GVariant* init = g_variant_new("(stb)", shared->filter.image_file.c_str(),
                                 static_cast<guint64>(shared->filter.image_offset),
                                 shared->on.load() ? TRUE : FALSE);
  webkit_web_context_set_web_process_extensions_initialization_user_data(context, init);
}

}  // namespace

WebProcessFilter::~WebProcessFilter() {
  // The handler holds a raw pointer into shared_, so it must go before the members do; the context
  // must still be alive here.
  if (handler_) g_signal_handler_disconnect(context_, handler_);
}

void WebProcessFilter::set(const RequestFilter& filter) {
  // Only the first call counts: a new record would free the one the connected handler points to.
  if (handler_) return;
  shared_ = std::make_shared<Shared>();
  shared_->filter = filter;
  shared_->on.store(filter.on);
  // The extension may lie outside the system folders the sandbox shows (a build tree).
  if (!shared_->folder.empty()) {
    // WebKit takes sandbox paths only before the first web process starts, so set must be called
    // by then.
    webkit_web_context_add_path_to_sandbox(context_, shared_->folder.c_str(), TRUE);
  }
  if (!filter.image_file.empty()) {
    webkit_web_context_add_path_to_sandbox(context_, filter.image_file.c_str(), TRUE);
  }
  handler_ = g_signal_connect(context_, "initialize-web-process-extensions", G_CALLBACK(initialize),
                              shared_.get());
}

void WebProcessFilter::set_on(bool on) {
  if (!shared_) return;
  // Stored before the message is sent, so a process that starts afterwards reads the new value in
  // initialize.
  shared_->on.store(on);
  WebKitUserMessage* message =
      webkit_user_message_new(webext::kSwitchMessage, g_variant_new_boolean(on ? TRUE : FALSE));
  webkit_web_context_send_message_to_all_extensions(context_, message);
}

}  // namespace qovi::platform::gtk
