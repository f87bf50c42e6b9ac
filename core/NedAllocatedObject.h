// Base of the launcher's own containers and of the larger objects built on them.
//
// Marks an object as allocated through the program's allocation policy: the ordinary heap,
// retried through the installed out-of-memory handler, and no object at all (a null pointer
// from `new`) when memory finally cannot be had, instead of an exception.
#pragma once

#include <cstddef>
#include <new>

namespace core {

class NedAllocatedObject {
 public:
  static void* operator new(std::size_t size) noexcept;
  static void* operator new[](std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
  // The explicit nothrow forms mean the same; declared so `new (std::nothrow)` still compiles.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size);
  }
  static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new[](size);
  }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
  static void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete[](p); }
};

}  // namespace core
