#include "DataMatrixCodec.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>

namespace {

// ---------------------------------------------------------------------------------------
// GF(256) with the field polynomial x^8 + x^5 + x^3 + x^2 + 1 (0x12D), alpha = 2.
struct Gf {
  uint8_t exp[512];
  int log[256];
  Gf() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = uint8_t(x);
      log[x] = i;
      x <<= 1;
      if (x & 0x100) x ^= 0x12D;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
    log[0] = -1;
  }
  uint8_t Mul(uint8_t a, uint8_t b) const { return (a && b) ? exp[log[a] + log[b]] : 0; }
  uint8_t Div(uint8_t a, uint8_t b) const { return a ? exp[(log[a] + 255 - log[b]) % 255] : 0; }
  uint8_t Pow(int e) const { return exp[((e % 255) + 255) % 255]; }  // alpha^e
  uint8_t Inv(uint8_t a) const { return exp[255 - log[a]]; }
};
const Gf& Field() {
  static const Gf gf;
  return gf;
}

// Polynomials with the lowest coefficient first.
using Poly = std::vector<uint8_t>;

uint8_t EvalLow(const Poly& p, uint8_t x) {
  const Gf& gf = Field();
  uint8_t y = 0;
  for (size_t i = p.size(); i-- > 0;) y = uint8_t(gf.Mul(y, x) ^ p[i]);
  return y;
}

}  // namespace

const std::vector<ZvDmSize>& ZvDmSizes() {
  static const std::vector<ZvDmSize> sizes = {
      {10, 10, 8, 8, 1, 1, 3, 5, 1},          {12, 12, 10, 10, 1, 1, 5, 7, 1},
      {14, 14, 12, 12, 1, 1, 8, 10, 1},       {16, 16, 14, 14, 1, 1, 12, 12, 1},
      {18, 18, 16, 16, 1, 1, 18, 14, 1},      {20, 20, 18, 18, 1, 1, 22, 18, 1},
      {22, 22, 20, 20, 1, 1, 30, 20, 1},      {24, 24, 22, 22, 1, 1, 36, 24, 1},
      {26, 26, 24, 24, 1, 1, 44, 28, 1},      {32, 32, 14, 14, 2, 2, 62, 36, 1},
      {36, 36, 16, 16, 2, 2, 86, 42, 1},      {40, 40, 18, 18, 2, 2, 114, 48, 1},
      {44, 44, 20, 20, 2, 2, 144, 56, 1},     {48, 48, 22, 22, 2, 2, 174, 68, 1},
      {52, 52, 24, 24, 2, 2, 204, 84, 2},     {64, 64, 14, 14, 4, 4, 280, 112, 2},
      {72, 72, 16, 16, 4, 4, 368, 144, 4},    {80, 80, 18, 18, 4, 4, 456, 192, 4},
      {88, 88, 20, 20, 4, 4, 576, 224, 4},    {96, 96, 22, 22, 4, 4, 696, 272, 4},
      {104, 104, 24, 24, 4, 4, 816, 336, 6},  {120, 120, 18, 18, 6, 6, 1050, 408, 6},
      {132, 132, 20, 20, 6, 6, 1304, 496, 8}, {144, 144, 22, 22, 6, 6, 1558, 620, 10},
      {8, 18, 6, 16, 1, 1, 5, 7, 1},          {8, 32, 6, 14, 1, 2, 10, 11, 1},
      {12, 26, 10, 24, 1, 1, 16, 14, 1},      {12, 36, 10, 16, 1, 2, 22, 18, 1},
      {16, 36, 14, 16, 1, 2, 32, 24, 1},      {16, 48, 14, 22, 1, 2, 49, 28, 1},
  };
  return sizes;
}

const ZvDmSize* ZvDmFindSize(int rows, int cols) {
  for (const ZvDmSize& s : ZvDmSizes())
    if (s.rows == rows && s.cols == cols) return &s;
  return nullptr;
}

