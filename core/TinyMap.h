// TinyMap: the launcher's hash map from UTF-16 keys to pointers or strings.
//
// 17 buckets chosen by the 32-bit FNV-1 hash of the key modulo the bucket count; each bucket
// is an array of nodes ordered by ascending hash and searched by bisection, then by comparing
// the keys of the nodes that share the hash, code unit by code unit. The map owns its buckets,
// nodes and keys (and Tinystr values) but never what pointer values point to. There is no
// iteration: users that need the elements in order keep a List beside the map. Lookups record
// the hash and the found position (lastHash, lastIndex), so even Find changes the map's state.
// Each bucket keeps its nodes' hashes beside them in an array of their own: the bisection
// reads a few cache lines instead of one node (a cache miss) per step, which was most of a
// lookup in maps of 20,000 files. Not thread-safe.
#pragma once

#include <cstdint>
#include <new>

#include "core/List.h"
#include "core/NedAllocatedObject.h"
#include "core/TextCodec.h"
#include "core/Tinystr.h"

namespace core {

// 32-bit FNV-1 (multiply, then exclusive-or) over the UTF-16 code units up to the NUL.
inline uint32_t HashKey(const char16_t* key) {
  uint32_t hash = 0x811C9DC5u;
  for (const char16_t* p = key; p && *p; ++p) hash = (hash * 16777619u) ^ *p;
  return hash;
}

template <typename T>
struct defNode : NedAllocatedObject {
  uint32_t hash = 0;
  Tinystr key;
  T value{};
};

template <typename T>
struct defTable : NedAllocatedObject {
  virtual ~defTable() { DeleteAll(nodes); }
  int32_t lastIndex = 0;
  List<defNode<T>*> nodes;
  List<uint32_t> hashes;  // hashes[i] == nodes[i]->hash
};

template <typename T>
class TinyMap : public NedAllocatedObject {
 public:
  static constexpr int32_t kDefaultBuckets = 17;
  using Node = defNode<T>;

  TinyMap() { SetBucketCount(kDefaultBuckets); }
  TinyMap(const TinyMap&) = delete;
  TinyMap& operator=(const TinyMap&) = delete;
  virtual ~TinyMap() { DeleteAll(m_buckets); }

  static uint32_t Hash(const char16_t* key) { return HashKey(key); }
  uint32_t LastHash() const { return m_lastHash; }
  int32_t BucketCount() const { return m_buckets.Count(); }

  // The node holding `key`, or null.
  Node* Find(const char16_t* key) {
    int32_t position;
    return Lookup(key, &position);
  }

  // The node holding `key`; a new node with an empty value, inserted in hash order, when
  // there is none. Null only when memory runs out.
  Node* FindOrInsert(const char16_t* key) {
    int32_t position;
    if (Node* found = Lookup(key, &position)) return found;
    if (m_buckets.Count() == 0) return nullptr;
    defTable<T>*& bucket = m_buckets[static_cast<int32_t>(m_lastHash % m_buckets.Count())];
    if (bucket == nullptr) bucket = new defTable<T>;
    Node* node = bucket ? new Node : nullptr;
    if (node == nullptr) return nullptr;
    node->hash = m_lastHash;
    node->key.Assign(key ? key : u"");
    if (!bucket->hashes.InsertAt(position, m_lastHash)) {
      delete node;
      return nullptr;
    }
    if (!bucket->nodes.InsertAt(position, node)) {
      bucket->hashes.RemoveAt(position);
      delete node;
      return nullptr;
    }
    return node;
  }

  void Remove(const char16_t* key) {
    int32_t position;
    if (Lookup(key, &position) == nullptr) return;
    defTable<T>* bucket = m_buckets[static_cast<int32_t>(m_lastHash % m_buckets.Count())];
    delete bucket->nodes[bucket->lastIndex];
    bucket->nodes.RemoveAt(bucket->lastIndex);
    bucket->hashes.RemoveAt(bucket->lastIndex);
  }

  void Clear() { SetBucketCount(m_buckets.Count()); }

  void SetBucketCount(int32_t n) {
    DeleteAll(m_buckets);
    for (int32_t i = 0; i < n; ++i) m_buckets.Append(nullptr);
  }

 private:
  // Finds `key`; on a miss, `*insertAt` is the position after the nodes whose hash is not
  // greater than the key's, which keeps the bucket ordered.
  Node* Lookup(const char16_t* key, int32_t* insertAt) {
    m_lastHash = HashKey(key);
    *insertAt = 0;
    if (m_buckets.Count() == 0) return nullptr;
    defTable<T>* bucket = m_buckets[static_cast<int32_t>(m_lastHash % m_buckets.Count())];
    if (bucket == nullptr) return nullptr;
    const List<Node*>& nodes = bucket->nodes;
    const List<uint32_t>& hashes = bucket->hashes;
    // Bisection for the first node whose hash is not below the key's.
    int32_t low = 0;
    int32_t high = hashes.Count();
    while (low < high) {
      const int32_t mid = low + (high - low) / 2;
      if (hashes[mid] < m_lastHash) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    const std::u16string_view wanted(key ? key : u"", WideLength(key));
    int32_t i = low;
    for (; i < hashes.Count() && hashes[i] == m_lastHash; ++i) {
      if (nodes[i]->key.View() == wanted) {
        bucket->lastIndex = i;
        return nodes[i];
      }
    }
    *insertAt = i;
    return nullptr;
  }

  uint32_t m_lastHash = 0;
  List<defTable<T>*> m_buckets;
};

}  // namespace core
