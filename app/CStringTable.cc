#include "app/CStringTable.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

#include "app/StringTableParser.h"
#include "core/TextCodec.h"
#include "platform/MessageBox.h"
#include "resources/EmbeddedResource.h"

namespace app {
namespace {

struct SharedTable {
  core::TinyMap<core::Tinystr> map;
  std::once_flag once;
  // Set once the resource has been parsed; checked before entering call_once.
  std::atomic<uint8_t> loaded{0};
};
static_assert(sizeof(std::atomic<uint8_t>) == 1);

// Never destroyed: threads that are still running while the process ends may look texts up.
SharedTable& Shared() {
  static SharedTable* shared = new SharedTable;
  return *shared;
}

// TinyMap::Find records the last hash and position, so even lookups write to the map: the
// user-interface thread and the patch worker take turns.
std::mutex& LookupMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

void Load(SharedTable& shared) {
  const resources::EmbeddedResource resource =
      resources::EmbeddedResource::Find(CStringTable::kResourceType, CStringTable::kResourceId);
  ParseStringTableBytes(resource.Bytes(), shared.map);
  shared.loaded.store(1, std::memory_order_release);
}

void ShowMissingKeyAlert(const char16_t* key) {
  core::Tinystr message;
  message.Format(u"%s not found!!! , check stringtable.ini", key);
  platform::ShowMessageBox(core::ToNarrow(message.View()), "Alert Message ...",
                           platform::MessageButtons::kOk, platform::MessageIcon::kNone,
                           platform::MessageAnswer::kOk);
}

}  // namespace

CStringTable::CStringTable() : m_pTable(&Shared().map), m_szText{} {
  SharedTable& shared = Shared();
  if (shared.loaded.load(std::memory_order_acquire) == 0) std::call_once(shared.once, Load, shared);
}

CStringTable::CStringTable(core::TinyMap<core::Tinystr>& table) : m_pTable(&table), m_szText{} {}

const char16_t* CStringTable::GetText(const char16_t* key) {
  const char16_t* wanted = key ? key : u"";
  {
    std::lock_guard<std::mutex> lock(LookupMutex());
    const core::TinyMap<core::Tinystr>::Node* node = m_pTable->Find(wanted);
    const std::u16string_view text = node ? node->value.View() : std::u16string_view(u"0");
    const size_t length = std::min<size_t>(text.size(), core::Tinystr::kFieldArea - 1);
    std::copy_n(text.begin(), length, m_szText);
    m_szText[length] = u'\0';
  }
  if (m_szText[0] != u'\0' && m_szText[0] != u'0') return m_szText;
  ShowMissingKeyAlert(wanted);
  m_szText[0] = u'\0';
  return m_szText;
}

}  // namespace app
