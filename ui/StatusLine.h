// StatusLine: what the main window's status line shows, and whether a new text needs drawing.
//
// Draw(text-colour) hashes the current text with 32-bit FNV-1 over its UTF-16 units (start
// 0x811C9DC5; per unit multiply by 0x01000193, then exclusive-or the unit); an unchanged hash
// draws nothing. A colour of 0 draws in 0x3D3D3D. While the line is active (a session runs)
// the text is drawn over a plain dark backdrop; once inactive (after a session completed) a new
// text blanks the line instead and leaves the skin's own strip. The window keeps the drawn
// state, so a repaint shows the same line again.
//
// Plain value type; no GTK. User interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

class StatusLine {
 public:
  static constexpr uint32_t kDefaultColour = 0x3D3D3D;

  static uint32_t Hash(std::u16string_view text);

  // A posted status: text and colour become current (m_strStatus, m_crStatus).
  void Set(std::u16string_view text, uint32_t colour);
  // Draws the current text in `colour`; false when its hash equals the last one drawn.
  bool Draw(uint32_t colour);
  uint32_t Colour() const { return m_crStatus; }

  void SetActive(bool active) { m_bStatusActive = active; }
  bool Active() const { return m_bStatusActive; }

  // The drawn state.
  const std::u16string& Text() const { return m_strStatus; }
  uint32_t DrawnColour() const { return m_drawnColour; }  // 0x00BBGGRR
  bool Backdrop() const { return m_backdrop; }
  uint32_t Draws() const { return m_draws; }

 private:
  std::u16string m_strStatus;
  uint32_t m_crStatus = 0;
  uint32_t m_nStatusHash = 0;
  bool m_bStatusActive = true;
  uint32_t m_drawnColour = kDefaultColour;
  bool m_backdrop = false;
  uint32_t m_draws = 0;
};

}  // namespace ui
