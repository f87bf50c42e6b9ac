#include "pack/codec/HuffmanCode.h"

#include <algorithm>

#include "pack/codec/StreamFormat.h"

namespace pack::codec {
namespace {

constexpr unsigned kMaxSymbols = kNumLitlenSymbols;

// Depths of the leaves of a Huffman tree over weights sorted ascending, built with the
// two-queue method: leaves and internal nodes are both taken in nondecreasing weight order.
void HuffmanDepths(const uint32_t* weights, unsigned n, uint8_t* depths) {
  uint64_t nodeWeight[2 * kMaxSymbols];
  uint16_t parent[2 * kMaxSymbols];
  unsigned leaf = 0;
  unsigned internal = n;
  const unsigned root = 2 * n - 2;
  for (unsigned k = n; k <= root; ++k) {
    uint64_t sum = 0;
    for (int pick = 0; pick < 2; ++pick) {
      unsigned node;
      if (leaf < n && (internal >= k || weights[leaf] <= nodeWeight[internal])) {
        node = leaf++;
        nodeWeight[node] = weights[node];
      } else {
        node = internal++;
      }
      sum += nodeWeight[node];
      parent[node] = static_cast<uint16_t>(k);
    }
    nodeWeight[k] = sum;
  }
  uint8_t nodeDepth[2 * kMaxSymbols];
  nodeDepth[root] = 0;
  for (unsigned k = root; k-- > 0;) nodeDepth[k] = static_cast<uint8_t>(nodeDepth[parent[k]] + 1);
  for (unsigned k = 0; k < n; ++k) depths[k] = nodeDepth[k];
}

// Moves leaves deeper than maxLength up to it, then restores the Kraft sum to exactly one by
// pushing the deepest shallower leaf one level down next to one of the lifted leaves; each step
// removes one unit of 2^-maxLength. The counts stay a complete code with the same leaves.
void LimitDepths(unsigned* countPerLength, unsigned maxLength) {
  for (unsigned len = maxLength + 1; len <= 2 * kMaxSymbols; ++len) {
    countPerLength[maxLength] += countPerLength[len];
    countPerLength[len] = 0;
  }
  uint64_t kraft = 0;
  for (unsigned len = 1; len <= maxLength; ++len) {
    kraft += uint64_t{countPerLength[len]} << (maxLength - len);
  }
  const uint64_t full = uint64_t{1} << maxLength;
  while (kraft > full) {
    unsigned len = maxLength - 1;
    while (countPerLength[len] == 0) --len;
    --countPerLength[len];
    countPerLength[len + 1] += 2;
    --countPerLength[maxLength];
    --kraft;
  }
}

}  // namespace

void BuildCodeLengths(const uint32_t* frequencies, unsigned numSymbols, unsigned maxLength,
                      uint8_t* lengths) {
  uint16_t symbols[kMaxSymbols];
  unsigned n = 0;
  for (unsigned s = 0; s < numSymbols; ++s) {
    lengths[s] = 0;
    if (frequencies[s] != 0) symbols[n++] = static_cast<uint16_t>(s);
  }
  if (n < 2) {
    // One or no symbol: two codewords of one bit, the second on an unused symbol.
    if (n == 1) lengths[symbols[0]] = 1;
    for (unsigned s = 0; n < 2 && s < numSymbols; ++s) {
      if (lengths[s] == 0) {
        lengths[s] = 1;
        ++n;
      }
    }
    return;
  }
  // By frequency, ties by symbol: one key per symbol, sorted without extra memory.
  uint64_t keys[kMaxSymbols];
  for (unsigned i = 0; i < n; ++i) keys[i] = (uint64_t{frequencies[symbols[i]]} << 16) | symbols[i];
  std::sort(keys, keys + n);
  uint32_t weights[kMaxSymbols];
  for (unsigned i = 0; i < n; ++i) {
    symbols[i] = static_cast<uint16_t>(keys[i]);
    weights[i] = static_cast<uint32_t>(keys[i] >> 16);
  }
  uint8_t depths[kMaxSymbols];
  HuffmanDepths(weights, n, depths);

  unsigned countPerLength[2 * kMaxSymbols + 1] = {};
  for (unsigned i = 0; i < n; ++i) ++countPerLength[depths[i]];
  LimitDepths(countPerLength, maxLength);

  // Longest codes to the rarest symbols.
  unsigned i = 0;
  for (unsigned len = maxLength; len >= 1; --len) {
    for (unsigned c = 0; c < countPerLength[len]; ++c)
      lengths[symbols[i++]] = static_cast<uint8_t>(len);
  }
}

void AssignCodewords(const uint8_t* lengths, unsigned numSymbols, uint16_t* codewords) {
  unsigned count[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < numSymbols; ++s) ++count[lengths[s]];
  count[0] = 0;
  unsigned next[kMaxCodeLength + 1] = {};
  unsigned code = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (unsigned s = 0; s < numSymbols; ++s) {
    const unsigned len = lengths[s];
    unsigned c = len != 0 ? next[len]++ : 0;
    unsigned reversed = 0;
    for (unsigned b = 0; b < len; ++b) {
      reversed = (reversed << 1) | (c & 1);
      c >>= 1;
    }
    codewords[s] = static_cast<uint16_t>(reversed);
  }
}

}  // namespace pack::codec
