/*
 * Writes and reads the signed text of a release. Encode() builds it; Read(), ReadProved() and
 * FindEntry() pass through VerifiedBody(), which checks the frame and key and, except for
 * ReadProved(), the signature, before a Cursor walks the body. Parsed names lie packed in one
 * string and are found by the hash of their path key, then compared whole. After ReadProved() the
 * file lines wait as text in a shared Deferred until the first lookup parses them, once. Functions
 * that sign or verify call Initialise() before they use libsodium.
 */
#include "patch/ReleaseRecord.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/PathKeyBuffer.h"
#include "core/TextCodec.h"
#include "core/Tinystr.h"
#include "patch/ReleaseRecordFormat.h"
#include "patch/SafeGamePath.h"

namespace patch {
namespace {

namespace fmt = release_record_format;
using Status = ReleaseRecord::Status;

// sodium_init() may be called again and from several threads; it gives 1 when the library is
// already set up, so just a negative result is a failure.
void Initialise() {
  // Fails only without a randomness source; nothing here can work without one.
  if (sodium_init() < 0) std::abort();
}

// The form in which names are compared: two spellings with the same key are the same file.
// Encode() sorts by it, ParseFileLines() demands that order, and Find() and FindEntry() look names
// up by it, so changing the normalising also changes which existing records count as sorted.
std::u16string PathKey(std::u16string_view name) {
  core::Tinystr key(name);
  key.PathNormalize();
  return std::u16string(key.View());
}

// FNV-1a over the key's code units: only for finding an entry, which is then compared whole.
uint64_t KeyHashOf(std::u16string_view key) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char16_t unit : key) {
    hash ^= unit;
    hash *= 0x100000001b3u;
  }
  return hash;
}

// Each byte's value as a lower-case hexadecimal digit, kNotHex for any other byte: a record
// holds two digests a file, 2.5 million digits for 20,000 files.
constexpr uint8_t kNotHex = 0xff;
constexpr std::array<uint8_t, 256> kHexValue = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNotHex);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<uint8_t>(c - 'a' + 10);
  return values;
}();

// Exactly 2 * size lower-case digits.
bool ParseHex(std::string_view text, uint8_t* out, size_t size) {
  if (text.size() != size * 2) return false;
  uint8_t bad = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t high = kHexValue[static_cast<unsigned char>(text[2 * i])];
    const uint8_t low = kHexValue[static_cast<unsigned char>(text[2 * i + 1])];
    // A digit's value is at most 0x0f, so a bit in the upper half can come from kNotHex alone. The
    // bits are gathered and tested once after the loop, which means `out` is written even when the
    // answer is false.
    bad |= (high | low) & 0xf0;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bad == 0;
}

// Canonical decimal: digits only, no leading zero, at most `max`.
bool ParseDecimal(std::string_view text, uint64_t max, uint64_t* value) {
  // Nineteen digits make at most 9,999,999,999,999,999,999, which fits in 64 bits, so the
  // conversion cannot overflow before `max` is applied. "0" passes; "00" and "07" do not, which
  // leaves one spelling for each number.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && *value <= max;
}

