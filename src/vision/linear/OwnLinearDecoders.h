#pragma once
// Decoders for the linear symbologies the general bar-code library does not read: BC412,
// the three Pharmacode variants, Postnet, Planet and the Intelligent Mail barcode.
// They work on the search region of a linear tool: find the bars (any rotation when
// auto orientation is on, either polarity), measure their widths, positions and
// vertical extents, decode, and verify the symbol's check character or frame check.
// A read that fails its check is never returned. A Postnet, Planet, Intelligent Mail or
// BC412 read counts only once a second, independent measure of the region (another
// binarisation or view, BC412's column profile, or the postal codes' two column samplings
// of the grey profile, see PostalProfile.h) has read the same text; a BC412 read also
// needs clear quiet zones (a piece of a symbol decodes as a shorter one). Pharmacode has no
// check: a read from the grey levels (faint or two-track bars) counts only when two
// separate samplings of the bars give the same value.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

enum class ZvOwnSymbology {
  BC412,
  // One-track Pharmacode, narrow bars 1, wide bars 3 and spaces of about 2 units.
  PharmaStandard,
  // One-track Pharmacode printed with wide spaces: narrow bars 1, wide bars 3 and spaces
  // of about 4 units.
  PharmaWideSpace,
  // Two-track Pharmacode: each bar stands in the upper track, the lower track or both,
  // the two tracks complementing each other to carry one digit of base 3.
  PharmaComplementary,
  Postnet,
  Planet,
  IntelligentMail
};

struct ZvLinearRead {
  // BC412: the characters (see checkChar); Pharmacode: the decimal value; Postnet and
  // Planet: the digits without the check digit; Intelligent Mail: the 20 tracking digits
  // followed by the 0, 5, 9 or 11 routing digits, without separator.
  std::string text;
  cv::Point2f start, end;  // the two end points of the symbol's reading line, in grey8 pixels
  bool checkOk = false;    // a check character or frame check was present and verified
};

// Decodes one symbol of the given symbology in grey8 (8-bit grey; dark bars on light or
// the inverse). autoOrient: the symbol may stand at any angle; otherwise its bars are
// taken as upright within 10 degrees (reading left to right, or right to left when it is
// upside down). Pharmacode has no reading direction of its own: it is read the way up
// that is closer to upright, and a two-track symbol whose bars all stand in one track
// (or all span both) is not read, since full and half bars cannot be told apart.
// checkChar: for BC412, verify and remove the check character in the second position
// (without it the characters are returned as they stand). Postnet, Planet and the
// Intelligent Mail barcode always verify their check digit / frame check; Pharmacode has
// none. Returns false when no valid symbol is found.
// timeoutMs > 0 bounds the search: no further binarisation or orientation is tried once
// that time has passed (the step under way finishes, typically a few milliseconds).
// estimates (optional): what the decoders measure of the region before any symbology's
// rules (its noise, axis angles and median grey). A caller that tries several
// symbologies on the same region and orientation setting passes the same object to each
// call: the first call that gets through these estimates keeps them, the later ones use them.
struct ZvOwnRegionEstimates {
  bool done = false;
  double noise = -1;
  std::vector<double> angles;
  uchar fill = 0;
};
bool DecodeOwnLinear(ZvOwnSymbology sym, const cv::Mat& grey8, bool autoOrient, bool checkChar,
                     ZvLinearRead& out, double timeoutMs = 0, ZvOwnRegionEstimates* estimates = nullptr);
