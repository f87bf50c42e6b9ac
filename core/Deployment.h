// What one deployment of the launcher is configured with: the built-in patch server and zone,
// the login addresses, and the passwords and keys shared with the game and the patch server.
//
// Every such value lives here, once. The defaults are placeholders under the reserved
// ".example" domain and the values the game's files are made with; an operator overrides any
// of them with a "deployment.ini" beside the launcher (lines "Key=Value", "#" comments), read
// by the start-up. Secrets are never logged.
//
// Set the values before any worker thread starts; afterwards they are only read.
#pragma once

#include <string>
#include <string_view>

namespace core {

struct DeploymentSettings {
  // Server record (the built-in values of "UpgradeClient.bin" and "locale.info").
  std::string patchServer = "patch.moonridge.example/moonridge";
  std::string remoteFolder = "release";
  std::string zoneLabel = "UpgradeClient US";
  bool packMode = true;
  // Password of the enciphered server record.
  std::string recordPassword = "quartzpen";
  // Password of the enciphered data packages on the patch server.
  std::string dataPackagePassword = "dawn_owl";
  // Key of the pack's key block file: 7 ASCII letters, shared with the game client.
  std::string packBlockKey = "pakseal";
  // Login defaults of "LauncherMod.ini".
  std::string steamClientId = "moonridge-launcher-client-000000000000001";
  std::string webLogin =
      "https://login.moonridge.example/dialog/oauth?response_type=code&client_id="
      "moonridge-launcher-client-000000000000001"
      "&state=xyz&&lang=us&Scope=scope_general,scope_billing";
  std::string steamLoginApi2 =
      "https://login.moonridge.example/social_connect/steam/connect/callback/redirect";
  std::string steamLoginApi3 = "https://login.moonridge.example/dialog/oauth/authorize";
  std::string steamRedirectUri = "https://login.moonridge.example/content_only_launcher";
  // Launch log report: the log server's plain HTTP address without a path
  // ("http://log.example.com"), and the signing key shared with it (32 lower-case letters and
  // digits, never sent). No built-in values: without them the report fails and is logged.
  std::string launchLogServer;
  std::string launchLogKey;
  // Launcher self-update: the Ed25519 public key whose secret key signs the published
  // launcher (patch-publish --sign-key), as 64 hexadecimal digits or 44 characters of
  // base64. Empty: a new launcher is applied unsigned, and the error report says so.
  std::string updatePublicKey;
  // Game start: the game's login server (the server list's built-in entry is this host, a
  // comma and the port 6543), the page the launcher shows (in and out of Steam mode) and the
  // community page it opens in the desktop's browser.
  std::string loginHost = "gamelogin.moonridge.example";
  std::string noticePage = "https://www.moonridge.example/launcher/notice";
  std::string steamNoticePage = "https://www.moonridge.example/launcher/notice";
  std::string communityPage = "https://community.moonridge.example/moonridge";
  // A command and its arguments, separated by blanks, put in front of the game executable
  // (a compatibility layer); empty: the game runs by itself.
  std::string gameWrapper;
  // Patch transport: with httpsTransport (any value but "0"), every request of the HTTP
  // transport goes to https:// on the server record's host (and port, as written), the server's
  // certificate and host name always verified, and no request goes over FTP or plain HTTP.
  // caFile names a PEM file of CA certificates trusted besides the system's store (a path
  // relative to the executable's folder, made absolute by the start-up); empty: the system's
  // store alone. A caFile that cannot be read makes every HTTPS transfer fail verification.
  bool httpsTransport = false;
  std::string caFile;
};

// The process-wide settings.
const DeploymentSettings& Deployment();
void SetDeployment(const DeploymentSettings& settings);

// Applies "Key=Value" lines (keys as the member names, any letter case; blanks around both
// trimmed; CR LF or LF line ends; "#" starts a comment line) to `settings`. Unknown keys and
// lines without "=" are skipped. Returns the number of values applied.
int ApplyDeploymentOverrides(std::string_view text, DeploymentSettings* settings);

}  // namespace core