int ZvDmRsOutcome::spare() const { return ecc - 2 * errors - erasures; }

std::vector<uint8_t> ZvDmRsEncode(const std::vector<uint8_t>& data, int ecc) {
  const Gf& gf = Field();
  // Generator (x - a^1)...(x - a^ecc), highest coefficient first.
  std::vector<uint8_t> g{1};
  for (int i = 1; i <= ecc; ++i) {
    std::vector<uint8_t> n(g.size() + 1, 0);
    for (size_t k = 0; k < g.size(); ++k) {
      n[k] ^= g[k];
      n[k + 1] ^= gf.Mul(g[k], gf.Pow(i));
    }
    g = n;
  }
  std::vector<uint8_t> rem(size_t(ecc), 0);
  for (uint8_t d : data) {
    const uint8_t f = uint8_t(d ^ rem[0]);
    std::rotate(rem.begin(), rem.begin() + 1, rem.end());
    rem.back() = 0;
    for (int k = 0; k < ecc; ++k) rem[size_t(k)] ^= gf.Mul(f, g[size_t(k) + 1]);
  }
  std::vector<uint8_t> out = data;
  out.insert(out.end(), rem.begin(), rem.end());
  return out;
}

namespace {

// Syndromes S_j = r(alpha^j), j = 1..ecc, of a received word (s[0] unused); symbol i has the
// power n - 1 - i. True when all are 0 (the word is a codeword).
bool RsSyndromes(const std::vector<uint8_t>& word, int ecc, std::vector<uint8_t>& s) {
  const Gf& gf = Field();
  const int n = int(word.size());
  s.assign(size_t(ecc) + 1, 0);
  bool clean = true;
  for (int j = 1; j <= ecc; ++j) {
    uint8_t y = 0;
    const uint8_t a = gf.Pow(j);
    for (int i = 0; i < n; ++i) y = uint8_t(gf.Mul(y, a) ^ word[size_t(i)]);
    s[size_t(j)] = y;
    clean = clean && y == 0;
  }
  return clean;
}

// ZvDmRsDecode with the word's syndromes (RsSyndromes) given: a block tried with several
// sets of erasures computes them once. minSpare: fails at once when the errata locator
// leaves fewer check symbols unused, before the search for its roots (most tries of a
// block that does not decode end there).
ZvDmRsOutcome RsDecodeWith(std::vector<uint8_t>& word, int ecc, const std::vector<uint8_t>& s, bool clean,
                           const std::vector<int>& erasures, int minSpare = 0) {
  const Gf& gf = Field();
  ZvDmRsOutcome out;
  out.ecc = ecc;
  const int n = int(word.size());
  if (ecc <= 0 || n <= ecc || n > 255 || int(erasures.size()) > ecc) return out;
  out.erasures = int(erasures.size());
  if (clean) {
    out.ok = true;
    return out;
  }
  // Erasure locator: product of (1 - X_k x), X_k = alpha^(n - 1 - position).
  Poly lambda{1};
  for (int p : erasures) {
    if (p < 0 || p >= n) return ZvDmRsOutcome{false, 0, 0, ecc};
    const uint8_t xk = gf.Pow(n - 1 - p);
    Poly next(lambda.size() + 1, 0);
    for (size_t i = 0; i < lambda.size(); ++i) {
      next[i] ^= lambda[i];
      next[i + 1] ^= gf.Mul(lambda[i], xk);
    }
    lambda = next;
  }
  // Berlekamp-Massey started from the erasure locator (errata locator).
  const int f = int(erasures.size());
  Poly b = lambda;
  int l = f;
  for (int r = f + 1; r <= ecc; ++r) {
    uint8_t delta = 0;
    for (size_t i = 0; i < lambda.size() && int(i) < r; ++i) delta ^= gf.Mul(lambda[i], s[size_t(r) - i]);
    Poly xb(b.size() + 1, 0);
    std::copy(b.begin(), b.end(), xb.begin() + 1);
    if (delta == 0) {
      b = xb;
      continue;
    }
    Poly t(std::max(lambda.size(), xb.size()), 0);
    for (size_t i = 0; i < lambda.size(); ++i) t[i] ^= lambda[i];
    for (size_t i = 0; i < xb.size(); ++i) t[i] ^= gf.Mul(delta, xb[i]);
    if (2 * l <= r + f - 1) {
      const uint8_t inv = gf.Inv(delta);
      b.assign(lambda.size(), 0);
      for (size_t i = 0; i < lambda.size(); ++i) b[i] = gf.Mul(lambda[i], inv);
      l = r + f - l;
    } else {
      b = xb;
    }
    lambda = t;
  }
  while (lambda.size() > 1 && lambda.back() == 0) lambda.pop_back();
  const int degree = int(lambda.size()) - 1;
  if (degree != l || 2 * (l - f) + f > ecc - std::max(0, minSpare)) return ZvDmRsOutcome{false, 0, 0, ecc};
  // Chien search over the word's positions.
  std::vector<int> positions;
  for (int i = 0; i < n; ++i) {
    const uint8_t xinv = gf.Pow(-(n - 1 - i));
    if (EvalLow(lambda, xinv) == 0) positions.push_back(i);
  }
  if (int(positions.size()) != degree) return ZvDmRsOutcome{false, 0, 0, ecc};
  // Forney: Omega = S(x) Lambda(x) mod x^ecc, S(x) = S_1 + S_2 x + ...
  Poly omega(size_t(ecc), 0);
  for (int i = 0; i < ecc; ++i)
    for (size_t k = 0; k < lambda.size() && int(k) <= i; ++k) omega[size_t(i)] ^= gf.Mul(s[size_t(i) - k + 1], lambda[k]);
  Poly deriv;  // formal derivative: odd terms only in characteristic 2
  for (size_t k = 1; k < lambda.size(); ++k) deriv.push_back((k % 2) ? lambda[k] : 0);
  std::vector<uint8_t> fixed = word;
  for (int p : positions) {
    const uint8_t xinv = gf.Pow(-(n - 1 - p));
    const uint8_t den = EvalLow(deriv, xinv);
    if (den == 0) return ZvDmRsOutcome{false, 0, 0, ecc};
    fixed[size_t(p)] ^= gf.Div(EvalLow(omega, xinv), den);
  }
  // The corrected word must be a codeword.
  for (int j = 1; j <= ecc; ++j) {
    uint8_t y = 0;
    const uint8_t a = gf.Pow(j);
    for (int i = 0; i < n; ++i) y = uint8_t(gf.Mul(y, a) ^ fixed[size_t(i)]);
    if (y) return ZvDmRsOutcome{false, 0, 0, ecc};
  }
  int errors = 0;
  for (int p : positions) errors += std::find(erasures.begin(), erasures.end(), p) == erasures.end();
  word.swap(fixed);
  out.ok = true;
  out.errors = errors;
  return out;
}

}  // namespace

