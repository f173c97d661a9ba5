// The private-profile reader and a one-key write on any file: every read copes, and after
// writing one key the key reads back as written (from the text kept by the write and from
// a fresh copy of the file) while every other section stays. Text that is not 8-bit (a
// UTF-16 signature or a NUL byte) is neither read nor written.
#include "FuzzSupport.h"
#include "core/PrivateProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  const QString path = zvfuzz::ScratchPath("PrivateProfile", ".ini");
  const QString copy = zvfuzz::ScratchPath("PrivateProfile", "-copy.ini");
  zvfuzz::WriteFile(path, data, size);
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const bool refused = input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF") || input.contains('\0');

  const QStringList names = ZvProfile::GetPrivateProfileSectionNames(path);
  if (refused) {
    if (!names.isEmpty()) zvfuzz::Fail("PrivateProfile", "text that is not 8-bit was read");
    if (ZvProfile::WritePrivateProfileString(QStringLiteral("ZvFuzz"), QStringLiteral("Written"), QStringLiteral("1"),
                                             path))
      zvfuzz::Fail("PrivateProfile", "text that is not 8-bit was written");
    if (zvfuzz::ReadFile(path) != input) zvfuzz::Fail("PrivateProfile", "a refused file was changed");
    QFile::remove(path);
    return 0;
  }
  for (const QString& section : names) {
    ZvProfile::GetPrivateProfileSection(section, path);
    CPrivateProfile profile(path, false);
    profile.SetSection(section);
    profile.SectionExists();
    for (const QString& key : ZvProfile::GetPrivateProfileKeys(section, path)) {
      ZvProfile::GetPrivateProfileString(section, key, QStringLiteral("def"), path);
      ZvProfile::GetPrivateProfileInt(section, key, -7, path);
      profile.GetInt(key, 3);
      profile.GetDouble(key, 1.5);
      profile.GetString(key, QStringLiteral("def"));
      profile.GetBool(key, true);
    }
  }

  // The first section's first key when there is one, else a new section and key.
  QString section = QStringLiteral("ZvFuzz");
  QString key = QStringLiteral("Written");
  if (!names.isEmpty() && !names.first().isEmpty()) {
    const QStringList keys = ZvProfile::GetPrivateProfileKeys(names.first(), path);
    if (!keys.isEmpty() && !keys.first().isEmpty()) {
      section = names.first();
      key = keys.first();
    }
  }
  const QString value = QStringLiteral("v1;x y");
  if (!ZvProfile::WritePrivateProfileString(section, key, value, path)) zvfuzz::Fail("PrivateProfile", "write failed");
  if (ZvProfile::GetPrivateProfileString(section, key, QString(), path) != value)
    zvfuzz::Fail("PrivateProfile", "written key does not read back");
  QStringList after = ZvProfile::GetPrivateProfileSectionNames(path);
  for (const QString& name : names)
    if (!after.removeOne(name)) zvfuzz::Fail("PrivateProfile", "a section was lost by the write");
  const QByteArray written = zvfuzz::ReadFile(path);
  zvfuzz::WriteFile(copy, reinterpret_cast<const uint8_t*>(written.constData()), size_t(written.size()));
  if (ZvProfile::GetPrivateProfileString(section, key, QString(), copy) != value)
    zvfuzz::Fail("PrivateProfile", "written key does not read back from the file");
  if (ZvProfile::GetPrivateProfileSectionNames(copy) != ZvProfile::GetPrivateProfileSectionNames(path))
    zvfuzz::Fail("PrivateProfile", "the file reads differently from the text the write kept");
  QFile::remove(path);
  QFile::remove(copy);
  return 0;
}
