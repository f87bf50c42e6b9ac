/*
 * Set only stores a text and its colour; Draw compares the text's hash with that of the last text
 * drawn, so a change of colour alone does not cause a redraw.
 */
#include "ui/StatusLine.h"

namespace ui {

uint32_t StatusLine::Hash(std::u16string_view text) {
  uint32_t hash = 0x811C9DC5u;
  for (const char16_t unit : text) {
    hash *= 0x01000193u;
    hash ^= unit;
  }
  return hash;
}

void StatusLine::Set(std::u16string_view text, uint32_t colour) {
  m_crStatus = colour;
  m_strStatus = text;
}

bool StatusLine::Draw(uint32_t colour) {
  const uint32_t hash = Hash(m_strStatus);
  if (hash == m_nStatusHash) return false;
  m_nStatusHash = hash;
  m_drawnColour = colour == 0 ? kDefaultColour : colour;
  m_backdrop = m_bStatusActive;
  if (!m_bStatusActive) m_strStatus.clear();
  ++m_draws;
  return true;
}

}  // namespace ui
