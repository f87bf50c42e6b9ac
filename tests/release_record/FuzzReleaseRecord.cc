// Arbitrary bytes as a downloaded release record, read twice: as they are (the checks before
// the signature), and with a valid signature by the fuzzing key appended, so that the signed
// body's parser sees them too (a seed carries that key's key line). The signed bytes are also
// looked up for one entry as a game start does; a record that reads finds each of its entries
// both ways alike, and read as a copy proved before (its file lines parsed at the first lookup)
// holds the same entries. Any bytes read that way (a kept copy changed behind the launcher's
// back) stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "patch/LauncherSignature.h"
#include "patch/ReleaseRecord.h"

namespace {

// The secret key of seed 32 bytes of 0x11 (as the corpus's seeds are signed).
const patch::SecretKey& FuzzKey() {
  static const patch::SecretKey key = *patch::ParseSecretKeyFile(std::string(64, '1'));
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const patch::PublicKey key = patch::PublicKeyOf(FuzzKey());
  patch::ReleaseRecord record;
  patch::ReleaseRecord::Read(text, key, 1, &record);
  patch::ReleaseRecord::NamedKey(text);
  patch::ReleaseRecord kept;
  if (patch::ReleaseRecord::ReadProved(text, key, 1, &kept) == patch::ReleaseRecord::Status::kOk) {
    kept.Find(u"Game.bin");
  }
  const std::string signedText =
      text + "signature " + patch::SignatureText(std::span(data, size), FuzzKey());
  std::optional<patch::ReleaseEntry> found;
  patch::ReleaseRecord::FindEntry(signedText, key, u"Game.bin", &found);
  if (patch::ReleaseRecord::Read(signedText, key, 1, &record) ==
      patch::ReleaseRecord::Status::kOk) {
    for (const patch::ReleaseEntry& entry : record.Entries()) {
      const std::u16string name(entry.name.begin(), entry.name.end());
      if (patch::ReleaseRecord::FindEntry(signedText, key, name, &found) !=
              patch::ReleaseRecord::Status::kOk ||
          found != record.Find(name)) {
        __builtin_trap();
      }
    }
    patch::ReleaseRecord proved;
    if (patch::ReleaseRecord::ReadProved(signedText, key, 1, &proved) !=
            patch::ReleaseRecord::Status::kOk ||
        proved.Entries() != record.Entries() || proved.NextKey() != record.NextKey()) {
      __builtin_trap();
    }
  }
  return 0;
}
