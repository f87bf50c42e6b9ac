// PackCtrl's life cycle, the names of the pack files, the message sink and the process-wide
// controller.
#include "pack/PackCtrl.h"

#include <cstring>

#include "core/TextCodec.h"
#include "platform/FileSystem.h"

namespace pack {
namespace {

constexpr const char16_t* kPackDir = u".\\pkg";
constexpr const char16_t* kIndexName = u"pkg.idx";
constexpr const char16_t* kLogPattern = u"%s\\pack.log";
constexpr uint64_t kLogLimit = 500000;

PackCtrl* g_packCtrl = nullptr;
bool g_packOpened = false;  // PackCtrlCreate's result, kept as the launcher always did

}  // namespace

PackCtrl::PackCtrl() {
  index_format::HeaderInit(m_header);
  std::memset(m_keyBlock, 0, sizeof m_keyBlock);
}

PackCtrl::~PackCtrl() {
  // Records still pending describe streams already in their splits: they go out quietly (the
  // sink's owner may be gone by now).
  m_messageSink = nullptr;
  Close();
  EntriesFree();
  core::DeleteAll(m_splits);
}

// Writes out pending records, then releases the buffers. Entries and splits stay until the
// destructor, so the controller object outlives this call.
void PackCtrl::Close() {
  if (RecordsPending()) RecordsFlush();
  BuffersRelease();
}

void PackCtrl::EntriesFree() {
  m_fileMgr.Reset();
  core::DeleteAll(m_entries);
}

bool PackCtrl::PackOpen(IndexTiming timing) {
  m_packDir.Assign(kPackDir);
  // The path patterns add their own backslash after the directory, so a trailing one is cut here
  // to avoid doubling it.
  if (m_packDir.Length() > 0 && m_packDir.View().back() == u'\\') {
    m_packDir.Assign(m_packDir.View().substr(0, m_packDir.Length() - 1));
  }
  m_indexName.Assign(kIndexName);
  if (!m_indexName.Contains(u".idx")) {
    MessageFormat(u"line: %d  %s can't open", 296, m_indexName);
    return false;
  }
  LogTrim();
  // With kByFirstLoad the index is not read here, so true says nothing yet about whether it can be
  // loaded.
  return timing == IndexTiming::kByFirstLoad || IndexLoad();
}

void PackCtrl::LogTrim() {
  const std::string path = core::ToNarrow(core::FormatString(kLogPattern, m_packDir));
  const platform::PathInfo info = platform::GetPathInfo(path);
  // The log is removed whole, not shortened: 500001 bytes delete it, exactly 500000 keep it.
  if (info.kind == platform::PathKind::kFile && info.size > kLogLimit) {
    platform::RemoveFile(path);
  }
}

void PackCtrl::MessagePost(std::u16string_view text) {
  if (m_messageSink) m_messageSink(text);
}

// The pattern must take two texts, the directory and then the index name without its extension.
core::Tinystr PackCtrl::PackFilePath(const char16_t* pattern) const {
  core::Tinystr base(m_indexName);
  base.CutExtension();
  core::Tinystr path;
  path.Format(pattern, m_packDir, base);
  return path;
}

// Split 7 gives ".\pkg\pkg007.pkg"; the number is padded to three digits, and from 1000 on it
// simply grows longer.
core::Tinystr PackCtrl::SplitPath(int32_t splitNo) const {
  core::Tinystr base(m_indexName);
  base.CutExtension();
  core::Tinystr path;
  path.Format(u"%s\\%s%03d.pkg", m_packDir, base, splitNo);
  return path;
}

std::string PackCtrl::Narrow(const core::Tinystr& path) {
  return core::ToNarrow(path.View());
}

// False has two meanings: a controller already exists and is left as it was, or the new one failed
// to open. After a failed open the controller stays in place, so PackCtrlInstance returns it and
// another create is refused until PackCtrlRelease.
bool PackCtrlCreate(PackCtrl::IndexTiming timing) {
  if (g_packCtrl != nullptr) return false;
  g_packCtrl = new PackCtrl;
  if (g_packCtrl == nullptr) return false;
  g_packCtrl->SetFastCompression(true);
  g_packCtrl->SetMessageSink([](std::u16string_view) {});
  g_packOpened = g_packCtrl->PackOpen(timing);
  return g_packOpened;
}

void PackCtrlClose() {
  if (g_packCtrl != nullptr) g_packCtrl->Close();
}

void PackCtrlRelease() {
  if (g_packCtrl == nullptr) return;
  delete g_packCtrl;
  // Clearing the pointer lets PackCtrlCreate work again and makes a second release do nothing.
  g_packCtrl = nullptr;
}

PackCtrl* PackCtrlInstance() {
  return g_packCtrl;
}

}  // namespace pack
