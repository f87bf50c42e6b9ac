/*
 * Keeps the highest release number and the endorsed next keys in two text copies, one in the
 * install folder and one outside it, so that losing either copy loses nothing the other holds.
 * Load and Save both begin by merging the two copies. Load then follows the endorsements from the
 * configured key to find which stored keys count, while Save adds what a record states and writes
 * the merged result back to both places. Stored keys are unproved text until Load has checked
 * them.
 */
#include "patch/ReleaseTrust.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <span>
#include <string_view>

#include "patch/Sha256.h"
#include "patch/TextLineReader.h"
#include "platform/AtomicFile.h"
#include "platform/XdgFolders.h"

namespace patch {
namespace {

constexpr char kFormatLine[] = "release-state 1";
constexpr size_t kMaxStateBytes = 1 << 20;

// Equality covers all three fields, so one key endorsed by two signers is held as two entries.
struct Endorsed {
  PublicKey signer{};
  PublicKey key{};
  Signature endorsement{};
  bool operator==(const Endorsed&) const = default;
};

struct StoredState {
  uint64_t number = 0;
  std::vector<Endorsed> keys;
};

template <size_t N>
bool FromHex(std::string_view text, std::array<uint8_t, N>* out) {
  // 64 digits for a key, 128 for a signature; `out` is left untouched on failure.
  if (text.size() != 2 * N) return false;
  const std::optional<std::string> bytes = DecodeKey(text, N);
  if (!bytes) return false;
  std::copy(bytes->begin(), bytes->end(), out->begin());
  return true;
}

// Nothing for a copy that is missing or out of form; `text` gets what the file holds (empty
// when it cannot be read).
std::optional<StoredState> ReadCopy(const std::string& path, std::string* text) {
  text->clear();
  if (path.empty() || platform::ReadWholeFile(path, kMaxStateBytes, text) != 0) {
    text->clear();
    return {};
  }
  TextLineReader lines(*text, TextLineReader::kMaxTextFile);
  std::string_view line;
  if (!lines.Next(&line) || line != kFormatLine) return {};
  StoredState state;
  if (!lines.Next(&line) || !line.starts_with("number ")) return {};
  const std::string_view digits = line.substr(7);
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), state.number);
  // Digits must fill the rest of the line: "12x" stops early, an empty field or one past 64 bits
  // sets `ec`, and each refuses the copy.
  if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return {};
  while (lines.Next(&line)) {
    if (line.empty()) continue;
    // "next-key " + 64 + " " + 64 + " " + 128
    Endorsed endorsed;
    if (!line.starts_with("next-key ") || line.size() != 9 + 64 + 1 + 64 + 1 + 128 ||
        !FromHex(line.substr(9, 64), &endorsed.signer) ||
        !FromHex(line.substr(74, 64), &endorsed.key) ||
        !FromHex(line.substr(139, 128), &endorsed.endorsement)) {
      // One bad line drops the whole copy, its number included; ReadBoth then goes by the other
      // copy alone.
      return {};
    }
    state.keys.push_back(endorsed);
  }
  return state;
}

// Both copies: the higher number, the keys of either. `held` gets each file's text.
StoredState ReadBoth(const std::string& first, const std::string& second,
                     std::array<std::string, 2>* held) {
  // With neither copy readable the number stays 0, below the 1 that records start from.
  StoredState merged;
  const std::string* paths[] = {&first, &second};
  for (size_t i = 0; i < 2; ++i) {
    const std::optional<StoredState> copy = ReadCopy(*paths[i], &(*held)[i]);
    if (!copy) continue;
    // Copies at 7 and 9 give 9, so an older copy put back cannot lower the number.
    merged.number = std::max(merged.number, copy->number);
    for (const Endorsed& key : copy->keys) {
      if (std::find(merged.keys.begin(), merged.keys.end(), key) == merged.keys.end()) {
        merged.keys.push_back(key);
      }
    }
  }
  return merged;
}

