/*
 * Loads an SVG through librsvg and draws it with one state's stylesheet, turning GLib errors into
 * text for the caller. Render uses the handle unchecked, so IsPresent must hold first.
 */
#include "resources/art/tool/SvgPicture.h"

#include <librsvg/rsvg.h>

namespace art {
namespace {

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

}  // namespace

SvgPicture SvgPicture::Load(const std::string& path, std::string& error) {
  SvgPicture picture;
  GError* raw = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &raw);
  // Takes ownership at once, so the GError is freed on every return path.
  Error failure(raw);
  if (handle == nullptr) {
    error = path + ": " + (failure ? failure->message : "cannot be loaded");
    return picture;
  }
  picture.m_handle.reset(handle);
  return picture;
}

bool SvgPicture::Render(cairo_t* target, double x, double y, double width, double height,
                        FrameState state, std::string& error) const {
  const std::string css = FrameStateStylesheet(state);
  GError* raw = nullptr;
  // Alters the shared handle although Render is const. On success `raw` stays null, as the render
  // call below needs.
  if (!rsvg_handle_set_stylesheet(m_handle.get(), reinterpret_cast<const guint8*>(css.data()),
                                  css.size(), &raw)) {
    Error failure(raw);
    error = std::string("stylesheet: ") + (failure ? failure->message : "refused");
    return false;
  }
  cairo_save(target);
  cairo_rectangle(target, x, y, width, height);
  cairo_clip(target);
  const RsvgRectangle viewport{x, y, width, height};
  const bool ok = rsvg_handle_render_document(m_handle.get(), target, &viewport, &raw);
  // Drops the clip even when rendering failed, leaving the caller's context state as it was.
  cairo_restore(target);
  Error failure(raw);
  if (!ok) error = std::string("render: ") + (failure ? failure->message : "failed");
  return ok;
}

}  // namespace art
