// EmbeddedResource: one item of the resource bundle built into the launcher's executable.
//
// Items are found by a resource type and a numeric id, as the launcher names them ("BIN",
// 1098 is the string table); resources/launcher.gresource.xml lists what the bundle holds.
// An item that is not in the bundle gives an absent resource. The bytes belong to the object
// and stay valid, unchanged, for its lifetime; they are exactly the stored file, with no
// terminator added. Find is thread-safe; one object belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct _GBytes;

namespace resources {

class EmbeddedResource {
 public:
  static EmbeddedResource Find(std::string_view type, uint32_t id);

  EmbeddedResource() = default;
  ~EmbeddedResource();
  EmbeddedResource(EmbeddedResource&& other) noexcept;
  EmbeddedResource& operator=(EmbeddedResource&& other) noexcept;
  EmbeddedResource(const EmbeddedResource&) = delete;
  EmbeddedResource& operator=(const EmbeddedResource&) = delete;

  bool IsPresent() const { return m_bytes != nullptr; }
  // The stored bytes; empty when the item is absent.
  std::span<const uint8_t> Bytes() const;

 private:
  explicit EmbeddedResource(_GBytes* bytes) : m_bytes(bytes) {}

  _GBytes* m_bytes = nullptr;
};

}  // namespace resources
