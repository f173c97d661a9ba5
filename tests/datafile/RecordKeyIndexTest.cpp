// The key index: first record wins, exact byte comparison, many keys, repeated keys in
// one bucket.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "datafile/RecordKeyIndex.h"

namespace {

// The index of keys[i] for record i; duplicates as Assign lists them.
void Fill(CRecordKeyIndex& index, const std::vector<QByteArray>& keys, std::vector<int>& duplicates) {
  ASSERT_TRUE(index.Assign(
      int(keys.size()), [&](int i) { return std::string_view(keys[size_t(i)].constData(), size_t(keys[size_t(i)].size())); },
      duplicates));
}

TEST(RecordKeyIndex, FirstRecordWinsAndLookupsAreExact) {
  CRecordKeyIndex index;
  EXPECT_EQ(index.Find("a"), -1);
  std::vector<int> duplicates;
  Fill(index, {"a", "a", "A", "", QByteArray("a\0b", 3)}, duplicates);
  EXPECT_EQ(duplicates, std::vector<int>{1});
  EXPECT_EQ(index.Find("a"), 0);
  EXPECT_EQ(index.Find("A"), 2);
  EXPECT_EQ(index.Find(""), 3);
  EXPECT_EQ(index.Find(QByteArray("a\0b", 3)), 4);
  EXPECT_EQ(index.Find("a "), -1);
  EXPECT_EQ(index.Size(), 4u);
}

TEST(RecordKeyIndex, ManyKeysAndLongKeys) {
  CRecordKeyIndex index;
  std::vector<QByteArray> keys;
  for (int i = 0; i < 200000; ++i) keys.push_back(QByteArray::number(i * 7));
  const QByteArray longKey(600000, 'k');
  keys.push_back(longKey);
  std::vector<int> duplicates;
  Fill(index, keys, duplicates);
  EXPECT_TRUE(duplicates.empty());
  for (int i = 0; i < 200000; i += 997) EXPECT_EQ(index.Find(QByteArray::number(i * 7)), i);
  EXPECT_EQ(index.Find(QByteArray::number(5)), -1);
  EXPECT_EQ(index.Find(longKey), 200000);
  EXPECT_EQ(index.Find(QByteArray(599999, 'k')), -1);
  EXPECT_EQ(index.Find(QByteArray::number(7)), 1);
  EXPECT_EQ(index.Size(), 200001u);
  EXPECT_GT(index.MemoryBytes(), 600000u);
}

// Thousands of records with the same (empty) key crowd one bucket beside other keys:
// the first record stays, every later one is listed in order, and the bucket's other
// keys are still found after the repeated ones were taken out.
TEST(RecordKeyIndex, RepeatedKeysLeaveTheFirstRecordAndTheOtherKeys) {
  std::vector<QByteArray> keys;
  std::vector<int> expected;
  std::mt19937 rng(3);
  for (int i = 0; i < 60000; ++i) {
    if (i % 7 == 3 || i % 5000 == 0) {
      keys.push_back(QByteArray());
    } else if (i % 11 == 4 && i > 100) {
      keys.push_back(keys[size_t(rng() % uint32_t(i))]);  // an earlier record's key
    } else {
      keys.push_back("R" + QByteArray::number(i));
    }
  }
  // The first record of each key; every other record is a duplicate.
  std::vector<int> first(keys.size());
  std::map<QByteArray, int> seen;
  for (size_t i = 0; i < keys.size(); ++i) {
    first[i] = seen.emplace(keys[i], int(i)).first->second;
    if (first[i] != int(i)) expected.push_back(int(i));
  }
  CRecordKeyIndex index;
  std::vector<int> duplicates;
  Fill(index, keys, duplicates);
  EXPECT_EQ(duplicates, expected);
  EXPECT_EQ(index.Size(), keys.size() - expected.size());
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(index.Find(keys[i]), first[i]) << i;
  EXPECT_EQ(index.Find(""), 0);
  EXPECT_EQ(index.Find("R1x"), -1);
}

// Counted and placed on several threads at once, in any order, the index is the one
// filled on one thread.
TEST(RecordKeyIndex, KeysPlacedFromSeveralThreads) {
  std::vector<QByteArray> keys;
  for (int i = 0; i < 50000; ++i) keys.push_back("K" + QByteArray::number(i % 20011));
  auto view = [&](size_t i) { return std::string_view(keys[i].constData(), size_t(keys[i].size())); };
  CRecordKeyIndex index;
  index.Begin(keys.size());
  auto run = [&](bool place) {
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (size_t i = keys.size() - 1 - t;; i -= 4) {  // from the end, interleaved
          const uint64_t h = CRecordKeyIndex::Hash(view(i));
          place ? index.Place(view(i), h, int(i)) : index.Count(view(i), h);
          if (i < 4) break;
        }
      });
    for (auto& th : threads) th.join();
  };
  run(false);
  ASSERT_TRUE(index.Arrange());
  run(true);
  ASSERT_TRUE(index.Intact());
  std::vector<int> duplicates;
  for (int p = 0; p < CRecordKeyIndex::kPartitions; ++p) index.Finish(p, duplicates);
  std::sort(duplicates.begin(), duplicates.end());
  ASSERT_EQ(duplicates.size(), keys.size() - 20011);
  EXPECT_EQ(duplicates.front(), 20011);
  EXPECT_EQ(duplicates.back(), 49999);
  EXPECT_EQ(index.Size(), 20011u);
  for (int i = 0; i < 20011; i += 13) EXPECT_EQ(index.Find("K" + QByteArray::number(i)), i);
}

// A key placed that was never counted is not stored past the arena: the index says it
// is broken.
TEST(RecordKeyIndex, UncountedKeyMarksTheIndexBroken) {
  CRecordKeyIndex index;
  index.Begin(2);
  const std::string_view a("abc"), b(std::string_view("a much longer key than was counted"));
  index.Count(a, CRecordKeyIndex::Hash(a));
  ASSERT_TRUE(index.Arrange());
  index.Place(b, CRecordKeyIndex::Hash(b), 0);
  index.Place(b, CRecordKeyIndex::Hash(b), 1);
  EXPECT_FALSE(index.Intact());
}

}  // namespace