// Separators are not among the allowed characters, so the name is a single path component; "." and
// ".." consist of allowed characters and have to be refused by name.
bool PlainDataDir(std::string_view name) {
  if (name.empty() || name.size() > fmt::kMaxDataDirBytes || name == "." || name == "..") {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

// A relative game path without control bytes and without a component that climbs or names
// nothing; `wide` is the name as UTF-16.
bool PlainName(std::string_view name, std::u16string_view wide) {
  if (name.empty() || name.size() > fmt::kMaxNameBytes) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  size_t from = 0;
  // The bound is <= so that a trailing separator still yields a last, empty part: in "a/" the
  // second part starts at 2, the size, is empty and is refused. Parts made of dots and blanks
  // alone, such as "..", fail the same test.
  while (from <= name.size()) {
    size_t end = name.find_first_of("\\/", from);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(from, end - from);
    if (part.find_first_not_of(". ") == std::string_view::npos) return false;
    from = end + 1;
  }
  return IsSafeGamePath(wide);
}

bool PlainName(std::string_view name) {
  return PlainName(name, core::ToWide(name));
}

// Reads the record from the front, each step checking the bytes left.
class Cursor {
 public:
  // Holds a view, so the text must outlive the cursor and the values it hands out. A failed step
  // may already have passed over the field name, so callers give up rather than try another
  // reading from there; Starts() looks ahead without moving.
  explicit Cursor(std::string_view text) : m_rest(text) {}

  // "<field> <value>\n": the value.
  bool Line(std::string_view field, std::string_view* value) {
    return Prefix(field) && RestOfLine(value);
  }
  // Everything up to the next LF, which is passed over.
  bool RestOfLine(std::string_view* value) {
    const size_t end = m_rest.find('\n');
    if (end == std::string_view::npos) return false;
    *value = m_rest.substr(0, end);
    m_rest.remove_prefix(end + 1);
    return true;
  }
  bool HexLine(std::string_view field, uint8_t* out, size_t size) {
    std::string_view value;
    return Line(field, &value) && ParseHex(value, out, size);
  }
  bool DecimalLine(std::string_view field, uint64_t max, uint64_t* out) {
    std::string_view value;
    return Line(field, &value) && ParseDecimal(value, max, out);
  }
  // "<field> " when the text goes on with it.
  bool Prefix(std::string_view field) {
    // The text must be longer than the field, or there would be no byte at field.size() to compare
    // with the blank.
    if (m_rest.size() <= field.size() || !m_rest.starts_with(field) ||
        m_rest[field.size()] != ' ') {
      return false;
    }
    m_rest.remove_prefix(field.size() + 1);
    return true;
  }
  bool Starts(std::string_view field) const {
    return m_rest.size() > field.size() && m_rest.starts_with(field) && m_rest[field.size()] == ' ';
  }
  // Decimal digits up to a blank, which is passed over.
  bool Number(uint64_t max, uint64_t* value) {
    // Without a blank there is no number, even if digits are left: the field has to be closed
    // before it counts.
    const size_t end = m_rest.find(' ');
    if (end == std::string_view::npos || !ParseDecimal(m_rest.substr(0, end), max, value)) {
      return false;
    }
    m_rest.remove_prefix(end + 1);
    return true;
  }
  bool Bytes(size_t count, std::string_view* bytes) {
    if (m_rest.size() < count) return false;
    *bytes = m_rest.substr(0, count);
    m_rest.remove_prefix(count);
    return true;
  }
  bool End() const { return m_rest.empty(); }
  std::string_view Rest() const { return m_rest; }

 private:
  std::string_view m_rest;
};

// "<size> <installed> <package>" after a file line's name and its blank.
bool ParseFileTail(std::string_view tail, ReleaseRecord::PackedEntry* entry) {
  // The third field runs to the end of the tail, where ParseHex() wants exactly two digits a byte,
  // so a further blank or field is refused. On failure `entry` may be partly filled and must not
  // be used.
  const size_t first = tail.find(' ');
  if (first == std::string_view::npos) return false;
  const size_t second = tail.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseDecimal(tail.substr(0, first), fmt::kMaxFileSize, &entry->size) &&
         ParseHex(tail.substr(first + 1, second - first - 1), entry->installed.data(),
                  kSha256Bytes) &&
         ParseHex(tail.substr(second + 1), entry->package.data(), kSha256Bytes);
}

// What the signing key signs to vouch for the next key: a fixed context text, then the raw key
// bytes. Encode() signs this message and CheckNextKeyEndorsement() verifies it, so a change here
// makes endorsements in existing records fail.
std::string EndorsementMessage(const PublicKey& next) {
  std::string message = fmt::kNextKeyContext;
  message.append(next.begin(), next.end());
  return message;
}

using PackedEntries = ReleaseRecord::Packed;

// The signed body after the key line, into `contents` (but its entries) and `packed`; kOk,
// kMalformed or kBadName.
// The fields before the file lines, into `contents`, and the number of file lines.
bool ParseFields(Cursor& in, ReleaseContents* contents, uint64_t* count) {
  std::string_view dataDir;
  uint64_t expires = 0;
  ReleaseDigests& d = contents->digests;
  // The order of the calls is the order of the lines, and Encode() writes the same one, so a field
  // moved here must move there too. The release number 0 is refused on both sides.
  if (!in.Line(fmt::kDataDirField, &dataDir) || !PlainDataDir(dataDir) ||
      !in.DecimalLine(fmt::kNumberField, fmt::kMaxNumber, &contents->number) ||
      contents->number == 0 || !in.DecimalLine(fmt::kExpiresField, fmt::kMaxNumber, &expires) ||
      !in.HexLine(fmt::kVersionLineField, d.versionLine.data(), kSha256Bytes) ||
      !in.HexLine(fmt::kMainListField, d.mainList.data(), kSha256Bytes) ||
      !in.HexLine(fmt::kMainListPackageField, d.mainListPackage.data(), kSha256Bytes) ||
      !in.HexLine(fmt::kTranslateListField, d.translateList.data(), kSha256Bytes) ||
      !in.HexLine(fmt::kTranslateListPackageField, d.translateListPackage.data(), kSha256Bytes) ||
      !in.HexLine(fmt::kDeleteListField, d.deleteList.data(), kSha256Bytes)) {
    return false;
  }
  contents->dataDir = dataDir;
  contents->expires = static_cast<int64_t>(expires);
  // The count is capped here because ParseFileLines() reserves memory by it before it has seen a
  // single line.
  return in.DecimalLine(fmt::kFilesField, fmt::kMaxEntries, count);
}

// "file <length> <name>" of a file line: the name; false when out of form.
bool FileLineName(Cursor& in, std::string_view* name) {
  // The length stands before the name so that a name may hold blanks: after "file 5 " the five
  // bytes "a b.c" are taken as they are, and the blank inside does not end the field.
  uint64_t length = 0;
  return in.Prefix(fmt::kFileField) && in.Number(fmt::kMaxNameBytes, &length) && length != 0 &&
         in.Bytes(length, name);
}

// " <size> <installed> <package>\n" after a file line's name: the part after the blank.
bool FileLineTail(Cursor& in, std::string_view* tail) {
  std::string_view blank;
  return in.Bytes(1, &blank) && blank == " " && in.RestOfLine(tail);
}

// `count` file lines into `packed`.
Status ParseFileLines(Cursor& in, uint64_t count, PackedEntries* packed) {
  packed->entries.reserve(count);
  packed->byHash.reserve(count);
  std::u16string previousKey;
  for (uint64_t i = 0; i < count; ++i) {
    std::string_view name;
    std::string_view tail;
    ReleaseRecord::PackedEntry entry;
    if (!FileLineName(in, &name)) return Status::kMalformed;
    const std::u16string wide = core::ToWide(name);
    if (!PlainName(name, wide)) return Status::kBadName;
    const core::PathKeyBuffer keyBuffer(wide);
    const std::u16string_view key(keyBuffer.Text());
    // Each key must be greater than the one before. That refuses unsorted lines and also two
    // spellings of one file, so a lookup has at most one entry to find.
    if (!FileLineTail(in, &tail) || !ParseFileTail(tail, &entry) ||
        (i > 0 && !(std::u16string_view(previousKey) < key))) {
      return Status::kMalformed;
    }
    // The name is kept as an offset, not a pointer, because `names` may move while it grows. The
    // index put into byHash stays right as well, since `entries` is not reordered afterwards.
    entry.nameOffset = static_cast<uint32_t>(packed->names.size());
    entry.nameLength = static_cast<uint32_t>(name.size());
    packed->names.append(name);
    packed->entries.push_back(entry);
    packed->byHash.push_back({KeyHashOf(key), static_cast<uint32_t>(i)});
    // Copied, because `key` is a view into a buffer that ends with this turn of the loop.
    previousKey.assign(key);
  }
  packed->names.shrink_to_fit();
  // Ordered by hash for the binary search in Find(). Entries with equal hashes come in no
  // particular order, which does not matter because Find() walks the whole run of them.
  std::sort(packed->byHash.begin(), packed->byHash.end(),
            [](const ReleaseRecord::KeyHash& a, const ReleaseRecord::KeyHash& b) {
              return a.hash < b.hash;
            });
  return Status::kOk;
}

// The next-key line, when the text goes on with one.
bool ParseNextKey(Cursor& in, ReleaseContents* contents, Signature* endorsement) {
  // Without the line the result is true and `nextKey` stays unset; anything else left in the text
  // is caught by the caller's End() check. The endorsement is read here but verified in
  // ReadBody().
  if (in.Starts(fmt::kNextKeyField)) {
    std::string_view value;
    PublicKey next;
    // 64 digits of key, a blank and 128 digits of signature make 193 bytes: the key takes bytes 0
    // to 63, the blank is byte 64 and the signature starts at 65.
    if (!in.Line(fmt::kNextKeyField, &value) || value.size() != 64 + 1 + 128 || value[64] != ' ' ||
        !ParseHex(value.substr(0, 64), next.data(), next.size()) ||
        !ParseHex(value.substr(65), endorsement->data(), endorsement->size())) {
      return false;
    }
    contents->nextKey = next;
  }
  return true;
}

Status ParseBody(Cursor& in, ReleaseContents* contents, PackedEntries* packed,
                 Signature* endorsement) {
  uint64_t count = 0;
  if (!ParseFields(in, contents, &count)) return Status::kMalformed;
  if (const Status status = ParseFileLines(in, count, packed); status != Status::kOk) {
    return status;
  }
  if (!ParseNextKey(in, contents, endorsement)) return Status::kMalformed;
  // Text after the last known line makes the body malformed, so nothing in it goes unread.
  return in.End() ? Status::kOk : Status::kMalformed;
}

// The format line and the key line; false when they are not there in form.
bool ReadHead(Cursor& head, PublicKey* named) {
  std::string_view format;
  // sizeof counts the closing zero of the array, which gives just the one byte more that the
  // line's LF takes in the record.
  return head.Bytes(sizeof fmt::kFormatLine, &format) &&
         format.substr(0, format.size() - 1) == fmt::kFormatLine && format.back() == '\n' &&
         head.HexLine(fmt::kKeyField, named->data(), named->size());
}

// Whether the signature is verified: always, but for a copy this launcher proved before.
enum class Proof { kVerify, kProvedBefore };

// The checks before the body is parsed: the cap, the three unsigned lines, the key and the
// signature. kOk with the signed body (between the key line and the signature line).
Status VerifiedBody(std::string_view bytes, const PublicKey& key, std::string_view* signedBody,
                    Proof proof = Proof::kVerify) {
  // The size is tested before anything is read or hashed, so an oversized input costs next to
  // nothing.
  if (bytes.size() > fmt::kMaxRecordBytes) return Status::kTooLarge;
  Cursor head(bytes);
  PublicKey named;
  if (!ReadHead(head, &named)) return Status::kMalformed;
  // Both lines have a fixed length: the body starts right after them.
  const size_t headBytes = sizeof fmt::kFormatLine + 4 + 64 + 1;
  // The head is the format line with its LF, 4 bytes for the key field and its blank, 64 digits
  // and an LF. Without this test the subtraction below would wrap around for a record shorter than
  // its head and signature line.
  if (bytes.size() < headBytes + fmt::kSignatureLineBytes) return Status::kMalformed;
  const std::string_view body =
      bytes.substr(headBytes, bytes.size() - headBytes - fmt::kSignatureLineBytes);
  // The signature line also has a fixed length, so it is cut off the end without knowing where the
  // body's lines lie.
  Cursor tail(bytes.substr(bytes.size() - fmt::kSignatureLineBytes));
  Signature signature;
  if (!tail.HexLine(fmt::kSignatureField, signature.data(), signature.size()) || !tail.End()) {
    return Status::kMalformed;
  }
  // Compared before the signature, so that a record by another signer is reported as kWrongKey;
  // verified with this key it would merely look like a bad signature.
  if (named != key) return Status::kWrongKey;
  // The signed bytes include the format and key lines, as in Encode(), while the body handed back
  // leaves them out because they have been read already.
  const std::string_view signedBytes = bytes.substr(0, bytes.size() - fmt::kSignatureLineBytes);
  if (proof == Proof::kVerify &&
      crypto_sign_verify_detached(signature.data(),
                                  reinterpret_cast<const unsigned char*>(signedBytes.data()),
                                  signedBytes.size(), key.data()) != 0) {
    return Status::kBadSignature;
  }
  *signedBody = body;
  return Status::kOk;
}

// True when a plain name's path key can be `wantedKey`, whose last segment in 8-bit text is
// `wantedLast`: the keys of plain names differ from the names only in ASCII letter case and
// separators (and a leading run of dots), so their last segments must match. Names with bytes
// past ASCII are always compared whole.
bool MayHaveKey(std::string_view name, std::string_view wantedLast) {
  const size_t slash = name.find_last_of("\\/");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; })) return true;
  // Just the end of the segment is compared, since the key may have lost leading dots. For the
  // wanted "ui.dat", "Data/UI.dat" passes, and so does "Data/GUI.dat"; the caller's comparison of
  // whole keys then turns the second away. A segment shorter than the wanted one cannot match.
  if (last.size() < wantedLast.size()) return false;
  const std::string_view tail = last.substr(last.size() - wantedLast.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
    if (c != wantedLast[i]) return false;
  }
  return true;
}

}  // namespace

