// The game's login servers: read from "connects.ini", one drawn at random for "connect.ini".
//
// "connects.ini" (working folder, 8-bit text, CR LF or LF) lists one server a line. A line is
// taken in pieces of at most kLinePiece characters (a longer line goes on as a new line). A
// piece that contains "//" or starts with "#" is a comment. Otherwise "=" signs at its start
// are skipped; the name is the text up to the next "=" (or the line end), the address the
// text after that "=" up to the line end or the first tab, blanks kept, a second "=" too. A
// piece with a name counts (ids are 1, 2, ... over counted pieces) but adds an entry only when
// its address is not empty. Entry 0 is always the built-in server: the string table's
// "IDS_DEFAULT_SET" with the deployment's login host, a comma and kDefaultPort. A file larger
// than kMaxFileBytes counts as unreadable.
//
// "connect.ini" (written, created or emptied) holds "Server=<address>" and CR LF. The draw
// never takes the built-in entry when the file gave one.
//
// While "UpgradeClient.bin" exists in the working folder, LoadServerList() and
// WriteConnectIni() do nothing. Files of the working folder are found ignoring letter case.
// The object owns its entries. Not thread-safe: the user-interface thread uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/List.h"

namespace app {

// One login server.
struct ServerList {
  int32_t id = 0;          // 0 built-in; otherwise the number of the counted line
  std::u16string name;     // the text before "="
  std::u16string address;  // "host,port" as the game expects it, passed on unchanged
};

class ConnectServers {
 public:
  static constexpr size_t kLinePiece = 519;
  static constexpr size_t kMaxFileBytes = 1 << 20;
  static constexpr const char* kDefaultPort = "6543";

  ConnectServers() = default;
  ~ConnectServers();
  ConnectServers(const ConnectServers&) = delete;
  ConnectServers& operator=(const ConnectServers&) = delete;

  // Rebuilds the list from the built-in entry and "connects.ini" (only the built-in one when
  // the file is missing or unreadable).
  void LoadServerList();
  // The same over the text of a "connects.ini".
  void ParseServerList(std::string_view text);

  // Writes the address of a randomly drawn entry to "connect.ini". False when nothing was
  // written: "UpgradeClient.bin" exists, the list is empty, or the file cannot be written.
  bool WriteConnectIni() const;
  // The same with the draw's random value given.
  bool WriteConnectIni(uint32_t randomValue) const;
  // The entry a random value picks among `count`: the value modulo the count, but never 0
  // (the built-in entry) when there are other entries. -1 for an empty list.
  static int32_t DrawIndex(int32_t count, uint32_t randomValue);

  int32_t Count() const { return m_serverList.Count(); }
  const ServerList& operator[](int32_t i) const { return *m_serverList[i]; }

 private:
  void Clear();
  void Append(int32_t id, std::u16string name, std::u16string address);

  core::List<ServerList*> m_serverList;
};

}  // namespace app
