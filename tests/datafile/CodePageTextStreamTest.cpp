// Decoding data files by code page into tokens with exact byte offsets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "DataFileTestSupport.h"
#include "datafile/CodePageTextStream.h"
#include "support/TestSupport.h"

namespace {

struct Token {
  QString text;
  int64_t offset;
};

// Cuts the whole file into tokens ended by any of the stops.
std::vector<Token> Tokens(const QByteArray& bytes, int codePage, const QString& stops, int limit = 1024) {
  zvtest::TempProgramFolder dir;
  dir.Write("f.txt", bytes);
  const int fd = ::open(QFile::encodeName(dir.File("f.txt")).constData(), O_RDONLY);
  EXPECT_GE(fd, 0);
  CCodePageTextStream s(fd, codePage, limit);
  std::vector<Token> out;
  for (;;) {
    char16_t stop = 0;
    int length = 0;
    if (s.ReadUntil(reinterpret_cast<const char16_t*>(stops.utf16()), int(stops.size()), &stop, &length) != 0) {
      out.push_back({QStringLiteral("<too long>"), s.GetByteOffset()});
      break;
    }
    if (stop == 0 && length == 0) break;
    const int64_t offset = s.GetByteOffset();
    QString text;
    s.TakeText(length, text);
    out.push_back({text, offset});
  }
  ::close(fd);
  return out;
}

struct StreamCase {
  const char* name;
  int codePage;
  QByteArray bytes;
  std::vector<Token> expected;
};

TEST(CodePageTextStream, TokensAndOffsetsPerCodePage) {
  const QString crlf = QStringLiteral("ab\r\ncd\r\n");
  const QByteArray sjis("\x93\xfa\x96\x7b\n" "A\x82\xa0" "B\n", 10);  // 日本\n A あ B\n
  const std::vector<StreamCase> cases = {
      {"1252", 1252, QByteArray("ab\r\ncd\r\n"), {{"ab\r", 0}, {"\n", 3}, {"cd\r", 4}, {"\n", 7}}},
      {"1252 euro", 1252, QByteArray("\x80x\n"), {{QStringLiteral("\u20acx\n"), 0}}},
      {"UTF-16LE", 0xFFFF, dftest::Encode(crlf, 0xFFFF), {{"ab\r", 0}, {"\n", 6}, {"cd\r", 8}, {"\n", 14}}},
      {"UTF-16LE mark", 0xFFFF, dftest::Encode(crlf, 0xFFFF, true), {{"ab\r", 2}, {"\n", 8}, {"cd\r", 10}, {"\n", 16}}},
      {"UTF-16BE", 0xFFFE, dftest::Encode(crlf, 0xFFFE), {{"ab\r", 0}, {"\n", 6}, {"cd\r", 8}, {"\n", 14}}},
      {"UTF-16BE mark", 0xFFFE, dftest::Encode(crlf, 0xFFFE, true), {{"ab\r", 2}, {"\n", 8}, {"cd\r", 10}, {"\n", 16}}},
      {"932", 932, sjis, {{QStringLiteral("\u65e5\u672c\n"), 0}, {QStringLiteral("A\u3042B\n"), 5}}},
      {"932 lone lead byte at the end", 932, QByteArray("ab\n\x82", 4), {{"ab\n", 0}}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Token> got = Tokens(c.bytes, c.codePage, QStringLiteral("\r\n"));
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.expected[i].text) << i;
      EXPECT_EQ(got[i].offset, c.expected[i].offset) << i;
    }
  }
}

TEST(CodePageTextStream, DoubleByteCharacterAcrossReadAheadBoundaries) {
  // A two-byte character whose lead byte is the last byte of a read-ahead block: the
  // 4096-byte block of the original reader and our own 64 KiB block.
  for (int at : {4095, 65535}) {
    SCOPED_TRACE(at);
    QByteArray bytes(at, 'x');
    bytes.append("\x88\x9f", 2);  // U+4E9C
    bytes.append("y\nz\n");
    const std::vector<Token> got = Tokens(bytes, 932, QStringLiteral("\n"), 100000);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text.size(), at + 3);
    EXPECT_EQ(got[0].text.at(at), QChar(0x4E9C));
    EXPECT_EQ(got[0].text.at(at + 1), QChar(u'y'));
    EXPECT_EQ(got[1].text, QStringLiteral("z\n"));
    EXPECT_EQ(got[1].offset, at + 4);
  }
}

