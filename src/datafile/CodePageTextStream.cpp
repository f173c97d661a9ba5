#include "CodePageTextStream.h"

#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/DataFileLimits.h"

namespace {
constexpr size_t kRawSize = 65536;

int64_t ReadSome(int fd, void* buffer, size_t n, bool* error) {
  for (;;) {
    const ssize_t r = ::read(fd, buffer, n);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    if (error) *error = true;
    return 0;
  }
}
}  // namespace

int64_t ReadAt(int fd, int64_t offset, void* buffer, int64_t n) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < n) {
    const ssize_t r = ::pread(fd, p + done, size_t(n - done), off_t(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += r;
  }
  return done;
}

void SanitizeText(int count, char16_t* text) {
  const char16_t rep = DataFileLimits().ReplacementCharacter;
  for (int i = 0; i < count; ++i)
    if (text[i] == 0 || text[i] == 0xFFFE) text[i] = rep;
}

int ReadShiftJisChars(int fd, int count, char16_t* dest) {
  if (count <= 0) return 0;
  std::vector<uint8_t> bytes(size_t(count) * 2);
  const int64_t n = ReadSome(fd, bytes.data(), bytes.size(), nullptr);
  static const CCodePage page(932);
  size_t used = 0;
  return int(DecodeDoubleByte(page, bytes.data(), size_t(n), size_t(count), dest, nullptr, &used));
}

CCodePageTextStream::CCodePageTextStream(int fd, int codePage, int tokenLimit)
    : m_page(codePage), m_fd(fd), m_limit(size_t(std::max(1, tokenLimit))), m_raw(kRawSize) {
  m_byteMode = m_page.GetKind() == CCodePage::SingleByte && m_page.IsAsciiCompatible();
  if (m_byteMode) {
    for (int b = 0; b < 256; ++b) m_byteChars[size_t(b)] = m_page.ByteChar(uint8_t(b));
    m_byteChars[0] = DataFileLimits().ReplacementCharacter;
    m_raw.clear();
  }
  Fill();
  if (m_page.IsUtf16() && m_filled > 0 && m_win[0] == 0xFEFF) {
    m_start = m_read = 1;
    m_offset = 2;
  }
}

bool CCodePageTextStream::ReadRaw() {
  if (m_eof) return false;
  if (m_rawPos > 0) {
    std::memmove(m_raw.data(), m_raw.data() + m_rawPos, m_rawEnd - m_rawPos);
    m_rawEnd -= m_rawPos;
    m_rawPos = 0;
  }
  const int64_t n = ReadSome(m_fd, m_raw.data() + m_rawEnd, m_raw.size() - m_rawEnd, &m_readError);
  if (n <= 0) {
    m_eof = true;
    return false;
  }
  m_rawEnd += size_t(n);
  m_fileBytes += n;
  return true;
}

void CCodePageTextStream::Sanitize(char16_t* text, size_t n) {
  const char16_t rep = DataFileLimits().ReplacementCharacter;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == 0) {
      text[i] = rep;
      ++m_nulCount;
    } else if (text[i] == 0xFFFE) {
      text[i] = rep;
      ++m_reservedCount;
    }
  }
}

size_t CCodePageTextStream::DecodeMore(size_t room) {
  char16_t* out = m_win.data() + m_filled;
  for (;;) {
    const size_t avail = m_rawEnd - m_rawPos;
    const uint8_t* raw = m_raw.data() + m_rawPos;
    size_t made = 0;
    switch (m_page.GetKind()) {
      case CCodePage::Utf16LE:
      case CCodePage::Utf16BE: {
        made = std::min(avail / 2, room);
        const bool swap = m_page.GetKind() == CCodePage::Utf16BE;
        for (size_t i = 0; i < made; ++i) {
          const uint8_t a = raw[2 * i];
          const uint8_t b = raw[2 * i + 1];
          out[i] = swap ? char16_t((a << 8) | b) : char16_t(a | (b << 8));
        }
        m_rawPos += made * 2;
        break;
      }
      case CCodePage::DoubleByte: {
        size_t used = 0;
        made = DecodeDoubleByte(m_page, raw, avail, room, out, m_sizes.data() + m_filled, &used);
        m_rawPos += used;
        break;
      }
      case CCodePage::SingleByte:
        made = std::min(avail, room);
        m_page.DecodeSingle(raw, made, out);
        m_rawPos += made;
        break;
    }
    if (made > 0) {
      Sanitize(out, made);
      return made;
    }
    if (!ReadRaw()) {
      // What is left makes no character: a lone lead byte or half a UTF-16 unit.
      if (m_rawEnd > m_rawPos && m_page.IsUtf16()) m_oddByte = true;
      m_rawPos = m_rawEnd;
      return 0;
    }
  }
}