ZvDmRsOutcome ZvDmRsDecode(std::vector<uint8_t>& word, int ecc, const std::vector<int>& erasures) {
  const int n = int(word.size());
  if (ecc <= 0 || n <= ecc || n > 255 || int(erasures.size()) > ecc) return ZvDmRsOutcome{false, 0, 0, ecc};
  std::vector<uint8_t> s;
  const bool clean = RsSyndromes(word, ecc, s);
  return RsDecodeWith(word, ecc, s, clean, erasures);
}

namespace {

// ECC 200 codeword placement in the mapping matrix (the data regions side by side, without
// their finder and timing modules). Entries are codeword * 8 + bit (bit 0 the most
// significant), -1 for the fixed corner modules.
class Placement {
 public:
  Placement(int nrow, int ncol) : m_nrow(nrow), m_ncol(ncol), m_cell(size_t(nrow) * size_t(ncol), kUnset) {
    int pos = 0, row = 4, col = 0;
    do {
      if (row == nrow && col == 0) Corner1(pos++);
      if (row == nrow - 2 && col == 0 && ncol % 4) Corner2(pos++);
      if (row == nrow - 2 && col == 0 && ncol % 8 == 4) Corner3(pos++);
      if (row == nrow + 4 && col == 2 && !(ncol % 8)) Corner4(pos++);
      do {  // up and to the right
        if (row < nrow && col >= 0 && At(row, col) == kUnset) Utah(row, col, pos++);
        row -= 2;
        col += 2;
      } while (row >= 0 && col < ncol);
      row += 1;
      col += 3;
      do {  // down and to the left
        if (row >= 0 && col < ncol && At(row, col) == kUnset) Utah(row, col, pos++);
        row += 2;
        col -= 2;
      } while (row < nrow && col >= 0);
      row += 3;
      col += 1;
    } while (row < nrow || col < ncol);
    // Modules no codeword reached: the fixed pattern in the lower right corner.
    for (int& c : m_cell)
      if (c == kUnset) c = -1;
  }
  int At(int r, int c) const { return m_cell[size_t(r) * size_t(m_ncol) + size_t(c)]; }

