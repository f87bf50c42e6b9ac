/*
 * Draws a push button from one strip picture and keeps a GtkButton underneath for input, focus and
 * accessibility. CreateFromControl builds the widget, loads the strip and connects the GTK
 * signals, passing the object's raw address to them. Crossing, Enable and Disable change the state
 * and queue a redraw; OnDraw then asks CurrentFrame which quarter of the strip to show. Clicks go
 * through OnButtonClicked to the stored handler.
 */
#include "ui/CImgBtn.h"

#include "ui/SkinPicture.h"

namespace ui {

std::unique_ptr<CImgBtn> CImgBtn::CreateFromControl(GtkFixed* parent, int x, int y,
                                                    uint32_t imageId, const std::string& name,
                                                    int scale) {
  std::unique_ptr<CImgBtn> button(new CImgBtn);
  button->m_button = gtk_button_new();
  GtkWidget* widget = button->m_button;
  gtk_widget_set_app_paintable(widget, TRUE);
  gtk_widget_set_can_focus(widget, TRUE);
  gtk_widget_set_name(widget, name.c_str());
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  atk_object_set_name(accessible, name.c_str());
  atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
  // The handlers keep this raw address, so the object must stay where it is until its destructor
  // disconnects them; moving the unique_ptr does not move it.
  g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), button.get());
  g_signal_connect(widget, "enter-notify-event", G_CALLBACK(OnCrossing), button.get());
  g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnCrossing), button.get());
  g_signal_connect(widget, "clicked", G_CALLBACK(OnButtonClicked), button.get());
  // Has to come before the size request, which uses the frame size computed here.
  button->SetImage(imageId, scale);
  gtk_widget_set_size_request(widget, button->m_nFrameWidth, button->m_nImageHeight);
  gtk_fixed_put(parent, widget, x, y);
  gtk_widget_show(widget);
  return button;
}

CImgBtn::~CImgBtn() {
  // The parent container owns the widget, which can outlive this object; a handler left connected
  // would run with a dangling pointer.
  g_signal_handlers_disconnect_by_data(m_button, this);
}

void CImgBtn::SetImage(uint32_t imageId, int scale) {
  SurfacePtr strip = LoadSkinPicture(imageId, scale);
  m_hImage = strip ? KeyToTransparent(strip.get()) : nullptr;
  m_nImageWidth = PictureWidth(m_hImage.get());
  m_nImageHeight = PictureHeight(m_hImage.get());
  m_nFrameWidth = m_nImageWidth / 4;
}

void CImgBtn::Enable() {
  m_bDisabled = 0;
  gtk_widget_set_sensitive(m_button, TRUE);
  gtk_widget_queue_draw(m_button);
}

void CImgBtn::Disable() {
  m_bDisabled = 1;
  // Insensitive: GTK delivers no press, release or key activation, so no click is reported.
  gtk_widget_set_sensitive(m_button, FALSE);
  gtk_widget_queue_draw(m_button);
}

int CImgBtn::CurrentFrame() const {
  if (m_bDisabled == 1) return 3;
  if ((gtk_widget_get_state_flags(m_button) & GTK_STATE_FLAG_ACTIVE) != 0) return 2;
  if (m_bHover) return 1;
  return 0;
}

gboolean CImgBtn::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* button = static_cast<CImgBtn*>(self);
  if (button->m_hImage) {
    const int frame = button->CurrentFrame();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, button->m_nFrameWidth, button->m_nImageHeight);
    cairo_clip(cr);
    // Shifts the strip left so that the chosen frame starts at x 0: with 100 pixel frames, frame 2
    // puts the strip at -200 and its columns 200 to 299 land inside the clip.
    cairo_set_source_surface(cr, button->m_hImage.get(), -frame * button->m_nFrameWidth, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (gtk_widget_has_visible_focus(widget)) {
    // A soft ring so a keyboard user sees where Enter goes; inset to stay inside the frame.
    cairo_save(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, 1.0, 0.86, 0.55, 0.85);
    const double dash[] = {3.0, 2.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_rectangle(cr, 2.5, 2.5, button->m_nFrameWidth - 5, button->m_nImageHeight - 5);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  return TRUE;  // nothing of the theme's button is drawn
}

gboolean CImgBtn::OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self) {
  auto* button = static_cast<CImgBtn*>(self);
  button->m_bHover = event->type == GDK_ENTER_NOTIFY;
  gtk_widget_queue_draw(widget);
  return FALSE;  // GtkButton keeps its own pointer tracking
}

void CImgBtn::OnButtonClicked(GtkButton*, gpointer self) {
  auto* button = static_cast<CImgBtn*>(self);
  // An empty std::function throws when called, so a button without a handler is checked for here.
  if (button->m_bDisabled == 0 && button->m_onClicked) button->m_onClicked();
}

}  // namespace ui
