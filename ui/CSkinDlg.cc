/*
 * Runs a borderless window whose look and outline come from one picture. SetSkin keeps the loaded
 * picture, PrepareDrawnSkin derives the copy that is painted, and CreateRegionFromSkin cuts the
 * region from that copy, so the outline matches what is on screen. ApplyColorKey settles whether a
 * compositor is present, which decides how the other two treat key pixels. Each draw paints the
 * skin, then PaintOver, then the child controls.
 */
#include "ui/CSkinDlg.h"

#include "ui/SkinPicture.h"

namespace ui {

CSkinDlg::CSkinDlg(int width, int height) : m_nWidth(width), m_nHeight(height) {
  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
  gtk_widget_set_size_request(m_window, width, height);
  gtk_widget_set_app_paintable(m_window, TRUE);
  gtk_widget_add_events(m_window, GDK_BUTTON_PRESS_MASK);
  m_layer = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(m_window), m_layer);
  g_signal_connect(m_window, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(m_window, "button-press-event", G_CALLBACK(OnButtonPress), this);
}

CSkinDlg::~CSkinDlg() {
  // The derived part is already destroyed here, so no draw or press may reach the handlers while
  // the window is torn down.
  g_signal_handlers_disconnect_by_data(m_window, this);
  gtk_widget_destroy(m_window);
}

int CSkinDlg::Scale() const {
  return gtk_widget_get_scale_factor(m_window);
}

bool CSkinDlg::SetSkin(SurfacePtr skin) {
  // Drops the old skin before the new one is measured, so after a failure OnDraw fills the window
  // with its plain colour.
  m_hSkin.reset();
  m_drawnSkin.reset();
  m_hRegion.reset();
  m_nSkinWidth = PictureWidth(skin.get());
  m_nSkinHeight = PictureHeight(skin.get());
  if (m_nSkinWidth <= 0 || m_nSkinHeight <= 0) return false;
  m_hSkin = std::move(skin);
  PrepareDrawnSkin();
  gtk_widget_queue_draw(m_window);
  return true;
}

void CSkinDlg::SetDrawMode(int mode) {
  m_nDrawMode = mode;
  if (m_hSkin) PrepareDrawnSkin();
  gtk_widget_queue_draw(m_window);
}

void CSkinDlg::PrepareDrawnSkin() {
  SurfacePtr drawn = m_nDrawMode == kDrawStretched
                         ? ScaleNearest(m_hSkin.get(), m_nWidth, m_nHeight)
                         : ScaleNearest(m_hSkin.get(), m_nSkinWidth, m_nSkinHeight);
  // Scaling comes first and keying second, on the final pixels. Without a compositor the key
  // colour stays opaque and the window shape cuts it away.
  m_drawnSkin = m_bComposited && drawn ? KeyToTransparent(drawn.get()) : std::move(drawn);
}

void CSkinDlg::ApplyColorKey() {
  GdkScreen* screen = gtk_widget_get_screen(m_window);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  m_bComposited = rgba != nullptr && gdk_screen_is_composited(screen);
  if (m_bComposited) {
    // GTK applies the visual when it realizes the window, so a change after that would come too
    // late.
    gtk_widget_set_visual(m_window, rgba);
    if (m_hSkin) PrepareDrawnSkin();  // again, now with transparent key pixels
  }
  CreateRegionFromSkin();
}

void CSkinDlg::CreateRegionFromSkin() {
  if (!m_drawnSkin) return;
  m_hRegion = KeyRegion(m_drawnSkin.get());
  if (m_bComposited) {
    // A compositor blends the transparent pixels; only input needs the shape.
    gtk_widget_input_shape_combine_region(m_window, m_hRegion.get());
  } else {
    gtk_widget_shape_combine_region(m_window, m_hRegion.get());
  }
}

void CSkinDlg::PaintSkinStrip(cairo_t* cr, int fromX, int fromY, int toX, int toY, int width,
                              int height) const {
  if (!m_drawnSkin) return;
  cairo_save(cr);
  cairo_rectangle(cr, toX, toY, width, height);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Places the whole skin so that the wanted corner lands on the target: from x 10 to x 50 gives
  // an origin of 40, and skin column 10 falls on 50.
  cairo_set_source_surface(cr, m_drawnSkin.get(), toX - fromX, toY - fromY);
  cairo_paint(cr);
  cairo_restore(cr);
}

gboolean CSkinDlg::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* dialog = static_cast<CSkinDlg*>(self);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (dialog->m_drawnSkin) {
    cairo_set_source_surface(cr, dialog->m_drawnSkin.get(), 0, 0);
  } else {
    cairo_set_source_rgb(cr, 0.12, 0.13, 0.16);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  dialog->PaintOver(cr);
  return FALSE;  // the controls on the layer draw next
}

gboolean CSkinDlg::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto* dialog = static_cast<CSkinDlg*>(self);
  // A double click also arrives as GDK_2BUTTON_PRESS, which must not start a second move.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY ||
      !dialog->m_bDragMove) {
    return FALSE;
  }
  gtk_window_begin_move_drag(GTK_WINDOW(widget), static_cast<gint>(event->button),
                             static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                             event->time);
  return TRUE;
}

}  // namespace ui