 private:
  static constexpr int kUnset = -2;
  void Module(int row, int col, int pos, int bit) {
    if (row < 0) {
      row += m_nrow;
      col += 4 - ((m_nrow + 4) % 8);
    }
    if (col < 0) {
      col += m_ncol;
      row += 4 - ((m_ncol + 4) % 8);
    }
    m_cell[size_t(row) * size_t(m_ncol) + size_t(col)] = pos * 8 + (bit - 1);
  }
  void Utah(int row, int col, int pos) {
    Module(row - 2, col - 2, pos, 1);
    Module(row - 2, col - 1, pos, 2);
    Module(row - 1, col - 2, pos, 3);
    Module(row - 1, col - 1, pos, 4);
    Module(row - 1, col, pos, 5);
    Module(row, col - 2, pos, 6);
    Module(row, col - 1, pos, 7);
    Module(row, col, pos, 8);
  }
  void Corner1(int pos) {
    Module(m_nrow - 1, 0, pos, 1);
    Module(m_nrow - 1, 1, pos, 2);
    Module(m_nrow - 1, 2, pos, 3);
    Module(0, m_ncol - 2, pos, 4);
    Module(0, m_ncol - 1, pos, 5);
    Module(1, m_ncol - 1, pos, 6);
    Module(2, m_ncol - 1, pos, 7);
    Module(3, m_ncol - 1, pos, 8);
  }
  void Corner2(int pos) {
    Module(m_nrow - 3, 0, pos, 1);
    Module(m_nrow - 2, 0, pos, 2);
    Module(m_nrow - 1, 0, pos, 3);
    Module(0, m_ncol - 4, pos, 4);
    Module(0, m_ncol - 3, pos, 5);
    Module(0, m_ncol - 2, pos, 6);
    Module(0, m_ncol - 1, pos, 7);
    Module(1, m_ncol - 1, pos, 8);
  }
  void Corner3(int pos) {
    Module(m_nrow - 3, 0, pos, 1);
    Module(m_nrow - 2, 0, pos, 2);
    Module(m_nrow - 1, 0, pos, 3);
    Module(0, m_ncol - 2, pos, 4);
    Module(0, m_ncol - 1, pos, 5);
    Module(1, m_ncol - 1, pos, 6);
    Module(2, m_ncol - 1, pos, 7);
    Module(3, m_ncol - 1, pos, 8);
  }
  void Corner4(int pos) {
    Module(m_nrow - 1, 0, pos, 1);
    Module(m_nrow - 1, m_ncol - 1, pos, 2);
    Module(0, m_ncol - 3, pos, 3);
    Module(0, m_ncol - 2, pos, 4);
    Module(0, m_ncol - 1, pos, 5);
    Module(1, m_ncol - 3, pos, 6);
    Module(1, m_ncol - 2, pos, 7);
    Module(1, m_ncol - 1, pos, 8);
  }

