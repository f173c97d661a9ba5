#pragma once
// Pharmacode read from a group of bars (blobs of one binarisation): one-track symbols from
// the bars' widths and spaces, two-track symbols from the tracks the bars stand in. With
// no check character, a read stands only on the symbol's strict structure, its clear
// quiet zones and contrast, and (for faint bars) a second measure on the grey levels.
#include "BarFinder.h"

namespace ZvLinear {

// One-track Pharmacode: bars narrow (1 unit) or wide (3 units), read right to left, the
// i-th bar from the right worth 2^i when narrow and 2^(i+1) when wide; space: the space
// between bars in units (2 standard, about 4 wide-spaced).
bool DecodePharmaOneTrack(const Bars& bars, float space, Decoded& out);

// Two-track Pharmacode: every bar covers the upper track, the lower track or both; scale:
// the view's pixels per region pixel.
bool DecodePharmaTwoTrack(const Bars& bars, float scale, Decoded& out);

// Splits a binarisation whose Pharmacode bars touch print beyond their ends into the
// bars' band (the tall marks, whole) and the rest (the print); false when the region
// shows no marks tall enough to be Pharmacode bars.
bool SplitShortPrint(const cv::Mat& binary, cv::Mat& band, cv::Mat& rest);

// The group's quiet zones (twice its widest centre distance either side, over its band
// and one band height beyond) and the gaps among its bars are clear of every other blob
// of blobs; print (optional): the short print split off the bars, which counts only where
// it does not stand off the bars' band.
bool PharmaQuietZonesClear(const Bars& group, const Bars& blobs, const Bars* print = nullptr);

// The bars stand out from a calm quiet zone with no faint bar in it. Fainter bars pass
// only when unsure is given: *unsure is then set, and the read needs PharmaOneTrackConfirmed.
bool PharmaContrastOk(const cv::Mat& img, const Bars& group, const Bars* print = nullptr, bool* unsure = nullptr);

// A one-track read of group g confirmed by the bars' edges on the grey levels of the upper
// and of the lower part of their band, each decoding to text.
bool PharmaOneTrackConfirmed(const cv::Mat& img, bool darkBars, const Bars& g, float space, const std::string& text);

// One-track Pharmacode read from the grey levels around a group of blobs that did not
// read: both halves of the band must give the same value of three bars or more. x0, x1:
// the symbol's first and last column.
bool ReadPharmaOneTrackProfile(const cv::Mat& img, bool darkBars, const Bars& g, float space, Decoded& out, float& x0,
                               float& x1);

}  // namespace ZvLinear
