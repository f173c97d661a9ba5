#pragma once
// The program's string table: texts by numeric id, compiled into the program from
// src/res/strings.txt. Many entries are lists: the first character is the separator,
// the rest are pieces; a piece "NEXT_ENTRY=<id>" continues the list in that entry.
#include <QMap>
#include <QString>
#include <QStringList>

#include "TextUtil.h"
#include "Tokenizer.h"

// The text of the entry (empty when there is none). True when the entry exists.
bool LoadResString(QString& out, int id);
// Piece n (from 0) of the entry read as a list, without continuation: 0 when found,
// 1 (empty output) when the entry is missing or has fewer pieces.
int LoadResStringPart(QString& out, int id, int n);
// The same piece as a value (empty when the entry is missing or has fewer pieces).
QString LoadResStringPart(int id, int n);
// Piece n (from 0) read through CResourceListTokenizer, continuation included; when
// the list has fewer pieces the last piece read is returned (empty when none).
void LoadResListEntry(QString& out, int id, int n);

// FormatString with the entry's text as the format.
template <class... Args>
void FormatResString(QString& out, int id, const Args&... args) {
  QString format;
  LoadResString(format, id);
  FormatString(out, format, args...);
}

// Walks a string-table list, following "NEXT_ENTRY=" continuations.
class CResourceListTokenizer : public CTokenizer {
 public:
  explicit CResourceListTokenizer(int id);
  int Next(QString& out) override;

 private:
  bool Load(int id);
  bool m_finished = true;
  QString m_entry;
  CSeparatorTokenizer m_inner;
};

// Reads a list two pieces at a time.
class CResStringPairReader {
 public:
  explicit CResStringPairReader(int id) : m_tokenizer(id) {}
  // 0 with both outputs set when two more pieces were read; non-zero (outputs
  // untouched) when the list ended first.
  int GetNextPair(QString& first, QString& second);

 private:
  CResourceListTokenizer m_tokenizer;
};

namespace ZvStrings {
// Parses the table's text form: one entry per line, "<id><TAB><text>", where the text
// may use the escapes \n \r \t \\ and \xHH; lines that are empty or begin with "#" are
// skipped. Malformed lines and repeated ids are listed in errors (the first entry of
// an id is kept).
QMap<int, QString> ParseTable(const QByteArray& text, QStringList* errors);
// Problems found when the compiled-in table was read (empty for a sound table).
QStringList TableErrors();
// Every id of the compiled-in table.
QList<int> Ids();
}  // namespace ZvStrings
