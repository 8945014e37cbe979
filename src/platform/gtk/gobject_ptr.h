#pragma once
// Owners for GLib, GObject and WebKit handles: each is released by its own function, once.
#include <memory>

#include <glib-object.h>
#include <glib.h>

namespace qovi::platform::gtk {

template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* p) const {
    if (p) Release(p);
  }
};

template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

template <class T>
using GObjectPtr = Owned<T, g_object_unref>;
using GCharPtr = Owned<gchar, g_free>;
using GErrorPtr = Owned<GError, g_error_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;

// Takes over a reference the caller already holds (a "transfer full" return).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of our own; sinks a floating one (new widgets).
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

}  // namespace qovi::platform::gtk