// The file lines of a record read by ReadProved(). It hangs on a shared pointer, so copies of the
// record share one parse and its result. The text is held as its own string because the caller's
// bytes may be gone by the first lookup.
struct ReleaseRecord::Deferred {
  std::once_flag parsed;
  std::string fileLines;  // until parsed
  uint64_t count = 0;
  Packed packed;
};

// Looks up one name straight from the text, without building the packed table, and stops at the
// line that matches. kOk with `entry` empty means that the record does not name the file, so a
// caller has to look at both.
Status ReleaseRecord::FindEntry(std::string_view bytes, const PublicKey& key,
                                std::u16string_view name, std::optional<ReleaseEntry>* entry) {
  Initialise();
  entry->reset();
  std::string_view body;
  if (const Status status = VerifiedBody(bytes, key, &body); status != Status::kOk) return status;
  Cursor in(body);
  ReleaseContents fields;
  uint64_t count = 0;
  if (!ParseFields(in, &fields, &count)) return Status::kMalformed;
  const std::u16string wantedKey = PathKey(name);
  const size_t slash = wantedKey.rfind(u'\\');
  // The last segment is worked out once, before the loop, so that MayHaveKey() can compare it with
  // each line's name.
  const std::string wantedLast =
      core::ToNarrow(slash == std::u16string::npos ? wantedKey : wantedKey.substr(slash + 1));
  for (uint64_t i = 0; i < count; ++i) {
    std::string_view held;
    std::string_view tail;
    if (!FileLineName(in, &held) || !FileLineTail(in, &tail)) return Status::kMalformed;
    // A line ruled out here costs no UTF-16 conversion and no path key. One that passes is still
    // compared by its whole key below.
    if (!MayHaveKey(held, wantedLast)) continue;
    const std::u16string wide = core::ToWide(held);
    if (!PlainName(held, wide)) return Status::kBadName;
    if (PathKey(wide) != wantedKey) continue;
    PackedEntry packed;
    if (!ParseFileTail(tail, &packed)) return Status::kMalformed;
    *entry = ReleaseEntry{std::string(held), packed.size, packed.installed, packed.package};
    return Status::kOk;
  }
  return Status::kOk;
}

