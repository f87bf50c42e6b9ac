// Arbitrary bytes as a stored string table, then lookups of shipped keys and of keys taken from
// the input itself. Boxes go to a host that only answers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "app/CStringTable.h"
#include "app/StringTableParser.h"
#include "platform/MessageBox.h"

namespace {

class QuietHost : public platform::MessageBoxHost {
 public:
  platform::MessageAnswer Show(const platform::MessageBoxRequest& request) override {
    return platform::DefaultAnswer(request);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietHost host;
  static const bool installed = (platform::SetMessageBoxHost(&host), true);
  (void)installed;

  core::TinyMap<core::Tinystr> table;
  app::ParseStringTableBytes(std::span<const uint8_t>(data, size), table);

  app::CStringTable strings(table);
  for (const char16_t* key : {u"IDS_OK", u"IDS_AA_LV1", u"IDS_ERR_INVALID_INTERNET \t", u""}) {
    strings.GetText(key);
  }
  // Keys made of the input's leading units, so some lookups hit what the parser stored.
  std::u16string key;
  for (size_t i = 0; i + 1 < size && key.size() < 24; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == u'=' || unit == u'\0' || unit == u'\r' || unit == u'\n') break;
    key += unit;
    strings.GetText(key.c_str());
  }
  return 0;
}
