#pragma once
// Data Matrix ECC 200 decoding from a sampled module grid: the symbol sizes, the placement
// of codewords in the data regions, Reed-Solomon decoding over GF(256) (polynomial 0x12D)
// with erasures, and the decodation of the data codewords into bytes.
//
// The libraries' decoders take an image; our own locator samples the grid itself (voting
// over each module's centre area) and knows how sure it is of each module, which lets it
// mark codewords under printed text as erasures: an erasure costs one check codeword, an
// unknown error two.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ZvDmSize {
  int rows, cols;              // modules, finder and timing included
  int regionRows, regionCols;  // modules of one data region (without its finder/timing)
  int regionsDown, regionsAcross;
  int dataCodewords, eccCodewords;  // totals over all blocks
  int blocks;                       // interleaved Reed-Solomon blocks
};

// The 30 ECC 200 sizes: 24 square (10x10 .. 144x144), then 6 rectangular (8x18 .. 16x48).
const std::vector<ZvDmSize>& ZvDmSizes();
// The size with these rows and columns, or null.
const ZvDmSize* ZvDmFindSize(int rows, int cols);

// Reed-Solomon over GF(256) with the ECC 200 field polynomial 0x12D and generator roots
// alpha^1 .. alpha^ecc. The codeword is data then check symbols, first symbol highest.
std::vector<uint8_t> ZvDmRsEncode(const std::vector<uint8_t>& data, int ecc);
struct ZvDmRsOutcome {
  bool ok = false;
  int errors = 0;     // symbols corrected that were not marked as erasures
  int erasures = 0;   // symbols marked as erasures
  int spare() const;  // check symbols left unused: ecc - 2 * errors - erasures
  int ecc = 0;
};
// Corrects word (data and check symbols) in place. erasures: positions known to be
// unreliable. Fails when the errata cannot be corrected (the word is then unchanged).
ZvDmRsOutcome ZvDmRsDecode(std::vector<uint8_t>& word, int ecc, const std::vector<int>& erasures);

// Maps the modules of a symbol (rows x cols, finder and timing included, row 0 at the top,
// true for dark) to its codewords. Each entry of the result is the 8 module indices
// (row * cols + col) of one codeword, most significant bit first.
const std::vector<std::array<int, 8>>& ZvDmCodewordModules(const ZvDmSize& size);

// Turns data codewords into bytes (ASCII, C40, Text, X12, EDIFACT and Base 256 modes;
// FNC1 as GS after the first position, macros 05/06 expanded). False for codewords that
// break the encodation rules.
bool ZvDmDecodeData(const std::vector<uint8_t>& data, std::string& out);

struct ZvDmGridRead {
  std::string text;
  int errors = 0, erasures = 0;
  int spare = 0;  // the smallest count of unused check symbols over the blocks
};

// Decodes a sampled grid. soft: rows x cols values, row 0 at the top of the symbol as
// printed (finder on the left and bottom), positive for dark, their size the confidence
// (0 unknown, 1 a sure module). Codewords with a module under 0.5 are erasure candidates,
// the least sure first; a block that no count of them corrects is tried again with the
// candidates whose modules are the most doubtful together first (at most doubling its
// tries), and then, in a small block, with one candidate more of each order than a read
// allows, where the codewords the correction keeps as they were count as not erased and
// every module it changes must have been unsure. A read is returned only when every block
// is corrected with at least minSpare check symbols left unused, which bounds the chance
// that a wrong grid decodes by accident to about 256^-minSpare per try.
bool ZvDmDecodeGrid(const std::vector<float>& soft, const ZvDmSize& size, int minSpare, ZvDmGridRead& out);
