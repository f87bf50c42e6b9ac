// CSkinDlg: a borderless top-level window painted with a skin picture whose key-green pixels
// are see-through, movable by dragging any point of its surface.
//
// The window draws the skin and then whatever the derived window paints over it (PaintOver), in
// the one cairo context GTK gives each frame, so nothing flickers between background and
// content. In draw mode 3 the skin is scaled to the window's size by nearest neighbour once
// (a blended scale would leave green fringes) and drawn 1:1.
//
// See-through pixels: ApplyColorKey cuts the window's shape from the skin (CreateRegionFromSkin)
// when no compositor runs; with one (X11 with a compositing manager, or Wayland, where a
// toplevel cannot be shaped) the window takes an RGBA visual, draws key pixels fully transparent
// and sets the same region as its input shape, so clicks on see-through pixels fall through to
// what is below either way.
//
// Controls go on Layer(), a fixed-position container covering the window. A left button press
// on the surface itself (not on a control) starts a window move while m_bDragMove is set.
//
// Ownership: the object owns its GTK window (destroyed with it) and the skin and region.
// User interface thread only.
#pragma once

#include <gtk/gtk.h>

#include "ui/gtk/GtkPtr.h"

namespace ui {

class CSkinDlg {
 public:
  static constexpr int kDrawPlain = 0;
  static constexpr int kDrawStretched = 3;

  CSkinDlg(int width, int height);
  virtual ~CSkinDlg();
  CSkinDlg(const CSkinDlg&) = delete;
  CSkinDlg& operator=(const CSkinDlg&) = delete;

  GtkWindow* Window() const { return GTK_WINDOW(m_window); }
  GtkFixed* Layer() const { return GTK_FIXED(m_layer); }
  // The window's display scale (2 on a double-resolution display).
  int Scale() const;

  // Takes `skin` as the background; false (and no skin kept) when its size cannot be read.
  bool SetSkin(SurfacePtr skin);
  void SetDrawMode(int mode);
  // Makes the key pixels see-through: RGBA visual and input shape with a compositor, the window
  // shape from the skin without one. Call before the window is shown.
  void ApplyColorKey();
  // Cuts the window's shape from the skin's key runs and keeps it in m_hRegion.
  void CreateRegionFromSkin();
  bool Composited() const { return m_bComposited; }

  bool m_bDragMove = true;

 protected:
  // Paints over the skin, in window coordinates; the default paints nothing.
  virtual void PaintOver(cairo_t* /*cr*/) {}
  // Copies the `width` x `height` strip of the drawn skin at `fromX`,`fromY` to `toX`,`toY`.
  void PaintSkinStrip(cairo_t* cr, int fromX, int fromY, int toX, int toY, int width,
                      int height) const;

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  void PrepareDrawnSkin();

  GtkWidget* m_window = nullptr;
  GtkWidget* m_layer = nullptr;
  const int m_nWidth;
  const int m_nHeight;
  SurfacePtr m_hSkin;      // as loaded
  SurfacePtr m_drawnSkin;  // as drawn: sized to the window, key transparent when composited
  RegionPtr m_hRegion;     // the shape, from the drawn skin
  int m_nSkinWidth = 0;
  int m_nSkinHeight = 0;
  int m_nDrawMode = kDrawPlain;
  bool m_bComposited = false;
};

}  // namespace ui
