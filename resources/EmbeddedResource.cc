/*
 * Looks up an item in the compiled-in GResource bundle by a path made from type and id, and holds
 * one GBytes reference to it. That reference passes along on a move and is released by the
 * destructor or by assignment.
 */
#include "resources/EmbeddedResource.h"

#include <gio/gio.h>

#include <string>
#include <utility>

// Made by glib-compile-resources from launcher.gresource.xml. Calling it explicitly also keeps
// the bundle's object file in every link that uses this library.
extern "C" GResource* launcher_bundle_get_resource(void);

namespace resources {

EmbeddedResource EmbeddedResource::Find(std::string_view type, uint32_t id) {
  const std::string path = "/launcher/" + std::string(type) + "/" + std::to_string(id);
  // Type "BIN" and id 1098 give "/launcher/BIN/1098". A failed lookup returns null, which becomes
  // the absent resource.
  GBytes* bytes = g_resource_lookup_data(launcher_bundle_get_resource(), path.c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  return EmbeddedResource(bytes);
}

EmbeddedResource::~EmbeddedResource() {
  if (m_bytes) g_bytes_unref(m_bytes);
}

EmbeddedResource::EmbeddedResource(EmbeddedResource&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)) {}

EmbeddedResource& EmbeddedResource::operator=(EmbeddedResource&& other) noexcept {
  // Without this test, a self-move would release the bytes and then keep the dangling pointer.
  if (this != &other) {
    if (m_bytes) g_bytes_unref(m_bytes);
    m_bytes = std::exchange(other.m_bytes, nullptr);
  }
  return *this;
}

std::span<const uint8_t> EmbeddedResource::Bytes() const {
  if (m_bytes == nullptr) return {};
  gsize size = 0;
  const void* data = g_bytes_get_data(m_bytes, &size);
  return {static_cast<const uint8_t*>(data), size};
}

}  // namespace resources
