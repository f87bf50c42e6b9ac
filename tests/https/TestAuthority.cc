/*
 * Drives the openssl command line to build a certificate authority on disk and to sign server
 * certificates with it. Create() has to succeed before Issue(), because it sets the folder and
 * writes the database, serial, configuration, key and certificate that signing reads. Both go
 * through one shell helper that turns the exit code into a bool and keeps the failed command with
 * its output.
 */
#include "tests/https/TestAuthority.h"

#include <fstream>

#include "tests/support/ShellCommand.h"

namespace https_test {
namespace {

using testing_support::Quote;

constexpr const char* kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

// "openssl ca" with no prompts: every request is signed as asked, its extensions (the names)
// copied, the dates taken from the command line.
std::string CaConfig(const std::filesystem::path& folder) {
  const std::string db = (folder / "db").string();
  // "unique_subject = no" lets the same common name be issued again, and the policy requires only
  // that common name, which is all Issue() puts in the subject.
  return "[ca]\ndefault_ca = test\n[test]\ndatabase = " + db + "/index.txt\nnew_certs_dir = " + db +
         "\nserial = " + db +
         "/serial\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n"
         "unique_subject = no\n[any]\ncommonName = supplied\n";
}

}  // namespace

bool TestAuthority::Run(const std::string& command) {
  // openssl prints its diagnostics to standard error; merging them into the output is what gives
  // Error() a cause.
  const testing_support::ShellRun run = testing_support::RunShellCommand(command + " 2>&1");
  if (run.exitCode == 0) return true;
  m_error = command + ": " + run.output;
  return false;
}

bool TestAuthority::Create(const std::filesystem::path& folder, const std::string& commonName) {
  m_folder = folder;
  std::filesystem::create_directories(m_folder / "db");
  // "openssl ca" needs both files to exist: an empty index and a first serial number. Each
  // temporary stream closes at the end of its statement, so the contents are written before
  // openssl starts.
  std::ofstream(m_folder / "db" / "index.txt");
  std::ofstream(m_folder / "db" / "serial") << "01\n";
  std::ofstream(m_folder / "ca.cnf") << CaConfig(m_folder);
  return Run("openssl req -x509 " + std::string(kNewKey) + " -days 3650 -subj " +
             Quote("/CN=" + commonName) + " -addext basicConstraints=critical,CA:TRUE" +
             " -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
             Quote((m_folder / "ca.key").string()) + " -out " + Quote(Certificate().string()));
}

bool TestAuthority::Issue(const std::string& name, const std::string& subjectAltName,
                          const std::string& notBefore, const std::string& notAfter,
                          IssuedCertificate* issued) {
  const std::filesystem::path request = m_folder / (name + ".csr");
  issued->certificate = m_folder / (name + ".pem");
  issued->key = m_folder / (name + ".key");
  // If the request fails, && skips the signing, so Error() keeps the first cause.
  return Run("openssl req " + std::string(kNewKey) + " -subj " + Quote("/CN=" + name) +
             " -addext " + Quote("subjectAltName=" + subjectAltName) + " -keyout " +
             Quote(issued->key.string()) + " -out " + Quote(request.string())) &&
         Run("openssl ca -batch -notext -config " + Quote((m_folder / "ca.cnf").string()) +
             " -cert " + Quote(Certificate().string()) + " -keyfile " +
             Quote((m_folder / "ca.key").string()) + " -startdate " + notBefore + " -enddate " +
             notAfter + " -in " + Quote(request.string()) + " -out " +
             Quote(issued->certificate.string()));
}

}  // namespace https_test
