// Data-file definitions read from job-file keys: any values read without fault, and a
// definition written to a job file reads back equal.
#include "FuzzSupport.h"
#include "core/DataFileDefinition.h"
#include "core/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  const QString path = zvfuzz::ScratchPath("DataFileDefinition", ".job");
  const QString copy = zvfuzz::ScratchPath("DataFileDefinition", "-copy.job");
  zvfuzz::WriteFile(path, data, size);

  CIniFile ini(path);
  if (ini.Load() != 0) {
    QFile::remove(path);
    return 0;
  }
  CDataFileDefinition def;
  def.Load(ini, QStringLiteral("File"), QStringLiteral("Format."));

  QFile::remove(copy);
  CIniFile out(copy);
  def.Save(out, QStringLiteral("File"), QStringLiteral("Format."));
  if (out.Save() != 0 || out.GetErrorFlag()) zvfuzz::Fail("DataFileDefinition", "save failed");
  CIniFile in(copy);
  if (in.Load() != 0) zvfuzz::Fail("DataFileDefinition", "saved file does not load");
  CDataFileDefinition back;
  back.Load(in, QStringLiteral("File"), QStringLiteral("Format."));
  if (!(back == def)) zvfuzz::Fail("DataFileDefinition", "saved definition reads back differently");
  QFile::remove(path);
  QFile::remove(copy);
  return 0;
}