size_t CCodePageTextStream::FillBytes() {
  if (m_start > 0) {
    const size_t pending = m_filled - m_start;
    std::memmove(m_bwin.data(), m_bwin.data() + m_start, pending);
    m_filled = pending;
    m_read -= m_start;
    m_start = 0;
  }
  if (m_bwin.size() < m_filled + kRawSize) m_bwin.resize(m_filled + kRawSize);
  if (m_eof) return 0;
  uint8_t* at = m_bwin.data() + m_filled;
  const int64_t n = ReadSome(m_fd, at, m_bwin.size() - m_filled, &m_readError);
  if (n <= 0) {
    m_eof = true;
    return 0;
  }
  m_fileBytes += n;
  // NUL bytes are counted as they enter; they read as the replacement character.
  for (const uint8_t* p = at; (p = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(at + n - p)))) != nullptr; ++p)
    ++m_nulCount;
  m_filled += size_t(n);
  return size_t(n);
}

size_t CCodePageTextStream::Fill(size_t* shift) {
  if (m_byteMode) {
    if (shift) *shift = m_start;
    return FillBytes();
  }
  const size_t moved = m_start;
  if (m_start > 0) {
    const size_t pending = m_filled - m_start;
    std::memmove(m_win.data(), m_win.data() + m_start, pending * sizeof(char16_t));
    if (m_page.IsDoubleByte()) std::memmove(m_sizes.data(), m_sizes.data() + m_start, pending);
    m_filled = pending;
    m_read -= m_start;
    m_start = 0;
  }
  if (shift) *shift = moved;
  if (m_win.size() < m_filled + kChunk) {
    m_win.resize(m_filled + kChunk);
    if (m_page.IsDoubleByte()) m_sizes.resize(m_win.size());
  }
  const size_t added = DecodeMore(m_win.size() - m_filled);
  m_filled += added;
  return added;
}

int64_t CCodePageTextStream::Advance(size_t n) {
  n = std::min(n, m_filled - m_start);
  if (m_page.IsUtf16()) {
    m_offset += int64_t(n) * 2;
  } else if (m_page.IsDoubleByte()) {
    int64_t bytes = 0;
    for (size_t i = 0; i < n; ++i) bytes += m_sizes[m_start + i];
    m_offset += bytes;
  } else {
    m_offset += int64_t(n);
  }
  m_start += n;
  m_read = m_start;
  return m_offset;
}

const std::vector<uint8_t>& CCodePageTextStream::StopBytes(const char16_t* stops, int stopCount) {
  if (m_lastStops.size() != size_t(stopCount) || !std::equal(m_lastStops.begin(), m_lastStops.end(), stops)) {
    m_lastStops.assign(stops, stops + stopCount);
    m_stopBytes.fill(false);
    m_stopList.clear();
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < stopCount; ++k)
        if (m_byteChars[size_t(b)] == stops[k]) {
          m_stopBytes[size_t(b)] = true;
          m_stopList.push_back(uint8_t(b));
          break;
        }
  }
  return m_stopList;
}

