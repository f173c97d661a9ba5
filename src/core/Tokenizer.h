#pragma once
// Tokenizers over separated texts and string-table lists.
//
// Every tokenizer's Next(out) returns 0 when it produced a piece and non-zero when no
// piece is left. A separator at the very end of a text yields one last empty piece;
// an empty text yields nothing; a text that is only the separator yields two empty
// pieces.
#include <QByteArray>
#include <QString>

class CTokenizer {
 public:
  virtual ~CTokenizer() = default;
  virtual int Next(QString& out) = 0;
};

// Walks a text with a separator (one character, or any text after Reset). The text is
// held as an implicitly shared copy, so the caller's text need not outlive it.
class CSeparatorTokenizer : public CTokenizer {
 public:
  // Empty text, separator ",".
  CSeparatorTokenizer();
  // Walks text with a one-character separator.
  CSeparatorTokenizer(const QString& text, QChar separator);
  // A list text: its first character is the separator, the rest is walked.
  explicit CSeparatorTokenizer(const QString& listText);

  // Starts again on a new text with a separator text of any length (an empty
  // separator gives the whole text as one piece).
  void Reset(const QString& text, const QString& separator);
  int Next(QString& out) override;

 private:
  bool m_pieceMayFollow = false;
  QString m_separator;
  QString m_text;
  qsizetype m_pos = 0;
};

// Next piece, with blanks removed at both ends when trim is set.
int NextTrimmed(CTokenizer& tokenizer, QString& out, bool trim = true);
// Next piece as a new text (empty when none is left).
QString NextToken(CTokenizer& tokenizer);

// The same walk over plain single-byte text.
class CAnsiTokenizer {
 public:
  virtual ~CAnsiTokenizer() = default;
  virtual int Next(QByteArray& out) = 0;
};

class CAnsiSeparatorTokenizer : public CAnsiTokenizer {
 public:
  CAnsiSeparatorTokenizer(const QByteArray& text, char separator);
  int Next(QByteArray& out) override;

 private:
  bool m_pieceMayFollow = false;
  char m_separator;
  QByteArray m_text;
  qsizetype m_pos = 0;
};

// Piece n (from 0) of a text with a one-character separator: the text between the
// n-th separator and the next one, or the rest after the n-th separator. 0 when
// found; 1 and an empty output when the text has fewer pieces.
int GetPart(const QString& text, QChar separator, int n, QString& out);

// At the first occurrence of ch: first = text before it, rest = text after it, 0.
// When ch does not occur both outputs are emptied and the result is 1.
int SplitAtChar(const QString& text, QChar ch, QString& first, QString& rest);