Status ReleaseRecord::Read(std::string_view bytes, const PublicKey& key, int64_t now,
                           ReleaseRecord* record) {
  return ReadBody(bytes, key, now, true, record);
}

// The caller must already know that these bytes are a record whose signature was proved. The size,
// form, key, next-key endorsement and expiry are still checked here; the file lines are put off
// until the first lookup.
Status ReleaseRecord::ReadProved(std::string_view bytes, const PublicKey& key, int64_t now,
                                 ReleaseRecord* record) {
  return ReadBody(bytes, key, now, false, record);
}

Status ReleaseRecord::ReadBody(std::string_view bytes, const PublicKey& key, int64_t now,
                               bool verifySignature, ReleaseRecord* record) {
  Initialise();
  std::string_view body;
  if (const Status status =
          VerifiedBody(bytes, key, &body, verifySignature ? Proof::kVerify : Proof::kProvedBefore);
      status != Status::kOk) {
    return status;
  }
  ReleaseRecord read;
  Cursor in(body);
  if (verifySignature) {
    if (const Status status = ParseBody(in, &read.m_contents, &read.m_packed, &read.m_endorsement);
        status != Status::kOk) {
      return status;
    }
  } else {
    uint64_t count = 0;
    if (!ParseFields(in, &read.m_contents, &count)) return Status::kMalformed;
    // The body ends with the file lines, then the next-key line if any: a file line starts
    // with its own field, so a last line starting with "next-key " is that line.
    std::string_view lines = in.Rest();
    // Searching from size - 2 steps over the final LF, so the LF found is the one that ends the
    // line before. In "aa\nbb\n" (6 bytes) the search starts at 4 and finds 2, and the last line
    // starts at 3. A single line finds none and starts at 0.
    size_t lastStart = 0;
    if (lines.size() >= 2) {
      const size_t end = lines.rfind('\n', lines.size() - 2);
      if (end != std::string_view::npos) lastStart = end + 1;
    }
    Cursor lastLine(lines.substr(lastStart));
    if (lastLine.Starts(fmt::kNextKeyField)) {
      if (!ParseNextKey(lastLine, &read.m_contents, &read.m_endorsement) || !lastLine.End()) {
        return Status::kMalformed;
      }
      // With no file lines the next-key line is the first and last one; `lines` then becomes
      // empty, which agrees with a count of 0.
      lines = lines.substr(0, lastStart);
    }
    // The lines are copied but not looked into, so the status returned here says nothing about
    // their form; Entries_() deals with that.
    read.m_deferred = std::make_shared<Deferred>();
    read.m_deferred->fileLines = lines;
    read.m_deferred->count = count;
  }
  // Checked on both ways of reading, and with the key that signed the record, so a next key
  // reaches the caller only when that signer vouched for it.
  if (read.m_contents.nextKey &&
      !CheckNextKeyEndorsement(key, *read.m_contents.nextKey, read.m_endorsement)) {
    return Status::kBadNextKey;
  }
  // The expiry second itself is already too late: with `expires` 1000, a `now` of 999 passes and
  // 1000 is refused. `*record` is assigned after this last check, so a refused read leaves the
  // caller's record as it was.
  if (now >= read.m_contents.expires) return Status::kExpired;
  read.m_key = key;
  *record = std::move(read);
  return Status::kOk;
}

