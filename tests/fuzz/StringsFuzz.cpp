// The string-table text parser, the tokenizers and the strict number parsers on any text.
// Checks what the tokenizers promise: the pieces joined by the separator give the text
// back, and a piece number reads the same piece as the walk.
#include <climits>
#include <cmath>

#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/StringTable.h"
#include "core/TextUtil.h"
#include "core/Tokenizer.h"

namespace {
void CheckTokenizers(const QString& text, QChar separator) {
  CSeparatorTokenizer tokens(text, separator);
  QStringList pieces;
  QString piece;
  while (tokens.Next(piece) == 0) {
    pieces << piece;
    if (pieces.size() > text.size() + 1) zvfuzz::Fail("Strings", "tokenizer does not end");
  }
  if (text.isEmpty() ? !pieces.isEmpty() : pieces.join(separator) != text)
    zvfuzz::Fail("Strings", "tokenizer pieces do not give the text back");
  for (int n = 0; n < pieces.size() && n < 8; ++n) {
    QString part;
    if (GetPart(text, separator, n, part) != 0 || part != pieces[n]) zvfuzz::Fail("Strings", "GetPart differs");
  }
  QString part;
  if (GetPart(text, separator, int(pieces.size()), part) == 0 && !text.isEmpty())
    zvfuzz::Fail("Strings", "GetPart finds a piece past the end");

  const QByteArray bytes = text.toLatin1();
  CAnsiSeparatorTokenizer ansi(bytes, char(separator.unicode() & 0xFF));
  QByteArray ansiPiece;
  int count = 0;
  while (ansi.Next(ansiPiece) == 0)
    if (++count > bytes.size() + 1) zvfuzz::Fail("Strings", "byte tokenizer does not end");

  QString first, rest;
  const int split = SplitAtChar(text, separator, first, rest);
  if (split == 0 && first + separator + rest != text) zvfuzz::Fail("Strings", "SplitAtChar loses text");

  CSeparatorTokenizer list(text);  // first character is the separator
  while (NextTrimmed(list, piece) == 0) {
  }
  CSeparatorTokenizer reset;
  reset.Reset(text, text.left(2));
  for (int n = 0; reset.Next(piece) == 0; ++n)
    if (n > text.size() + 1) zvfuzz::Fail("Strings", "tokenizer with a text separator does not end");
}

void CheckNumbers(const QString& text) {
  int i = 0;
  if (!text.isEmpty() && ParseInt(text, i)) {  // an empty text is 0 only for ParseInt
    long long wide = 0;
    bool overflow = false;
    if (!ParseWholeInteger(text, 10, wide, overflow) || overflow || wide != i)
      zvfuzz::Fail("Strings", "ParseInt and ParseWholeInteger differ");
  }
  for (int base : {0, 2, 8, 10, 16, 36}) {
    ParseIntBase(text, base, i);
    long long wide = 0;
    bool overflow = false;
    ParseWholeInteger(text, base, wide, overflow);
  }
  double d = 0;
  ParseDouble(text, d);
  ParseWholeDouble(text, d);
  ParseLeadingDouble(text);
  StrToIntDefault(text, -1);
  CIniFile::ConvertInt(text, i);
  QVector<char16_t> codes;
  ParseCharCodeList(text, codes);
  QString formatted;
  FormatCharCodeList(codes, formatted);
  QVector<char16_t> again;
  ParseCharCodeList(formatted, again);
  if (again != codes) zvfuzz::Fail("Strings", "character code list does not round-trip");
  FindStringNoCase(text.left(3), text);
  QString folder, name, extension;
  SplitFilePath(text, &folder, &name, &extension);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  QStringList errors;
  const QMap<int, QString> table = ZvStrings::ParseTable(bytes, &errors);
  (void)table;

  if (size == 0) return 0;

  // A list of the compiled-in table, chosen by the first two bytes, walked to its end.
  static const QList<int> ids = ZvStrings::Ids();
  if (!ids.isEmpty()) {
    const int id = ids[(size >= 2 ? (data[0] << 8 | data[1]) : data[0]) % ids.size()];
    CResourceListTokenizer list(id);
    QString piece;
    int pieces = 0;
    while (list.Next(piece) == 0)
      if (++pieces > 100000) zvfuzz::Fail("Strings", "string-table list does not end");
    LoadResStringPart(piece, id, data[0] % 8);
    LoadResListEntry(piece, id, data[0] % 8);
    CResStringPairReader pairs(id);
    QString first, second;
    for (int n = 0; pairs.GetNextPair(first, second) == 0; ++n)
      if (n > 100000) zvfuzz::Fail("Strings", "string-table pair list does not end");
  }

  const QString text = QString::fromLatin1(bytes.mid(1));
  CheckTokenizers(text, QChar(char16_t(data[0])));
  CheckNumbers(text);
  return 0;
}