// Must give the same bytes for the same state, since WriteIfChanged compares them with the file's
// text.
std::string Text(const StoredState& state) {
  std::string text = std::string(kFormatLine) + "\nnumber " + std::to_string(state.number) + "\n";
  for (const Endorsed& key : state.keys) {
    text += "next-key " + HexText(key.signer) + " " + HexText(key.key) + " " +
            HexText(key.endorsement) + "\n";
  }
  return text;
}

// A routine start keeps the state it had: a copy that held `text` when read is not written
// again.
int WriteIfChanged(const std::string& path, const std::string& held, const std::string& text,
                   mode_t mode) {
  // A missing copy was read as empty text, which never equals `text`, so it is written anew.
  if (held == text) return 0;
  return platform::WriteFileAtomically(path, text, mode);
}

}  // namespace

ReleaseTrust::ReleaseTrust(std::string installFolder, std::string outsideCopy)
    : m_InstallCopy(installFolder + "/" + kInstallCopy), m_OutsideCopy(std::move(outsideCopy)) {}

// Hashing the folder's path gives each install its own file name without slashes; another spelling
// of the same folder gives another file.
std::string ReleaseTrust::OutsidePath(const std::string& installFolder) {
  const std::string folder = platform::LauncherConfigFolder();
  if (folder.empty()) return {};
  return folder + "/releases/" + Sha256Hex(Sha256Of(installFolder));
}

ReleaseTrustState ReleaseTrust::Load(const PublicKey& configured) const {
  std::array<std::string, 2> held;
  const StoredState stored = ReadBoth(m_InstallCopy, m_OutsideCopy, &held);
  ReleaseTrustState state;
  state.highestNumber = stored.number;
  std::vector<PublicKey> trusted = {configured};
  // A key counts once a trusted key endorsed it; an endorsement may follow the one it needs.
  for (bool added = true; added;) {
    // Passes repeat until one adds nothing. With A configured and B->C stored before A->B, the
    // first pass adds B, the second C, the third ends the loop. Skipping known keys keeps a cycle
    // such as A->B, B->A from running on.
    added = false;
    for (const Endorsed& key : stored.keys) {
      const bool known = std::find(trusted.begin(), trusted.end(), key.key) != trusted.end();
      const bool bySigner = std::find(trusted.begin(), trusted.end(), key.signer) != trusted.end();
      if (!known && bySigner &&
          ReleaseRecord::CheckNextKeyEndorsement(key.signer, key.key, key.endorsement)) {
        trusted.push_back(key.key);
        state.nextKeys.push_back(key.key);
        added = true;
      }
    }
  }
  return state;
}

// Reads the copies again before writing, so the stored number never falls and earlier keys stay.
// Returns 0 or an error number, the install copy's first.
int ReleaseTrust::Save(const ReleaseRecord& record) const {
  std::array<std::string, 2> held;
  StoredState state = ReadBoth(m_InstallCopy, m_OutsideCopy, &held);
  state.number = std::max(state.number, record.Number());
  if (record.NextKey()) {
    const Endorsed next{record.Key(), *record.NextKey(), record.NextKeyEndorsement()};
    if (std::find(state.keys.begin(), state.keys.end(), next) == state.keys.end()) {
      state.keys.push_back(next);
    }
  }
  const std::string text = Text(state);
  const int first = WriteIfChanged(m_InstallCopy, held[0], text, 0644);
  // Without an outside path the install copy is still written, but the caller gets ENOENT.
  if (m_OutsideCopy.empty()) return first != 0 ? first : ENOENT;
  const size_t slash = m_OutsideCopy.rfind('/');
  int outside = platform::MakeFolders(m_OutsideCopy.substr(0, slash));
  // The outside copy is tried even when the install copy failed, but only once its folder exists.
  if (outside == 0) outside = WriteIfChanged(m_OutsideCopy, held[1], text, 0600);
  return first != 0 ? first : outside;
}

}  // namespace patch
