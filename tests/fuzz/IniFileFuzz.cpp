// CIniFile: a file loaded and saved again is written back byte for byte in the form the
// program writes (every line ended by CR LF), and the typed getters cope with any value.
#include "FuzzSupport.h"
#include "core/IniFile.h"

namespace {
// What Save must write for a file holding these bytes: each line ended by LF loses one
// CR before the LF, the text after the last LF is a line as it stands, and every line
// is written with CR LF.
QByteArray ExpectedSave(const QByteArray& in) {
  QByteArray out;
  qsizetype start = 0;
  for (qsizetype lf = in.indexOf('\n'); lf >= 0; lf = in.indexOf('\n', start)) {
    qsizetype end = lf;
    if (end > start && in[end - 1] == '\r') --end;
    out += in.mid(start, end - start) + "\r\n";
    start = lf + 1;
  }
  if (start < in.size()) out += in.mid(start) + "\r\n";
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  const QString path = zvfuzz::ScratchPath("IniFile", ".ini");
  zvfuzz::WriteFile(path, data, size);
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

  CIniFile ini(path);
  const int loaded = ini.Load();
  // Refused: UTF-16 text (a signature in either byte order, or a NUL byte as UTF-16 text
  // without a signature has) and damaged text (a NUL byte); nothing is read from it.
  const bool refused = input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF") || input.contains('\0');
  if (refused != (loaded != 0)) zvfuzz::Fail("IniFile", "load result does not match the text's encoding");
  if (loaded != 0) {
    if (!ini.Items().empty()) zvfuzz::Fail("IniFile", "refused text left items behind");
    QFile::remove(path);
    return 0;
  }

  // Every key of every section through the typed getters.
  CIniSectionIterator sections(ini);
  QString name;
  while (sections.Next(name) == 0) {
    CIniSection* section = ini.FindSection(name);
    if (!section) zvfuzz::Fail("IniFile", "iterated section not found");
    for (const auto& entry : section->m_entries) {
      if (entry->m_bComment) continue;
      const QString& key = entry->m_key;
      QString s;
      int i = 0, j = 0;
      double d = 0;
      bool b = false;
      char c = 0;
      unsigned u = 0;
      QPoint p;
      ZvColorRef color = 0;
      char16_t code = 0;
      ini.GetString(name, key, s);
      ini.GetInt(name, key, i);
      ini.GetDouble(name, key, d);
      ini.GetBool(name, key, b);
      ini.GetChar(name, key, c);
      ini.GetUnsigned(name, key, u);
      ini.GetIntPair(name, key, i, j);
      ini.GetPoint(name, key, p);
      ini.GetColor(name, key, color);
      ini.GetRangedInt(name, key, 100, i);
      ini.GetEnum(name, key, 5, i);
      GetIniIntInRange(ini, name, key, -1000, 1000, i);
      GetIniCharCode(ini, name, key, code);
      GetIniStringOrResource(ini, name, key, s);
      CIniKeyTokens tokens(ini, name, key, QLatin1Char(','));
      for (int n = 0; n < 64 && tokens.GetNextInt(i); ++n) {
      }
    }
  }

  if (ini.Save() != 0 || ini.GetErrorFlag()) zvfuzz::Fail("IniFile", "save failed");
  if (zvfuzz::ReadFile(path) != ExpectedSave(input)) zvfuzz::Fail("IniFile", "save does not reproduce the file");
  QFile::remove(path);
  return 0;
}
