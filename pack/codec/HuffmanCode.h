// Huffman codes of the encoder: code lengths limited to a maximum, and canonical codewords.
//
// BuildCodeLengths() gives each symbol with a nonzero frequency a code length of at most
// `maxLength` bits, minimising the coded size under that limit closely (a Huffman code, then
// the deepest leaves lifted and the tree rebalanced if the limit is exceeded). The result is
// always a complete code of at least two codewords: when fewer than two symbols occur, the
// lowest unused symbols get a length so that strict decoders accept it. Symbols with zero
// frequency get length 0. `numSymbols` is at most 288 and at least 2.
//
// AssignCodewords() turns lengths into canonical codewords, bit-reversed so that they can be
// written least significant bit first. Pure functions, thread-safe.
#pragma once

#include <cstdint>

namespace pack::codec {

void BuildCodeLengths(const uint32_t* frequencies, unsigned numSymbols, unsigned maxLength,
                      uint8_t* lengths);

void AssignCodewords(const uint8_t* lengths, unsigned numSymbols, uint16_t* codewords);

}  // namespace pack::codec
