/*
 * Scans a name first, then either writes its key straight into the fixed area or hands the name to
 * Tinystr, leaving the text pointer on whichever holds the result.
 */
#include "core/PathKeyBuffer.h"

namespace core {
namespace {

bool IsPlainComponent(std::u16string_view component) {
  return component != u"." && component != u"..";
}

// True when PathNormalize would only lower the letters and turn "/" into "\".
bool IsPlainName(std::u16string_view name) {
  if (name.size() > Tinystr::kMaxPathKey) return false;
  if (!name.empty() && (name[0] == u'.' || name[0] == u'\\' || name[0] == u'/')) return false;
  size_t componentStart = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    // A separator is imagined after the last unit, so the final component is checked too: "a\.."
    // fails at i = 4.
    const char16_t c = i < name.size() ? name[i] : u'\\';
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\0') return false;
    if (c != u'\\' && c != u'/') continue;
    if (!IsPlainComponent(name.substr(componentStart, i - componentStart))) return false;
    componentStart = i + 1;
  }
  return true;
}

}  // namespace

PathKeyBuffer::PathKeyBuffer(std::u16string_view name) {
  if (!IsPlainName(name)) {
    m_normalized.Assign(name);
    m_normalized.PathNormalize();
    m_text = m_normalized.Text();
    return;
  }
  size_t length = 0;
  for (char16_t c : name) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c == u'/') c = u'\\';
    m_area[length++] = c;
  }
  // Fits even at 2047 units, since IsPlainName refuses longer names.
  m_area[length] = u'\0';
}

}  // namespace core
