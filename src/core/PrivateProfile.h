#pragma once
// Access to the line configuration files (Settings.ini, IoSetup.ini) with the classic
// private-profile rules: section and key names compared without case, names and values
// trimmed of blanks, a value in matching quotes read without them, lines beginning with
// ";" ignored. Every read and write goes to the file at once: a read sees the file as it
// is on disk now. A file's text is parsed once, though, and kept (for a few files) with
// the file's stamp (inode, size, modification and change times) and bytes: a read whose
// file is unchanged takes its key from there, so reading many keys costs one parse.
// The text is code page 1252, as in the program's other own files (FromFileText): a file's
// bytes come back unchanged through a read and a write, and a value holding a character
// the page cannot hold is not written (the write fails, the file stays as it was).
// Text that is not 8-bit (a UTF-16 signature or a NUL byte) is neither read nor written,
// and neither is anything at the path but a regular file of a sensible size (a FIFO, a
// device, a file of hundreds of megabytes).
//
// A write changes one key in place and keeps every other line of the file; a missing
// section is added at the end and a missing file is created. The new text goes to a
// temporary file that replaces the old one only when it was written whole.
#include <QString>
#include <QStringList>

namespace ZvProfile {
// How many times this process has parsed the text of a profile file (once per read of a
// file whose bytes changed).
quint64 ParseCount();
// The value of the key, or def when the file, the section or the key is missing.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& file);
// The leading decimal number of the value (optional sign; 0 when there are no digits,
// limited to the int range), or def when the key is missing or its value is empty.
int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& file);
// The "key=value" lines of the section (comment and blank lines left out).
QStringList GetPrivateProfileSection(const QString& section, const QString& file);
// The names of the sections, in file order.
QStringList GetPrivateProfileSectionNames(const QString& file);
// The key names of the section, in file order.
QStringList GetPrivateProfileKeys(const QString& section, const QString& file);
// Why the file is there but its keys cannot be read ("is a FIFO (named pipe), not a
// regular file", "is UTF-16 text (begins with FF FE)", ...); empty when it can be read
// or is missing.
QString ReadRefusal(const QString& file);
// Writes key=value into the section. False when the file cannot be written (the
// previous file is then left as it was).
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file);
// One key of a batch write.
struct KeyValue {
  QString section;
  QString key;
  QString value;
};
// Writes every key=value into its section, in order, as one change of the file: the file
// is replaced once, with all of them or (false) with none.
bool WritePrivateProfileStrings(const QList<KeyValue>& entries, const QString& file);
}  // namespace ZvProfile

// One file and one selected section with typed reads and writes of single keys.
class CPrivateProfile {
 public:
  // With inProgramFolder the file name is taken relative to the program's folder.
  CPrivateProfile(const QString& fileName, bool inProgramFolder);

  void SetSection(const QString& section) { m_section = section; }
  const QString& GetFileName() const { return m_fileName; }
  const QString& GetSection() const { return m_section; }

  // True when the section holds at least one line.
  bool SectionExists() const;
  int GetInt(const QString& key, int def) const;
  // The value read as a decimal number; a result of exactly 0 (also for a missing,
  // empty or non-numeric value) gives the default.
  double GetDouble(const QString& key, double def) const;
  // The value cut at its first ";" and trimmed of blanks; the default only when the
  // value is missing or empty.
  QString GetString(const QString& key, const QString& def) const;
  bool GetBool(const QString& key, bool def) const;

  bool WriteInt(const QString& key, int value) const;
  bool WriteString(const QString& key, const QString& value) const;
  bool WriteBool(const QString& key, bool value) const;

 private:
  QString m_fileName;
  QString m_section;
};