  int m_nrow, m_ncol;
  std::vector<int> m_cell;
};

std::vector<std::array<int, 8>> BuildCodewordModules(const ZvDmSize& s) {
  const int nrow = s.regionRows * s.regionsDown, ncol = s.regionCols * s.regionsAcross;
  const Placement p(nrow, ncol);
  std::vector<std::array<int, 8>> cw(size_t(s.dataCodewords + s.eccCodewords));
  for (int r = 0; r < nrow; ++r)
    for (int c = 0; c < ncol; ++c) {
      const int v = p.At(r, c);
      if (v < 0) continue;
      const int row = (r / s.regionRows) * (s.regionRows + 2) + 1 + r % s.regionRows;
      const int col = (c / s.regionCols) * (s.regionCols + 2) + 1 + c % s.regionCols;
      if (size_t(v / 8) < cw.size()) cw[size_t(v / 8)][size_t(v % 8)] = row * s.cols + col;
    }
  return cw;
}

}  // namespace

const std::vector<std::array<int, 8>>& ZvDmCodewordModules(const ZvDmSize& size) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::vector<std::array<int, 8>>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_pair(size.rows, size.cols);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, BuildCodewordModules(size)).first;
  return it->second;
}

namespace {

// Reads C40, Text or X12 triplets from two codewords at a time until an unlatch or the end.
// mode 0 C40, 1 Text, 2 X12.
bool DecodeTriplets(const std::vector<uint8_t>& d, size_t& i, int mode, std::string& out) {
  static const char kC40Shift2[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_";
  int shift = 0;
  bool upper = false;
  auto emit = [&](int ch) {
    out += char(upper ? ch + 128 : ch);
    upper = false;
  };
  while (i < d.size()) {
    if (d[i] == 254) {  // unlatch, also as the last codeword of the data
      ++i;
      return true;
    }
    if (i + 1 >= d.size()) break;
    const int v = d[i] * 256 + d[i + 1] - 1;
    i += 2;
    if (v < 0 || v >= 64000) return false;
    const int u[3] = {v / 1600, (v / 40) % 40, v % 40};
    for (int c : u) {
      if (mode == 2) {
        if (c == 0) out += '\r';
        else if (c == 1) out += '*';
        else if (c == 2) out += '>';
        else if (c == 3) out += ' ';
        else if (c < 14) out += char('0' + c - 4);
        else out += char('A' + c - 14);
        continue;
      }
      switch (shift) {
        case 0:
          if (c < 3) shift = c + 1;
          else if (c == 3) emit(' ');
          else if (c < 14) emit('0' + c - 4);
          else emit((mode == 0 ? 'A' : 'a') + c - 14);
          break;
        case 1:
          emit(c);
          shift = 0;
          break;
        case 2:
          if (c < 27) emit(kC40Shift2[c]);
          else if (c == 27) out += char(29);  // FNC1
          else if (c == 30) upper = true;
          else return false;
          shift = 0;
          break;
        default:
          if (mode == 0) emit(96 + c);
          else if (c == 0) emit('`');
          else if (c < 27) emit('A' + c - 1);
          else emit(123 + c - 27);
          shift = 0;
          break;
      }
    }
  }
  return true;  // fewer than two codewords left: back to ASCII for the last one
}

}  // namespace

bool ZvDmDecodeData(const std::vector<uint8_t>& d, std::string& out) {
  out.clear();
  std::string suffix;
  bool upper = false;
  size_t i = 0;
  while (i < d.size()) {
    const int c = d[i++];
    if (c == 0) return false;
    if (c <= 128) {
      out += char(upper ? c - 1 + 128 : c - 1);
      upper = false;
    } else if (c == 129) {  // pad: the rest must be the scrambled pad sequence
      for (; i < d.size(); ++i) {
        const int pos = int(i) + 1;
        int pad = 129 + ((149 * pos) % 253) + 1;
        if (pad > 254) pad -= 254;
        if (d[i] != pad) return false;
      }
      break;
    } else if (c <= 229) {
      const int v = c - 130;
      out += char('0' + v / 10);
      out += char('0' + v % 10);
    } else if (c == 230 || c == 239 || c == 238) {
      if (!DecodeTriplets(d, i, c == 230 ? 0 : c == 239 ? 1 : 2, out)) return false;
    } else if (c == 231) {  // Base 256: length field and bytes, each scrambled by position
      auto unscramble = [&](size_t k) {
        const int pos = int(k) + 1;
        const int v = d[k] - (((149 * pos) % 255) + 1);
        return v < 0 ? v + 256 : v;
      };
      if (i >= d.size()) return false;
      int len = unscramble(i++);
      if (len == 0) {
        len = int(d.size() - i);
      } else if (len >= 250) {
        if (i >= d.size()) return false;
        len = (len - 249) * 250 + unscramble(i++);
      }
      if (i + size_t(len) > d.size()) return false;
      for (int k = 0; k < len; ++k) out += char(unscramble(i++));
    } else if (c == 232) {  // FNC1: a group separator except as the first character
      if (i > 1) out += char(29);
    } else if (c == 233) {  // structured append: sequence, file id 1 and 2
      i += 3;
      if (i > d.size()) return false;
    } else if (c == 234) {  // reader programming: no data
    } else if (c == 235) {
      upper = true;
    } else if (c == 236 || c == 237) {  // macros 05 and 06, first position only
      if (i != 1) return false;
      out += c == 236 ? "[)>\x1e" "05\x1d" : "[)>\x1e" "06\x1d";
      suffix = "\x1e\x04";
    } else if (c == 240) {  // EDIFACT: four 6-bit values in three codewords
      bool done = false;
      while (!done && i + 2 < d.size()) {
        const uint32_t bits = (uint32_t(d[i]) << 16) | (uint32_t(d[i + 1]) << 8) | d[i + 2];
        i += 3;
        for (int k = 0; k < 4; ++k) {
          const int v = int((bits >> (18 - 6 * k)) & 0x3F);
          if (v == 31) {
            // Unlatch: the codeword holding its last bit is the last one of the mode; the
            // rest of that codeword is padding. Values 0..3 end in codewords 1, 2, 3, 3.
            i -= size_t(k == 0 ? 2 : k == 1 ? 1 : 0);
            done = true;
            break;
          }
          out += char((v & 0x20) ? v : (v | 0x40));
        }
      }
      // Fewer than three codewords left: those are ASCII.
    } else if (c == 241) {  // ECI: designator of one to three codewords, not part of the text
      if (i >= d.size()) return false;
      const int e = d[i++];
      if (e >= 128 && e <= 191) ++i;
      else if (e >= 192) i += 2;
      if (i > d.size()) return false;
    } else {
      return false;  // 242..255 are not used in ASCII mode
    }
  }
  out += suffix;
  return true;
}

bool ZvDmDecodeGrid(const std::vector<float>& soft, const ZvDmSize& size, int minSpare, ZvDmGridRead& out) {
  // Confidence under which a codeword may be taken as an erasure.
  constexpr float kUnsure = 0.5f;
  // The most tries' worth (of the chance that a wrong grid decodes) that the last decodings
  // of a block, past the count of erasures a read allows, may add (see below).
  constexpr double kWiderWorth = 128;
  const auto& cwm = ZvDmCodewordModules(size);
  const int total = size.dataCodewords + size.eccCodewords;
  if (int(soft.size()) != size.rows * size.cols || int(cwm.size()) != total) return false;
  std::vector<uint8_t> cw(size_t(total), 0);
  // conf: the least sure module's confidence; doubt: how far the codeword's modules fall
  // short of kUnsure together (a codeword with several doubtful modules is likelier wrong
  // than one with a single module just under kUnsure).
  std::vector<float> conf(size_t(total), 0.f), doubt(size_t(total), 0.f);
  for (int k = 0; k < total; ++k) {
    uint8_t v = 0;
    float c = 1e9f, d = 0.f;
    for (int b = 0; b < 8; ++b) {
      const float s = soft[size_t(cwm[size_t(k)][size_t(b)])];
      v = uint8_t((v << 1) | (s > 0 ? 1 : 0));
      c = std::min(c, std::abs(s));
      d += std::max(0.f, kUnsure - std::abs(s));
    }
    cw[size_t(k)] = v;
    conf[size_t(k)] = c;
    doubt[size_t(k)] = d;
  }
  const int nb = size.blocks;
  const int eccPerBlock = size.eccCodewords / nb;
  std::vector<uint8_t> data(size_t(size.dataCodewords));
  ZvDmGridRead read;
  read.spare = 1 << 20;
  for (int b = 0; b < nb; ++b) {
    // The codewords are dealt to the blocks in turn, data and check symbols as one stream
    // (in 144x144 the data does not divide evenly, so its check symbols start at block 8).
    std::vector<int> idx;
    for (int k = b; k < size.dataCodewords; k += nb) idx.push_back(k);
    const int nData = int(idx.size());
    for (int k = 0; k < size.eccCodewords; ++k)
      if ((size.dataCodewords + k) % nb == b) idx.push_back(size.dataCodewords + k);
    std::vector<uint8_t> word;
    for (int k : idx) word.push_back(cw[size_t(k)]);
    std::vector<uint8_t> syndromes;
    const bool clean = int(word.size()) <= 255 && RsSyndromes(word, eccPerBlock, syndromes);
    // Erasure candidates: the block's codewords from the least sure up.
    std::vector<int> order(idx.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int c) { return conf[size_t(idx[size_t(a)])] < conf[size_t(idx[size_t(c)])]; });
    // Every count of erasures is tried and the outcome that leaves the most check symbols
    // unused wins: it explains the block with the fewest errata.
    bool ok = false;
    ZvDmRsOutcome best;
    std::vector<uint8_t> bestWord;
    // Only codewords with an unsure module are erasure candidates.
    int unsure = 0;
    while (unsure < int(order.size()) && conf[size_t(idx[size_t(order[size_t(unsure)])])] < kUnsure) ++unsure;
    const int most = std::min(unsure, eccPerBlock - minSpare);
    // Decodes the block with the first f of these candidates as erasures, keeping the
    // outcome when it leaves more check symbols unused than the best so far.
    auto tryErasures = [&](const std::vector<int>& candidates, int f) {
      std::vector<int> erase(candidates.begin(), candidates.begin() + f);
      std::vector<uint8_t> w = word;
      const ZvDmRsOutcome o = RsDecodeWith(w, eccPerBlock, syndromes, clean, erase, minSpare);
      if (!o.ok || o.spare() < minSpare || (ok && o.spare() <= best.spare())) return;
      ok = true;
      best = o;
      bestWord.swap(w);
    };
    // Whether a corrected word w changes only modules sampled under kUnsure.
    auto onlyUnsureChanged = [&](const std::vector<uint8_t>& w) {
      for (size_t p = 0; p < w.size(); ++p)
        for (int bit = 0; bit < 8; ++bit)
          if ((((w[p] ^ word[p]) >> (7 - bit)) & 1) &&
              std::abs(soft[size_t(cwm[size_t(idx[p])][size_t(bit)])]) >= kUnsure)
            return false;
      return true;
    };
    for (int f = 0; f <= most; ++f) {
      tryErasures(order, f);
      if (ok && f == 0 && best.errors == 0) break;  // a clean block
    }
    // A band of printed text leaves many codewords with one module a little unsure and the
    // wrong ones with several doubtful modules: when no count of the least sure ones
    // corrects the block, the same candidates are taken again with the most doubtful
    // first. The sets the first order tried already are skipped, so that a block takes at
    // most twice the decoding tries it took, and a read still needs minSpare check
    // symbols unused.
    if (!ok && most > 1) {
      std::vector<int> second(order.begin(), order.begin() + unsure);
      std::stable_sort(second.begin(), second.end(),
                       [&](int a, int c) { return doubt[size_t(idx[size_t(a)])] > doubt[size_t(idx[size_t(c)])]; });
      // rank: each candidate's place in the first order; the first f of the second order
      // are the first order's set when the furthest of them stands at place f - 1.
      std::vector<int> rank(idx.size(), 0);
      for (int k = 0; k < unsure; ++k) rank[size_t(order[size_t(k)])] = k;
      int furthest = -1;
      for (int f = 1; f <= most; ++f) {
        furthest = std::max(furthest, rank[size_t(second[size_t(f - 1)])]);
        if (furthest != f - 1) tryErasures(second, f);
      }
      // A band of text can still spread the wrong codewords over the candidates so that no
      // first f of either order holds them all: a right codeword among the first most + 1,
      // or one wrong codeword further down. So the first l = most + 1 of each order are
      // erased together, one past the count a read allows, and the outcome counts as if
      // only the codewords it changed had been erased. With minSpare 4 (as the reader
      // asks) that is the same as trying every set of l - 1 of them, and every set of l - 3
      // with one error elsewhere, each with minSpare check symbols unused (the codeword
      // such a try finds is the one this decoding finds: there is only one within its
      // reach), in one decoding per order. A random word passes when its decoding keeps
      // one of the l erased codewords as it was (l / 256), or three of them with one error
      // among the n - l others (C(l, 3) / 256^3 times (n - l) x 255 errors): about
      // l + (n - l) x C(l, 3) / 256 tries' worth of 256^-minSpare. Only blocks where that
      // stays within kWiderWorth take these two decodings (symbols up to 22x22, 12x26 and
      // 12x36; a 12x36 block is worth 59 tries, an 8x32 one 11), so a wrong grid's chance
      // of decoding grows by at most 2 x kWiderWorth x 256^-minSpare per block, beside the
      // 2 x (most + 1) tries above. The outcome must also change only modules the sampler
      // was unsure of: text and blur make modules unsure where they err, while the
      // correction of a wrong grid changes sure modules as often as unsure ones, which
      // takes back most of that growth.
      const int l = most + 1, n = int(word.size());
      const double worth = l + double(n - l) * l * (l - 1) * (l - 2) / 6 / 256;
      for (const std::vector<int>* o : {&order, &second}) {
        if (ok || l > unsure || l + 2 > eccPerBlock || worth > kWiderWorth) break;
        std::vector<int> erase(o->begin(), o->begin() + l);
        std::vector<uint8_t> w = word;
        ZvDmRsOutcome r = RsDecodeWith(w, eccPerBlock, syndromes, clean, erase);
        if (!r.ok) continue;
        r.erasures = 0;
        for (int p : erase) r.erasures += w[size_t(p)] != word[size_t(p)];
        if (r.spare() < minSpare || !onlyUnsureChanged(w)) continue;
        ok = true;
        best = r;
        bestWord.swap(w);
      }
    }
    if (ok) {
      read.errors += best.errors;
      read.erasures += best.erasures;
      read.spare = std::min(read.spare, best.spare());
      for (int k = 0; k < nData; ++k) data[size_t(idx[size_t(k)])] = bestWord[size_t(k)];
    }
    if (!ok) return false;
  }
  if (!ZvDmDecodeData(data, read.text) || read.text.empty()) return false;
  out = read;
  return true;
}
