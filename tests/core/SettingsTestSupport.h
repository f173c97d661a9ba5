#pragma once
// Loading settings sections from small file texts.
#include <QByteArray>
#include <QString>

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
