// An external reader's bytes becoming lines (NUL as '@', delimiter kept, lines split
// across chunks, the overlong line) and the receive log's hex-dump layout.
#include <gtest/gtest.h>

#include <QStringList>

#include "ExternalReadLines.h"

namespace {

QStringList Feed(CExternalLineBuffer& b, const QByteArray& bytes, int delimiter, int* overlong = nullptr) {
  QStringList lines;
  int o = 0;
  b.Add(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()), delimiter, lines, o);
  if (overlong) *overlong = o;
  return lines;
}

TEST(ExternalLineBuffer, NulBecomesAtAndTheDelimiterStays) {
  CExternalLineBuffer b;
  const QStringList lines = Feed(b, QByteArray("\x31\x32\x00\x33\x0A", 5), 10);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], QString("12@3\n"));
  EXPECT_EQ(b.PendingCount(), 0);
}

TEST(ExternalLineBuffer, LinesSplitAcrossChunksAndSeveralLinesInOne) {
  CExternalLineBuffer b;
  EXPECT_TRUE(Feed(b, "AB", 13).isEmpty());
  EXPECT_EQ(b.PendingCount(), 2);
  EXPECT_EQ(Feed(b, "C\rD\rE", 13), QStringList({"ABC\r", "D\r"}));
  EXPECT_EQ(b.PendingCount(), 1);
}

TEST(ExternalLineBuffer, ZeroDelimiterNeverEndsALine) {
  CExternalLineBuffer b;
  EXPECT_TRUE(Feed(b, QByteArray("a\0b\0", 4), 0).isEmpty());
  EXPECT_EQ(b.PendingCount(), 4);
}

TEST(ExternalLineBuffer, HighBytesKeepTheirCodes) {
  CExternalLineBuffer b;
  const QStringList lines = Feed(b, QByteArray("\xE9\xFF\n"), 10);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].at(0).unicode(), 0xE9);
  EXPECT_EQ(lines[0].at(1).unicode(), 0xFF);
}

TEST(ExternalLineBuffer, OverlongLineIsDroppedUpToItsDelimiterAndReportedOnce) {
  CExternalLineBuffer b;
  int overlong = 0;
  const QByteArray block(CExternalLineBuffer::kMaxLineLength / 4, 'x');
  int total = 0;
  for (int i = 0; i < 12; ++i) {  // three times the limit, no delimiter
    EXPECT_TRUE(Feed(b, block, 10, &overlong).isEmpty());
    total += overlong;
    EXPECT_LE(b.PendingCount(), CExternalLineBuffer::kMaxLineLength);
  }
  EXPECT_EQ(total, 1);
  EXPECT_TRUE(b.IsDiscarding());
  // The overlong line's tail and its delimiter go; the next line is whole.
  EXPECT_EQ(Feed(b, "tail\nOK\n", 10, &overlong), QStringList({"OK\n"}));
  EXPECT_EQ(overlong, 0);
  EXPECT_FALSE(b.IsDiscarding());
}

TEST(ExternalLineBuffer, LineJustBelowTheLimitIsKept) {
  CExternalLineBuffer b;
  const QByteArray line = QByteArray(CExternalLineBuffer::kMaxLineLength - 1, 'y') + '\n';
  int overlong = 0;
  const QStringList lines = Feed(b, line, 10, &overlong);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].size(), CExternalLineBuffer::kMaxLineLength);
  EXPECT_EQ(overlong, 0);
}

TEST(ExternalReceiveLog, RowsOfTenWithAPaddedLastRow) {
  const QByteArray chunk("ABCDEFGHIJ\x01KL", 13);
  const QString log = FormatReceiveLog(4, reinterpret_cast<const uint8_t*>(chunk.constData()), 13);
  EXPECT_EQ(log, QString("Camera 4: 13 bytes received"
                         "\n[ABCDEFGHIJ] 41 42 43 44 45 46 47 48 49 4A "
                         "\n[.KL       ] 01 4B 4C "));
}

TEST(ExternalReceiveLog, ExactlyTenBytesHaveNoPaddedRow) {
  const QByteArray chunk("\r\n12345678", 10);
  EXPECT_EQ(FormatReceiveLog(1, reinterpret_cast<const uint8_t*>(chunk.constData()), 10),
            QString("Camera 1: 10 bytes received\n[..12345678] 0D 0A 31 32 33 34 35 36 37 38 "));
}

TEST(ExternalReceiveLog, HexDumpOfText) {
  EXPECT_EQ(HexDump(QString::fromLatin1("1 \xFF")), QString("31 20 FF "));
  EXPECT_EQ(HexDump(QString()), QString());
}

}  // namespace
