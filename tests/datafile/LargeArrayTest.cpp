// The large arrays of the key index: growth from heap memory into mapped memory keeps
// the values, and a table zeroed again after use reads all zero.
#include <gtest/gtest.h>

#include <cstdint>

#include "datafile/LargeArray.h"
#include "datafile/RecordKeyIndex.h"

namespace {

TEST(LargeArray, GrowthIntoMappedMemoryKeepsTheValues) {
  CLargeArray<uint32_t> values;
  const uint32_t count = 3u << 20;  // 12 MiB: grows from the heap into mapped blocks
  for (uint32_t i = 0; i < count; ++i) values.push_back(i * 2654435761u);
  ASSERT_EQ(values.size(), count);
  for (uint32_t i = 0; i < count; i += 4099) ASSERT_EQ(values[i], i * 2654435761u) << i;
  EXPECT_EQ(values[count - 1], (count - 1) * 2654435761u);

  CLargeArray<uint32_t> moved(std::move(values));
  EXPECT_EQ(moved.size(), count);
  EXPECT_TRUE(values.empty());
  // Zeroed again in place (no new memory): every value reads 0.
  moved.assign_zero(count / 2);
  ASSERT_EQ(moved.size(), count / 2);
  for (uint32_t i = 0; i < count / 2; i += 1021) ASSERT_EQ(moved[i], 0u) << i;
  moved.assign_zero(count * 2);  // larger: new mapped memory
  for (uint32_t i = 0; i < count * 2; i += 1021) ASSERT_EQ(moved[i], 0u) << i;
}

// An index reserved for millions of keys (tables and entries in mapped memory) finds
// every key and keeps the first record of a repeated key, as one grown from nothing does.
TEST(LargeArray, KeyIndexInMappedMemoryFindsEveryKey) {
  CRecordKeyIndex index;
  index.Reserve(4000000);
  const int keys = 300000;
  for (int i = 0; i < keys; ++i) ASSERT_TRUE(index.Insert(QByteArray("K") + QByteArray::number(i), i));
  EXPECT_FALSE(index.Insert(QByteArray("K17"), keys));
  CRecordKeyIndex small;  // no reserve: every part grows from 16 slots
  for (int i = 0; i < keys; ++i) ASSERT_TRUE(small.Insert(QByteArray::number(i), i));
  for (int i = 0; i < keys; i += 97) {
    ASSERT_EQ(index.Find(QByteArray("K") + QByteArray::number(i)), i);
    ASSERT_EQ(small.Find(QByteArray::number(i)), i);
  }
  EXPECT_EQ(index.Find("K17"), 17);
  EXPECT_EQ(index.Find("K300000"), -1);
  EXPECT_GT(index.MemoryBytes(), size_t(4000000) * 8);
}

}  // namespace
