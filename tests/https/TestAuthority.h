// TestAuthority: a certificate authority of the test's own, made with the openssl command line
// in a folder of the test, and the server certificates it signs.
//
// Create() makes the authority's key and self-signed certificate (P-256, "CA:TRUE") in
// `folder`; Issue() makes a server key and a certificate for the names of `subjectAltName`
// ("IP:127.0.0.1,DNS:localhost"), valid from `notBefore` to `notAfter` (openssl's
// "YYYYMMDDHHMMSSZ"), so a test can make one that expired long ago without a shifted clock.
// Both return false with openssl's output in Error() when a command fails. Nothing is trusted
// anywhere outside the files it writes. Not thread-safe; one owner.
#pragma once

#include <filesystem>
#include <string>

namespace https_test {

struct IssuedCertificate {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM, unencrypted
};

class TestAuthority {
 public:
  bool Create(const std::filesystem::path& folder, const std::string& commonName);
  bool Issue(const std::string& name, const std::string& subjectAltName,
             const std::string& notBefore, const std::string& notAfter, IssuedCertificate* issued);
  // The authority's certificate, the file a launcher is given as its caFile.
  std::filesystem::path Certificate() const { return m_folder / "ca.pem"; }
  const std::string& Error() const { return m_error; }

 private:
  bool Run(const std::string& command);

  std::filesystem::path m_folder;
  std::string m_error;
};

// Dates for Issue(): a window around any plausible clock, and one long past.
inline constexpr const char* kLongAgo = "20200101000000Z";
inline constexpr const char* kStillLongAgo = "20200201000000Z";
inline constexpr const char* kFarAhead = "20491231235959Z";

}  // namespace https_test
