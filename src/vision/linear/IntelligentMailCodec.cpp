#include "IntelligentMailCodec.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace ZvImb {
namespace {

using U128 = unsigned __int128;

constexpr int kBars = 65;
constexpr int kChars = 10;
constexpr int kTable5Size = 1287;  // C(13,5)
constexpr int kTable2Size = 78;    // C(13,2)

// Where each bar's descender and ascender bits come from: character (0 = A .. 9 = J)
// and bit. This assignment spreads every character over the whole symbol.
struct BarBits {
  unsigned char descChar, descBit, ascChar, ascBit;
};
constexpr BarBits kBarMap[kBars] = {
    {7, 2, 4, 3},  {1, 10, 0, 0}, {9, 12, 2, 8}, {5, 5, 6, 11}, {8, 9, 3, 1},  {0, 1, 5, 12},
    {2, 5, 1, 8},  {4, 4, 9, 11}, {6, 3, 8, 10}, {3, 9, 7, 6},  {5, 11, 1, 4}, {8, 5, 2, 12},
    {9, 10, 0, 2}, {7, 1, 6, 7},  {3, 6, 4, 9},  {0, 3, 8, 6},  {6, 4, 2, 7},  {1, 1, 9, 9},
    {7, 10, 5, 2}, {4, 0, 3, 8},  {6, 2, 0, 4},  {8, 11, 1, 0}, {9, 8, 3, 12}, {2, 6, 7, 7},
    {5, 1, 4, 10}, {1, 12, 6, 9}, {7, 3, 8, 0},  {5, 8, 9, 7},  {4, 6, 2, 10}, {3, 4, 0, 5},
    {8, 4, 5, 7},  {7, 11, 1, 9}, {6, 0, 9, 6},  {0, 6, 4, 8},  {2, 1, 3, 2},  {5, 9, 8, 12},
    {4, 11, 6, 1}, {9, 5, 7, 4},  {3, 3, 1, 2},  {0, 7, 2, 0},  {1, 3, 4, 1},  {6, 10, 3, 5},
    {8, 7, 9, 4},  {2, 11, 5, 6}, {0, 8, 7, 12}, {4, 2, 8, 1},  {5, 10, 3, 0}, {9, 3, 0, 9},
    {6, 5, 2, 4},  {7, 8, 1, 7},  {5, 0, 4, 5},  {2, 3, 0, 10}, {6, 12, 9, 2}, {3, 11, 1, 6},
    {8, 8, 7, 9},  {5, 4, 0, 11}, {1, 5, 2, 2},  {9, 1, 4, 12}, {8, 3, 6, 6},  {7, 0, 3, 7},
    {4, 7, 7, 5},  {0, 12, 1, 11}, {2, 9, 9, 0}, {6, 8, 5, 3},  {3, 10, 8, 2}};

int Reverse13(int v) {
  int r = 0;
  for (int i = 0; i < 13; ++i)
    if (v & (1 << i)) r |= 1 << (12 - i);
  return r;
}

// The N-of-13 character tables are generated as the symbology defines them: walk the
// 13-bit values in ascending order; a value with N bits set and a distinct bit-reversal
// not below it takes the next two places from the front (value, then its reversal); a
// value that is its own reversal takes the next place from the back.
// inverse[value] = codeword offset within the table, or -1.
struct Tables {
  std::array<short, 8192> index5;
  std::array<short, 8192> index2;
  Tables() {
    index5.fill(-1);
    index2.fill(-1);
    Fill(5, kTable5Size, index5);
    Fill(2, kTable2Size, index2);
  }
  static void Fill(int bits, int size, std::array<short, 8192>& index) {
    int lower = size - 1, upper = 0;
    for (int v = 0; v < 8192; ++v) {
      if (__builtin_popcount(unsigned(v)) != bits) continue;
      const int r = Reverse13(v);
      if (r < v) continue;
      if (r == v) {
        index[size_t(v)] = short(lower--);
      } else {
        index[size_t(v)] = short(upper++);
        index[size_t(r)] = short(upper++);
      }
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

void ToBytes(U128 v, unsigned char bytes[13]) {
  for (int i = 12; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(v & 0xFF);
    v >>= 8;
  }
}

// Characters to codewords, binary data and digits; false when any step is invalid or
// the frame check does not match.
bool DecodeChars(const int chars[kChars], DecodeResult& out) {
  const Tables& t = GetTables();
  int codewords[kChars];
  unsigned fcs = 0;
  for (int i = 0; i < kChars; ++i) {
    int c = chars[i];
    const int ones = __builtin_popcount(unsigned(c));
    if (ones == 8 || ones == 11) {
      c = ~c & 0x1FFF;
      fcs |= 1u << i;
    }
    if (t.index5[size_t(c)] >= 0)
      codewords[i] = t.index5[size_t(c)];
    else if (t.index2[size_t(c)] >= 0)
      codewords[i] = kTable5Size + t.index2[size_t(c)];
    else
      return false;
  }
  // Codeword J carries the orientation: it is always even.
  if (codewords[9] & 1) return false;
  codewords[9] /= 2;
  if (codewords[9] > 635) return false;
  if (codewords[0] > 658) {
    codewords[0] -= 659;
    fcs |= 1u << 10;
  }
  if (codewords[0] > 658) return false;
  U128 v = U128(codewords[0]);
  for (int i = 1; i <= 8; ++i) v = v * 1365 + U128(codewords[i]);
  v = v * 636 + U128(codewords[9]);
  // The binary data has 102 bits.
  if (v >> 102) return false;
  unsigned char bytes[13];
  ToBytes(v, bytes);
  if (Crc11(bytes) != fcs) return false;

  std::string tracking(20, '0');
  for (int i = 19; i >= 2; --i) {
    tracking[size_t(i)] = char('0' + int(v % 10));
    v /= 10;
  }
  tracking[1] = char('0' + int(v % 5));
  v /= 5;
  tracking[0] = char('0' + int(v % 10));
  v /= 10;
  // Routing code: 0 none; 1..100000 five digits; then nine; then eleven digits.
  const U128 r = v;
  std::string routing;
  auto digits = [](U128 value, int n) {
    std::string s(size_t(n), '0');
    for (int i = n - 1; i >= 0; --i) {
      s[size_t(i)] = char('0' + int(value % 10));
      value /= 10;
    }
    return s;
  };
  if (r == 0) {
    routing.clear();
  } else if (r <= 100000) {
    routing = digits(r - 1, 5);
  } else if (r <= 1000100000ULL) {
    routing = digits(r - 100001, 9);
  } else if (r <= U128(100000000000ULL) + 1000100000ULL) {
    routing = digits(r - 1000100001ULL, 11);
  } else {
    return false;
  }
  out.tracking = tracking;
  out.routing = routing;
  return true;
}

bool IsValidChar(int c) {
  const Tables& t = GetTables();
  const int ones = __builtin_popcount(unsigned(c));
  if (ones == 8 || ones == 11) c = ~c & 0x1FFF;
  return t.index5[size_t(c)] >= 0 || t.index2[size_t(c)] >= 0;
}

// The ten 13-bit characters the 65 bar states carry (each bar's ascender and descender
// are one bit of a character each); false when there are not 65 states of 0 to 3.
bool CharsOfStates(const std::vector<int>& states, int chars[kChars]) {
  if (states.size() != size_t(kBars)) return false;
  for (int b = 0; b < kBars; ++b) {
    const int s = states[size_t(b)];
    if (s < 0 || s > 3) return false;
    if (s & Descender) chars[kBarMap[b].descChar] |= 1 << kBarMap[b].descBit;
    if (s & Ascender) chars[kBarMap[b].ascChar] |= 1 << kBarMap[b].ascBit;
  }
  return true;
}

}  // namespace

unsigned Crc11(const unsigned char bytes[13]) {
  const unsigned generator = 0x0F35;
  unsigned fcs = 0x07FF;
  // Feeds the bits of data from bit 10 down, one per step.
  auto feed = [&fcs](unsigned data, int bits) {
    for (int bit = 0; bit < bits; ++bit) {
      fcs = ((fcs ^ data) & 0x400) ? (fcs << 1) ^ generator : fcs << 1;
      fcs &= 0x7FF;
      data <<= 1;
    }
  };
  // The first byte's two high bits are not fed: the 102-bit value fills 13 bytes less 2 bits.
  feed(unsigned(bytes[0]) << 5, 6);
  for (int b = 1; b < 13; ++b) feed(unsigned(bytes[b]) << 3, 8);
  return fcs;
}

bool DecodeBars(const std::vector<int>& states, DecodeResult& out) {
  int chars[kChars] = {};
  if (!CharsOfStates(states, chars)) return false;
  int invalid = -1, invalidCount = 0;
  for (int i = 0; i < kChars; ++i) {
    if (!IsValidChar(chars[i])) {
      invalid = i;
      ++invalidCount;
    }
  }
  if (invalidCount == 0) {
    out.correctedBars = 0;
    return DecodeChars(chars, out);
  }
  if (invalidCount > 1) return false;
  // One damaged character: a single wrong bar half flips one of its 13 bits. Try each
  // repair that gives a valid pattern; accept only a unique one that passes the check.
  int found = 0;
  DecodeResult best;
  const int original = chars[invalid];
  for (int bit = 0; bit < 13; ++bit) {
    chars[invalid] = original ^ (1 << bit);
    if (!IsValidChar(chars[invalid])) continue;
    DecodeResult r;
    if (DecodeChars(chars, r)) {
      ++found;
      best = r;
    }
  }
  if (found != 1) return false;
  out = best;
  out.correctedBars = 1;
  return true;
}

std::vector<DecodeResult> DecodeBarsDoubtful(const std::vector<int>& states,
                                             const std::vector<std::pair<int, int>>& doubtful,
                                             size_t maxCombinations) {
  std::vector<DecodeResult> out;
  int chars[kChars] = {};
  if (!CharsOfStates(states, chars)) return out;
  // The bits in doubt, per character.
  int free[kChars] = {};
  for (const auto& [bar, half] : doubtful) {
    if (bar < 0 || bar >= kBars || (half != Ascender && half != Descender)) return out;
    const BarBits& m = kBarMap[bar];
    if (half == Ascender)
      free[m.ascChar] |= 1 << m.ascBit;
    else
      free[m.descChar] |= 1 << m.descBit;
  }
  // Each character's valid patterns among its combinations.
  std::vector<int> options[kChars];
  size_t combinations = 1;
  for (int i = 0; i < kChars; ++i) {
    const int fixed = chars[i] & ~free[i];
    // All subsets of the free bits.
    for (int sub = free[i];; sub = (sub - 1) & free[i]) {
      if (IsValidChar(fixed | sub)) options[i].push_back(fixed | sub);
      if (sub == 0) break;
    }
    if (options[i].empty()) return out;
    combinations *= options[i].size();
    if (combinations > maxCombinations) return out;
  }
  size_t idx[kChars] = {};
  for (;;) {
    for (int i = 0; i < kChars; ++i) chars[i] = options[i][idx[i]];
    DecodeResult r;
    if (DecodeChars(chars, r) &&
        std::none_of(out.begin(), out.end(), [&](const DecodeResult& o) {
          return o.tracking == r.tracking && o.routing == r.routing;
        }))
      out.push_back(r);
    int i = 0;
    while (i < kChars && ++idx[i] == options[i].size()) idx[i++] = 0;
    if (i == kChars) break;
  }
  return out;
}

}  // namespace ZvImb
