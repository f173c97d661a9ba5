#include "CodePageTextStream.h"

#include <unistd.h>
#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/DataFileLimits.h"

namespace {
constexpr size_t kRawSize = 65536;
// Byte mode reads in larger blocks: fewer system calls for the scan that does little per byte.
constexpr size_t kByteWindow = 262144;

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

CCodePageTextStream::CCodePageTextStream(int fd, int codePage, int tokenLimit, int64_t start, int64_t end)
    : m_page(codePage), m_fd(fd), m_limit(size_t(std::max(1, tokenLimit))), m_first(start), m_end(end) {
  m_byteMode = m_page.GetKind() == CCodePage::SingleByte && m_page.IsAsciiCompatible();
  for (int b = 0; b < 256; ++b) m_byteChars[size_t(b)] = m_page.ByteChar(uint8_t(b));
  m_byteChars[0] = DataFileLimits().ReplacementCharacter;
  m_offset = start;
  if (!m_byteMode || ::lseek(fd, off_t(start), SEEK_SET) != off_t(start)) {
    // Only byte mode starts inside a file (a character may span the start otherwise).
    m_byteMode = true;
    m_readError = true;
    m_eof = true;
    return;
  }
  Fill();
}

bool CCodePageTextStream::SetEnd(int64_t end) {
  if (!m_byteMode || end < m_first + m_fileBytes) return false;
  m_end = end;
  return true;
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
  if (m_bwin.size() < m_filled + kByteWindow) m_bwin.resize(m_filled + kByteWindow);
  if (m_eof) return 0;
  uint8_t* at = m_bwin.data() + m_filled;
  size_t room = m_bwin.size() - m_filled;
  if (m_end >= 0) room = size_t(std::min<int64_t>(int64_t(room), std::max<int64_t>(0, m_end - m_first - m_fileBytes)));
  const int64_t n = room == 0 ? 0 : ReadSome(m_fd, at, room, &m_readError);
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
  bool same = m_lastStops.size() == size_t(stopCount);
  for (int k = 0; same && k < stopCount; ++k) same = m_lastStops[size_t(k)] == stops[k];
  if (!same) {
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
// Set bits of a 32-bit mask, without relying on a popcount instruction.
inline int Pop32(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return int((x * 0x01010101u) >> 24);
}

struct ScanState {
  uint8_t a, b, mark;
  bool quotes;
  bool quoted;
  int count;
};

// Moves i over whole blocks that hold no stop and no quote (counting the marks of the
// blocks outside quotes), and then to the first stop or quote of the next block.
// Returns the new position; the byte there (if any) needs a look of its own.
#ifdef __SSE2__
size_t SkipBlocksSse2(const uint8_t* p, size_t i, size_t filled, ScanState& st) {
  const __m128i va = _mm_set1_epi8(char(st.a));
  const __m128i vb = _mm_set1_epi8(char(st.b));
  const __m128i vm = _mm_set1_epi8(char(st.mark));
  const __m128i vq = _mm_set1_epi8('"');
  while (i + 16 <= filled) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const uint32_t qm = st.quotes ? uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vq))) : 0u;
    const uint32_t sm = uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
    const uint32_t first = sm | qm;
    if (!st.quoted) {
      const uint32_t mm = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vm)));
      if (!first) {
        st.count += Pop32(mm);
        i += 16;
        continue;
      }
      const unsigned k = unsigned(__builtin_ctz(first));
      st.count += Pop32(mm & ((1u << k) - 1u));
      return i + k;
    }
    if (!first) {
      i += 16;
      continue;
    }
    return i + unsigned(__builtin_ctz(first));
  }
  return i;
}