TEST(CodePageTextStream, ReservedCharactersAreReplacedAndCounted) {
  dftest::LimitsGuard guard;
  DataFileLimits().ReplacementCharacter = u'#';
  zvtest::TempProgramFolder dir;
  dir.Write("a.txt", QByteArray("a\0b\n\0c\n", 7));
  dir.Write("w.txt", dftest::Encode(QString(QStringLiteral("a\uFFFEb\n")) + QChar(0) + QStringLiteral("c\n"), 0xFFFF));
  for (auto [file, cp] : {std::pair{"a.txt", 1252}, std::pair{"w.txt", 0xFFFF}}) {
    SCOPED_TRACE(file);
    const int fd = ::open(QFile::encodeName(dir.File(file)).constData(), O_RDONLY);
    CCodePageTextStream s(fd, cp, 100);
    const char16_t lf = u'\n';
    char16_t stop;
    int len;
    QString a, b;
    ASSERT_EQ(s.ReadUntil(&lf, 1, &stop, &len), 0);
    s.TakeText(len, a);
    const int64_t second = s.GetByteOffset();
    ASSERT_EQ(s.ReadUntil(&lf, 1, &stop, &len), 0);
    s.TakeText(len, b);
    EXPECT_EQ(a, QStringLiteral("a#b\n"));
    EXPECT_EQ(b, QStringLiteral("#c\n"));
    EXPECT_EQ(second, cp == 1252 ? 4 : 8);  // offsets count the replaced characters' bytes
    EXPECT_EQ(s.NulCount(), cp == 1252 ? 2u : 1u);
    EXPECT_EQ(s.ReservedCount(), cp == 1252 ? 0u : 1u);
    ::close(fd);
  }
}

TEST(CodePageTextStream, LongTokensGrowTheWindowUpToTheLimit) {
  const QByteArray longLine = QByteArray(40000, 'q') + "\nend\n";
  std::vector<Token> got = Tokens(longLine, 1252, QStringLiteral("\n"), 40001);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text.size(), 40001);
  EXPECT_EQ(got[1].offset, 40001);
  got = Tokens(longLine, 1252, QStringLiteral("\n"), 40000);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, QStringLiteral("<too long>"));
  // Without any stop the limit also ends the scan instead of reading the whole file.
  got = Tokens(QByteArray(100000, 'z'), 1252, QStringLiteral("\n"), 5000);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, QStringLiteral("<too long>"));
}

TEST(CodePageTextStream, OddUtf16FileEndsWithoutItsLastByte) {
  zvtest::TempProgramFolder dir;
  dir.Write("odd.txt", dftest::Encode(QStringLiteral("ab"), 0xFFFF) + QByteArray("c"));
  const int fd = ::open(QFile::encodeName(dir.File("odd.txt")).constData(), O_RDONLY);
  CCodePageTextStream s(fd, 0xFFFF, 100);
  char16_t stop;
  int len;
  const char16_t lf = u'\n';
  ASSERT_EQ(s.ReadUntil(&lf, 1, &stop, &len), 0);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(len, 2);
  EXPECT_TRUE(s.OddTrailingByte());
  ::close(fd);
}

TEST(CodePageTextStream, FixedSlicesNextCharAndSkip) {
  zvtest::TempProgramFolder dir;
  dir.Write("f.txt", QByteArray("abcdefghij"));
  const int fd = ::open(QFile::encodeName(dir.File("f.txt")).constData(), O_RDONLY);
  CCodePageTextStream s(fd, 1252, 100);
  EXPECT_EQ(s.ReadFixed(4), 4);
  char16_t c = 0;
  EXPECT_TRUE(s.NextChar(c));
  EXPECT_EQ(c, u'e');
  EXPECT_TRUE(s.NextChar(c));
  EXPECT_EQ(c, u'f');
  EXPECT_EQ(s.GetByteOffset(), 4);  // NextChar does not consume
  EXPECT_EQ(s.Skip(2), 6);
  EXPECT_EQ(s.Peek(), u'g');
  EXPECT_EQ(s.ReadFixed(10), 4);
  EXPECT_EQ(s.GetByteOffset(), 10);
  EXPECT_FALSE(s.NextChar(c));
  EXPECT_EQ(s.Peek(), 0);
  ::close(fd);
}

TEST(CodePageTextStream, ShiftJisHelperDropsALeadByteWithoutTrail) {
  zvtest::TempProgramFolder dir;
  dir.Write("s.txt", QByteArray("A\x82\xa0\x82", 4));
  const int fd = ::open(QFile::encodeName(dir.File("s.txt")).constData(), O_RDONLY);
  char16_t out[4] = {};
  EXPECT_EQ(ReadShiftJisChars(fd, 3, out), 2);
  EXPECT_EQ(out[0], u'A');
  EXPECT_EQ(out[1], char16_t(0x3042));
  ::close(fd);
}

}  // namespace
