// Reading entries back on several threads: PackEntryReader's statuses and checksums, the
// ordered results of ChecksumAhead (with and without threads, stopped midway), and a pack check
// over more entries than the look-ahead holds, removing the damaged ones in entry order.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pack/ChecksumAhead.h"
#include "pack/PackEntryReader.h"
#include "tests/pack/PackFixture.h"

namespace pack_test {
namespace {

using pack::ChecksumAhead;
using pack::ChecksumJob;
using pack::PackEntryReader;
using Status = PackEntryReader::Status;

std::string EntryName(int i) {
  return "e" + std::to_string(i) + ".txt";
}

std::string EntryBytes(int i) {
  return TextBytes(100 + static_cast<size_t>(i % 50) * 97) + std::to_string(i);
}

TEST_F(PackTest, ReaderGivesEachRecordsStatusAndChecksum) {
  struct Case {
    const char* name;
    Status status;
    std::string crcOf;  // the bytes whose CRC-32C is expected
  };
  HandPack hand;
  hand.Add("", "sound.txt", TextBytes(5000));
  Record missingSplit = hand.Add("", "missing.txt", "abc");
  Record beyond = hand.Add("", "beyond.txt", "defg");
  Record impossible = hand.Add("", "impossible.txt", "hij");
  Record longer = hand.Add("", "longer.txt", "klmno");
  Record deleted = hand.Add("", "deleted.txt", "pq");
  Record unlisted = hand.Add("", "unlisted.txt", "rs");
  missingSplit.splitNo = 2;
  hand.splitList.push_back({2, 0, 0});  // listed, but its file is missing
  beyond.storedSize += 1000;
  impossible.storedSize = 0;
  longer.size += 3;
  deleted.seqNo = -1;
  unlisted.splitNo = 9;
  for (const Record* r : {&missingSplit, &beyond, &impossible, &longer, &deleted, &unlisted}) {
    hand.index.replace(r->recordOffset, 592, RecordBytes(*r));
  }
  hand.Write(temp);
  ASSERT_TRUE(Open());

  const Case cases[] = {
      {"sound.txt", Status::kOk, TextBytes(5000)},
      {"missing.txt", Status::kNoData, std::string(3, '\0')},
      {"beyond.txt", Status::kOutOfRange, std::string(4, '\0')},
      {"impossible.txt", Status::kOutOfRange, "(none: 0)"},
      {"longer.txt", Status::kWrongSize, "klmno" + std::string(3, '\0')},
      {"deleted.txt", Status::kNoData, std::string(2, '\0')},
      {"unlisted.txt", Status::kNoData, std::string(2, '\0')},
  };
  PackEntryReader reader(ctrl);
  for (int32_t i = 0; i < ctrl.Entries().Count(); ++i) {
    const Case& c = cases[i];
    const pack::PkgFileInfo& entry = *ctrl.Entries()[i];
    ASSERT_EQ(entry.name, c.name);
    const PackEntryReader::Checksum got = reader.EntryCrc(entry);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.crc, c.status == Status::kOutOfRange && entry.storedSize == 0 ? 0 : Crc(c.crcOf))
        << c.name;
  }
  EXPECT_EQ(core::ToNarrow(PackEntryReader::Message(Status::kOutOfRange, *ctrl.Entries()[2])),
            "beyond.txt record does not fit split 1");
  EXPECT_TRUE(PackEntryReader::Message(Status::kNoData, *ctrl.Entries()[1]).empty());
}

// A damaged stream counts its undecoded bytes as zeros, as the controller's checksum does.
TEST_F(PackTest, ReaderChecksumOfADamagedStreamIsTheControllers) {
  HandPack hand;
  Record damaged = hand.Add("", "damaged.txt", TextBytes(20000));
  hand.splits[0][damaged.dataOffset + damaged.storedSize / 2] ^= 0x55;
  hand.splits[0][damaged.dataOffset + damaged.storedSize / 2 + 1] ^= 0x3c;
  hand.Write(temp);
  ASSERT_TRUE(Open());
  const pack::PkgFileInfo& entry = *ctrl.Entries()[0];
  const PackEntryReader::Checksum got = PackEntryReader(ctrl).EntryCrc(entry);
  uint32_t controllers = 0;
  ASSERT_TRUE(ctrl.FileCrcGet(u"damaged.txt", &controllers));
  EXPECT_NE(got.status, Status::kOk);
  EXPECT_EQ(got.crc, controllers);
}

// Several readers of one pack at once, each on its own thread, all entries in three splits.
TEST_F(PackTest, ReadersOnSeveralThreadsAgree) {
  constexpr int kCount = 300;
  HandPack hand;
  for (int i = 0; i < kCount; ++i) hand.Add("d\\", EntryName(i), EntryBytes(i), 1 + i % 3);
  hand.Write(temp);
  ASSERT_TRUE(Open());
  std::vector<std::vector<uint32_t>> seen(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    auto reader = std::make_shared<PackEntryReader>(ctrl);
    threads.emplace_back([&, t, reader] {
      // Each thread walks the entries from another starting point.
      for (int k = 0; k < kCount; ++k) {
        const int i = (k + static_cast<int>(t) * 77) % kCount;
        const PackEntryReader::Checksum got = reader->EntryCrc(*ctrl.Entries()[i]);
        seen[t].push_back(got.status == Status::kOk ? got.crc : 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < seen.size(); ++t) {
    for (int k = 0; k < kCount; ++k) {
      const int i = (k + static_cast<int>(t) * 77) % kCount;
      ASSERT_EQ(seen[t][k], Crc(EntryBytes(i))) << "thread " << t << " entry " << i;
    }
  }
}

// More jobs than the look-ahead holds, of every kind, taken in order with any number of threads.
TEST_F(PackTest, ChecksumAheadGivesEveryResultInOrder) {
  constexpr int kCount = 2 * ChecksumAhead::kLookAhead + 37;
  HandPack hand;
  for (int i = 0; i < kCount; ++i) hand.Add("", EntryName(i), EntryBytes(i), 1 + i % 2);
  hand.Write(temp);
  for (int i = 0; i < kCount; i += 3) temp.Write("loose/" + EntryName(i), EntryBytes(i + 1));
  ASSERT_TRUE(Open());
  // i % 3: 0 a loose file (missing when i % 9 == 3... see below), 1 an entry, 2 nothing.
  const auto plan = [&](int32_t i) {
    ChecksumJob job;
    if (i % 3 == 0 || i % 9 == 3) {
      job.kind = ChecksumJob::Kind::kFile;
      job.path = "loose/" + EntryName(i);
    } else if (i % 3 == 1) {
      job.kind = ChecksumJob::Kind::kEntry;
      job.entry = *ctrl.Entries()[i];
    }
    return job;
  };
  for (int threads : {0, 1, 2, 5}) {
    SCOPED_TRACE(threads);
    ChecksumAhead ahead(ctrl, kCount, plan, nullptr, threads);
    for (int32_t i = 0; i < kCount; ++i) {
      const pack::ChecksumResult* result = ahead.Take(i);
      ASSERT_NE(result, nullptr) << i;
      if (i % 3 == 2) {
        EXPECT_EQ(result->job.kind, ChecksumJob::Kind::kNone) << i;
      } else if (i % 3 == 1) {
        EXPECT_EQ(result->job.entry.name, EntryName(i));
        EXPECT_EQ(result->value.status, Status::kOk) << i;
        EXPECT_EQ(result->value.crc, Crc(EntryBytes(i))) << i;
      } else {
        EXPECT_EQ(result->job.path, "loose/" + EntryName(i));
        EXPECT_EQ(result->value.status, Status::kOk) << i;
        EXPECT_EQ(result->value.crc, Crc(EntryBytes(i + 1))) << i;
      }
    }
    EXPECT_EQ(ahead.Take(kCount), nullptr);
  }
  // A file that cannot be read is a value, not a stop.
  ChecksumAhead missing(
      ctrl, 1,
      [](int32_t) {
        return ChecksumJob{ChecksumJob::Kind::kFile, {}, "loose/none.txt"};
      },
      nullptr, 2);
  ASSERT_NE(missing.Take(0), nullptr);
  EXPECT_EQ(missing.Take(0)->value.status, Status::kUnreadable);
}

// After a stop no result is made up: every one given is right, and the results end within the
// look-ahead.
TEST_F(PackTest, ChecksumAheadStopsWithoutWrongResults) {
  constexpr int kCount = 3 * ChecksumAhead::kLookAhead;
  HandPack hand;
  for (int i = 0; i < kCount; ++i) hand.Add("", EntryName(i), EntryBytes(i));
  hand.Write(temp);
  ASSERT_TRUE(Open());
  const auto plan = [&](int32_t i) {
    return ChecksumJob{ChecksumJob::Kind::kEntry, *ctrl.Entries()[i], {}};
  };
  for (int threads : {0, 2}) {
    SCOPED_TRACE(threads);
    std::atomic<bool> stop{false};
    ChecksumAhead ahead(ctrl, kCount, plan, &stop, threads);
    int32_t given = 0;
    for (; given < kCount; ++given) {
      if (given == 10) stop = true;
      const pack::ChecksumResult* result = ahead.Take(given);
      if (result == nullptr) break;
      ASSERT_EQ(result->value.crc, Crc(EntryBytes(given))) << given;
    }
    EXPECT_GE(given, 10);
    EXPECT_LT(given, 10 + ChecksumAhead::kLookAhead);
  }
  std::atomic<bool> stopped{true};
  ChecksumAhead before(ctrl, kCount, plan, &stopped, 2);
  EXPECT_EQ(before.Take(0), nullptr);
}

// The check reads on every core but removes, says and reports in entry order.
TEST_F(PackTest, PackCheckOverManyEntriesRemovesTheDamagedInOrder) {
  constexpr int kCount = 2 * ChecksumAhead::kLookAhead + 11;
  HandPack hand;
  std::vector<Record> records;
  for (int i = 0; i < kCount; ++i) records.push_back(hand.Add("", EntryName(i), EntryBytes(i)));
  std::vector<std::string> kept, said;
  for (int i = 0; i < kCount; ++i) {
    Record& r = records[i];
    if (i % 41 == 7) {
      r.crc ^= 0x100;  // decodes, but not to the recorded bytes
    } else if (i % 53 == 5) {
      r.storedSize = static_cast<uint32_t>(hand.splits[0].size());  // runs past the split's end
      said.push_back(EntryName(i) + " record does not fit split 1");
    } else {
      kept.push_back(EntryName(i));
      continue;
    }
    hand.index.replace(r.recordOffset, 592, RecordBytes(r));
  }
  hand.Write(temp);
  ASSERT_TRUE(Open());
  messages.clear();
  int32_t lastProgress = -1;
  bool inOrder = true;
  ctrl.SetProgress([&](int32_t i, int32_t) {
    inOrder = inOrder && i == lastProgress + 1;
    lastProgress = i;
  });
  EXPECT_TRUE(ctrl.PackCheck());
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(lastProgress, kCount - 1);
  EXPECT_EQ(messages, said);
  ASSERT_EQ(ctrl.Entries().Count(), static_cast<int32_t>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(ctrl.Entries()[i]->name, kept[i]) << i;
  EXPECT_EQ(File("pkg/pkg.idx").size(), 292u + 592 * kept.size());
}

}  // namespace
}  // namespace pack_test
