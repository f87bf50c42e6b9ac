/*
 * Builds the Cause for each way a listed file can fail to be stored: a package that does not
 * decode, bytes with the wrong CRC, a failed write or a missing download. Each function picks the
 * kind, bad data or plain failure, and puts the escaped name beside the words.
 */
#include "patch/NotStoredCause.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "patch/SafeGamePath.h"

namespace patch {
namespace {

using Status = pack::PackageReader::Status;

// Padded to eight digits, so 48879 gives "0x0000beef" and two sums line up when compared.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

}  // namespace

Cause PackageNotDecodedCause(std::u16string_view name, Status status, uint32_t listedSize) {
  const std::string size = std::to_string(listedSize);
  std::string problem;
  switch (status) {
    // The one status that returns early: lack of memory is a local failure, so it must not reach
    // the kBadData return below.
    case Status::kOk:
      return Cause{CauseKind::kFailed, EscapedForLog(name),
                   "no memory to unpack its " + size + " bytes"};
    case Status::kTooShort:
      problem = "the package is cut short: it holds no whole header";
      break;
    case Status::kCrcMismatch:
      problem = "the package's record names another CRC-32C than the list";
      break;
    case Status::kLengthMismatch:
      problem = "the package is cut short or damaged: its record claims more bytes than it holds";
      break;
    case Status::kSizeRefused:
      problem = "the package's record names a size beyond the listed " + size + " bytes";
      break;
    case Status::kBadStream:
      problem = "the package is damaged: its stream does not unpack";
      break;
    case Status::kWrongSize:
      problem = "the package unpacks to another size than the listed " + size + " bytes";
      break;
  }
  // Shared by the statuses that only set `problem`. A new status without a case would arrive here
  // as bad data with empty words.
  return Cause{CauseKind::kBadData, EscapedForLog(name), problem};
}

Cause CrcMismatchCause(std::u16string_view name, uint32_t decodedCrc, uint32_t listedCrc) {
  return Cause{CauseKind::kBadData, EscapedForLog(name),
               "its bytes have CRC-32C " + Hex(decodedCrc) + ", the list names " + Hex(listedCrc)};
}

Cause NotWrittenCause(std::u16string_view name, int errorNumber) {
  return Cause{CauseKind::kFailed, EscapedForLog(name),
               std::string("not stored: ") + std::strerror(errorNumber)};
}

Cause NotFetchedCause(std::u16string_view name) {
  return Cause{CauseKind::kFailed, EscapedForLog(name), "not fetched"};
}

}  // namespace patch
