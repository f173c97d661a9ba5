#pragma once
// BC412 read from a group of bars (blobs of one binarisation), from the column profile of
// the group's band, from the module grid fitted along it (Bc412Reader.h), or from the
// column profiles of a view's bands. BC412's bars are all one module wide: their centres
// alone give the characters. A read needs clear quiet zones (a piece of a symbol decodes as
// a shorter one).
#include <functional>

#include "BarFinder.h"
#include "LinearView.h"
#include "OwnLinearDecoders.h"

namespace ZvLinear {

// A start bar, characters of 12 modules with four one-module bars each, a stop of two
// bars, from the bars' centres (left to right). checkChar: the check character (second
// position) must hold and is left out.
bool DecodeBc412(const Bars& bars, bool checkChar, Decoded& out);

// The symbol from the peaks of the column profile over the middle of the group's band
// (blurred bars whose spaces merged in the binarisation still show as peaks), either way
// round (flipped: it read right to left); barsOut (optional): the bars the peaks gave.
bool DecodeBc412Profile(const cv::Mat& img, const Bars& group, bool darkBars, bool checkChar, Decoded& out,
                        bool& flipped, Bars* barsOut = nullptr);

// Nothing bar-like in the quiet zones of the bars g: the column profile over the middle of
// their band stays at the paper's grey beyond either end bar.
bool Bc412QuietZonesClear(const cv::Mat& img, const Bars& g, bool darkBars);

// The symbol by the module grid fitted to the column profile of the group's band across
// the whole view, confirmed by the band's even and odd rows reading alike, with clear
// quiet zones; barsOut: the symbol's bars. stop is asked between the grids tried.
bool DecodeBc412GroupGrid(const cv::Mat& img, const Bars& group, bool darkBars, bool checkChar, Decoded& out,
                          bool& flipped, Bars& barsOut, const std::function<bool()>& stop);

// Whether a group that did not decode is worth a grid read: its bars mostly share one
// height, and no group of this polarity on about the same rows of the view was tried
// (tried: polarity, middle row and height of the groups tried; the group is added).
bool Bc412GridWorthTrying(const Bars& g, bool darkBars, std::vector<cv::Vec3f>& tried);

// The symbol read from the column profiles of the view's bands (PostalProfile.h's band
// finder), without any binarisation: the upper and the lower half of a band must read the
// same symbol, or the grid fitted to the band's peaks must read alike from the bars' even
// and odd rows; the quiet zones must be clear on the whole band. out: in region pixels.
// stop is asked between the bands.
bool ReadBc412Bands(const View& view, bool checkChar, const std::function<bool()>& stop, ZvLinearRead& out);

}  // namespace ZvLinear
