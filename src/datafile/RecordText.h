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
//
// Texts made wide from 8-bit text (each character below 256 one byte: the engine's
// records, a reader's read) are 8-bit text too; ToChars and KeyBytes take them as such.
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

  // A key to look up: a character the page holds is its byte; any other character below
  // 256 is the byte it was made wide from (a reader's read of a code holding the byte
  // 0x80 arrives as U+0080). Other characters are "*".
  QByteArray KeyBytes(QStringView key) const;

  // The records of the data file loaded now (Latin-1 rule when none is), for the screens
  // that show the engine's records. Set by the data-file front on the user-interface
  // thread when it installs or releases a file.
  static CRecordText Loaded();
  static void SetLoaded(const CRecordText& text);

 private:
  std::optional<CCodePage> m_page;  // set only for 8-bit pages
};
