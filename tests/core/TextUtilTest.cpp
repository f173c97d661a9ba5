#include <gtest/gtest.h>

#include <climits>

#include "core/TextUtil.h"
#include "support/TestSupport.h"

namespace {
TEST(NumberParsers, ParseInt) {
  struct Case { const char* text; bool ok; int value; } cases[] = {
      {"", true, 0},           {"12", true, 12},        {"-7", true, -7},     {"+7", true, 7},
      {"  42", true, 42},      {"12a", false, -1},      {"42 ", false, -1},   {"0x10", false, -1},
      {"-", false, -1},        {" ", false, -1},        {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN}, {"2147483648", false, -1}, {"99999999999999999999", false, -1},
  };
  for (const auto& c : cases) {
    int v = -1;
    EXPECT_EQ(ParseInt(QString::fromLatin1(c.text), v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumberParsers, ParseIntBase) {
  struct Case { const char* text; int base; bool ok; int value; } cases[] = {
      {"7fffffff", 16, false, -1}, {"7ffffffe", 16, true, 0x7ffffffe}, {"-80000000", 16, false, -1},
      {"ff", 16, true, 255},       {"0xff", 16, true, 255},            {"FFg", 16, false, -1},
      {"777", 8, true, 511},       {"8", 8, false, -1},                {"", 16, true, 0},
      {"1010", 2, true, 10},       {"100000000000", 16, false, -1},
  };
  for (const auto& c : cases) {
    int v = -1;
    EXPECT_EQ(ParseIntBase(QString::fromLatin1(c.text), c.base, v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumberParsers, ParseDoubleAndDefault) {
  struct Case { const char* text; bool ok; double value; } cases[] = {
      {"", true, 0},         {"1.5", true, 1.5},    {"-2e3", true, -2000}, {" .5", true, 0.5},
      {"5.", true, 5},       {"1.5x", false, -1},   {"1,5", false, -1},    {"e5", false, -1},
      {"1e", false, -1},     {"+0.25", true, 0.25},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(ParseDouble(QString::fromLatin1(c.text), v), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  EXPECT_EQ(StrToIntDefault("x", 5), 5);
  EXPECT_EQ(StrToIntDefault("-9", 5), -9);
  EXPECT_EQ(StrToIntDefault("", 5), 0);
}

TEST(NumberFormat, IntsAndDoubles) {
  QString s;
  FormatInt(s, -1234567, false);
  EXPECT_EQ(s, "-1234567");
  struct Case { int value; const char* grouping; const char* out; } cases[] = {
      {1234567, "3;0", "1,234,567"}, {999, "3;0", "999"}, {-1234, "3;0", "-1,234"},
      {1234567, "3;2;0", "12,34,567"}, {1234567, "", "1234567"}, {0, "3;0", "0"},
      {INT_MIN, "3;0", "-2147483648"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatIntGrouped(c.value, QString::fromLatin1(c.grouping), ",", "-"), QString::fromLatin1(c.out))
        << c.value << c.grouping;
  FormatDouble(s, 3.14159, 2);
  EXPECT_EQ(s, "3.14");
  FormatDouble(s, 2.0, 0);
  EXPECT_EQ(s, "2");
}

TEST(TextHelpers, FormatStringTakesTextArguments) {
  QString out;
  FormatString(out, "Camera %d --> Serial port \"%s\"", 3, QStringLiteral("/dev/ttyS0"));
  EXPECT_EQ(out, "Camera 3 --> Serial port \"/dev/ttyS0\"");
  FormatString(out, QStringLiteral("%s|%s|%.1lf|%08lx"), "lit", QByteArray("ba"), 2.26, 0xABCUL);
  EXPECT_EQ(out, "lit|ba|2.3|00000abc");
  FormatString(out, "%s-%s", QLatin1String("l1"), QStringLiteral("qs"));
  EXPECT_EQ(out, "l1-qs");
  FormatString(out, "caf\xc3\xa9 %s", QString::fromUtf8("\xc3\xa9"));
  EXPECT_EQ(out, QString::fromUtf8("caf\xc3\xa9 \xc3\xa9"));
}

TEST(TextHelpers, CharCodeLists) {
  QString s;
  FormatCharCodeList({13, 10}, s);
  EXPECT_EQ(s, "x000Dx000A");
  FormatCharCodeList({}, s);
  EXPECT_EQ(s, "");
  QVector<char16_t> codes{1, 2};
  ParseCharCodeList("", codes);
  EXPECT_TRUE(codes.isEmpty());
  ParseCharCodeList("skipx000Dx000Ax2C", codes);
  EXPECT_EQ(codes, (QVector<char16_t>{13, 10, 0x2C}));
  ParseCharCodeList("x0009xzzx12345", codes);  // pieces that are not 16-bit hex codes are skipped
  EXPECT_EQ(codes, (QVector<char16_t>{9}));
}

TEST(TextHelpers, CopiesAndSearch) {
  char buf[8];
  StrCopyN(buf, "abcdef", 3);
  EXPECT_STREQ(buf, "abc");
  StrCopyN(buf, "ab", 5);
  EXPECT_STREQ(buf, "ab");
  char16_t wbuf[4];
  WideCopyN(wbuf, u"xyz", 2);
  EXPECT_EQ(std::u16string(wbuf), u"xy");
  char* dup = DupString("copy");
  EXPECT_STREQ(dup, "copy");
  delete[] dup;
  EXPECT_EQ(DupString(nullptr), nullptr);
  EXPECT_EQ(FindStringNoCase("LOG", "camera log"), 7);
  EXPECT_EQ(FindStringNoCase("run", "camera log"), -1);
  char16_t units[2] = {0x1234, 0xFF00};
  SwapUtf16Bytes(2, units);
  EXPECT_EQ(units[0], 0x3412);
  EXPECT_EQ(units[1], 0x00FF);
  CTextBuffer tb;
  EXPECT_EQ(tb.Capacity(), 64u);
  std::strcpy(tb.Data(), "kept");
  tb.Reserve(63);
  EXPECT_EQ(tb.Capacity(), 64u);
  tb.Reserve(64);  // capacity not above the length: grows to length + 64
  EXPECT_EQ(tb.Capacity(), 128u);
  EXPECT_STREQ(tb.Data(), "kept");
}

TEST(TextHelpers, SplitFilePath) {
  struct Case { const char* path; int code; const char* folder; const char* name; const char* ext; } cases[] = {
      {"job.cjb", 1, "-", "-", "-"},
      {"C:\\jobs\\a.b.cjb", 0, "C:\\jobs", "a.b", "cjb"},
      {"/home/line/job.cjb", 0, "/home/line", "job", "cjb"},
      {"/home/line/README", 0, "/home/line", "README", ""},
      {"/x.d/y", 0, "/x.d", "y", ""},
  };
  for (const auto& c : cases) {
    QString folder = "-", name = "-", ext = "-";
    EXPECT_EQ(SplitFilePath(QString::fromLatin1(c.path), &folder, &name, &ext), c.code) << c.path;
    EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.path;
    EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.path;
    EXPECT_EQ(ext, QString::fromLatin1(c.ext)) << c.path;
  }
  QString name;
  EXPECT_EQ(SplitFilePath("/a/b.c", nullptr, &name, nullptr), 0);
  EXPECT_EQ(name, "b");
}

TEST(TextHelpers, IsFileReadable) {
  zvtest::TempProgramFolder dir;
  ASSERT_TRUE(dir.Write("r.txt", "x"));
  EXPECT_TRUE(IsFileReadable(dir.File("r.txt")));
  EXPECT_FALSE(IsFileReadable(dir.File("none.txt")));
  // What is no regular file is not readable, and asking never waits (a FIFO's open would).
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    ASSERT_TRUE(zvtest::MakeSpecialFile(kind, dir.File("special")));
    const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
        [&](QByteArray& out) { out = IsFileReadable(dir.File("special")) ? "readable" : "not readable"; },
        512LL * 1024 * 1024);
    EXPECT_EQ(r.outcome.toStdString(), "ended") << kind.name;
    const bool regular = QString::fromLatin1(kind.name) == "300 MB file";
    EXPECT_EQ(r.out, regular ? "readable" : "not readable") << kind.name;
  }
}
}  // namespace
