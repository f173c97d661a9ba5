#include "OwnLinearDecoders.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "BarFinder.h"
#include "Bc412Decoder.h"
#include "LinearView.h"
#include "PharmaDecoder.h"
#include "PharmaReader.h"
#include "PostalDecoder.h"
#include "PostalProfile.h"

// How a read is found:
//  1. Orientation. With auto orientation the dominant gradient direction of the region
//     (a magnitude-weighted histogram of gradient angles modulo 180 degrees, its two
//     strongest peaks) gives the symbol's axis, refined by the structure tensor of the
//     gradients near it; the region is rotated so that the bars stand upright. Without
//     auto orientation only a small tilt (up to 10 degrees) is taken out. For the
//     height-coded symbologies the tilt the first bars found still show (their centres
//     drift between their upper and lower parts) is taken out once more before the view
//     is binarised again.
//  2. Profiles. BC412 and the postal codes are first read from the upright view's grey
//     levels, which keep blurred narrow bars apart where every binarisation merges them:
//     the band's column profile has a peak per bar (PostalProfile.h). A BC412 read needs
//     the same symbol from the upper and the lower half of the band, or (where blur merged
//     bars into one peak) a module grid fitted to the band's peaks whose samples over the
//     even and over the odd rows of the bars read the same characters (Bc412Reader.h),
//     and clear quiet zones; a postal read needs its two column samplings to agree.
//  3. Bars. The upright region is binarised (Otsu, then adaptive thresholds with a wide
//     and a narrow block, the offset above the region's noise), for dark bars and for
//     light bars; every connected blob taller than wide is a bar with its sub-pixel
//     centre (from the grey profile), width (area / height) and vertical extent.
//  4. Symbols. Bars that follow each other at a gap fitting the symbology and share the
//     symbol's band are grouped; each group is decoded by the symbology's rules (bar
//     positions for BC412, with a column-profile fallback for blurred symbols and the
//     module grid along the group's band where binarisation merged or split its bars;
//     bar widths and spaces for Pharmacode; bar extents for the postal codes), in both
//     reading directions where the symbology tells them apart.
//  5. Checks. Every decoded symbol must pass its structure (counts, pitches, frame bars)
//     and its check character or frame check; Pharmacode, which has none, must stand
//     alone in clear quiet zones with good contrast. Text printed against the ends of
//     one-track Pharmacode bars is told from them by its height and set aside first.
//     Faint one-track bars count only when the edges on the grey levels of two bands of
//     rows give the same value; a two-track symbol whose blobs do not read is read from
//     the grey levels (each bar's ends in two column samplings, confirmed by the tracks'
//     darkness and clear quiet zones, PharmaReader.h).
//  6. Resolution. For the height-coded symbologies (Postnet, Planet, Intelligent Mail,
//     two-track Pharmacode) whose narrow bars showed at the region's resolution but did
//     not read, the views are drawn again at twice it, so that short trackers and narrow
//     spaces survive the turn.
// All searches are bounded: a region of pure noise is refused at once; at most two
// orientations, two resolutions, six binarisations and eight groups per binarisation are tried; blob
// labelling stops at a fixed number of blobs; an optional time budget ends the search.

using namespace ZvLinear;

