// CSkinProgress: a progress bar painted from a track picture and a fill picture.
//
// The owner writes m_nLower, m_nUpper, m_nRange and m_nPos (SetRange and SetPos do it and
// repaint). Painting, when a fill picture is set: the track is stretched over the bar; the
// percentage p is 100 when m_nPos equals m_nUpper, otherwise (|m_nLower| + m_nPos) * 100 /
// m_nRange computed in floating point with both operands read as unsigned 32-bit values and
// truncated; the fill covers trunc(W * p / 100) pixels of the bar's width W (at most W - 1 when
// that reaches the right edge), taken from the left trunc(fill width * p / 100) pixels of the
// fill picture through an off-screen copy of the bar's size. Without a fill picture the theme's
// own progress bar is drawn.
//
// It is a GtkProgressBar underneath, kept at the same fraction, so assistive software reads the
// bar's value. Ownership: the widget belongs to its parent container; the object owns the
// pictures and must be destroyed before the parent. User interface thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/gtk/GtkPtr.h"

namespace ui {

class CSkinProgress {
 public:
  CSkinProgress(GtkFixed* parent, int x, int y, int width, int height, const std::string& name);
  ~CSkinProgress();
  CSkinProgress(const CSkinProgress&) = delete;
  CSkinProgress& operator=(const CSkinProgress&) = delete;

  // A fill picture whose size cannot be read leaves the bar without fill (theme drawing).
  void SetImages(SurfacePtr fill, SurfacePtr track);
  // Lower bound 0, upper bound `upper`, range |upper| (1 for 0); the position is kept.
  void SetRange(int32_t upper);
  void SetPos(int32_t position);
  // The percentage the next paint shows.
  int64_t Percent() const;

  GtkWidget* Widget() const { return m_bar; }

  int32_t m_nLower = 0;
  int32_t m_nUpper = 100;
  int32_t m_nRange = 100;
  int32_t m_nStep = 10;
  int32_t m_nPos = 0;

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  void Paint(cairo_t* cr, int width, int height) const;
  void Changed();

  GtkWidget* m_bar = nullptr;
  SurfacePtr m_hFill;
  int m_nFillWidth = 0;
  int m_nFillHeight = 0;
  SurfacePtr m_bmpTrack;
};

}  // namespace ui
