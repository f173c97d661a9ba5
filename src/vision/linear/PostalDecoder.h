#pragma once
// The postal codes read from a group of bars (blobs of one binarisation): Postnet and
// Planet from the bars' heights, the Intelligent Mail barcode from their ends.
#include "BarFinder.h"

namespace ZvLinear {

// Postnet and Planet: frame bar, five bars per digit (weights 7, 4, 2, 1, 0; Postnet
// digits have two tall bars, Planet digits three, tall and short exchanged), frame bar;
// the last digit is the check digit. The base line tells the reading direction: the
// decoder turns the bars itself (flippedOut: it read them right to left).
bool DecodePostnetPlanet(const Bars& input, bool planet, Decoded& out, bool* flippedOut = nullptr);

// Intelligent Mail: 65 bars, each end at one of two lines; the states decoded with the
// codeword tables and frame check.
bool DecodeImb(const Bars& bars, Decoded& out);

}  // namespace ZvLinear
