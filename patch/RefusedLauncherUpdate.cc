/*
 * Turns one refused launcher update into a line of text and back, and keeps that line in a file.
 * Line() and Parse() are a matched pair: Save() writes what the first builds, and Load() hands
 * what it read to the second, which takes nothing but the exact form the first produces.
 * FingerprintOf() and DigestOf() make the two 64-digit fields.
 */
#include "patch/RefusedLauncherUpdate.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "patch/Sha256.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace patch {
namespace {

constexpr size_t kCrcDigits = 8;
constexpr size_t kFingerprintDigits = 2 * kSha256Bytes;

bool IsLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool IsPrintable(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

// The next blank-ended field of `text`, taken off its front; empty when there is no blank.
std::string_view TakeField(std::string_view* text) {
  const size_t blank = text->find(' ');
  if (blank == std::string_view::npos) return {};
  const std::string_view field = text->substr(0, blank);
  text->remove_prefix(blank + 1);
  return field;
}

// from_chars stops at the first byte that is no digit and still reports success, so the end is
// compared as well: "12x" is refused.
template <typename Number>
bool ParseWhole(std::string_view text, int base, Number* value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Decimal as Line() writes it: no leading zeros, no "-0".
template <typename Number>
bool ParseDecimal(std::string_view text, Number* value) {
  // Writing the number out again catches other spellings of it: "007" reads as 7 and prints as
  // "7", "-0" prints as "0", so neither matches its text.
  return ParseWhole(text, 10, value) && std::to_string(*value) == text;
}

}  // namespace

// The reason goes last because it may hold blanks. Parse() takes the line back when the reason is
// not empty, printable and within kMaxReason bytes.
std::string RefusedLauncherUpdate::Line() const {
  char crcText[kCrcDigits + 1];
  std::snprintf(crcText, sizeof crcText, "%08x", static_cast<unsigned>(crc));
  return std::string(crcText) + ' ' + std::to_string(size) + ' ' + std::to_string(time) + ' ' +
         keyFingerprint + ' ' + signatureDigest + ' ' + reason + '\n';
}

std::optional<RefusedLauncherUpdate> RefusedLauncherUpdate::Parse(std::string_view text) {
  // The longest line in form has 372 bytes (8 + 10 + 20 + 64 + 64 + 200, five blanks and the LF),
  // so the cap leaves room.
  if (text.size() > kMaxFileBytes || text.empty() || text.back() != '\n') return std::nullopt;
  text.remove_suffix(1);
  RefusedLauncherUpdate refused;
  const std::string_view crcText = TakeField(&text);
  const std::string_view sizeText = TakeField(&text);
  const std::string_view timeText = TakeField(&text);
  const std::string_view fingerprint = TakeField(&text);
  const std::string_view signatureDigest = TakeField(&text);
  // A missing field arrives empty from TakeField() and fails its width or number check here.
  // IsLowerHex() is needed beside ParseWhole() because from_chars takes upper-case digits too.
  if (crcText.size() != kCrcDigits || !IsLowerHex(crcText) ||
      !ParseWhole(crcText, 16, &refused.crc) || !ParseDecimal(sizeText, &refused.size) ||
      refused.size < 0 || !ParseDecimal(timeText, &refused.time) ||
      fingerprint.size() != kFingerprintDigits || !IsLowerHex(fingerprint) ||
      signatureDigest.size() != kFingerprintDigits || !IsLowerHex(signatureDigest) ||
      text.empty() || text.size() > kMaxReason || !IsPrintable(text)) {
    return std::nullopt;
  }
  refused.keyFingerprint = fingerprint;
  refused.signatureDigest = signatureDigest;
  refused.reason = text;
  return refused;
}

std::optional<RefusedLauncherUpdate> RefusedLauncherUpdate::Load(const std::string& path) {
  std::string text;
  if (platform::ReadWholeFile(path, kMaxFileBytes, &text) != 0) return std::nullopt;
  return Parse(text);
}

int RefusedLauncherUpdate::Save(const std::string& path) const {
  return platform::WriteFileAtomically(path, Line(), 0644);
}

void RefusedLauncherUpdate::Forget(const std::string& path) {
  platform::RemoveFile(path);
}

std::string RefusedLauncherUpdate::FingerprintOf(std::string_view keyText) {
  return HexText(Sha256Of(keyText));
}

std::string RefusedLauncherUpdate::DigestOf(const std::optional<std::string>& signatureFile) {
  // The zeros keep the field at its fixed width, so Parse() reads the line back.
  return signatureFile ? HexText(Sha256Of(*signatureFile)) : std::string(kFingerprintDigits, '0');
}

}  // namespace patch
