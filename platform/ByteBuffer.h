// ByteBuffer: a byte vector for buffers that are filled right after they are sized (a whole
// file read, a decoder's output). New elements are left uninitialised (zeroing them was a
// pass over every page before the real one), and buffers of kBigAllocationBytes or more come
// from platform::AllocateBig, backed by huge pages: first touching 200 MiB of ordinary fresh
// memory, one page fault per 4 KiB, was most of a whole-file decode.
//
// Use it like std::vector<uint8_t>; only sizing differs (no zeroes). Header only; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/BigAllocation.h"

namespace platform {

template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };

  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count >= platform::kBigAllocationBytes / sizeof(T)) {
      if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
      void* memory = platform::AllocateBig(count * sizeof(T));
      if (memory == nullptr) throw std::bad_alloc();
      return static_cast<T*>(memory);
    }
    return std::allocator<T>::allocate(count);
  }
  void deallocate(T* memory, size_t count) noexcept {
    if (count >= platform::kBigAllocationBytes / sizeof(T)) {
      platform::FreeBig(memory, count * sizeof(T));
    } else {
      std::allocator<T>::deallocate(memory, count);
    }
  }

  // Growth without a value: default-initialised, which for bytes is nothing at all.
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

using ByteBuffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

}  // namespace platform
