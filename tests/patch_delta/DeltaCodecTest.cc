// The delta codec: files rebuilt exactly from their old bytes for the edits game updates make,
// and deltas from the network refused with their cause, never decoded past the listed size.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "patch/DeltaCodec.h"

namespace patch_delta {
namespace {

using Bytes = std::vector<uint8_t>;

// Makes deltas with MakeDelta, rebuilds files from them with ApplyDelta, and compares both the
// bytes and the status. Noise supplies the input: the same size and seed give the same bytes, and
// as they hardly compress, a short delta can only come from copying out of the base. One test runs
// a table of edits, another a table of spoiled deltas and wrong sizes. Output buffers there carry
// 0xee beyond the listed size, so that a write past it shows.
Bytes Noise(size_t size, uint32_t seed) {
  Bytes bytes(size);
  // The shifts below never leave a state of zero, so the start must not be zero; the + 1 takes
  // care of seed 0.
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

struct EditCase {
  const char* what;
  std::function<Bytes(const Bytes&)> edit;
  size_t mostDeltaBytes;  // a delta of this edit is at most this long
};

// The edits index up to offset 150000 and rely on the 200000-byte base that the test passes in.
// The limits leave room for new bytes and little else.
const EditCase kEdits[] = {
    {"bytes changed in place",
     [](Bytes b) {
       for (size_t at : {10u, 5000u, 150000u}) b[at] ^= 0xff;
       return b;
     },
     200},
    {"range inserted",
     [](Bytes b) {
       // Another seed than the base's, so these 1000 bytes have no match there and must travel in
       // the delta: hence a limit of 1200 where a pure move gets 100.
       const Bytes inserted = Noise(1000, 7);
       b.insert(b.begin() + 70000, inserted.begin(), inserted.end());
       return b;
     },
     1200},
    {"range removed", [](Bytes b) { return b.erase(b.begin() + 1000, b.begin() + 9000), b; }, 100},
    {"ranges moved",
     [](const Bytes& b) {
       Bytes moved(b.begin() + 100000, b.end());
       moved.insert(moved.end(), b.begin(), b.begin() + 100000);
       return moved;
     },
     100},
    {"emptied", [](const Bytes&) { return Bytes(); }, 20},
};

class DeltaEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(DeltaEditTest, RebuildsTheNewBytesFromTheOld) {
  const Bytes base = Noise(200000, 1);
  const Bytes target = GetParam().edit(base);
  Bytes delta;
  ASSERT_EQ(patch::MakeDelta(base, target, patch::kDeltaLevel, &delta), patch::DeltaStatus::kOk);
  EXPECT_LE(delta.size(), GetParam().mostDeltaBytes);
  // One byte more than the listed size. ApplyDelta gets the whole buffer and the size separately,
  // so a larger buffer has to be accepted and its last byte left alone.
  Bytes out(target.size() + 1, 0xee);
  ASSERT_EQ(patch::ApplyDelta(base, delta, target.size(), out), patch::DeltaStatus::kOk);
  EXPECT_TRUE(std::equal(target.begin(), target.end(), out.begin()));
  EXPECT_EQ(out.back(), 0xee) << "nothing written past the listed size";
}

INSTANTIATE_TEST_SUITE_P(Edits, DeltaEditTest, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "range inserted" becomes rangeinserted. Two cases that
                             // differ only in other characters would clash. The cast is needed
                             // because isalnum is undefined for negative values.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST(DeltaCodecTest, NewFileFromAnEmptyBase) {
  const Bytes target = Noise(5000, 3);
  Bytes delta;
  ASSERT_EQ(patch::MakeDelta({}, target, 3, &delta), patch::DeltaStatus::kOk);
  Bytes out(target.size());
  ASSERT_EQ(patch::ApplyDelta({}, delta, target.size(), out), patch::DeltaStatus::kOk);
  EXPECT_EQ(out, target);
}

// Hostile deltas: each refused with its status, the output never written past its size.
TEST(DeltaCodecTest, RefusesHostileDeltas) {
  const Bytes base = Noise(100000, 1);
  Bytes target = base;
  // One changed byte in noise leaves a delta that is nearly all copies from the base, which is
  // what makes the row with a 10-byte base fail.
  target[500] ^= 1;
  Bytes delta;
  ASSERT_EQ(patch::MakeDelta(base, target, 3, &delta), patch::DeltaStatus::kOk);
  // Each half is a valid frame by itself, and zstd's simple decode would take them one after the
  // other, so the codec has to refuse the second one itself.
  Bytes twoFrames = delta;
  twoFrames.insert(twoFrames.end(), delta.begin(), delta.end());
  Bytes truncated(delta.begin(), delta.begin() + static_cast<std::ptrdiff_t>(delta.size() / 2));
  Bytes damaged = delta;
  damaged[damaged.size() / 2] ^= 0xff;
  // The two flips hit different bytes as long as the delta is longer than four bytes; on the same
  // byte the second would undo the first.
  damaged[damaged.size() - 2] ^= 0xff;
  const struct {
    const char* what;
    Bytes delta;
    uint64_t expected;
    Bytes base;
    patch::DeltaStatus status;
  } cases[] = {
      {"empty", {}, target.size(), base, patch::DeltaStatus::kNotOneFrame},
      {"not zstd", Bytes(64, 'x'), target.size(), base, patch::DeltaStatus::kNotOneFrame},
      {"truncated", truncated, target.size(), base, patch::DeltaStatus::kNotOneFrame},
      {"two frames", twoFrames, target.size(), base, patch::DeltaStatus::kNotOneFrame},
      {"listed size smaller", delta, target.size() - 1, base, patch::DeltaStatus::kWrongSize},
      {"listed size larger", delta, target.size() + 1, base, patch::DeltaStatus::kWrongSize},
      {"listed size past the cap", delta, patch::kMaxDeltaFile + 1, base,
       patch::DeltaStatus::kTooLarge},
      {"base shorter than its matches", delta, target.size(), Bytes(10, 0),
       patch::DeltaStatus::kBadData},
  };
  for (const auto& c : cases) {
    // Bounded by the target's size so that the row past the cap does not allocate that much: it
    // gets 100001 + 16 bytes. The last 16 are the guard and stay outside room.
    Bytes out(std::min<uint64_t>(c.expected, target.size() + 1) + 16, 0xee);
    const std::span<uint8_t> room(out.data(), std::min<uint64_t>(c.expected, out.size() - 16));
    EXPECT_EQ(patch::ApplyDelta(c.base, c.delta, c.expected, room), c.status) << c.what;
    for (size_t i = room.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xee) << c.what;
  }
  // A damaged body either fails to decode or rebuilds other bytes, which the caller's CRC-32C
  // refuses; it never writes past the listed size.
  Bytes out(target.size() + 1, 0xee);
  const patch::DeltaStatus status =
      patch::ApplyDelta(base, damaged, target.size(), std::span(out.data(), target.size()));
  EXPECT_TRUE(status != patch::DeltaStatus::kOk ||
              !std::equal(target.begin(), target.end(), out.begin()));
  EXPECT_EQ(out.back(), 0xee);
}

}  // namespace
}  // namespace patch_delta