// Gives nothing when a field is out of range, a name is not plain, two names share a path key or
// the finished text is over the cap. The entries may come in any order, because they are sorted
// here.
std::optional<std::string> ReleaseRecord::Encode(const ReleaseContents& contents,
                                                 const SecretKey& key) {
  Initialise();
  if (!PlainDataDir(contents.dataDir) || contents.number == 0 ||
      contents.number > fmt::kMaxNumber || contents.expires < 0 ||
      contents.entries.size() > fmt::kMaxEntries) {
    return std::nullopt;
  }
  // Pairs each path key with a pointer into `contents.entries`, so the sort moves no entries; the
  // pointers hold because `contents` is not changed here.
  std::vector<std::pair<std::u16string, const ReleaseEntry*>> sorted;
  sorted.reserve(contents.entries.size());
  for (const ReleaseEntry& entry : contents.entries) {
    if (!PlainName(entry.name) || entry.size > fmt::kMaxFileSize) return std::nullopt;
    sorted.emplace_back(PathKey(core::ToWide(entry.name)), &entry);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // After the sort, equal keys stand next to each other, so comparing neighbours finds every
  // duplicate. Names that differ just in letter case, such as "a.txt" and "A.TXT", are duplicates
  // too, and ParseFileLines() would refuse them.
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i - 1].first == sorted[i].first) return std::nullopt;
  }
  const PublicKey publicKey = PublicKeyOf(key);
  const auto line = [](std::string_view field, std::string_view value) {
    return std::string(field) + " " + std::string(value) + "\n";
  };
  const auto digest = [&](std::string_view field, const Sha256Digest& d) {
    return line(field, Sha256Hex(d));
  };
  const ReleaseDigests& d = contents.digests;
  std::string text = std::string(fmt::kFormatLine) + "\n";
  text += line(fmt::kKeyField, HexText(publicKey));
  text += line(fmt::kDataDirField, contents.dataDir);
  text += line(fmt::kNumberField, std::to_string(contents.number));
  text += line(fmt::kExpiresField, std::to_string(contents.expires));
  text += digest(fmt::kVersionLineField, d.versionLine);
  text += digest(fmt::kMainListField, d.mainList);
  text += digest(fmt::kMainListPackageField, d.mainListPackage);
  text += digest(fmt::kTranslateListField, d.translateList);
  text += digest(fmt::kTranslateListPackageField, d.translateListPackage);
  text += digest(fmt::kDeleteListField, d.deleteList);
  text += line(fmt::kFilesField, std::to_string(sorted.size()));
  // The length written is the name's size in bytes, not in characters, as the reader takes that
  // many bytes.
  for (const auto& [pathKey, entry] : sorted) {
    text +=
        line(fmt::kFileField, std::to_string(entry->name.size()) + " " + entry->name + " " +
                                  std::to_string(entry->size) + " " + Sha256Hex(entry->installed) +
                                  " " + Sha256Hex(entry->package));
  }
  if (contents.nextKey) {
    // The endorsement is a signature of its own over the next key, so CheckNextKeyEndorsement()
    // can verify it without the rest of the record.
    const std::string message = EndorsementMessage(*contents.nextKey);
    Signature endorsement;
    crypto_sign_detached(endorsement.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.data());
    text += line(fmt::kNextKeyField, HexText(*contents.nextKey) + " " + HexText(endorsement));
  }
  // Signs the text as it stands, from the format line to the last body line, so whatever belongs
  // to the record has to be appended before this point.
  Signature signature;
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       key.data());
  text += line(fmt::kSignatureField, HexText(signature));
  // Tested with the signature line included, because VerifiedBody() applies the same cap to the
  // whole record.
  if (text.size() > fmt::kMaxRecordBytes) return std::nullopt;
  return text;
}