__attribute__((target("avx2"))) size_t SkipBlocksAvx2(const uint8_t* p, size_t i, size_t filled, ScanState& st) {
  const __m256i va = _mm256_set1_epi8(char(st.a));
  const __m256i vb = _mm256_set1_epi8(char(st.b));
  const __m256i vm = _mm256_set1_epi8(char(st.mark));
  const __m256i vq = _mm256_set1_epi8('"');
  while (i + 32 <= filled) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const uint32_t qm = st.quotes ? uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, vq))) : 0u;
    const uint32_t sm =
        uint32_t(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, va), _mm256_cmpeq_epi8(v, vb))));
    const uint32_t first = sm | qm;
    if (!st.quoted) {
      const uint32_t mm = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, vm)));
      if (!first) {
        st.count += Pop32(mm);
        i += 32;
        continue;
      }
      const unsigned k = unsigned(__builtin_ctz(first));
      st.count += Pop32(k == 0 ? 0u : (mm & (0xFFFFFFFFu >> (32 - k))));
      return i + k;
    }
    if (!first) {
      i += 32;
      continue;
    }
    return i + unsigned(__builtin_ctz(first));
  }
  return SkipBlocksSse2(p, i, filled, st);
}

using SkipBlocks = size_t (*)(const uint8_t*, size_t, size_t, ScanState&);
SkipBlocks ChooseSkipBlocks() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? SkipBlocksAvx2 : SkipBlocksSse2;
}
#else
size_t SkipBlocksPlain(const uint8_t*, size_t i, size_t, ScanState&) { return i; }
using SkipBlocks = size_t (*)(const uint8_t*, size_t, size_t, ScanState&);
SkipBlocks ChooseSkipBlocks() { return SkipBlocksPlain; }
#endif
}  // namespace

int CCodePageTextStream::ReadUntilCounting(const char16_t* stops, int stopCount, uint8_t mark, bool quotes,
                                           char16_t* stop, int* length, int* marks) {
  static const SkipBlocks skipBlocks = ChooseSkipBlocks();
  const std::vector<uint8_t>& list = StopBytes(stops, stopCount);
  ScanState st;
  st.a = list.empty() ? 0 : list[0];
  st.b = list.size() > 1 ? list[1] : st.a;
  st.mark = mark;
  st.quotes = quotes;
  st.quoted = false;
  st.count = 0;
  size_t i = m_start;
  for (;;) {
    const uint8_t* p = m_bwin.data();
    size_t found = SIZE_MAX;
    while (i < m_filled) {
      i = skipBlocks(p, i, m_filled, st);
      if (i >= m_filled) break;
      const uint8_t c = p[i];
      if (c == st.a || c == st.b) {
        found = i;
        break;
      }
      if (quotes && c == '"') {
        if (st.quoted) {
          if (i + 1 >= m_filled) break;  // a doubled quote may go on in the next bytes
          if (p[i + 1] == '"') {
            i += 2;
            continue;
          }
          st.quoted = false;
        } else {
          st.quoted = true;
        }
      } else if (!st.quoted && c == mark) {
        ++st.count;
      }
      ++i;
    }
    if (found != SIZE_MAX) {
      *stop = m_byteChars[p[found]];
      *marks = st.count;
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
      *marks = st.count;
      *length = int(std::min(pending, size_t(INT32_MAX)));
      return 1;
    }
    size_t shift = 0;
    const size_t added = Fill(&shift);
    i -= shift;
    if (added == 0) {
      *stop = 0;
      *marks = st.count;
      *length = int(pending);
      return 0;
    }
  }
}

namespace {
// Bits of one 64-byte block: bit k stands for byte k.
struct BlockMasks {
  uint64_t stops;
  uint64_t quotes;
  uint64_t marks;
};

// Finds the stop, quote and mark bytes of whole 64-byte blocks.
using FindMasksFn = void (*)(const uint8_t* p, size_t blocks, uint8_t a, uint8_t b, uint8_t mark, BlockMasks* out);

void FindMasksPlain(const uint8_t* p, size_t blocks, uint8_t a, uint8_t b, uint8_t mark, BlockMasks* out) {
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    BlockMasks m{0, 0, 0};
    for (unsigned k = 0; k < 64; ++k) {
      const uint8_t c = p[k];
      m.stops |= uint64_t(c == a || c == b) << k;
      m.quotes |= uint64_t(c == '"') << k;
      m.marks |= uint64_t(c == mark) << k;
    }
    out[i] = m;
  }
}