size_t CCodePageTextStream::ScanBytes(size_t from, const char16_t* stops, int stopCount) {
  StopBytes(stops, stopCount);
  const uint8_t* base = m_bwin.data();
  const size_t n = m_filled - from;
  if (m_stopList.empty()) return m_filled;
  if (m_stopList.size() <= 2) {
    // memchr runs many bytes per step; with two stops the second is looked for only
    // before the first one found.
    const void* a = std::memchr(base + from, m_stopList[0], n);
    size_t found = a ? size_t(static_cast<const uint8_t*>(a) - base) : m_filled;
    if (m_stopList.size() == 2) {
      const void* b = std::memchr(base + from, m_stopList[1], found - from);
      if (b) found = size_t(static_cast<const uint8_t*>(b) - base);
    }
    return found;
  }
  for (size_t i = from; i < m_filled; ++i)
    if (m_stopBytes[base[i]]) return i;
  return m_filled;
}

int CCodePageTextStream::ReadUntil(const char16_t* stops, int stopCount, char16_t* stop, int* length) {
  size_t scan = m_start;
  if (m_byteMode) {
    for (;;) {
      const size_t found = ScanBytes(scan, stops, stopCount);
      if (found < m_filled) {
        *stop = m_byteChars[m_bwin[found]];
        const size_t len = found - m_start + 1;
        *length = int(std::min(len, size_t(INT32_MAX)));
        if (len > m_limit) {
          m_tooLong = true;
          return 1;
        }
        return 0;
      }
      const size_t pending = m_filled - m_start;
      if (pending > m_limit) {
        m_tooLong = true;
        *stop = 0;
        *length = int(std::min(pending, size_t(INT32_MAX)));
        return 1;
      }
      const size_t added = Fill();
      scan = m_filled - added;
      if (added == 0) {
        *stop = 0;
        *length = int(pending);
        return 0;
      }
    }
  }
  for (;;) {
    const char16_t* w = m_win.data();
    size_t found = m_filled;
    if (stopCount == 1) {
      const char16_t a = stops[0];
      for (size_t i = scan; i < m_filled; ++i)
        if (w[i] == a) {
          found = i;
          break;
        }
    } else if (stopCount == 2) {
      const char16_t a = stops[0], b = stops[1];
      for (size_t i = scan; i < m_filled; ++i)
        if (w[i] == a || w[i] == b) {
          found = i;
          break;
        }
    } else {
      for (size_t i = scan; i < m_filled && found == m_filled; ++i)
        for (int s = 0; s < stopCount; ++s)
          if (w[i] == stops[s]) {
            found = i;
            break;
          }
    }
    if (found < m_filled) {
      *stop = w[found];
      const size_t len = found - m_start + 1;
      *length = int(std::min(len, size_t(INT32_MAX)));
      if (len > m_limit) {
        m_tooLong = true;
        return 1;
      }
      return 0;
    }
    const size_t pending = m_filled - m_start;
    if (pending > m_limit) {
      m_tooLong = true;
      *stop = 0;
      *length = int(std::min(pending, size_t(INT32_MAX)));
      return 1;
    }
    size_t shift = 0;
    const size_t added = Fill(&shift);
    scan = m_filled - added;
    if (added == 0) {
      *stop = 0;
      *length = int(pending);
      return 0;
    }
  }
}

namespace {
// Set bits of a 16-bit mask, without relying on a popcount instruction.
inline int Pop16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return int((x + (x >> 8)) & 0x1Fu);
}
}  // namespace

