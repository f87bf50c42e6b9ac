#include "patch/DeltaIndexSignature.h"

#include <span>

namespace patch {
namespace {

constexpr std::string_view kContext = "delta-index signature 1\n";

std::string Message(std::string_view dataDir, std::string_view indexText) {
  std::string message(kContext);
  message.append(dataDir).append("\n").append(indexText);
  return message;
}

std::span<const uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string SignDeltaIndex(std::string_view dataDir, std::string_view indexText,
                           const SecretKey& key) {
  return SignatureText(BytesOf(Message(dataDir, indexText)), key);
}

std::string CheckDeltaIndexSignature(const std::optional<std::string>& signatureFile,
                                     std::string_view dataDir, std::string_view indexText,
                                     const PublicKey& key) {
  switch (CheckSignature(BytesOf(Message(dataDir, indexText)), signatureFile, key)) {
    case SignatureCheck::kValid:
      return "";
    case SignatureCheck::kMissing:
      return "not signed";
    case SignatureCheck::kMalformed:
      return "signature malformed";
    case SignatureCheck::kBad:
      break;
  }
  return "not signed by the release's key";
}

}  // namespace patch
