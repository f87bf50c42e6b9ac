/*
 * Keeps a list of heap-allocated login servers, built from text, and writes the address of one of
 * them to a file. A load has to come before the write, since an empty list writes nothing. Both
 * steps check for the server record themselves, so a record that appears between them still stops
 * the write.
 */
#include "app/ConnectServers.h"

#include <algorithm>
#include <new>
#include <random>

#include "app/CStringTable.h"
#include "core/Deployment.h"
#include "core/TextCodec.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace app {
namespace {

constexpr std::string_view kServerFile = "connects.ini";
constexpr std::string_view kConnectFile = "connect.ini";
constexpr std::string_view kServerRecordFile = "UpgradeClient.bin";

// While the server record exists the patch server's installation manages connect.ini.
bool ServerRecordPresent() {
  return platform::GetPathKind(kServerRecordFile) != platform::PathKind::kMissing;
}

// The file as a text-mode reader on the system it was made for sees it: CR LF becomes LF.
std::string WithoutCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a carriage return directly before a line feed is dropped; a lone one stays in the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

ConnectServers::~ConnectServers() {
  Clear();
}

void ConnectServers::Clear() {
  // The list holds plain pointers, so the entries are deleted while it can still reach them.
  for (int32_t i = m_serverList.Count() - 1; i >= 0; --i) delete m_serverList[i];
  m_serverList.Empty();
}

void ConnectServers::Append(int32_t id, std::u16string name, std::u16string address) {
  ServerList* entry = new (std::nothrow) ServerList{id, std::move(name), std::move(address)};
  // An entry the list did not accept has no other owner and is deleted here; a failed allocation
  // just leaves the entry out.
  if (entry != nullptr && !m_serverList.Append(entry)) delete entry;
}

void ConnectServers::LoadServerList() {
  if (ServerRecordPresent()) return;
  std::string text;
  if (!platform::ReadFileBytes(kServerFile, &text, kMaxFileBytes)) text.clear();
  ParseServerList(text);
}

void ConnectServers::ParseServerList(std::string_view fileText) {
  Clear();
  CStringTable strings;
  // Added before any line is read, so the built-in server sits at position 0, which DrawIndex
  // relies on.
  Append(0, strings.GetText(u"IDS_DEFAULT_SET"),
         core::ToWide(core::Deployment().loginHost + "," + kDefaultPort));

  const std::string text = WithoutCarriageReturns(fileText);
  std::string_view rest = text;
  int32_t counter = 1;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    // Since `rest` is not empty, each piece has at least one character, which front() and back()
    // below need.
    end = std::min(end == std::string_view::npos ? rest.size() : end + 1, kLinePiece);
    std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(end);
    if (piece.find("//") != std::string_view::npos || piece.front() == '#') continue;
    if (piece.back() == '\n') piece.remove_suffix(1);
    // A piece that is empty or holds only "=" signs is removed whole here, then skipped by the
    // empty-name test without using up an id.
    piece.remove_prefix(std::min(piece.find_first_not_of('='), piece.size()));
    // "=Main=host,1=x" gives the name "Main" and the address "host,1=x".
    const size_t equals = std::min(piece.find('='), piece.size());
    const std::string_view name = piece.substr(0, equals);
    if (name.empty()) continue;
    std::string_view address =
        equals < piece.size() ? piece.substr(equals + 1) : std::string_view();
    address = address.substr(0, address.find('\t'));
    if (!address.empty()) Append(counter, core::ToWide(name), core::ToWide(address));
    // Counted even without an address: after the lines "A" and "B=host,1", B has id 2 but is at
    // list position 1.
    ++counter;
  }
}

bool ConnectServers::WriteConnectIni() const {
  std::random_device device;
  return WriteConnectIni(device());
}

bool ConnectServers::WriteConnectIni(uint32_t randomValue) const {
  if (ServerRecordPresent()) return false;
  const int32_t index = DrawIndex(Count(), randomValue);
  if (index < 0) return false;
  platform::File file = platform::File::Open(kConnectFile, platform::File::Mode::kWrite);
  if (!file.IsOpen()) return false;
  const std::string line = "Server=" + core::ToNarrow((*this)[index].address) + "\r\n";
  return file.WriteAll(line.data(), line.size()) && file.Close();
}

int32_t ConnectServers::DrawIndex(int32_t count, uint32_t randomValue) {
  if (count <= 0) return -1;
  // With a count of 3, the value 7 gives 1 and the value 6 gives 0, which is moved to 1; entry 1
  // thus also gets the draws of entry 0. With a count of 1 the result is 0, the built-in server.
  const auto index = static_cast<int32_t>(randomValue % static_cast<uint32_t>(count));
  return count >= 2 && index == 0 ? 1 : index;
}

}  // namespace app
