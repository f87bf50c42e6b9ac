#include "ui/CSkinProgress.h"

#include <algorithm>
#include <cstdlib>

#include "ui/SkinPicture.h"

namespace ui {

CSkinProgress::CSkinProgress(GtkFixed* parent, int x, int y, int width, int height,
                             const std::string& name) {
  m_bar = gtk_progress_bar_new();
  gtk_widget_set_name(m_bar, name.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(m_bar), "skin");
  gtk_widget_set_size_request(m_bar, width, height);
  atk_object_set_name(gtk_widget_get_accessible(m_bar), name.c_str());
  g_signal_connect(m_bar, "draw", G_CALLBACK(OnDraw), this);
  gtk_fixed_put(parent, m_bar, x, y);
  gtk_widget_show(m_bar);
}

CSkinProgress::~CSkinProgress() {
  g_signal_handlers_disconnect_by_data(m_bar, this);
}

void CSkinProgress::SetImages(SurfacePtr fill, SurfacePtr track) {
  m_bmpTrack = std::move(track);
  m_nFillWidth = PictureWidth(fill.get());
  m_nFillHeight = PictureHeight(fill.get());
  m_hFill = m_nFillWidth > 0 && m_nFillHeight > 0 ? std::move(fill) : nullptr;
  gtk_widget_queue_draw(m_bar);
}

void CSkinProgress::SetRange(int32_t upper) {
  m_nLower = 0;
  m_nUpper = upper;
  m_nRange = upper == 0 ? 1 : std::abs(upper);
  Changed();
}

void CSkinProgress::SetPos(int32_t position) {
  m_nPos = position;
  Changed();
}

int64_t CSkinProgress::Percent() const {
  if (m_nPos == m_nUpper) return 100;
  // Unsigned reads as the bar always did: a negative position reads as a huge one.
  const uint32_t done = static_cast<uint32_t>(std::abs(static_cast<int64_t>(m_nLower))) +
                        static_cast<uint32_t>(m_nPos);
  return static_cast<int64_t>(static_cast<double>(done) * 100 /
                              static_cast<double>(static_cast<uint32_t>(m_nRange)));
}

void CSkinProgress::Changed() {
  // The accessible value; the percentage may exceed 100 by the rule above, the fraction not.
  const double fraction = std::clamp(Percent() / 100.0, 0.0, 1.0);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_bar), fraction);
  gtk_widget_queue_draw(m_bar);
}

void CSkinProgress::Paint(cairo_t* cr, int width, int height) const {
  cairo_save(cr);
  if (m_bmpTrack) {
    cairo_scale(cr, static_cast<double>(width) / m_nFillWidth,
                static_cast<double>(height) / m_nFillHeight);
    cairo_set_source_surface(cr, m_bmpTrack.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  const int64_t percent = Percent();
  int64_t right = static_cast<int64_t>(width) * percent / 100;
  if (right > width) right = width - 1;
  const int64_t fillWidth = std::min<int64_t>(int64_t{m_nFillWidth} * percent / 100, width);
  if (right <= 0 || height <= 0) return;
  // The off-screen copy of the bar: the copied part of the fill and, past it, nothing (for a
  // fill picture narrower than the bar the rest of the fill area stays transparent).
  SurfacePtr offscreen(
      cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR_ALPHA, width, height));
  cairo_t* copy = cairo_create(offscreen.get());
  cairo_rectangle(copy, 0, 0, static_cast<double>(fillWidth), height);
  cairo_clip(copy);
  cairo_set_source_surface(copy, m_hFill.get(), 0, 0);
  cairo_paint(copy);
  cairo_destroy(copy);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, static_cast<double>(right), height);
  cairo_clip(cr);
  cairo_set_source_surface(cr, offscreen.get(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

gboolean CSkinProgress::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* bar = static_cast<CSkinProgress*>(self);
  if (!bar->m_hFill) return FALSE;  // the theme's progress bar
  bar->Paint(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  return TRUE;
}

}  // namespace ui
