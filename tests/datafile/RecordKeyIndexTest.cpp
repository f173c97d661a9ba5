// The key index: first record wins, exact byte comparison, growth past many keys.
#include <gtest/gtest.h>

#include "datafile/RecordKeyIndex.h"

namespace {

TEST(RecordKeyIndex, FirstRecordWinsAndLookupsAreExact) {
  CRecordKeyIndex index;
  EXPECT_EQ(index.Find("a"), -1);
  EXPECT_TRUE(index.Insert(QByteArray("a"), 0));
  EXPECT_FALSE(index.Insert(QByteArray("a"), 1));
  EXPECT_TRUE(index.Insert(QByteArray("A"), 2));
  EXPECT_TRUE(index.Insert(QByteArray(""), 3));
  EXPECT_TRUE(index.Insert(QByteArray("a\0b", 3), 4));
  EXPECT_EQ(index.Find("a"), 0);
  EXPECT_EQ(index.Find("A"), 2);
  EXPECT_EQ(index.Find(""), 3);
  EXPECT_EQ(index.Find(QByteArray("a\0b", 3)), 4);
  EXPECT_EQ(index.Find("a "), -1);
  EXPECT_EQ(index.Size(), 4u);
}

TEST(RecordKeyIndex, ManyKeysAndLongKeys) {
  CRecordKeyIndex index;
  for (int i = 0; i < 200000; ++i) ASSERT_TRUE(index.Insert(QByteArray::number(i * 7), i));
  const QByteArray longKey(600000, 'k');
  EXPECT_TRUE(index.Insert(longKey, 200000));
  for (int i = 0; i < 200000; i += 997) EXPECT_EQ(index.Find(QByteArray::number(i * 7)), i);
  EXPECT_EQ(index.Find(QByteArray::number(5)), -1);
  EXPECT_EQ(index.Find(longKey), 200000);
  EXPECT_EQ(index.Find(QByteArray::number(7)), 1);  // keys stored before the long one survive
  EXPECT_GT(index.MemoryBytes(), 600000u);
}

}  // namespace
