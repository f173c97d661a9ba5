#pragma once
// Conversion of data-file bytes to UTF-16 by Windows code page number, built on iconv.
//
// 0xFFFF is UTF-16 little endian and 0xFFFE UTF-16 big endian; 932 is the double-byte
// page whose lead bytes join the byte after them; every other page is read one byte to
// one character. The tables are built once per page and shared by every user.
#include <QString>
#include <array>
#include <vector>
#include <cstddef>
#include <cstdint>
#include <memory>

class CCodePage {
 public:
  enum Kind { SingleByte, Utf16LE, Utf16BE, DoubleByte };

  explicit CCodePage(int codePage);

  int Number() const { return m_number; }
  Kind GetKind() const { return m_kind; }
  bool IsUtf16() const { return m_kind == Utf16LE || m_kind == Utf16BE; }
  bool IsDoubleByte() const { return m_kind == DoubleByte; }
  // False when iconv knows no such page: bytes are then read as Latin-1.
  bool IsKnown() const { return m_known; }
  // Single-byte pages whose bytes below 0x80 are ASCII.
  bool IsAsciiCompatible() const;

  // Single-byte and double-byte pages: the character of one byte.
  char16_t ByteChar(uint8_t b) const { return m_tables->single[b]; }
  // Double-byte page: true for a byte that needs a trail byte.
  bool IsLeadByte(uint8_t b) const { return m_tables->lead[b]; }
  // Double-byte page: the character of a lead and a trail byte.
  char16_t PairChar(uint8_t lead, uint8_t trail) const { return m_tables->pairs[(size_t(lead) << 8) | trail]; }

  // Single-byte pages: the byte that holds a character, -1 when the page holds none.
  int CharByte(char16_t c) const {
    const uint16_t b = m_tables->byteOf.empty() ? kNoByte : m_tables->byteOf[c];
    return b == kNoByte ? -1 : int(b);
  }

  // Decodes single-byte text one byte to one character.
  void DecodeSingle(const uint8_t* bytes, size_t n, char16_t* out) const;

  // The character iconv gives for bytes it cannot convert.
  static constexpr char16_t kUnmapped = 0xFFFD;
  static constexpr uint16_t kNoByte = 0xFFFF;

  struct Tables {
    std::array<char16_t, 256> single{};
    std::array<bool, 256> lead{};
    std::vector<char16_t> pairs;  // 65536 entries for double-byte pages
    std::vector<uint16_t> byteOf;  // single-byte pages: 65536 entries, the byte of each character
    bool known = true;
  };

 private:
  int m_number;
  Kind m_kind;
  bool m_known = true;
  std::shared_ptr<const Tables> m_tables;
};

// Decodes up to maxChars characters of a double-byte page from bytes[0..n). Returns the
// characters written; *used receives the bytes consumed. A lead byte whose trail byte is
// not in the buffer is not consumed (the caller decides whether more bytes can follow).
// sizes (optional) receives 1 or 2 per character.
size_t DecodeDoubleByte(const CCodePage& page, const uint8_t* bytes, size_t n, size_t maxChars, char16_t* out,
                        uint8_t* sizes, size_t* used);
