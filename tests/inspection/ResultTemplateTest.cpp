// Result templates: compilation (tokens, byte escapes, errors, echo) and expansion of
// one read into the bytes that go out.
#include <gtest/gtest.h>

#include <QStringList>

#include "ResultTemplate.h"

namespace {

struct ExpandCase {
  const char* name;
  const char* text;
  QByteArray expected;  // camera 2, tool "DM1", read "12345"
  QStringList errors;
  const char* echo;
};

TEST(ResultTemplate, CompilesAndExpandsTokensEscapesAndErrors) {
  const ExpandCase cases[] = {
      {"default pass", "[CameraNum]:P:[ReadResult][x0d]", QByteArray("2:P:12345\r"), {},
       "[CameraNum]:P:[ReadResult][x0d]"},
      {"default fail", "[CameraNum]:F:[x0d]", QByteArray("2:F:\r"), {}, "[CameraNum]:F:[x0d]"},
      {"all tokens, upper-case hex digits", "[CameraNum],[ToolName],[ReadResult][x0D][x0a]",
       QByteArray("2,DM1,12345\r\n"), {}, "[CameraNum],[ToolName],[ReadResult][x0d][x0a]"},
      {"capital X is not an escape", "A[X0d]", QByteArray("A[X0d]"),
       {"Camera 2, invalid pass token: \"X0d\""}, "A[X0d]"},
      {"wrong case of a token", "[readresult]", QByteArray("[readresult]"),
       {"Camera 2, invalid pass token: \"readresult\""}, "[readresult]"},
      {"value above 255 is 255", "[x1FF]", QByteArray("\xFF", 1), {}, "[xff]"},
      {"no digits give a zero byte", "[x]", QByteArray("\0", 1), {}, "[x00]"},
      {"digits stop at a non-hex character", "[x4Ag1]", QByteArray("J"), {}, "[x4a]"},
      {"very long hex number", "[x123456789ABCDEF0123]", QByteArray("\xFF", 1), {}, "[xff]"},
      {"literal after a token", "[ReadResult]X", QByteArray("12345X"), {}, "[ReadResult]X"},
      {"missing token end keeps what came before", "ABC[ReadResult", QByteArray("ABC"),
       {"Camera 2, missing pass result token end."}, "ABC[ReadResult"},
      {"missing end after a token", "[CameraNum][x0d", QByteArray("2"),
       {"Camera 2, missing pass result token end."}, "[CameraNum][x0d"},
      {"empty token", "[]", QByteArray("[]"), {"Camera 2, invalid pass token: \"\""}, "[]"},
      {"errors do not stop compilation", "[Bad]:[CameraNum]", QByteArray("[Bad]:2"),
       {"Camera 2, invalid pass token: \"Bad\""}, "[Bad]:[CameraNum]"},
      {"plain text", "hello", QByteArray("hello"), {}, "hello"},
      {"empty template", "", QByteArray(), {}, ""},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.name);
    QString echo;
    QStringList errors;
    const ResultTemplate t = CompileResultTemplateText(QString::fromLatin1(c.text), 2, false, &echo, &errors);
    EXPECT_EQ(ExpandResultTemplate(t, 2, "DM1", "12345"), c.expected);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(echo, QString::fromLatin1(c.text) == "" ? QString() : QString::fromLatin1(c.echo));
  }
}

TEST(ResultTemplate, FailTemplateErrorsNameTheFailTemplate) {
  QStringList errors;
  CompileResultTemplateText("[Oops][x41", 7, true, nullptr, &errors);
  EXPECT_EQ(errors, QStringList({"Camera 7, invalid fail token: \"Oops\"", "Camera 7, missing fail result token end."}));
}

TEST(ResultTemplate, PiecesHaveTheirKinds) {
  const ResultTemplate t = CompileResultTemplateText("a[CameraNum][x41][ReadResult][ToolName]", 1, false, nullptr, nullptr);
  ASSERT_EQ(t.size(), 5u);
  const int kinds[] = {0, 1, 2, 3, 4};
  for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].kind, kinds[i]) << i;
  EXPECT_EQ(t[2].text, QString("A"));
}

TEST(ResultTemplate, EmptyReadGivesNothingAndCharactersWithoutAByteBecomeQuestionMarks) {
  const ResultTemplate t = CompileResultTemplateText("<[ReadResult]>", 1, false, nullptr, nullptr);
  EXPECT_EQ(ExpandResultTemplate(t, 1, "T", QString()), QByteArray("<>"));
  EXPECT_EQ(ExpandResultTemplate(t, 1, "T", QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC\xC5\x81")), QByteArray("<a\xE9\x80?>"));
}

// The template's literals and the tool's name are the settings file's and the job's text
// (code page 1252) and go out as those bytes; a byte piece and a read made wide from
// bytes go out as the bytes they stand for, so a file written before sends what it sent.
TEST(ResultTemplate, OwnTextGoesOutInCodePage1252AndBytesAsThemselves) {
  const struct {
    const char16_t* text;
    const char16_t* toolName;
    const char16_t* read;
    QByteArray sent;
  } cases[] = {
      {u"\u20AC [ReadResult]\u2013", u"T", u"12", "\x80 12\x96"},
      {u"[ToolName]:[ReadResult]", u"C\u0153ur \u00E9", u"x", "C\x9Cur \xE9:x"},
      {u"<[ReadResult]>[x80][x9c]", u"T", u"L\u0080\u009C", "<L\x80\x9C>\x80\x9C"},
      {u"\u0081\u008D[ReadResult]", u"T", u"\u008F", "\x81\x8D\x8F"},  // the page's undefined bytes
      {u"[ToolName]", u"\u0141ukasz", u"", "?ukasz"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    const ResultTemplate t = CompileResultTemplateText(text, 1, false, nullptr, nullptr);
    EXPECT_EQ(ExpandResultTemplate(t, 1, QString::fromUtf16(c.toolName), QString::fromUtf16(c.read)), c.sent);
  }
}

TEST(ResultTemplate, CameraNumberInDecimal) {
  const ResultTemplate t = CompileResultTemplateText("[CameraNum]", 10, false, nullptr, nullptr);
  EXPECT_EQ(ExpandResultTemplate(t, 10, "T", "x"), QByteArray("10"));
}

}  // namespace