#ifdef __SSE2__
void FindMasksSse2(const uint8_t* p, size_t blocks, uint8_t a, uint8_t b, uint8_t mark, BlockMasks* out) {
  const __m128i va = _mm_set1_epi8(char(a));
  const __m128i vb = _mm_set1_epi8(char(b));
  const __m128i vq = _mm_set1_epi8('"');
  const __m128i vm = _mm_set1_epi8(char(mark));
  auto stops = [&](__m128i v) { return uint64_t(uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))))); };
  auto eq = [](__m128i v, __m128i c) { return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))); };
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    out[i].stops = stops(v0) | stops(v1) << 16 | stops(v2) << 32 | stops(v3) << 48;
    out[i].quotes = eq(v0, vq) | eq(v1, vq) << 16 | eq(v2, vq) << 32 | eq(v3, vq) << 48;
    out[i].marks = eq(v0, vm) | eq(v1, vm) << 16 | eq(v2, vm) << 32 | eq(v3, vm) << 48;
  }
}

__attribute__((target("avx2"))) void FindMasksAvx2(const uint8_t* p, size_t blocks, uint8_t a, uint8_t b, uint8_t mark,
                                                   BlockMasks* out) {
  const __m256i va = _mm256_set1_epi8(char(a));
  const __m256i vb = _mm256_set1_epi8(char(b));
  const __m256i vq = _mm256_set1_epi8('"');
  const __m256i vm = _mm256_set1_epi8(char(mark));
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const uint64_t sl = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(lo, va), _mm256_cmpeq_epi8(lo, vb))));
    const uint64_t sh = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(hi, va), _mm256_cmpeq_epi8(hi, vb))));
    const uint64_t ql = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, vq)));
    const uint64_t qh = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, vq)));
    const uint64_t ml = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, vm)));
    const uint64_t mh = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, vm)));
    out[i] = {sl | sh << 32, ql | qh << 32, ml | mh << 32};
  }
}

#endif

// Bit k of the result: the parity of the set bits 0..k of x.
inline uint64_t PrefixParity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

}  // namespace

