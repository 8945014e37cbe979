/*
 * Turns the embedded image into the array an X icon property takes: look up, decode, scale to a
 * fixed square, repack the pixels. A failure at the lookup or in decoding ends in an empty vector.
 */
#include "platform/gtk/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/assets.h"
#include "platform/gtk/gobject_ptr.h"

namespace qovi::platform::gtk {

namespace {

// Window managers scale it down further; a large image would only bloat the X property.
constexpr int kIconSize = 64;

GObjectPtr<GdkPixbuf> decode(std::string_view bytes) {
  auto loader = adopt(gdk_pixbuf_loader_new());
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  bool written = gdk_pixbuf_loader_write(loader.get(), data, bytes.size(), nullptr);
  // Closed even after a failed write, because a loader must be closed before its last reference
  // goes; closing also reports data that ended too early.
  bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return nullptr;
  // This image belongs to the loader and is not adopted; the scaled copy is new and is.
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!image) return nullptr;
  return adopt(gdk_pixbuf_scale_simple(image, kIconSize, kIconSize, GDK_INTERP_BILINEAR));
}

std::vector<unsigned long> argb_of(GdkPixbuf* image) {
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  // Rows may be padded, so the next row is found by the stride, not by width times channels.
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const bool alpha = gdk_pixbuf_get_has_alpha(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::vector<unsigned long> out{static_cast<unsigned long>(width),
                                 static_cast<unsigned long>(height)};
  // For 64 by 64 pixels that is 2 + 4096 = 4098 entries.
  out.reserve(2 + static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + static_cast<ptrdiff_t>(x) * channels;
      // Without an alpha channel a pixel is opaque: red 0x12, green 0x34, blue 0x56 gives
      // 0xff123456. The unsigned long keeps the shift by 24 out of the sign bit of an int.
      unsigned long a = alpha ? p[3] : 0xff;
      out.push_back(a << 24 | static_cast<unsigned long>(p[0]) << 16 |
                    static_cast<unsigned long>(p[1]) << 8 | p[2]);
    }
  }
  return out;
}

}  // namespace

std::vector<unsigned long> load_window_icon() {
  std::optional<Asset> asset = find_asset("app-icon.png");
  if (!asset) return {};
  GObjectPtr<GdkPixbuf> image = decode(asset->bytes);
  return image ? argb_of(image.get()) : std::vector<unsigned long>{};
}

}  // namespace qovi::platform::gtk
