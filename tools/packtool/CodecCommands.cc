// compress and decompress: one file to one stored stream and back.
#include <charconv>
#include <cstdio>

#include "pack/codec/StreamCodec.h"
#include "tools/packtool/Commands.h"
#include "tools/packtool/WholeFile.h"

namespace packtool {
namespace {

// Turns a stream result code into the reason that Failed prints after the number. kStreamOk has no
// case of its own, because both commands call Failed only for other codes; a code without a case
// still shows its number next to "unexpected result".
const char* ResultText(int rc) {
  switch (rc) {
    case pack::kStreamBadArgument:
      return "bad argument";
    case pack::kStreamCorrupt:
      return "corrupt or truncated stream";
    case pack::kStreamNoMemory:
      return "out of memory";
    case pack::kStreamBufferTooSmall:
      return "destination too small";
    default:
      return "unexpected result";
  }
}

int Failed(const char* operation, int rc) {
  std::fprintf(stderr, "packtool: %s failed: result %d (%s)\n", operation, rc, ResultText(rc));
  return 1;
}

}  // namespace

int RunCompress(Args args) {
  int level = -1;
  // The length test comes before any character is indexed. Exactly one digit may follow the dash:
  // "-9" gives '9' - '0' = 9, while "-10" has three characters and is bad usage.
  if (args.size() != 3 || args[0].size() != 2 || args[0][0] != '-' || args[0][1] < '0' ||
      args[0][1] > '9') {
    return 2;
  }
  level = args[0][1] - '0';
  platform::ByteBuffer in;
  if (!ReadWholeFile(args[1], in)) return 1;
  platform::ByteBuffer out(pack::StreamCompressBound(in.size()));
  // outLen goes in as the capacity of the buffer and comes back as the length produced; the write
  // below takes just that many bytes.
  size_t outLen = out.size();
  const int rc = pack::StreamCompress(out.data(), &outLen, in.data(), in.size(), level);
  if (rc != pack::kStreamOk) return Failed("compress", rc);
  return WriteWholeFile(args[2], {out.data(), outLen}) ? 0 : 1;
}

int RunDecompress(Args args) {
  if (args.size() != 4 || args[0] != "--size") return 2;
  size_t size = 0;
  const auto [end, ec] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), size);
  // The number must use up the whole argument: "4096" passes, "4096k" stops at the "k", and a
  // value too large for size_t sets ec.
  if (ec != std::errc() || end != args[1].data() + args[1].size()) {
    std::fprintf(stderr, "packtool: --size needs a byte count\n");
    return 2;
  }
  platform::ByteBuffer in;
  if (!ReadWholeFile(args[2], in)) return 1;
  platform::ByteBuffer out(size);
  size_t outLen = out.size();
  const int rc = pack::StreamDecompress(out.data(), &outLen, in.data(), in.size());
  if (rc != pack::kStreamOk) return Failed("decompress", rc);
  return WriteWholeFile(args[3], {out.data(), outLen}) ? 0 : 1;
}

}  // namespace packtool
