// The large arrays of the key index: growth from heap memory into mapped memory keeps
// the values, and a table zeroed again after use reads all zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// An index whose parts' arenas lie in mapped memory (keys of over a hundred bytes)
// finds every key and keeps the first record of a repeated key, as a small one does.
TEST(LargeArray, KeyIndexInMappedMemoryFindsEveryKey) {
  const int keys = 300000;
  const QByteArray pad(110, 'p');
  std::vector<QByteArray> large, small;
  for (int i = 0; i < keys; ++i) {
    large.push_back("K" + QByteArray::number(i) + pad);
    small.push_back(QByteArray::number(i));
  }
  large.push_back("K17" + pad);
  auto fill = [](CRecordKeyIndex& index, const std::vector<QByteArray>& k, std::vector<int>& duplicates) {
    return index.Assign(
        int(k.size()), [&](int i) { return std::string_view(k[size_t(i)].constData(), size_t(k[size_t(i)].size())); },
        duplicates);
  };
  CRecordKeyIndex index, little;
  std::vector<int> duplicates, none;
  ASSERT_TRUE(fill(index, large, duplicates));
  ASSERT_TRUE(fill(little, small, none));
  EXPECT_EQ(duplicates, std::vector<int>{keys});
  EXPECT_TRUE(none.empty());
  for (int i = 0; i < keys; i += 97) {
    ASSERT_EQ(index.Find("K" + QByteArray::number(i) + pad), i);
    ASSERT_EQ(little.Find(QByteArray::number(i)), i);
  }
  EXPECT_EQ(index.Find("K17" + pad), 17);
  EXPECT_EQ(index.Find("K300000" + pad), -1);
  // Over 2 MiB of entries a part: mapped memory.
  EXPECT_GT(index.MemoryBytes(), size_t(keys) * 110);
}

}  // namespace
