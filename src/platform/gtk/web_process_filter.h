#pragma once
// The request filter of the web-process extension: where the extension lies, the image it maps
// and the switch, handed to each web process at its start and by message afterwards.
#include <memory>

#include <webkit/webkit.h>

#include "platform/webviews.h"

namespace qovi::platform::gtk {

class WebProcessFilter {
 public:
  explicit WebProcessFilter(WebKitWebContext* context) : context_(context) {}
  WebProcessFilter(const WebProcessFilter&) = delete;
  WebProcessFilter& operator=(const WebProcessFilter&) = delete;
  ~WebProcessFilter();

  void set(const RequestFilter& filter);
  void set_on(bool on);

  // What each new web process is given; read by the context's signal.
  struct Shared;

 private:
  WebKitWebContext* context_;
  std::shared_ptr<Shared> shared_;
  gulong handler_ = 0;
};

}  // namespace qovi::platform::gtk