int CCodePageTextStream::ReadUntilCounting(const char16_t* stops, int stopCount, uint8_t mark, bool quotes,
                                           char16_t* stop, int* length, int* marks) {
  const std::vector<uint8_t>& list = StopBytes(stops, stopCount);
  const uint8_t a = list.empty() ? 0 : list[0];
  const uint8_t b = list.size() > 1 ? list[1] : a;
  int count = 0;
  bool quoted = false;
  size_t i = m_start;
  for (;;) {
    const uint8_t* p = m_bwin.data();
    size_t found = SIZE_MAX;
    bool needMore = false;
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(char(a));
    const __m128i vb = _mm_set1_epi8(char(b));
    const __m128i vm = _mm_set1_epi8(char(mark));
    const __m128i vq = _mm_set1_epi8('"');
#endif
    while (i < m_filled) {
#ifdef __SSE2__
      if (i + 16 <= m_filled) {
        // Sixteen bytes at a time up to the next stop or quote.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned qm = quotes ? unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vq))) : 0u;
        const unsigned sm = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        const unsigned first = sm | qm;
        if (!quoted) {
          const unsigned mm = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vm)));
          if (!first) {
            count += Pop16(mm);
            i += 16;
            continue;
          }
          const unsigned k = unsigned(__builtin_ctz(first));
          count += Pop16(mm & ((1u << k) - 1u));
          i += k;
        } else {
          if (!first) {
            i += 16;
            continue;
          }
          i += unsigned(__builtin_ctz(first));
        }
      }
#endif
      const uint8_t c = p[i];
      if (c == a || c == b) {
        found = i;
        break;
      }
      if (quotes && c == '"') {
        if (quoted) {
          if (i + 1 >= m_filled) {
            needMore = true;  // a doubled quote may continue in the next bytes
            break;
          }
          if (p[i + 1] == '"') {
            i += 2;
            continue;
          }
          quoted = false;
        } else {
          quoted = true;
        }
      } else if (!quoted && c == mark) {
        ++count;
      }
      ++i;
    }
    if (found != SIZE_MAX) {
      *stop = m_byteChars[p[found]];
      *marks = count;
      const size_t len = found - m_start + 1;
      *length = int(std::min(len, size_t(INT32_MAX)));
      if (len > m_limit) {
        m_tooLong = true;
        return 1;
      }
      return 0;
    }
    const size_t pending = m_filled - m_start;
    if (pending > m_limit) {
      m_tooLong = true;
      *stop = 0;
      *marks = count;
      *length = int(std::min(pending, size_t(INT32_MAX)));
      return 1;
    }
    size_t shift = 0;
    const size_t added = Fill(&shift);
    i -= shift;
    if (added == 0) {
      *stop = 0;
      *marks = count;
      *length = int(pending);
      return 0;
    }
    (void)needMore;
  }
}

void CCodePageTextStream::TakeText(int length, QString& text) {
  const size_t n = std::min(size_t(std::max(0, length)), m_filled - m_start);
  if (m_byteMode) {
    text.resize(qsizetype(n));
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (size_t i = 0; i < n; ++i) out[i] = m_byteChars[m_bwin[m_start + i]];
  } else {
    text = QString(reinterpret_cast<const QChar*>(m_win.data() + m_start), qsizetype(n));
  }
  Advance(n);
}

const uint8_t* CCodePageTextStream::TakeBytes(int length) {
  const uint8_t* p = m_bwin.data() + m_start;
  Advance(size_t(std::max(0, length)));
  return p;
}

const char16_t* CCodePageTextStream::TakeView(int length) {
  const char16_t* p = m_win.data() + m_start;
  Advance(size_t(std::max(0, length)));
  return p;
}

int64_t CCodePageTextStream::Skip(int n) {
  const size_t want = size_t(std::max(0, n));
  while (m_filled - m_start < want && Fill() > 0) {
  }
  return Advance(want);
}

int CCodePageTextStream::ReadFixed(int n) {
  const size_t want = size_t(std::max(0, n));
  while (m_filled - m_start < want && Fill() > 0) {
  }
  const size_t got = std::min(want, m_filled - m_start);
  Advance(got);
  return int(got);
}

bool CCodePageTextStream::NextChar(char16_t& c) {
  if (m_read >= m_filled && Fill() == 0) {
    c = 0;
    return false;
  }
  c = m_byteMode ? m_byteChars[m_bwin[m_read++]] : m_win[m_read++];
  return true;
}

char16_t CCodePageTextStream::Peek() {
  if (m_read >= m_filled && Fill() == 0) return 0;
  return m_byteMode ? m_byteChars[m_bwin[m_read]] : m_win[m_read];
}