namespace {

constexpr int kMaxGroupsTried = 8;
// The most pixels a view at twice the region's resolution may have (the turned region's
// bounding box, at most twice its area, four times over).
constexpr size_t kMaxFineViewPixels = 3'000'000;

GroupRules RulesFor(ZvOwnSymbology sym) {
  switch (sym) {
    case ZvOwnSymbology::BC412: return {7.5f, 10};
    case ZvOwnSymbology::PharmaStandard: return {5.f, 2};
    case ZvOwnSymbology::PharmaWideSpace: return {8.f, 2};
    case ZvOwnSymbology::PharmaComplementary: return {5.f, 2};
    case ZvOwnSymbology::Postnet: return {4.5f, 32};
    case ZvOwnSymbology::Planet: return {4.5f, 62};
    case ZvOwnSymbology::IntelligentMail: return {4.5f, 65, 0.1f};
  }
  return {5.f, 2};
}

// Decodes a group by the symbology's rules; Pharmacode (bothDirections false) only after
// its quiet zones and contrast passed (all: every blob of the binarisation, print: the
// print split off the bars), read the way up it stands.
bool DecodeGroup(ZvOwnSymbology sym, const Bars& bars, const Bars& all, const cv::Mat& img, bool checkChar,
                 bool bothDirections, float scale, Decoded& out, bool& flipped, const Bars* print = nullptr,
                 bool* pharmaUnsure = nullptr) {
  flipped = false;
  if (sym == ZvOwnSymbology::Postnet || sym == ZvOwnSymbology::Planet) {
    // The base line tells the reading direction; the decoder turns the bars itself.
    return DecodePostnetPlanet(bars, sym == ZvOwnSymbology::Planet, out, &flipped);
  }
  auto once = [&](const Bars& b) {
    switch (sym) {
      case ZvOwnSymbology::BC412: return DecodeBc412(b, checkChar, out);
      case ZvOwnSymbology::PharmaStandard: return DecodePharmaOneTrack(b, 2.f, out);
      case ZvOwnSymbology::PharmaWideSpace: return DecodePharmaOneTrack(b, 4.f, out);
      case ZvOwnSymbology::PharmaComplementary: return DecodePharmaTwoTrack(b, scale, out);
      case ZvOwnSymbology::IntelligentMail: return DecodeImb(b, out);
      case ZvOwnSymbology::Postnet:
      case ZvOwnSymbology::Planet: break;
    }
    return false;
  };
  if (!bothDirections)
    return PharmaQuietZonesClear(bars, all, print) && PharmaContrastOk(img, bars, print, pharmaUnsure) && once(bars);
  if (once(bars)) return true;
  if (once(Rotated180(bars))) {
    flipped = true;
    return true;
  }
  return false;
}

}  // namespace

