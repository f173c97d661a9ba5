#include "CodePage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Converts bytes to exactly one UTF-16 unit; returns 0 when the bytes make no whole
// character, sets *incomplete when iconv waits for more bytes.
char16_t ConvertOne(iconv_t cd, const uint8_t* bytes, size_t n, bool* incomplete) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4];
  for (size_t i = 0; i < n; ++i) in[i] = char(bytes[i]);
  char out[8];
  char* inp = in;
  size_t inLeft = n;
  char* outp = out;
  size_t outLeft = sizeof out;
  const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  if (incomplete) *incomplete = (r == size_t(-1) && errno == EINVAL);
  if (r == size_t(-1) || inLeft != 0) return 0;
  if (sizeof out - outLeft != 2) return 0;  // no character, or one outside the BMP
  return char16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
}

iconv_t OpenPage(int number) {
  const int page = number == 0 ? 1252 : number;  // 0: the system's ANSI page
  const QByteArray names[] = {"CP" + QByteArray::number(page), "WINDOWS-" + QByteArray::number(page)};
  for (const QByteArray& name : names) {
    iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd != iconv_t(-1)) return cd;
  }
  return iconv_t(-1);
}

std::shared_ptr<const CCodePage::Tables> BuildTables(int number, bool doubleByte) {
  auto t = std::make_shared<CCodePage::Tables>();
  iconv_t cd = OpenPage(number);
  // Single-byte pages also get the way back, character to byte; where two bytes give one
  // character, the lower byte holds it.
  const auto reverse = [&] {
    if (doubleByte) return;
    t->byteOf.assign(65536, CCodePage::kNoByte);
    for (int b = 255; b >= 0; --b) t->byteOf[t->single[size_t(b)]] = uint16_t(b);
  };
  if (cd == iconv_t(-1)) {
    t->known = false;
    for (int b = 0; b < 256; ++b) t->single[b] = char16_t(b);
    reverse();
    return t;
  }
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = uint8_t(b);
    bool incomplete = false;
    const char16_t c = ConvertOne(cd, &byte, 1, &incomplete);
    if (doubleByte && incomplete) {
      t->lead[b] = true;
      t->single[b] = CCodePage::kUnmapped;
    } else if (b == 0) {
      t->single[b] = 0;
    } else {
      // Bytes the page leaves undefined keep their value, as the platform's
      // conversion does for the single-byte pages.
      t->single[b] = c ? c : (doubleByte ? CCodePage::kUnmapped : char16_t(b));
    }
  }
  if (doubleByte) {
    t->pairs.assign(65536, CCodePage::kUnmapped);
    for (int lead = 0; lead < 256; ++lead) {
      if (!t->lead[lead]) continue;
      for (int trail = 0x40; trail < 256; ++trail) {
        const uint8_t pair[2] = {uint8_t(lead), uint8_t(trail)};
        const char16_t c = ConvertOne(cd, pair, 2, nullptr);
        if (c) t->pairs[(size_t(lead) << 8) | size_t(trail)] = c;
      }
    }
  }
  iconv_close(cd);
  reverse();
  return t;
}

std::shared_ptr<const CCodePage::Tables> SharedTables(int number, bool doubleByte) {
  static std::mutex mutex;
  static std::map<int, std::shared_ptr<const CCodePage::Tables>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[number];
  if (!slot) slot = BuildTables(number, doubleByte);
  return slot;
}

}  // namespace

CCodePage::CCodePage(int codePage) : m_number(codePage) {
  if (codePage == 0xFFFF) {
    m_kind = Utf16LE;
  } else if (codePage == 0xFFFE) {
    m_kind = Utf16BE;
  } else if (codePage == 932) {
    m_kind = DoubleByte;
  } else {
    m_kind = SingleByte;
  }
  if (!IsUtf16()) {
    m_tables = SharedTables(codePage, m_kind == DoubleByte);
    m_known = m_tables->known;
  }
}

bool CCodePage::IsAsciiCompatible() const {
  if (m_kind != SingleByte) return false;
  for (int b = 0; b < 0x80; ++b)
    if (m_tables->single[b] != char16_t(b)) return false;
  return true;
}

void CCodePage::DecodeSingle(const uint8_t* bytes, size_t n, char16_t* out) const {
  const char16_t* table = m_tables->single.data();
  for (size_t i = 0; i < n; ++i) out[i] = table[bytes[i]];
}

size_t DecodeDoubleByte(const CCodePage& page, const uint8_t* bytes, size_t n, size_t maxChars, char16_t* out,
                        uint8_t* sizes, size_t* used) {
  size_t i = 0;
  size_t k = 0;
  while (k < maxChars && i < n) {
    const uint8_t b = bytes[i];
    if (page.IsLeadByte(b)) {
      if (i + 1 >= n) break;
      out[k] = page.PairChar(b, bytes[i + 1]);
      if (sizes) sizes[k] = 2;
      i += 2;
    } else {
      out[k] = page.ByteChar(b);
      if (sizes) sizes[k] = 1;
      i += 1;
    }
    ++k;
  }
  if (used) *used = i;
  return k;
}
