#include <gtest/gtest.h>

#include "core/StringTable.h"

namespace {
QStringList WalkList(int id) {
  CResourceListTokenizer t(id);
  QStringList pieces;
  QString piece;
  while (t.Next(piece) == 0) pieces << piece;
  return pieces;
}

TEST(StringTable, CompiledTableIsSound) {
  EXPECT_TRUE(ZvStrings::TableErrors().isEmpty()) << ZvStrings::TableErrors().join('\n').toStdString();
  EXPECT_GT(ZvStrings::Ids().size(), 50);
}

TEST(StringTable, EntriesAndParts) {
  QString s;
  EXPECT_TRUE(LoadResString(s, 40000));
  EXPECT_EQ(s, "|Camera|Log|Run|Data");
  EXPECT_FALSE(LoadResString(s, 100));  // the table holds no entry 100
  EXPECT_TRUE(s.isEmpty());
  struct Case { int id; int n; int code; const char* text; } cases[] = {
      {40000, 0, 0, "Camera"}, {40000, 2, 0, "Run"}, {40000, 3, 0, "Data"}, {40000, 4, 1, ""},
      {40016, 0, 0, "!!! Unable to create ZentrovaSettings configuration file. !!!"},
      {40101, 2, 0, "There are unsaved images.\n\nAre you sure you want to exit?"},
      {100, 0, 1, ""},
  };
  for (const auto& c : cases) {
    QString out = "x";
    EXPECT_EQ(LoadResStringPart(out, c.id, c.n), c.code) << c.id << "/" << c.n;
    EXPECT_EQ(out, QString::fromUtf8(c.text)) << c.id << "/" << c.n;
  }
  EXPECT_TRUE(LoadResString(s, 57344));
  EXPECT_EQ(s, "Orlun Zentrova");
}

TEST(StringTable, ListContinuesInNextEntry) {
  QString first;
  ASSERT_TRUE(LoadResString(first, 40090));
  ASSERT_TRUE(first.contains("NEXT_ENTRY=40091"));
  const QStringList pieces = WalkList(40090);
  EXPECT_FALSE(pieces.isEmpty());
  for (const QString& p : pieces) EXPECT_FALSE(p.startsWith("NEXT_ENTRY=")) << p.toStdString();
  // Every piece of both entries comes out, in order.
  QString second;
  ASSERT_TRUE(LoadResString(second, 40091));
  QStringList expected = first.mid(1).split(first.at(0));
  expected.removeAll("NEXT_ENTRY=40091");
  expected += second.mid(1).split(second.at(0));
  EXPECT_EQ(pieces, expected);
  // Without continuation, LoadResStringPart sees the marker as an ordinary piece.
  QString last;
  LoadResStringPart(last, 40090, int(first.mid(1).split(first.at(0)).size()) - 1);
  EXPECT_EQ(last, "NEXT_ENTRY=40091");
}

TEST(StringTable, ListEntryAndPairs) {
  QString s;
  LoadResListEntry(s, 40000, 1);
  EXPECT_EQ(s, "Log");
  LoadResListEntry(s, 40000, 9);  // fewer pieces: the last one read
  EXPECT_EQ(s, "Data");
  LoadResListEntry(s, 100, 0);
  EXPECT_EQ(s, "");
  CResStringPairReader pairs(40000);
  QString a, b;
  EXPECT_EQ(pairs.GetNextPair(a, b), 0);
  EXPECT_EQ(a, "Camera");
  EXPECT_EQ(b, "Log");
  EXPECT_EQ(pairs.GetNextPair(a, b), 0);
  EXPECT_EQ(a, "Run");
  EXPECT_EQ(b, "Data");
  EXPECT_NE(pairs.GetNextPair(a, b), 0);
  EXPECT_EQ(a, "Run");
  EXPECT_TRUE(WalkList(100).isEmpty());
}

TEST(StringTable, FormatResString) {
  QString s;
  FormatResString(s, 40020, 1, 2, 3, 4);
  EXPECT_EQ(s, "Orlun Zentrova version 1.2.3.4");
  QString part;
  LoadResStringPart(part, 40037, 5);
  FormatString(s, part, 2, QStringLiteral("/dev/ttyS1"));
  EXPECT_EQ(s, "Camera 2 --> Serial port \"/dev/ttyS1\"");
}

TEST(StringTable, ParserAcceptsEscapesAndReportsFaults) {
  QStringList errors;
  const QMap<int, QString> t = ZvStrings::ParseTable(
      "# comment\r\n\n1\ta\\nb\\tc\\\\d\\x41\n2\t\n3\t|x|NEXT_ENTRY=4\nbad line\n1\tagain\n5\tbad\\q\n6\tcaf\xc3\xa9\n",
      &errors);
  EXPECT_EQ(t.value(1), "a\nb\tc\\dA");
  EXPECT_TRUE(t.contains(2));
  EXPECT_EQ(t.value(2), "");
  EXPECT_EQ(t.value(3), "|x|NEXT_ENTRY=4");
  EXPECT_FALSE(t.contains(5));
  EXPECT_EQ(t.value(6), QString::fromUtf8("caf\xc3\xa9"));
  EXPECT_EQ(errors.size(), 3);  // bad line, repeated id 1, bad escape
}
}  // namespace
