#pragma once
// A trained font of the OCR and logo engines and its file format.
//
// File layout (all integers little-endian):
//   8 bytes  magic "ZVOCRFNT"
//   u32      format version (1 or 2)
//   u32      font kind (1 binary OCR "*.cfb", 2 binary OCR "*.cfb2", 3 grey logo "*.cfg")
//   u32      number of entries
//   per entry: u16 label length (1..255), label bytes, u16 width, u16 height (1..4096),
//              width x height pixel bytes, rows top first
//   u32      CRC-32 of every byte before it
// Labels are text: a binary font's label is the one character its glyph reads as, a logo's
// label its name. Version 1 holds a label as bytes of the program's code page (1252, "é"
// as 0xE9); version 2 holds every label as UTF-8, so that a glyph of "Ж" keeps its letter.
// A font is written as version 1, which every earlier version of the program reads,
// whenever each of its labels is text of the code page (ProAnsiLabel), and as version 2
// only when a label is beyond it; so a font loaded and saved unchanged keeps its bytes
// when it was written by this rule. A version 1 label that is UTF-8 (every ASCII label, a
// logo's name written by an earlier version) is read as such, any other as 1252 bytes.
// Loading checks the magic, the version, the kind, every size against the bytes left in
// the file, that the entries end exactly at the checksum, the checksum itself and that a
// version 2 label is UTF-8; a file that fails any check leaves the font unchanged and the
// reason in CProManager::GetLastErrorString.
#include <string>
#include <vector>

#include "ProImage.h"

enum CProOcrFontKind { PRO_FONT_BINARY = 1, PRO_FONT_BINARY2 = 2, PRO_FONT_GREY = 3 };

class CProOcrFont {
 public:
  // The version written when a label is beyond the code page, and the newest one read.
  static constexpr unsigned kVersion = 2;
  // Label bytes of the file (UTF-8) at most.
  static constexpr int kMaxLabel = 255;
  static constexpr int kMaxSide = 4096;
  // Every entry costs a matching form of about 4 KB in each of the 20 pooled engines that
  // load the font, so a few bytes per entry in a file must not be allowed to declare tens
  // of thousands of them. A trained font holds a few hundred glyphs.
  static constexpr int kMaxEntries = 4096;
  // Largest font file Load reads: room for many glyphs and for a few logos as large as a
  // whole 2K line-scan frame. A bigger file is refused before it is read, so a damaged or
  // hostile file cannot make the program allocate several times its size.
  static constexpr long long kMaxFileSize = 64LL * 1024 * 1024;

  struct Entry {
    std::string label;
    // Binary fonts: the glyph, character pixels 0 on 255. Grey fonts: the logo's pixels.
    CProImage image;
  };

  explicit CProOcrFont(CProOcrFontKind kind) : m_kind(kind) {}

  CProOcrFontKind Kind() const { return m_kind; }
  int Count() const { return int(m_entries.size()); }
  const Entry* At(int i) const { return i >= 0 && i < Count() ? &m_entries[size_t(i)] : nullptr; }
  // False when the label is not UTF-8 or it or the image is out of the file format's
  // limits.
  bool Add(const std::string& label, const cv::Mat& image);
  bool Remove(int i);
  void Clear() { m_entries.clear(); }

  // Whether a glyph can be labelled with the character c, so that a read gives it as the
  // letter it is: one printed character that a read holds as one 16-bit character. Not a
  // control or format character, a blank, a mark that only sits on another letter, a
  // surrogate, a private or unassigned code, the replacement character (which stands for
  // a character a code page has no byte for), nor one beyond the Basic Multilingual Plane.
  static bool CanHoldLabelChar(char32_t c);
  // The character for a message: "é" (U+00E9) with its quotes, or only U+0007 when it does
  // not print.
  static std::string DescribeChar(char32_t c);

  // Whole-file write (a killed process leaves the old file or the new one).
  bool Save(const std::string& path) const;
  // On failure the reason goes to CProManager::SetLastErrorString and, when given, to why.
  bool Load(const std::string& path, std::string* why = nullptr);

  // The font as file bytes and back (Load and Save go through these).
  std::vector<unsigned char> Serialize() const;
  // On failure returns false with the reason in error and leaves the font unchanged.
  bool Deserialize(const std::vector<unsigned char>& bytes, std::string& error);

 private:
  CProOcrFontKind m_kind;
  std::vector<Entry> m_entries;
};

// UTF-8 text as its characters; false (chars undefined) when the bytes are not UTF-8.
bool ProUtf8Chars(const std::string& text, std::u32string& chars);
// One character as UTF-8.
std::string ProCharUtf8(char32_t c);
// A label (UTF-8) as a version 1 font file holds it: the code page 1252 bytes of its
// characters. False when a character is beyond the page, or when those bytes would read
// back as other UTF-8 text (more than one letter beyond ASCII, such as "Ã©").
bool ProAnsiLabel(const std::string& label, std::string& bytes);

// CRC-32 (IEEE 802.3 polynomial, as zip uses).
unsigned ProCrc32(const unsigned char* data, size_t size);
