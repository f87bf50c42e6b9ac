// ConfigNotes: says once, on standard error, when the launcher's own configuration files in
// the working folder cannot be used, and what is used instead.
//
//   "UpgradeClient.bin" missing, unreadable or short: the built-in patch server
//   (core::Deployment()) is used; deciphering to text that is no server address: the session
//   uses that text as it is (its transfers fail), and the note says so;
//   "LauncherMod.ini" missing or unreadable: the built-in transfer settings are used;
//   no "updatePublicKey" in the deployment: the release is not signed (the session's error
//   report says so too), the server's files are trusted on their CRC-32C alone;
//   the deployment's caFile (with httpsTransport) unreadable or without a PEM certificate:
//   nothing is used instead, so every HTTPS transfer then fails verification.
//
// Reads the files only; call from the main thread after moving to the game folder.
#pragma once

#include <cstdio>

namespace launcher {

void NoteUnusableConfiguration(std::FILE* out);

}  // namespace launcher
