// Base of the launcher's own containers and of the larger objects built on them.
//
// Marks an object as allocated through the program's allocation policy: the ordinary heap,
// retried through the installed out-of-memory handler, and no object at all (a null pointer
// from `new`) when memory finally cannot be had, instead of an exception.
#pragma once

#include <cstddef>

namespace core {

class NedAllocatedObject {
 public:
  static void* operator new(std::size_t size) noexcept;
  static void* operator new[](std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
};

}  // namespace core
