#pragma once
// The Intelligent Mail barcode's data layer: 65 four-state bars to the 20-digit tracking
// code and the 0, 5, 9 or 11-digit routing code. The bars carry ten 13-bit characters;
// each character is a 5-of-13 or 2-of-13 pattern (or its complement, which carries one
// bit of the 11-bit frame check); the characters give ten codewords, the codewords a
// 102-bit number, and the number the digits. The frame check (CRC-11) must match.
#include <string>
#include <utility>
#include <vector>

namespace ZvImb {

// Bar states as seen left to right with the symbol upright.
enum BarState { Tracker = 0, Ascender = 1, Descender = 2, Full = 3 };

struct DecodeResult {
  std::string tracking;  // 20 digits
  std::string routing;   // 0, 5, 9 or 11 digits
  int correctedBars = 0; // bars whose state was repaired (0 or 1)
};

// Decodes 65 bar states. When exactly one character is not a valid pattern, its
// single-bar repairs are tried and accepted only when exactly one of them passes the
// frame check. Returns false for anything else that does not decode and check.
bool DecodeBars(const std::vector<int>& states, DecodeResult& out);

// Decodes 65 bar states of which some halves are in doubt: each (bar, Ascender or
// Descender) listed in doubtful may stand either way. Every combination whose ten
// characters are valid patterns and whose codewords and frame check pass gives a read (no
// further bar is repaired); the distinct reads are returned. The combinations are formed
// character by character (only the valid patterns of each go on), and when more than
// maxCombinations remain nothing is returned: so many guesses prove nothing.
std::vector<DecodeResult> DecodeBarsDoubtful(const std::vector<int>& states,
                                             const std::vector<std::pair<int, int>>& doubtful,
                                             size_t maxCombinations = 4096);

// The 11-bit frame check of the 102-bit binary data (13 bytes, most significant first,
// top two bits of the first byte unused).
unsigned Crc11(const unsigned char bytes[13]);

}  // namespace ZvImb
