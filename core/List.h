// List: the launcher's growable array of pointers or values.
//
// Grows its capacity to 16 on the first element and doubles it afterwards; Reserve and
// SetCount set it exactly. A List never deletes what pointer elements point to: the owner of
// a list of owned pointers deletes them itself, from the last element to the first, and then
// empties the list. A List of Tinystr keeps the strings in its array, so growing copies them.
// When memory runs out the list keeps its old array and the operation has no effect. Not
// thread-safe.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <utility>

#include "core/NedAllocatedObject.h"

namespace core {

template <typename T>
class List : public NedAllocatedObject {
 public:
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  virtual ~List() { delete[] m_items; }

  int32_t Count() const { return m_count; }
  int32_t Capacity() const { return m_capacity; }
  T& operator[](int32_t i) {
    assert(i >= 0 && i < m_count);
    return m_items[i];
  }
  const T& operator[](int32_t i) const {
    assert(i >= 0 && i < m_count);
    return m_items[i];
  }
  T* begin() { return m_items; }
  T* end() { return m_items + m_count; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_count; }

  bool Append(T element) {
    if (m_count == m_capacity && !Reserve(m_capacity == 0 ? 16 : m_capacity * 2)) return false;
    m_items[m_count++] = std::move(element);
    return true;
  }

  // Sets the capacity to exactly `n`, keeping the first min(count, n) elements.
  bool Reserve(int32_t n) {
    T* fresh = n > 0 ? new (std::nothrow) T[n]() : nullptr;
    if (n > 0 && fresh == nullptr) return false;
    const int32_t keep = std::min(m_count, n);
    std::move(m_items, m_items + keep, fresh);
    delete[] m_items;
    m_items = fresh;
    m_capacity = n;
    m_count = keep;
    return true;
  }

  // n = 0 frees the array; otherwise grows the capacity to n if needed and sets the count.
  bool SetCount(int32_t n) {
    if (n <= 0) {
      Empty();
      return true;
    }
    if (n > m_capacity && !Reserve(n)) return false;
    m_count = n;
    return true;
  }

  bool InsertAt(int32_t position, T element) {
    assert(position >= 0 && position <= m_count);
    if (m_count == m_capacity && !Reserve(m_capacity == 0 ? 16 : m_capacity * 2)) return false;
    std::move_backward(m_items + position, m_items + m_count, m_items + m_count + 1);
    m_items[position] = std::move(element);
    ++m_count;
    return true;
  }

  void RemoveAt(int32_t position) {
    assert(position >= 0 && position < m_count);
    std::move(m_items + position + 1, m_items + m_count, m_items + position);
    --m_count;
    m_items[m_count] = T();
  }

  void Empty() {
    delete[] m_items;
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
  }

 private:
  T* m_items = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};

// Deletes every owned element from the last to the first, clearing each slot, then empties
// the list: the ownership rule of the launcher's lists of owned pointers.
template <typename P>
void DeleteAll(List<P*>& list) {
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    delete list[i];
    list[i] = nullptr;
  }
  list.Empty();
}

}  // namespace core