namespace {
// One run of the bulk record scan over window bytes start..end.
struct ScanJob {
  const uint8_t* p;
  size_t start;
  size_t end;
  size_t limit;
  int64_t offset;  // file offset of byte start
  const char16_t* byteChars;
  const CCodePageTextStream::RecordRule* rule;
  CCodePageTextStream::ScannedRecord* out;
  int max;
  FindMasksFn findMasks;
  size_t recordStart = 0;  // out: where the first record not taken starts
  int count = 0;           // out: records taken
};

// The scan proper; inlined into a variant built for the popcnt instruction and a plain one.
__attribute__((always_inline)) inline void ScanCore(ScanJob& job) {
  constexpr size_t kBlocks = 64;  // masks found 4 KiB at a time
  BlockMasks masks[kBlocks];
  const CCodePageTextStream::RecordRule& rule = *job.rule;
  const uint8_t* p = job.p;
  const size_t end = job.end;
  size_t recordStart = job.start;
  int marks = 0;             // marks of the open record in the blocks before
  uint64_t carry = 0;        // quote parity before the block (every bit alike)
  uint64_t startParity = 0;  // quote parity at the open record's start (every bit alike)
  bool skipFirst = false;    // bit 0 is the '\n' of a "\r\n" that ended the last record
  int n = 0;
  bool stopped = false;
  for (size_t chunk = job.start; chunk < end && !stopped; chunk += 64 * kBlocks) {
    const size_t bytes = std::min(end - chunk, 64 * kBlocks);
    const size_t whole = bytes / 64;
    job.findMasks(p + chunk, whole, rule.stopA, rule.stopB, rule.mark, masks);
    size_t blocks = whole;
    if (bytes % 64 != 0) {
      uint8_t tail[64] = {};
      std::memcpy(tail, p + chunk + 64 * whole, bytes % 64);
      job.findMasks(tail, 1, rule.stopA, rule.stopB, rule.mark, masks + whole);
      const uint64_t valid = (1ull << (bytes % 64)) - 1;
      masks[whole].stops &= valid;
      masks[whole].quotes &= valid;
      masks[whole].marks &= valid;
      ++blocks;
    }
    for (size_t b = 0; b < blocks; ++b) {
      const size_t block = chunk + 64 * b;
      const BlockMasks& bm = masks[b];
      uint64_t stops = bm.stops;
      if (skipFirst) {
        stops &= ~1ull;
        skipFirst = false;
      }
      const uint64_t parity = (rule.quotes && bm.quotes ? PrefixParity(bm.quotes) : 0) ^ carry;
      carry = uint64_t(int64_t(parity) >> 63);
      // A mark whose quote parity equals the parity at its record's start lies outside
      // quotes. outside holds those of the open record not counted yet.
      uint64_t outside = bm.marks & ~(parity ^ startParity);
      while (stops) {
        const unsigned k = unsigned(__builtin_ctzll(stops));
        const size_t stopAt = block + k;
        size_t last = stopAt;
        if (rule.pairCrLf && job.byteChars[p[stopAt]] == u'\r') {
          if (stopAt + 1 >= end) {
            stopped = true;  // the next byte decides; the slow path reads it
            break;
          }
          if (job.byteChars[p[stopAt + 1]] == u'\n') {
            last = stopAt + 1;
            if (k < 63)
              stops &= ~(2ull << k);
            else
              skipFirst = true;
          }
        }
        const int count = marks + __builtin_popcountll(outside & ((1ull << k) - 1));
        if (stopAt + 1 - recordStart > job.limit || count > rule.maxMarks) {
          stopped = true;
          break;
        }
        job.out[n++] = {job.offset + int64_t(recordStart - job.start), int32_t(last + 1 - recordStart), int32_t(count)};
        recordStart = last + 1;
        marks = 0;
        startParity = (parity >> k) & 1 ? ~0ull : 0;
        outside = bm.marks & ~(parity ^ startParity) & (~0ull << k);
        stops &= stops - 1;
        if (n == job.max) {
          stopped = true;
          break;
        }
      }
      if (stopped) break;
      marks += __builtin_popcountll(outside);
      // The open record is already over the limit: the slow path reports it. (A record
      // may start one byte past the block, after a "\r\n" split between blocks.)
      if (block + 64 > recordStart + job.limit) {
        stopped = true;
        break;
      }
    }
  }
  job.recordStart = recordStart;
  job.count = n;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) void ScanPopcnt(ScanJob& job) { ScanCore(job); }
#endif
void ScanPlain(ScanJob& job) { ScanCore(job); }

using ScanFn = void (*)(ScanJob&);

// The bulk scan's functions for an instruction-set level (see SetScanLevel).
struct ScanLevel {
  int level;
  FindMasksFn findMasks;
  ScanFn scan;
};

ScanLevel LevelFor(int wanted) {
#if defined(__SSE2__)
  __builtin_cpu_init();
  if (wanted >= 2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
    return {2, FindMasksAvx2, ScanPopcnt};
  if (wanted >= 1) return {1, FindMasksSse2, ScanPlain};
#endif
  (void)wanted;
  return {0, FindMasksPlain, ScanPlain};
}

ScanLevel& CurrentLevel() {
  static ScanLevel level = LevelFor(2);
  return level;
}
}  // namespace

int CCodePageTextStream::SetScanLevel(int level) {
  CurrentLevel() = LevelFor(level);
  return CurrentLevel().level;
}

int CCodePageTextStream::ScanRecords(const RecordRule& rule, ScannedRecord* out, int max) {
  if (!m_byteMode || max <= 0 || m_start >= m_filled) return 0;
  const ScanLevel& level = CurrentLevel();
  ScanJob job{m_bwin.data(), m_start, m_filled, m_limit, m_offset, m_byteChars.data(), &rule, out, max, level.findMasks};
  level.scan(job);
  m_offset += int64_t(job.recordStart - m_start);
  m_start = job.recordStart;
  m_read = m_start;
  return job.count;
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
