/*
 * Reads and writes the Ed25519 key files and signs the launcher package of a data directory. A
 * signing run loads the secret key with LoadSignKey and hands it to SignLauncher, which reads the
 * finished package back from disk, so the package must be in place first. WriteKeyPair makes the
 * files that the two loaders read. Each function reports failure through its returned message and
 * sets its output only on success.
 */
#include "tools/patch-publish/LauncherSigning.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <span>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/UniqueFd.h"
#include "tools/patch-publish/PackageJobs.h"
#include "tools/patch-publish/ServerLayout.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxKeyFile = 4096;
constexpr size_t kMaxLauncherPackage = 256u << 20;

// Creates `path` with `mode`, failing when it exists.
std::string WriteExclusive(const std::string& path, const std::string& text, mode_t mode) {
  // O_EXCL makes an existing file an error instead of overwriting a key. The mode is given at
  // creation, so a secret key file is never briefly open to others.
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.IsValid()) return path + ": " + std::generic_category().message(errno);
  if (::write(fd.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd.Get()) != 0) {
    // The message is built before unlink, which may itself change errno.
    const std::string error = path + ": " + std::generic_category().message(errno);
    ::unlink(path.c_str());
    return error;
  }
  return "";
}

// The text of the key file at `path` for `option`; empty or what is wrong.
std::string ReadKeyFile(const std::string& option, const std::string& path, std::string* text) {
  if (const int rc = platform::ReadWholeFile(path, kMaxKeyFile, text); rc != 0) {
    return option + " " + path + ": " + std::generic_category().message(rc);
  }
  return "";
}

}  // namespace

std::string LoadSignKey(const std::string& path, patch::SecretKey* key) {
  std::string text;
  if (std::string error = ReadKeyFile("--sign-key", path, &text); !error.empty()) return error;
  const std::optional<patch::SecretKey> parsed = patch::ParseSecretKeyFile(text);
  // Wiped before the result is tested, so the return for an unparsable file is covered too.
  // sodium_memzero is used because a plain memset of a dying buffer may be optimised away.
  sodium_memzero(text.data(), text.size());
  if (!parsed) return "--sign-key " + path + ": not an Ed25519 secret key file";
  *key = *parsed;
  return "";
}

std::string LoadPublicKey(const std::string& option, const std::string& path,
                          patch::PublicKey* key) {
  std::string text;
  if (std::string error = ReadKeyFile(option, path, &text); !error.empty()) return error;
  const std::optional<patch::PublicKey> parsed = patch::ParsePublicKey(text);
  if (!parsed) return option + " " + path + ": not an Ed25519 public key file";
  *key = *parsed;
  return "";
}

std::string SignLauncher(const fs::path& dataDir, const patch::SecretKey& key) {
  const fs::path package = dataDir / ServerPathOf(PackageRemotePath(kLauncherName));
  std::string bytes;
  if (const int rc = platform::ReadWholeFile(package.string(), kMaxLauncherPackage, &bytes);
      rc != 0) {
    return "--sign-key: no launcher package to sign (" + package.string() + ": " +
           std::generic_category().message(rc) + ")";
  }
  // The signature covers the package's bytes as stored, not the program inside, so any rebuild of
  // the package needs a new signature.
  const std::string signature = patch::SignatureText(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), key);
  fs::path target = package;
  target += patch::kSignatureSuffix;
  return WriteNewFile(target, signature.data(), signature.size());
}

std::string WriteKeyPair(const std::string& prefix, std::string* publicKey) {
  patch::KeyPairText pair = patch::GenerateKeyPair();
  std::string error = WriteExclusive(prefix + ".key", pair.secretFile, 0600);
  // The secret text is wiped whether or not the file could be written.
  sodium_memzero(pair.secretFile.data(), pair.secretFile.size());
  if (!error.empty()) return error;
  error = WriteExclusive(prefix + ".pub", pair.publicKey + "\n", 0644);
  // Without its public half the new secret key file is removed again; left behind, it would make
  // the next run with the same prefix fail on O_EXCL. It is certain to be this call's own file,
  // since the exclusive creation succeeded.
  if (!error.empty()) {
    ::unlink((prefix + ".key").c_str());
    return error;
  }
  *publicKey = pair.publicKey;
  return "";
}

}  // namespace publish
