#pragma once
// The program's reader and writer of INI-style text files (settings file, user-
// interface state file, job files). The whole file is kept in memory as an ordered
// list of sections, each an ordered list of lines, and written back line for line:
// comments, blank lines and lines without "=" keep their place.
//
// Getters return 0 (found), 2 (section or key missing), 17 (value empty) or 22 (not
// convertible or out of range) and write their destination only on 0, so callers set
// their default first. Names, keys and values are kept exactly as in the file and
// compared exactly (case-sensitive); the first of duplicate names wins.
//
// The text is code page 1252 (FromFileText, ToFileText): every byte of a file reads as a
// character that writes back as the same byte, so a file read and saved keeps its bytes.
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "Tokenizer.h"

class QSaveFile;

enum ZvIniResult : int {
  ZV_INI_OK = 0,
  ZV_INI_MISSING = 2,
  ZV_INI_EMPTY = 17,
  ZV_INI_INVALID = 22,
};

// A colour with red in the low byte, green in the next and blue in the third.
using ZvColorRef = unsigned int;
inline ZvColorRef ZvColorRgb(int r, int g, int b) {
  return (unsigned(r) & 0xFF) | ((unsigned(g) & 0xFF) << 8) | ((unsigned(b) & 0xFF) << 16);
}

// The platform's current system colours by system-colour index (0 scroll bar ... 24
// info background). The user interface installs a provider reading its palette; until
// then the classic default colours are used. An empty function restores them.
using ZvSysColorProvider = std::function<ZvColorRef(int index)>;
void ZvSetSysColorProvider(ZvSysColorProvider provider);
ZvColorRef ZvGetSysColor(int index);

class CIniEntry {
 public:
  bool m_bComment = false;  // a line without "=": m_key holds the whole line
  QString m_key;
  QString m_value;
};

class CIniSection {
 public:
  bool m_bComment = false;  // a line before the first section header: m_name holds it
  QString m_name;
  QString m_trailer;        // text after the first "]" of the header line
  std::vector<std::unique_ptr<CIniEntry>> m_entries;
};

class CIniFile {
 public:
  explicit CIniFile(const QString& path);
  ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Appends what the file holds to the items already present. 0 on success, 1 when the
  // file cannot be opened, is not 8-bit text (see ZvNotEightBitText; nothing is then
  // appended) or a read fails (the lines read before the failure are kept).
  int Load();
  // Writes every item back, each line ended by CR LF. The file is written to a temporary
  // file beside it and renamed over the old one only when every line was written, so a
  // failed save keeps the previous file. 0 when the whole file was written; 1 when it
  // could not be created, a line could not be written or the new file could not replace
  // the old one (the error flag and text are set then). A line holding a character code
  // page 1252 cannot hold is refused before anything is written: the error text names it.
  int Save();
  // Sticky error flag: set by a failed open, refused text, a read error or a failed write.
  bool GetErrorFlag() const { return m_bError; }
  // Why the last failed Load or Save failed ("is a directory", "is UTF-16 text (begins
  // with FE FF)", ...); empty while nothing failed.
  const QString& GetErrorText() const { return m_errorText; }
  const QString& GetPath() const { return m_path; }

  CIniSection* FindSection(const QString& name);
  CIniEntry* FindKey(const QString& key, CIniSection* section);

  int GetString(const QString& section, const QString& key, QString& dest);
  int GetInt(const QString& section, const QString& key, int& dest);
  int GetDouble(const QString& section, const QString& key, double& dest);
  int GetBool(const QString& section, const QString& key, bool& dest);
  int GetChar(const QString& section, const QString& key, char& dest);
  int GetUnsigned(const QString& section, const QString& key, unsigned& dest);
  int GetIntPair(const QString& section, const QString& key, int& first, int& second);
  int GetPoint(const QString& section, const QString& key, QPoint& dest);
  int GetColor(const QString& section, const QString& key, ZvColorRef& dest);
  int GetRangedInt(const QString& section, const QString& key, int maximum, int& dest);
  int GetEnum(const QString& section, const QString& key, int count, int& dest);

  int SetString(const QString& section, const QString& key, const QString& value);
  int SetInt(const QString& section, const QString& key, int value);
  int SetUnsigned(const QString& section, const QString& key, unsigned value);
  // Writes "%lf"; an infinity or NaN is not written (22, the key keeps its value).
  int SetDouble(const QString& section, const QString& key, double value);
  int SetBool(const QString& section, const QString& key, bool value);
  int SetPointValue(const QString& section, const QString& key, const QPoint& value);
  int SetPoint(const QString& section, const QString& key, const QPoint& value);
  int DeleteKey(const QString& section, const QString& key);

  // Items in file order (sections and top-level comment lines).
  const std::vector<std::unique_ptr<CIniSection>>& Items() const { return m_items; }

  // Converts a whole text like GetInt: 0, 17 (empty) or 22.
  static int ConvertInt(const QString& text, int& value);

 private:
  friend class CIniSectionIterator;
  int WriteLine(QSaveFile& file, const QString& text);
  void ParseLine(const QString& line, CIniSection*& current);

  void SetError(const QString& why);

  QString m_path;
  bool m_bError = false;
  QString m_errorText;
  std::vector<std::unique_ptr<CIniSection>> m_items;
  CIniSection* m_pCachedSection = nullptr;
};

// Why a file's bytes are not the 8-bit text the program's INI readers take, empty when they
// are: text that begins with a UTF-16 signature (FF FE or FE FF), or that holds a NUL byte
// (8-bit text never does; UTF-16 text without a signature has one in nearly every
// character, and so has a damaged file). Such a file is neither read nor rewritten.
QString ZvNotEightBitText(const QByteArray& bytes);

// Yields the section names of a file in order, skipping top-level comment lines.
class CIniSectionIterator {
 public:
  explicit CIniSectionIterator(const CIniFile& file) : m_items(file.m_items) {}
  // 0 with the next name, 1 when there are no more.
  int Next(QString& name);

 private:
  const std::vector<std::unique_ptr<CIniSection>>& m_items;
  std::size_t m_pos = 0;
};

// Reads the pieces of one list-valued key ("10,20,30,40", "1.2.3.4").
class CIniKeyTokens {
 public:
  CIniKeyTokens(CIniFile& file, const QString& section, const QString& key, QChar separator);
  bool IsMissing() const { return m_bMissing; }
  // True with the next piece's value when it exists and converts like
  // CIniFile::GetInt (leading white space accepted, trailing not; an empty piece is 0).
  bool GetNextInt(int& dest);
  // The next piece's value, 0 when GetNextInt fails.
  int NextInt();

 private:
  bool m_bMissing = false;
  QString m_value;
  CSeparatorTokenizer m_tokens;
};

// Value trimmed, cut at its first blank, first piece converted like GetInt and accepted
// within minimum..maximum: 0 stored, 1 on any failure (destination untouched).
int GetIniIntInRange(CIniFile& file, const QString& section, const QString& key, int minimum, int maximum,
                     int& dest);
int GetIniIntUpTo(CIniFile& file, const QString& section, const QString& key, int maximum, int& dest);
// A character code: the whole value as an unsigned number with its base from its
// prefix (decimal, "0x" hexadecimal, leading "0" octal), accepted up to 254.
int GetIniCharCode(CIniFile& file, const QString& section, const QString& key, char16_t& dest);
// The value, or the string-table entry named by a value "USES_STRING_TABLE:<id>".
int GetIniStringOrResource(CIniFile& file, const QString& section, const QString& key, QString& dest);

// The marker that names a string-table entry in a settings value.
extern const QString kUsesStringTable;
