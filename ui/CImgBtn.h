// CImgBtn: a button drawn from a strip of four frames side by side: 0 normal, 1 hover,
// 2 pressed, 3 disabled. Key-green pixels of a frame are not drawn, so the window's skin shows
// through them.
//
// Frame choice: 3 while disabled (even under the pointer), else 2 while held down, else 1 while
// the pointer is over it (enter and leave notifications), else 0. A disabled button swallows
// clicks: it never reports one. Frame width = strip width / 4 (integer quotient; the right-most
// columns of a strip whose width is not a multiple of 4 are never shown).
//
// The button is a real GtkButton drawing nothing of its own: it takes keyboard focus (Tab,
// Enter and Space press it, a focus ring is drawn over the frame) and assistive software sees a
// push button with the given name and its enabled state.
//
// Ownership: the GTK widget belongs to its parent container; the object owns the strip and
// must be destroyed before the parent. User interface thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/gtk/GtkPtr.h"

namespace ui {

class CImgBtn {
 public:
  // Places a button at `x`,`y` of `parent` drawn from picture `imageId`, sized to one frame.
  // Never null; a picture that cannot be loaded gives a button that draws nothing.
  static std::unique_ptr<CImgBtn> CreateFromControl(GtkFixed* parent, int x, int y,
                                                    uint32_t imageId, const std::string& name,
                                                    int scale);
  ~CImgBtn();
  CImgBtn(const CImgBtn&) = delete;
  CImgBtn& operator=(const CImgBtn&) = delete;

  // Loads the strip `imageId` at the display scale and sets the frame size.
  void SetImage(uint32_t imageId, int scale);
  void Enable();
  void Disable();
  bool IsDisabled() const { return m_bDisabled != 0; }
  // Runs on every click of the enabled button (pointer, Enter or Space).
  void OnClicked(std::function<void()> handler) { m_onClicked = std::move(handler); }

  GtkWidget* Widget() const { return m_button; }
  int FrameWidth() const { return m_nFrameWidth; }
  int ImageHeight() const { return m_nImageHeight; }
  // The frame the next paint shows.
  int CurrentFrame() const;

 private:
  CImgBtn() = default;
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static void OnButtonClicked(GtkButton* button, gpointer self);

  GtkWidget* m_button = nullptr;
  int32_t m_bDisabled = 0;
  bool m_bHover = false;
  SurfacePtr m_hImage;  // key pixels made transparent
  int m_nImageWidth = 0;
  int m_nImageHeight = 0;
  int m_nFrameWidth = 0;
  std::function<void()> m_onClicked;
};

}  // namespace ui