bool DecodeOwnLinear(ZvOwnSymbology sym, const cv::Mat& grey8, bool autoOrient, bool checkChar, ZvLinearRead& out,
                     double timeoutMs, ZvOwnRegionEstimates* estimates) {
  out = ZvLinearRead();
  const auto started = std::chrono::steady_clock::now();
  auto timedOut = [&] {
    return timeoutMs > 0 &&
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() > timeoutMs;
  };
  if (grey8.empty() || grey8.type() != CV_8UC1 || grey8.cols < 8 || grey8.rows < 8) return false;
  // Pharmacode reads the same turned by 180 degrees, only with another value: its
  // reading direction is the one closer to upright.
  const bool pharma = sym == ZvOwnSymbology::PharmaStandard || sym == ZvOwnSymbology::PharmaWideSpace ||
                      sym == ZvOwnSymbology::PharmaComplementary;
  const bool onePharma = sym == ZvOwnSymbology::PharmaStandard || sym == ZvOwnSymbology::PharmaWideSpace;
  // A region of pure noise (or texture finer than any bar) holds no readable symbol. The
  // estimates are kept only once complete (a search cut short leaves them to the next).
  ZvOwnRegionEstimates own;
  ZvOwnRegionEstimates& est = estimates ? *estimates : own;
  if (!est.done) {
    const double sigma = NoiseSigma(grey8, timedOut);
    if (timedOut()) return false;
    std::vector<double> axes;
    uchar median = 0;
    if (sigma >= 0 && sigma <= 35.0) {
      axes = EstimateAxisAngles(grey8, autoOrient, timedOut);
      if (timedOut()) return false;
      median = MedianGrey(grey8);
    }
    est.noise = sigma;
    est.angles = std::move(axes);
    est.fill = median;
    est.done = true;
  }
  const double noise = est.noise;
  if (noise < 0 || noise > 35.0) return false;
  const std::vector<double>& angles = est.angles;
  const GroupRules rules = RulesFor(sym);
  // The adaptive attempts use an offset above the image's noise so that a noisy
  // background gives no blobs.
  const int offset = std::clamp(int(std::lround(3.5 * noise)), 8, 60);
  const uchar fill = est.fill;
  // Narrow bars of the height-coded symbologies lose their short bars (a tracker of two
  // pixels) and their narrow spaces to the pixel grid of the turned view: when nothing is
  // read at the region's own resolution, the views are drawn again at twice it.
  const bool heightCoded = sym == ZvOwnSymbology::Postnet || sym == ZvOwnSymbology::Planet ||
                           sym == ZvOwnSymbology::IntelligentMail || sym == ZvOwnSymbology::PharmaComplementary;
  const bool postal = sym == ZvOwnSymbology::Postnet || sym == ZvOwnSymbology::Planet ||
                      sym == ZvOwnSymbology::IntelligentMail;
  const ZvPostal::Kind postalKind = sym == ZvOwnSymbology::Postnet  ? ZvPostal::Kind::Postnet
                                    : sym == ZvOwnSymbology::Planet ? ZvPostal::Kind::Planet
                                                                    : ZvPostal::Kind::IntelligentMail;
  // The finer views are drawn only for regions whose finer view, at any angle, stays a
  // step of a few milliseconds between the search's time checks.
  const int maxScale = heightCoded && 2 * 4 * grey8.total() <= kMaxFineViewPixels ? 2 : 1;
  // Per orientation: the angle after straightening, and the most bars either polarity
  // showed at the region's resolution (the finer views only retry what showed bars).
  std::vector<double> straight(angles.begin(), angles.end());
  std::vector<std::array<size_t, 2>> barsSeen(angles.size(), {0, 0});
  // Texts read once so far, each waiting for a second, independent read.
  std::vector<std::string> seen;
  for (int scale = 1; scale <= maxScale; ++scale) {
    for (size_t ai = 0; ai < angles.size(); ++ai) {
      // A view that was straightened and did not read is tried once more as the axis
      // estimate found it (a misjudged tilt must not lose a symbol that read before).
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && (scale > 1 || straight[ai] == angles[ai])) break;
        if (timedOut()) return false;
        ViewOptions drawn;
        drawn.scale = double(scale);
        View view = MakeView(grey8, pass ? angles[ai] : straight[ai], fill, drawn);
        // Places of this view where Pharmacode was read from the grey levels.
        std::vector<std::pair<cv::Rect, bool>> pharmaSeeds;  // with the bars' polarity
        // The bands of this view a BC412 grid read has been tried on (polarity, middle row,
        // height): the groups of another binarisation mostly give the same band again.
        std::vector<cv::Vec3f> gridTried;
        // Only the height-coded symbologies are straightened: their tall, narrow bars merge
        // under a residual tilt, while BC412 and one-track Pharmacode read as well without
        // it (and one-track Pharmacode has no check to catch a misjudged view).
        bool straightened = pass == 1 || scale > 1 || !heightCoded;
        // The postal codes are first read from the view's grey profile, which survives the
        // blur that merges their bars in every binarisation.
        if (postal && scale == 1 && pass == 0) {
          if (timedOut()) return false;
          ZvPostal::ProfileRead pr;
          if (ZvPostal::ReadProfile(postalKind, view.img, view.valid, pr, timedOut)) {
            ZvLinearRead read;
            read.text = pr.text;
            read.checkOk = true;
            read.start = MapPoint(view.toRegion, pr.start);
            read.end = MapPoint(view.toRegion, pr.end);
            if (pr.confirmed || std::find(seen.begin(), seen.end(), read.text) != seen.end()) {
              out = read;
              return true;
            }
            seen.push_back(read.text);
          }
        }
        for (int attempt = 0; attempt < 6; ++attempt) {
          if (timedOut()) return false;
          // BC412 is also read from its bands' column profiles, once the global and the wide
          // adaptive binarisations (which read sharp symbols quickly) have not.
          if (sym == ZvOwnSymbology::BC412 && scale == 1 && pass == 0 && attempt == 4 &&
              ReadBc412Bands(view, checkChar, timedOut, out))
            return true;
          const bool darkBars = attempt % 2 == 0;
          if (scale > 1 && 4 * barsSeen[ai][darkBars ? 0 : 1] < size_t(std::max(16, 3 * rules.minBars))) continue;
          cv::Mat binary;
          if (attempt < 2) {
            cv::threshold(view.img, binary, 0, 255,
                          (darkBars ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY) | cv::THRESH_OTSU);
          } else {
            // A wide block first (large symbols, wide bars), then a narrow one (small, blurred
            // symbols whose narrow spaces only show against their close neighbourhood).
            const int block =
                attempt < 4 ? std::max(15, (std::min(view.img.cols, view.img.rows) / 8) | 1) : (11 * scale) | 1;
            cv::adaptiveThreshold(view.img, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C,
                                  darkBars ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY, block,
                                  darkBars ? offset : -offset);
          }
          // Nothing at or beyond the edge of the turned region is a bar.
          if (!view.valid.empty()) binary &= view.valid;
          Bars bars, blobs;
          if (!FindBars(binary, bars, pharma ? &blobs : nullptr)) continue;
          if (!straightened && attempt < 2) {
            // Take out what tilt the bars still show, once per orientation, and binarise
            // the straightened view again.
            const double tilt = ResidualTilt(view.img, darkBars, bars);
            if (!std::isnan(tilt)) {
              straightened = true;
              if (std::fabs(tilt) > 0.3 && std::fabs(tilt) < 8.0) {
                straight[ai] -= tilt;
                view = MakeView(grey8, straight[ai], fill, drawn);
                pharmaSeeds.clear();
                attempt = -1;
                continue;
              }
            }
          }
          if (scale == 1) {
            size_t& seen = barsSeen[ai][darkBars ? 0 : 1];
            seen = std::max(seen, bars.size());
          }
          RefineCentres(view.img, darkBars, bars);
          std::vector<Bars> groups = GroupBars(bars, rules);
          int tried = 0;
          for (const Bars& g : groups) {
            if (++tried > kMaxGroupsTried) break;
            Decoded d;
            bool flipped = false;
            // One-track Pharmacode blobs of low contrast need a confirmation; two-track ones are
            // left to the grey-level reading.
            bool unsure = false;
            const bool byBars =
                DecodeGroup(sym, g, blobs, view.img, checkChar, !pharma, float(scale), d, flipped, nullptr,
                            onePharma ? &unsure : nullptr);
            // The place of a group (its bars' outline, rows gy0..gy1), and whether the grey
            // levels were read at about that place already.
            auto pharmaSeed = [](const Bars& grp, float& gy0, float& gy1) {
              gy0 = grp.front().y0;
              gy1 = grp.front().y1;
              for (const Bar& b : grp) {
                gy0 = std::min(gy0, b.y0);
                gy1 = std::max(gy1, b.y1);
              }
              return cv::Rect(int(grp.front().x0), int(gy0), int(grp.back().x1 - grp.front().x0) + 1,
                              int(gy1 - gy0) + 1);
            };
            auto pharmaTried = [&](const cv::Rect& seed) {
              return std::any_of(pharmaSeeds.begin(), pharmaSeeds.end(), [&](const std::pair<cv::Rect, bool>& t) {
                const cv::Rect& r = t.first;
                return t.second == darkBars && (r & seed).area() > 0.7 * std::max(r.area(), seed.area());
              });
            };
            // One-track Pharmacode whose blobs did not read is read from the grey levels around
            // the group, once per place.
            if (!byBars && onePharma && !timedOut()) {
              float gy0 = 0, gy1 = 0;
              const cv::Rect seed = pharmaSeed(g, gy0, gy1);
              const bool tried = pharmaTried(seed);
              float x0 = 0, x1 = 0;
              if (!tried) {
                pharmaSeeds.emplace_back(seed, darkBars);
                if (ReadPharmaOneTrackProfile(view.img, darkBars, g, sym == ZvOwnSymbology::PharmaWideSpace ? 4.f : 2.f, d,
                                              x0, x1)) {
                  const float my = 0.5f * (gy0 + gy1);
                  out = ZvLinearRead();
                  out.text = d.text;
                  out.start = MapPoint(view.toRegion, cv::Point2f(x0, my));
                  out.end = MapPoint(view.toRegion, cv::Point2f(x1, my));
                  return true;
                }
              }
            }
            // Two-track Pharmacode whose blobs did not read (blur joins full bars to the half
            // bars beside them) is read from the grey levels around the group, once per place.
            if (!byBars && sym == ZvOwnSymbology::PharmaComplementary && !timedOut()) {
              float gy0 = 0, gy1 = 0;
              const cv::Rect seed = pharmaSeed(g, gy0, gy1);
              const bool tried = pharmaTried(seed);
              ZvPharma::TwoTrackRead pr;
              if (!tried) {
                pharmaSeeds.emplace_back(seed, darkBars);
                if (ZvPharma::ReadTwoTrack(view.img, darkBars, seed, pr, timedOut)) {
                  out = ZvLinearRead();
                  out.text = pr.text;
                  out.start = MapPoint(view.toRegion, pr.start);
                  out.end = MapPoint(view.toRegion, pr.end);
                  return true;
                }
              }
            }
            Bars profileBars;
            // A grid read of the group's band (Bc412Reader.h) is confirmed by the band's
            // even and odd rows reading alike.
            bool byGrid = false;
            if (!byBars && !(sym == ZvOwnSymbology::BC412 &&
                             DecodeBc412Profile(view.img, g, darkBars, checkChar, d, flipped, &profileBars))) {
              if (sym != ZvOwnSymbology::BC412 || timedOut() || !Bc412GridWorthTrying(g, darkBars, gridTried) ||
                  !DecodeBc412GroupGrid(view.img, g, darkBars, checkChar, d, flipped, profileBars, timedOut))
                continue;
              byGrid = true;
            }
            if (sym == ZvOwnSymbology::BC412 && !Bc412QuietZonesClear(view.img, byBars ? g : profileBars, darkBars))
              continue;
            // BC412's bars read one by one and its column profile are two independent
            // measures of the same group: when both give the text, it is confirmed at once.
            bool confirmed = byGrid;
            if (byBars && sym == ZvOwnSymbology::BC412) {
              Decoded p;
              bool pf = false;
              confirmed = DecodeBc412Profile(view.img, g, darkBars, checkChar, p, pf) && p.text == d.text;
            }
            float my = 0;
            for (const Bar& b : g) my += (b.y0 + b.y1) / 2;
            my /= float(g.size());
            cv::Point2f a(g.front().x0, my), b(g.back().x1 + 1, my);
            if (byGrid) {
              const float X = (profileBars.back().cx - profileBars.front().cx) /
                              float(12 * ((int(profileBars.size()) - 3) / 4) + 5);
              a = cv::Point2f(profileBars.front().cx - 0.5f * X, 0.5f * (profileBars.front().y0 + profileBars.front().y1));
              b = cv::Point2f(profileBars.back().cx + 0.5f * X, 0.5f * (profileBars.back().y0 + profileBars.back().y1));
            }
            if (flipped) std::swap(a, b);
            ZvLinearRead read;
            read.text = d.text;
            read.checkOk = d.checkOk;
            read.start = MapPoint(view.toRegion, a);
            read.end = MapPoint(view.toRegion, b);
            // Pharmacode's strict structure, quiet zone and contrast tests stand in for the
            // check it lacks. Every other read must be seen again (in another binarisation
            // or view, by BC412's profile or by a postal code's profile reading) before it
            // counts: a blurred bar read wrongly can still fit a one-digit check, and an
            // Intelligent Mail bar repaired to fit its frame check can be the wrong bar.
            // One-track Pharmacode of low contrast must be confirmed by its grey levels first.
            if (onePharma && unsure && !PharmaOneTrackConfirmed(view.img, darkBars, g, sym == ZvOwnSymbology::PharmaWideSpace ? 4.f : 2.f,
                                                      d.text))
              continue;
            if (confirmed || pharma ||
                std::any_of(seen.begin(), seen.end(), [&](const std::string& t) { return t == read.text; })) {
              out = read;
              return true;
            }
            seen.push_back(read.text);
            break;  // the next binarisation gives the second opinion
          }
          // One-track Pharmacode with print touching its bars: the bars are taken from the
          // tall marks alone, and the short print split off them does not count against
          // the quiet zones as long as it stands off the bars' band.
          if (onePharma && !timedOut()) {
            cv::Mat tall, rest;
            Bars tallBars, tallBlobs, restBars, print;
            if (SplitShortPrint(binary, tall, rest) && FindBars(tall, tallBars, &tallBlobs) &&
                FindBars(rest, restBars, &print)) {
              RefineCentres(view.img, darkBars, tallBars);
              int triedSplit = 0;
              for (const Bars& g : GroupBars(tallBars, rules)) {
                if (++triedSplit > kMaxGroupsTried) break;
                Decoded d;
                bool flipped = false;
                bool unsure = false;
                if (!DecodeGroup(sym, g, tallBlobs, view.img, checkChar, false, float(scale), d, flipped, &print,
                                 &unsure) ||
                    (unsure && !PharmaOneTrackConfirmed(view.img, darkBars, g, sym == ZvOwnSymbology::PharmaWideSpace ? 4.f : 2.f,
                                             d.text)))
                  continue;
                float my = 0;
                for (const Bar& b : g) my += (b.y0 + b.y1) / 2;
                my /= float(g.size());
                out = ZvLinearRead();
                out.text = d.text;
                out.checkOk = d.checkOk;
                out.start = MapPoint(view.toRegion, cv::Point2f(g.front().x0, my));
                out.end = MapPoint(view.toRegion, cv::Point2f(g.back().x1 + 1, my));
                return true;
              }
            }
          }
        }
        // A faint, noisy two-track print leaves no bar-shaped blobs in any binarisation: the
        // grey-level reading is seeded by the view's band of densest vertical edges.
        if (sym == ZvOwnSymbology::PharmaComplementary && scale == 1 && !timedOut()) {
          const cv::Rect band = ZvPharma::FindEdgeBand(view.img, view.valid);
          for (const bool darkBars : {true, false}) {
            ZvPharma::TwoTrackRead pr;
            if (band.area() > 0 && ZvPharma::ReadTwoTrack(view.img, darkBars, band, pr, timedOut)) {
              out = ZvLinearRead();
              out.text = pr.text;
              out.start = MapPoint(view.toRegion, pr.start);
              out.end = MapPoint(view.toRegion, pr.end);
              return true;
            }
          }
        }
      }
    }
  }
  return false;
}

