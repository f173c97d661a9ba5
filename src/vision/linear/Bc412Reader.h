#pragma once
// BC412 read from a column profile of its band (darkness per column of an upright view)
// by fitting the symbol's module grid, for prints whose blur merges neighbouring bars
// into one peak or whose noise adds peaks, so that the peaks alone do not count out the
// bars. Every bar of BC412 is one module wide and stands on a whole module: the peaks
// that do show, fitted as whole modules along the symbol (the pitch may change steadily
// along it, as perspective draws it; end bars may have lost their peaks), give the grid; the profile sampled at every
// module's centre then gives each character as the one of its 35 patterns whose three
// free bars stand darkest, with the start, the stop and every character's fixed bar and
// spaces checked against the grid. The check character and any confirmation are the
// caller's.
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace ZvBc412 {

struct GridRead {
  std::string chars;        // every character as printed (check character included), in reading order
  std::vector<float> bars;  // the bars' centres (profile columns), left to right
  bool flipped = false;     // the symbol reads right to left in the profile
  float pitch = 0;          // mean module pitch, columns
  float margin = 0;         // the smallest lead of a character's pattern over its next best, in contrasts
};

// Reads one symbol whose bars lie in columns x0..x1 of profile p (give or take a few
// modules; the three longest runs of peaks there are tried); false when no run fits a
// BC412 grid that decodes with every character clearly ahead of its next best pattern
// and every chosen bar on the bars' side. confirm (given the bars' centres of
// a read) returns profiles of the same columns from other pixels (other rows of the
// band); each, sampled on the grid fitted to p, must decode to the same characters on
// its own (its own levels, structure and leads). No profile: no read. stop (optional) is
// asked between the runs of peaks and the grids tried: once it says so, no read.
using Confirm = std::function<std::vector<std::vector<float>>(const std::vector<float>& bars)>;
bool ReadGrid(const std::vector<float>& p, int x0, int x1, const Confirm& confirm, GridRead& out,
              const std::function<bool()>& stop = {});

// The confirmation of a grid read in view (CV_8UC1, upright) by other pixels of its bars:
// given the bars' columns (left to right, at least 19), the darkness per column of the
// view over the even and over the odd rows of the bars (one value per column of the
// view). The bars' rows are those, along the line through centre at slant (rows per
// column), where the bars stand out from the spaces halfway between them by at least
// half as much as on the best row; no profiles when fewer than four rows do.
Confirm RowsConfirm(const cv::Mat& view, bool darkBars, cv::Point2f centre, float slant);

// The character whose free bars stand at modules a < b < c of its 12 (its first bar at
// module 0), or 0 when no character has them.
char CharOf(int a, int b, int c);

// The characters' check: the values of the characters in odd positions plus twice those
// in even positions make a multiple of 35 (the check character stands second).
bool CheckOk(const std::string& chars);

}  // namespace ZvBc412
