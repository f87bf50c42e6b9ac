// RefusedLauncherUpdate: the launcher update this install refused last, kept so that the same
// published launcher is not downloaded (about 20 MB) and refused again at every start.
//
// The file "RefusedLauncher.txt" in the install folder holds one line:
//
//   <listed CRC-32C, 8 hex digits> <listed size> <listed time> <key fingerprint>
//   <signature digest> <reason>\n   (one line)
//
// The three listed values are the "launcher.exe" entry of the file list the refused package
// came with; the key fingerprint is the SHA-256 (64 hex digits) of the public key the refusal
// was made with (its bytes; the configured text when that is no key), so that an operator who
// configures another key gets the update checked again; the signature digest is the SHA-256 of the
// signature file served with it (64 zeros when none could be fetched), so that a launcher signed
// again is checked again; the reason (printable text, at most kMaxReason bytes) says why
// ("signature bad"). An entry with another CRC, size or time is another publish and is fetched.
//
// Load() reads the file (at most kMaxFileBytes); a missing, damaged or oversized file is no
// refusal. Save() replaces it atomically (platform/AtomicFile.h) and returns 0 or the errno
// value; Forget() removes it. The file is the launcher's own: no list may install, replace or
// delete it (patch/LauncherOwnFile.h). Pure apart from the file; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace patch {

struct RefusedLauncherUpdate {
  static constexpr std::string_view kFileName = "RefusedLauncher.txt";
  static constexpr size_t kMaxReason = 200;
  static constexpr size_t kMaxFileBytes = 512;

  uint32_t crc = 0;
  int32_t size = 0;
  int64_t time = 0;
  std::string keyFingerprint;   // 64 lower-case hex digits
  std::string signatureDigest;  // 64 lower-case hex digits
  std::string reason;

  bool operator==(const RefusedLauncherUpdate&) const = default;

  // The line's text and its reading back; nullopt for anything that is not one such line.
  std::string Line() const;
  static std::optional<RefusedLauncherUpdate> Parse(std::string_view text);

  static std::optional<RefusedLauncherUpdate> Load(const std::string& path);
  int Save(const std::string& path) const;
  static void Forget(const std::string& path);

  // The fingerprint of a key's bytes (or text); the digest of a signature file (or of none).
  static std::string FingerprintOf(std::string_view keyText);
  static std::string DigestOf(const std::optional<std::string>& signatureFile);
};

}  // namespace patch
