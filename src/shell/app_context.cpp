/*
 * Assembles the application context from configuration, command permissions and embedded assets,
 * then draws its icon from the logo among those assets, leaving a plain dark square when the logo
 * is absent or cannot be decoded.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/shell.hpp"

namespace morvane {
namespace {

// 32×32 RGBA, fully opaque: the logo on the dark ground of the default theme.
std::vector<unsigned char> default_icon(const EmbeddedAssets& assets) {
  std::vector<unsigned char> rgba(32 * 32 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 0x0d;
    rgba[i + 1] = 0x13;
    rgba[i + 2] = 0x20;
    rgba[i + 3] = 0xff;
  }
  const EmbeddedFile* logo = assets.find("/logo.png");
  auto png = logo ? brotli_decompress(logo->stored) : std::nullopt;
  if (!png) return rgba;
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return rgba;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* src = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (src) {
    // Wraps the vector's own memory without copying or owning it, so compositing writes straight
    // into `rgba`; the vector must not be resized while this pixbuf lives.
    g_autoptr(GdkPixbuf) ground = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
    // Each axis scales on its own to fill the square: a 128×64 logo gets factors 0.25 and 0.5.
    gdk_pixbuf_composite(src, ground, 0, 0, 32, 32, 0, 0, 32.0 / gdk_pixbuf_get_width(src),
                         32.0 / gdk_pixbuf_get_height(src), GDK_INTERP_BILINEAR, 255);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xff;
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  return rgba;
}

}  // namespace

AppContext build_app_context(EmbeddedAssets assets) {
  AppContext ctx{build_app_config(), build_command_permissions(), assets, {}};
  ctx.default_icon_rgba = default_icon(ctx.assets);
  return ctx;
}

}  // namespace morvane
