#pragma once
// Loading settings sections from small file texts.
#include <QByteArray>
#include <QString>
#include <vector>

#include "core/DataFileLimits.h"
#include "core/IniFile.h"
#include "support/TestSupport.h"

// A settings file text written with "\n"; the file gets CR LF line ends.
inline QByteArray CrlfText(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }

// A file in a temporary folder, loaded into a CIniFile. The program-wide data-file
// limits start from their initial values, whatever an earlier test loaded.
class IniFixture {
 public:
  explicit IniFixture(const char* text) : m_path(m_folder.File(QStringLiteral("test.cfg"))) {
    DataFileLimits() = CDataFileLimits();
    m_folder.Write(QStringLiteral("test.cfg"), CrlfText(text));
    m_ini = std::make_unique<CIniFile>(m_path);
    m_ini->Load();
  }
  CIniFile& Ini() { return *m_ini; }
  // Saves the file and returns its bytes.
  QByteArray Saved() {
    m_ini->Save();
    return m_folder.Read(QStringLiteral("test.cfg"));
  }

 private:
  zvtest::TempProgramFolder m_folder;
  QString m_path;
  std::unique_ptr<CIniFile> m_ini;
};

// A settings text in each form the INI readers refuse as not 8-bit text: UTF-16 with its
// signature in either byte order, UTF-16 without one in either byte order, and 8-bit
// text whose tail was filled with NUL bytes (as a crash can leave a file).
struct RefusedText {
  const char* name;
  QByteArray bytes;
  const char* reason;  // a part of the reason the reader gives
};

inline std::vector<RefusedText> RefusedTexts(const QString& text) {
  QByteArray le, be;
  for (QChar c : text) {
    le += char(c.unicode() & 0xFF);
    le += char(c.unicode() >> 8);
    be += char(c.unicode() >> 8);
    be += char(c.unicode() & 0xFF);
  }
  return {
      {"UTF-16 LE with signature", QByteArray("\xFF\xFE", 2) + le, "FF FE"},
      {"UTF-16 BE with signature", QByteArray("\xFE\xFF", 2) + be, "FE FF"},
      {"UTF-16 LE without signature", le, "NUL bytes"},
      {"UTF-16 BE without signature", be, "NUL bytes"},
      {"8-bit with a NUL-filled tail", text.toLatin1() + QByteArray(16, '\0'), "NUL bytes"},
  };
}
