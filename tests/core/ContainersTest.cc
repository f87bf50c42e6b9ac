/*
 * Pins down how List grows and shrinks and how TinyMap hashes, stores and removes keys. The list
 * tests check exact capacities, so a change of growth policy fails them. The map tests go from
 * known hash values to a computed collision and then to thousands of keys with half of them
 * removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/List.h"
#include "core/TextCodec.h"
#include "core/TinyMap.h"

namespace core {
namespace {

TEST(List, GrowsTo16ThenDoubles) {
  List<int*> list;
  std::vector<int32_t> capacities{list.Capacity()};
  // Appends 1, 17, 33 and 65 are the ones that must grow the list, so 65 is the fewest that
  // reaches 128.
  for (int i = 0; i < 65; ++i) {
    list.Append(nullptr);
    if (capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{0, 16, 32, 64, 128}));
}

TEST(List, InsertRemoveReserveSetCount) {
  List<Tinystr> list;
  for (const char16_t* s : {u"a", u"c", u"d"}) list.Append(Tinystr(s));
  list.InsertAt(1, Tinystr(u"b"));
  // An index equal to the count is allowed and appends.
  list.InsertAt(4, Tinystr(u"e"));
  list.RemoveAt(0);
  std::string joined;
  for (const Tinystr& s : list) joined += ToNarrow(s.Text());
  EXPECT_EQ(joined, "bcde");
  // Reserving less than the count drops the tail: b and c remain of bcde.
  list.Reserve(2);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(ToNarrow(list[1].Text()), "c");
  // SetCount allocates exactly what is asked, 40 rather than the 64 that appending would reach,
  // and a count of 0 gives the storage back.
  list.SetCount(40);
  EXPECT_EQ(list.Count(), 40);
  EXPECT_EQ(list.Capacity(), 40);
  list.SetCount(0);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(TinyMap, HashIsFnv1OverCodeUnits) {
  EXPECT_EQ(TinyMap<void*>::Hash(u""), 0x811C9DC5u);
  // FNV-1 multiplies before the xor: the basis times the prime is 0x050C5D1F, and xor with 0x61
  // gives 0x050C5D7E. The reverse order would give another value.
  EXPECT_EQ(TinyMap<void*>::Hash(u"a"), 0x050C5D7Eu);
}

// Two different two-unit keys with the same FNV-1 hash: keys "a b" and "a' b'" collide when the
// products (basis * prime ^ a) * prime agree in their upper 16 bits, since b and b' can then
// absorb the lower ones.
std::pair<std::u16string, std::u16string> CollidingKeys() {
  const uint32_t start = 0x811C9DC5u * 16777619u;
  std::unordered_map<uint32_t, char16_t> byUpperBits;
  // Starts at 1 because a zero unit would end the key when it is passed as a C string.
  for (uint32_t a = 1; a < 0x10000; ++a) {
    const uint32_t v = (start ^ a) * 16777619u;
    // Stores the first unit seen for each upper half; a failed emplace means that an earlier,
    // different unit shares it.
    auto [it, fresh] = byUpperBits.emplace(v >> 16, static_cast<char16_t>(a));
    if (fresh) continue;
    const uint32_t other = (start ^ it->second) * 16777619u;
    // The stored unit is paired with 1, so its hash is other ^ 1. Solving v ^ b = other ^ 1 gives
    // b, which fits 16 bits because the upper halves cancel.
    const auto b = static_cast<char16_t>(1 ^ ((v ^ other) & 0xFFFF));
    if (b == 0) continue;
    return {std::u16string{it->second, u'\x01'}, std::u16string{static_cast<char16_t>(a), b}};
  }
  return {};
}

TEST(TinyMap, KeysSharingAHashAreBothFoundInEitherOrder) {
  const auto [k1, k2] = CollidingKeys();
  ASSERT_FALSE(k1.empty());
  ASSERT_EQ(HashKey(k1.c_str()), HashKey(k2.c_str()));
  for (bool reversed : {false, true}) {
    TinyMap<Tinystr> map;
    // Each key keeps its own value in both orders, so a lookup that stopped at the hash would
    // return the wrong one.
    map.FindOrInsert((reversed ? k2 : k1).c_str())->value.Assign(reversed ? u"2" : u"1");
    map.FindOrInsert((reversed ? k1 : k2).c_str())->value.Assign(reversed ? u"1" : u"2");
    ASSERT_NE(map.Find(k1.c_str()), nullptr);
    ASSERT_NE(map.Find(k2.c_str()), nullptr);
    EXPECT_EQ(ToNarrow(map.Find(k1.c_str())->value.Text()), "1");
    EXPECT_EQ(ToNarrow(map.Find(k2.c_str())->value.Text()), "2");
    map.Remove(k1.c_str());
    EXPECT_EQ(map.Find(k1.c_str()), nullptr);
    EXPECT_NE(map.Find(k2.c_str()), nullptr);
  }
}

TEST(TinyMap, FindOrInsertKeepsExistingValue) {
  TinyMap<int*> map;
  int value = 7;
  map.FindOrInsert(u"key")->value = &value;
  auto* again = map.FindOrInsert(u"key");
  EXPECT_EQ(again->value, &value);
  // The null result also shows that a new node starts with a null pointer value.
  EXPECT_EQ(map.FindOrInsert(u"KEY")->value, nullptr);  // keys are case-sensitive
}

TEST(TinyMap, ManyKeysStayOrderedAndFindable) {
  TinyMap<Tinystr> map;
  std::vector<std::u16string> keys;
  for (int i = 0; i < 5000; ++i) {
    // 7919 shares no factor with 5000, so the products modulo 5000 visit every number once in
    // scattered order: 0, 2919, 838 and so on.
    keys.push_back(ToWide("data\\file" + std::to_string(i * 7919 % 5000) + ".bin"));
    map.FindOrInsert(keys.back().c_str())->value.Assign(keys.back());
  }
  for (size_t i = 0; i < keys.size(); i += 2) map.Remove(keys[i].c_str());
  for (size_t i = 0; i < keys.size(); ++i) {
    auto* node = map.Find(keys[i].c_str());
    if (i % 2 == 0) {
      EXPECT_EQ(node, nullptr);
    } else {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->value.View(), keys[i]);
    }
  }
  map.Clear();
  // keys[1] survived the removals, so only Clear can have taken it out.
  EXPECT_EQ(map.Find(keys[1].c_str()), nullptr);
  EXPECT_EQ(map.BucketCount(), 17);
}

}  // namespace
}  // namespace core
