#include "core/NedAllocatedObject.h"

#include <new>

namespace core {

void* NedAllocatedObject::operator new(std::size_t size) noexcept {
  return ::operator new(size, std::nothrow);
}

void* NedAllocatedObject::operator new[](std::size_t size) noexcept {
  return ::operator new[](size, std::nothrow);
}

void NedAllocatedObject::operator delete(void* p) noexcept {
  ::operator delete(p);
}

void NedAllocatedObject::operator delete[](void* p) noexcept {
  ::operator delete[](p);
}

}  // namespace core
