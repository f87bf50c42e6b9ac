// Signing the published launcher, and making the key pair for it.
//
// With --sign-key, the publish writes "_Launcher.exe.sig" beside the launcher's package
// "_Launcher.exe" in the new data directory: the Ed25519 signature of the package's bytes
// (format in patch/LauncherSignature.h). A launcher whose deployment sets updatePublicKey
// applies a new launcher only with a valid signature. Every publish signs again; a signature is
// never carried over from an earlier publish.
//
// Key files, written by "patch-publish keygen --out PREFIX":
//   PREFIX.key  the secret key: a "#" comment line and the 32-byte Ed25519 seed as 64
//               hexadecimal digits (libsodium's 64-byte secret key, 128 digits, and base64 of
//               either are read too). Mode 0600; keep it off the patch server.
//   PREFIX.pub  the public key: 64 hexadecimal digits and a line end, the value of the
//               deployment setting "updatePublicKey=".
// Neither file is overwritten when it exists. Errors come back as messages. Single-threaded.
#pragma once

#include <filesystem>
#include <string>

#include "patch/LauncherSignature.h"

namespace publish {

// Reads the secret key file at `path`; empty or what is wrong.
std::string LoadSignKey(const std::string& path, patch::SecretKey* key);
// Reads a public key file (keygen's PREFIX.pub) for `option`; empty or what is wrong.
std::string LoadPublicKey(const std::string& option, const std::string& path,
                          patch::PublicKey* key);

// Writes "_Launcher.exe.sig" for the launcher package in `dataDir`; empty or what failed (also
// when no launcher is published).
std::string SignLauncher(const std::filesystem::path& dataDir, const patch::SecretKey& key);

// Writes a new key pair as PREFIX.key and PREFIX.pub; `publicKey` gets the public key's text.
std::string WriteKeyPair(const std::string& prefix, std::string* publicKey);

}  // namespace publish