// Reads the first two lines and proves nothing: the key is what the bytes claim. It serves to
// choose among keys that are trusted already, never as a reason to trust one.
std::optional<PublicKey> ReleaseRecord::NamedKey(std::string_view bytes) {
  Cursor head(bytes);
  PublicKey named;
  if (!ReadHead(head, &named)) return std::nullopt;
  return named;
}

bool ReleaseRecord::CheckNextKeyEndorsement(const PublicKey& signer, const PublicKey& next,
                                            const Signature& endorsement) {
  Initialise();
  const std::string message = EndorsementMessage(next);
  return crypto_sign_verify_detached(endorsement.data(),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), signer.data()) == 0;
}

// The switch has no default, so a compiler can warn when a new Status lacks its text.
// ReleaseGuard::Accept() puts these words after "refused: ", so they should read on from there.
const char* ReleaseRecord::StatusText(Status status) {
  switch (status) {
    case Status::kOk:
      return "valid";
    case Status::kTooLarge:
      return "too large";
    case Status::kMalformed:
      return "malformed";
    case Status::kWrongKey:
      return "signed by another key";
    case Status::kBadSignature:
      return "bad signature";
    case Status::kBadName:
      return "a file name that is not a plain relative path";
    case Status::kBadNextKey:
      return "the next key's endorsement does not verify";
    case Status::kExpired:
      return "expired";
  }
  return "unknown";
}

