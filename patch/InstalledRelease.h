// InstalledRelease: the signed release record a session installed, kept in the install folder,
// and the proof against it that the game about to start is the signed one.
//
// Stage moves the accepted record as downloaded (`downloaded`, a file path holding `bytes`) to
// "ReleaseRecord.rec.new" in the working folder (the install folder), so the session does not
// hold its bytes while it fetches; Keep, once the session installed the release completely,
// writes it to "ReleaseRecord.rec", replacing the copy before in one step. 0 or errno. A
// record the kept copy already holds (a routine start) is compared as it is read, through a
// small buffer, and neither staged nor written: the download is removed and Keep has nothing
// to do.
//
// ProveGame(keyText, gamePath), before "Game.bin" is started: without a key (empty text) the
// game is not checked and the result is empty. With one, the kept record must read with that
// key or a next key the install trusts (ReleaseTrust.h); its expiry does not count here (it
// bounds how long a server may serve the release, not how long an installed game may run).
// The game's size must be the record's; when its size, modification and status-change times
// (in nanoseconds) and its device and inode are the ones last proved for the record's digest
// ("GameProof.txt"), nothing is read, else
// the file's SHA-256 is taken and must be the record's, and the new proof is kept. Empty when
// the game may start; otherwise why not, one sentence a player can act on. `bytesHashed` (may
// be null) gets the number of the game's bytes read for the digest: 0 when the proof held.
//
// Call from the thread that starts the game; reads and writes files of the working folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace patch {

class InstalledRelease {
 public:
  static constexpr char kRecordCopy[] = "ReleaseRecord.rec";
  static constexpr char kProofFile[] = "GameProof.txt";

  static constexpr char kStagedCopy[] = "ReleaseRecord.rec.new";

  static int Stage(const std::string& downloaded, std::string_view bytes);
  // The session's record is the kept copy itself (ProvedRecordTag.h): removes the download
  // (missing after a 304) and any staged copy an earlier session left, so Keep writes nothing.
  static void StageKeptCopy(const std::string& downloaded);
  static int Keep();
  static std::string ProveGame(std::string_view keyText, const std::string& gamePath,
                               uint64_t* bytesHashed = nullptr);
  // ProveGame with core::Deployment()'s key: every game start's check (app::GameStartRequest).
  static std::string ProveDeployedGame(const std::string& gamePath);
};

}  // namespace patch
