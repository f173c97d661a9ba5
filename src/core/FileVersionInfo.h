#pragma once
// Version information of a module: its fixed version record and its twelve version
// texts. The program has no version resources: the information is compiled in. The
// program itself carries the build's project version; the decoding library (the vision
// layer, built with the program under the library's file name "CPro60.dll") carries the
// version of the library calls it offers. Any other file name has no version information.
#include <QString>
#include <array>
#include <cstdint>

class CVersionNumber;

class CFileVersionInfo {
 public:
  // The fixed version record (52 bytes in a version resource).
  struct FixedInfo {
    std::uint32_t signature = 0;
    std::uint32_t structVersion = 0;
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t flagsMask = 0;
    std::uint32_t flags = 0;
    std::uint32_t os = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
  };
  // The texts, in this order.
  enum Text : int {
    CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, OriginalFileName,
    ProductName, ProductVersion, Comments, LegalTrademarks, PrivateBuild, SpecialBuild, TextCount
  };
  static const char* const kTextNames[TextCount];
  // The decoding library's file name.
  static constexpr const char* kDecodingLibraryName = "CPro60.dll";

  CFileVersionInfo() = default;
  virtual ~CFileVersionInfo() = default;
  // Clears the fixed information and the texts.
  virtual void Reset();

  // The program's own version information (there is one module: the program itself).
  bool ReadFromModule();
  // The version information of a file by name (a path's folder is ignored); false, with
  // everything cleared, for a file that has none.
  bool ReadFromFile(const QString& fileName);

  // 3 major, 2 minor, 1 build, 0 revision of the product version; any other part gives 0.
  std::uint16_t GetProductVersionPart(int part) const;
  // 2 when the file is older than the required number, 1 when equal, 0 when newer
  // (major, minor, build, revision in turn; the first difference decides).
  int CompareProductVersion(const CVersionNumber& required) const;
  // "ProductVersion": the four numbers with ", " between them ("1, 2, 3, 4").
  void GetProductVersion(QString& out) const;

  const FixedInfo& GetFixedInfo() const { return m_fixed; }
  const QString& GetText(Text which) const { return m_texts[size_t(which)]; }

 private:
  void Fill(int major, int minor, int build, int revision, const char* description, const char* internalName,
            const char* originalName, const char* productName);

  FixedInfo m_fixed;
  std::array<QString, TextCount> m_texts;
};