// Gives the table filled by Read(), or for a deferred record the one parsed on first use.
// call_once makes other threads wait for that parse, so lookups on a shared record may start at
// the same time.
const ReleaseRecord::Packed& ReleaseRecord::Entries_() const {
  if (!m_deferred) return m_packed;
  Deferred& deferred = *m_deferred;
  std::call_once(deferred.parsed, [&deferred] {
    Cursor in(deferred.fileLines);
    Packed packed;
    // Parsed into a local table that is moved over once every line has been read and nothing is
    // left. Otherwise the shared table stays empty, and each lookup answers that the name is not
    // in the release.
    if (ParseFileLines(in, deferred.count, &packed) == Status::kOk && in.End()) {
      deferred.packed = std::move(packed);
    }
    // Swapping with an empty string gives the memory back, which clear() need not do; the text is
    // not needed again, whatever the parse gave.
    std::string().swap(deferred.fileLines);
  });
  return deferred.packed;
}

std::optional<ReleaseEntry> ReleaseRecord::Find(std::u16string_view name) const {
  const std::u16string key = PathKey(name);
  const uint64_t hash = KeyHashOf(key);
  const Packed& packed = Entries_();
  // Finds the first entry whose hash is not below the wanted one; when no entry has that hash, the
  // loop below ends at once.
  auto at =
      std::lower_bound(packed.byHash.begin(), packed.byHash.end(), hash,
                       [](const KeyHash& held, uint64_t wanted) { return held.hash < wanted; });
  for (; at != packed.byHash.end() && at->hash == hash; ++at) {
    const PackedEntry& entry = packed.entries[at->entry];
    const std::string_view held(packed.names.data() + entry.nameOffset, entry.nameLength);
    // Two different names may share a hash, so the held name's key is made again and compared in
    // full before the entry counts as found.
    if (PathKey(core::ToWide(held)) == key) return Unpack(entry);
  }
  return std::nullopt;
}

// `packed` must come from this record's own table, since its offset counts into this record's
// names.
ReleaseEntry ReleaseRecord::Unpack(const PackedEntry& packed) const {
  return {Entries_().names.substr(packed.nameOffset, packed.nameLength), packed.size,
          packed.installed, packed.package};
}

// Builds a fresh copy of every entry, with its own name string, on each call; Find() is the
// cheaper way to a single file.
std::vector<ReleaseEntry> ReleaseRecord::Entries() const {
  std::vector<ReleaseEntry> entries;
  const Packed& held = Entries_();
  entries.reserve(held.entries.size());
  for (const PackedEntry& packed : held.entries) entries.push_back(Unpack(packed));
  return entries;
}

// m_contents is kept without its entries, which live in the packed table, so they are filled in
// here to give contents that Encode() can take.
ReleaseContents ReleaseRecord::Contents() const {
  ReleaseContents contents = m_contents;
  contents.entries = Entries();
  return contents;
}

}  // namespace patch
