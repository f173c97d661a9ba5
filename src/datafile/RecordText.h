#pragma once
// The 8-bit text of a data file's records, the one form in which the engine, the printer,
// the logs, the missed-record report and the key index hold them, and its way back to the
// characters the screens show.
//
// For a file in an 8-bit code page (1252 and the other single-byte pages) a record's
// 8-bit text is the record in that page: the file's own bytes, so the euro sign of a 1252
// file is the byte 0x80 wherever the record goes; "*" stands only for a character the page
// cannot hold. For the other files (UTF-16, the double-byte page 932) a character below
// 256 is its own byte and any other one is "*".
//
// Use:
//   CRecordText text(definition.CodePage);
//   QByteArray bytes = text.ToBytes(field);      // characters -> 8-bit text
//   QString shown = text.ToChars(bytes);         // 8-bit text -> characters
//   QString cell = CRecordText::Loaded().ToChars(engineColumnText);  // text made wide
//   QString read = CRecordText::Loaded().ToWide(typedRead);          // typed -> made wide
// Without a data file, Loaded() is the platform's page (WithoutDataFile).
//
// Texts made wide from 8-bit text (each character below 256 one byte: the engine's
// records, a reader's read) are 8-bit text too; ToChars, WideBytes and ReadKeyBytes take
// them as such. Typed characters go in through ToBytes, ToWide and KeyBytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>
#include <string>

#include "CodePage.h"

class CRecordText {
 public:
  // The rule of the files without an 8-bit page: below 256 its own byte, else "*".
  CRecordText() = default;
  explicit CRecordText(int codePage);

  // Whether records are held in their file's 8-bit code page.
  bool HasEightBitPage() const { return m_page.has_value(); }

  // One character's 8-bit text.
  char ToByte(char16_t c) const {
    if (!m_page) return c < 256 ? char(c) : '*';
    const int b = m_page->CharByte(c);
    return b < 0 ? '*' : char(b);
  }
  // One byte of 8-bit text as the character it stands for.
  char16_t ToChar(uint8_t b) const { return m_page ? m_page->ByteChar(b) : char16_t(b); }

  // Characters (a record's field as decoded from its file, a key typed by the operator)
  // as 8-bit text.
  QByteArray ToBytes(QStringView chars) const;
  void ToBytes(QStringView chars, QByteArray& out) const;
  void ToBytes(QStringView chars, std::string& out) const;

  // 8-bit text as the characters to show.
  QString ToChars(QByteArrayView bytes) const;
  // Text made wide from 8-bit text as the characters to show; a character above 255 (no
  // byte) stays as it is.
  QString ToChars(QStringView wide) const;

  // Characters the operator typed (a read corrected by hand) as the engine holds a read:
  // 8-bit text made wide, each character the page holds as its byte. A character the page
  // cannot hold stays U+FFFD: no byte stands for it, so it shows as the replacement
  // character, is written "*" and matches no key. Without an 8-bit page ToBytes' rule.
  QString ToWide(QStringView chars) const;
  // Text made wide from 8-bit text (a record's field, a reader's read, a key the engine
  // holds) back as its 8-bit text: a character below 256 is the byte it was made wide
  // from; any other one (a literal of a key mask, a record server's character) is its
  // byte in the page, "*" when the page cannot hold it.
  QByteArray WideBytes(QStringView wide) const;

  // A key as the operator types it (the page's characters) as the 8-bit text to look up.
  // None when a character of it has no byte in the page: no record of the file holds
  // that character, so the key matches nothing (never the letter of the same value).
  // Without an 8-bit page the key is written as the records are (ToBytes).
  std::optional<QByteArray> KeyBytes(QStringView typed) const;
  // A key the engine holds (8-bit text made wide: a reader's read holding the byte 0x80
  // arrives as U+0080) as the 8-bit text to look up, as WideBytes gives it; none when it
  // holds a character the page cannot hold (one typed by hand, U+FFFD).
  std::optional<QByteArray> ReadKeyBytes(QStringView wide) const;
  // Whether two reads (text made wide: a code reader's bytes, an OCR font's characters)
  // are the same text: character by character the same character, or two characters of
  // the same byte in the page (an OCR euro sign and a code reader's 0x80 on a 1252 file),
  // as the key lookup takes each. A character the page has no byte for (any beyond 255
  // without an 8-bit page) equals only itself.
  bool SameRead(QStringView a, QStringView b) const;

  // 8-bit text (made wide) as the trace takes text from outside (ZvTraceText): this
  // page's characters, so a 1252 record's 0x80 is written as the euro sign, and only what
  // really is a control or invisible is escaped.
  QByteArray TraceText(QStringView wide) const;
  // The same as a text of the program's own quotes it (an E-stop's text, a Log window
  // line; ZvQuotedText): this page's characters, its line ends and invisible characters
  // written visibly.
  QString QuotedText(QStringView wide) const;

  // 8-bit text made wide, or a text that joins such text with characters beyond 255 (an
  // OCR font's letters; a piece's report, which quotes reads beside the job's tool names),
  // as the run and success logs write a read's and a record's text: a character below 256
  // is the byte it was made wide from; one beyond is its byte in this page, as the key
  // lookup and the printers take it (on a 1251 file an OCR "Ж" is 0xC6); one this page
  // cannot hold (or any beyond 255 without an 8-bit page) is written as the program's own
  // texts are (LogText: its byte in code page 1252, else "*").
  QByteArray LogBytes(QStringView wide) const;
  void LogBytes(QStringView wide, QByteArray& out) const;

  // The records of a line without a data file (a record server's or a printer's records,
  // a job without one): the platform's page, code page 1252, the one the program's own
  // files are held in, as for a data file in that page. So a record server's byte 0x80
  // shows as the euro sign, and a euro sign typed as a key is asked for as 0x80.
  static CRecordText WithoutDataFile();

  // The records of the data file loaded now (WithoutDataFile when none is), for the
  // screens, logs and links that show or write the engine's records. Set by the data-file
  // front on the user-interface thread when it installs or releases a file.
  static CRecordText Loaded();
  static void SetLoaded(const CRecordText& text);

 private:
  std::optional<CCodePage> m_page;  // set only for 8-bit pages
};
