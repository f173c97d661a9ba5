#include "FileVersionInfo.h"

#include <QFileInfo>

#include "Settings.h"

const char* const CFileVersionInfo::kTextNames[TextCount] = {
    "CompanyName",  "FileDescription", "FileVersion", "InternalName",    "LegalCopyright", "OriginalFileName",
    "ProductName",  "ProductVersion",  "Comments",    "LegalTrademarks", "PrivateBuild",   "SpecialBuild"};

namespace {
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedStructVersion = 0x00010000;
// The decoding library's version: the calls of that release are what the vision layer
// offers (the settings file's [Versions] DecodingLibrary default).
constexpr int kDecodingLibraryVersion[4] = {6, 0, 0, 117};
}  // namespace

void CFileVersionInfo::Reset() {
  m_fixed = FixedInfo();
  for (QString& text : m_texts) text.clear();
}

void CFileVersionInfo::Fill(int major, int minor, int build, int revision, const char* description,
                            const char* internalName, const char* originalName, const char* productName) {
  Reset();
  m_fixed.signature = kFixedSignature;
  m_fixed.structVersion = kFixedStructVersion;
  m_fixed.fileVersionMS = m_fixed.productVersionMS = (std::uint32_t(major & 0xFFFF) << 16) | std::uint32_t(minor & 0xFFFF);
  m_fixed.fileVersionLS = m_fixed.productVersionLS = (std::uint32_t(build & 0xFFFF) << 16) | std::uint32_t(revision & 0xFFFF);
  m_fixed.fileType = 1;
  const QString numbers = QString::asprintf("%d, %d, %d, %d", major, minor, build, revision);
  m_texts[CompanyName] = QStringLiteral("Orlun");
  m_texts[FileDescription] = QString::fromLatin1(description);
  m_texts[FileVersion] = numbers;
  m_texts[InternalName] = QString::fromLatin1(internalName);
  m_texts[OriginalFileName] = QString::fromLatin1(originalName);
  m_texts[ProductName] = QString::fromLatin1(productName);
  m_texts[ProductVersion] = numbers;
}

bool CFileVersionInfo::ReadFromModule() {
  Fill(ZV_VERSION_MAJOR, ZV_VERSION_MINOR, ZV_VERSION_PATCH, ZV_VERSION_TWEAK, "Zentrova", "zentrova", "zentrova",
       "Orlun Zentrova");
  return true;
}

bool CFileVersionInfo::ReadFromFile(const QString& fileName) {
  const QString name = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
  if (name.compare(QLatin1String("zentrova"), Qt::CaseInsensitive) == 0 ||
      name.compare(QLatin1String("zentrova.exe"), Qt::CaseInsensitive) == 0)
    return ReadFromModule();
  if (name.compare(QLatin1String(kDecodingLibraryName), Qt::CaseInsensitive) == 0) {
    const int* v = kDecodingLibraryVersion;
    Fill(v[0], v[1], v[2], v[3], "Decoding library", "CPro60", kDecodingLibraryName, "Decoding library");
    return true;
  }
  Reset();
  return false;
}

std::uint16_t CFileVersionInfo::GetProductVersionPart(int part) const {
  switch (part) {
    case 3: return std::uint16_t(m_fixed.productVersionMS >> 16);
    case 2: return std::uint16_t(m_fixed.productVersionMS & 0xFFFF);
    case 1: return std::uint16_t(m_fixed.productVersionLS >> 16);
    case 0: return std::uint16_t(m_fixed.productVersionLS & 0xFFFF);
    default: return 0;
  }
}

int CFileVersionInfo::CompareProductVersion(const CVersionNumber& required) const {
  const int mine[4] = {GetProductVersionPart(3), GetProductVersionPart(2), GetProductVersionPart(1),
                       GetProductVersionPart(0)};
  const int theirs[4] = {required.major, required.minor, required.build, required.revision};
  for (int i = 0; i < 4; ++i) {
    if (mine[i] < theirs[i]) return 2;
    if (mine[i] > theirs[i]) return 0;
  }
  return 1;
}

void CFileVersionInfo::GetProductVersion(QString& out) const {
  out = m_texts[ProductVersion];
  if (out.isEmpty())  // nothing read yet: the program's own, as before any read
    out = QString::asprintf("%d, %d, %d, %d", ZV_VERSION_MAJOR, ZV_VERSION_MINOR, ZV_VERSION_PATCH, ZV_VERSION_TWEAK);
}
