#include "core/CCrc32.h"

#include <memory>
#include <new>

#include "core/crc32c/Crc32c.h"
#include "platform/File.h"

namespace core {

CCrc32::CCrc32() {
  crc32c::ChosenPath();
}

uint32_t CCrc32::Crc32cBuffer(const void* data, size_t length) const {
  return crc32c::Extend(0, static_cast<const uint8_t*>(data), length);
}

int CCrc32::Crc32cFile(std::string_view path, uint32_t* crc) const {
  if (path.empty()) return kFileOk;
  platform::File file = platform::File::Open(path, platform::File::Mode::kRead);
  if (!file.IsOpen()) return kFileUnreadable;
  // One reused buffer that stays in cache: an 84 MB file streams at about 10 GB/s, where reading
  // it whole into a fresh allocation ran at 0.2 GB/s, paying a page fault for every 4 KiB of new
  // memory (bench/crc32c). Memory use stays bounded too.
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kFileChunk]);
  if (!chunk) return kFileUnreadable;
  uint32_t value = 0;
  for (;;) {
    const int64_t got = file.Read(chunk.get(), kFileChunk);
    if (got < 0) return kFileUnreadable;
    value = crc32c::Extend(value, chunk.get(), static_cast<size_t>(got));
    if (static_cast<size_t>(got) < kFileChunk) break;
  }
  *crc = value;
  return kFileOk;
}

}  // namespace core
