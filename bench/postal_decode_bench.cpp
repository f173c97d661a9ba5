// Read rate, misreads and time per frame of the own linear decoders (BC412, Pharmacode,
// Postnet, Planet, Intelligent Mail) over generated 640 x 480 frames: libzint symbols with
// random payloads, drawn clean (upright), rotated (any angle; Pharmacode within a
// quarter turn of upright), degraded (rotated, lower contrast, blur, noise, either
// polarity) and hard (small modules, strong blur and noise, low contrast: beyond what the
// line should see, to count misreads).
//   postal_decode_bench [frames per set, default 100] [seed, default 1] [-v: list failures]
#include <zint.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vision/linear/OwnLinearDecoders.h"
// The frame renderer of the vision tests, built into this program.
#include "vision/PostalRender.cpp"

namespace {

struct Sample {
  std::string data;      // libzint input
  std::string expected;  // text the decoder must return
};

struct Symbology {
  const char* name;
  ZvOwnSymbology sym;
  int zint;
  int respace;
  bool pharma;
  Sample (*make)(std::mt19937&);
};

std::string Digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('0' + rng() % 10);
  return s;
}

Sample MakeBc412(std::mt19937& rng) {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ";
  std::string s;
  const int n = 7 + int(rng() % 6);
  for (int i = 0; i < n; ++i) s += kChars[rng() % 35];
  return {s, s};
}
Sample MakePharma(std::mt19937& rng) {
  const std::string v = std::to_string(3 + rng() % 131068);
  return {v, v};
}
Sample MakePharmaTwo(std::mt19937& rng) {
  // A symbol needs a half bar and bars in both tracks: otherwise full and half bars
  // look alike and the decoder refuses it.
  for (;;) {
    const unsigned v = 4 + rng() % 64570077;
    unsigned t = v;
    bool upper = false, lower = false, full = false;
    while (t) {
      int d = int(t % 3);
      if (d == 0) d = 3;
      upper |= d == 2;
      lower |= d == 1;
      full |= d == 3;
      t = (t - unsigned(d)) / 3;
    }
    if ((upper || lower) && (upper || full) && (lower || full)) return {std::to_string(v), std::to_string(v)};
  }
}
Sample MakePostnet(std::mt19937& rng) {
  static const int kLen[] = {5, 9, 11};
  const std::string d = Digits(rng, kLen[rng() % 3]);
  return {d, d};
}
Sample MakePlanet(std::mt19937& rng) {
  const std::string d = Digits(rng, rng() % 2 ? 11 : 13);
  return {d, d};
}
Sample MakeImb(std::mt19937& rng) {
  std::string tracking = Digits(rng, 1) + char('0' + rng() % 5) + Digits(rng, 18);
  static const int kLen[] = {0, 5, 9, 11};
  const std::string routing = Digits(rng, kLen[rng() % 4]);
  return {routing.empty() ? tracking : tracking + "-" + routing, tracking + routing};
}

const std::vector<Symbology>& Symbologies() {
  static const std::vector<Symbology> s = {
      {"BC412", ZvOwnSymbology::BC412, BARCODE_BC412, 0, false, MakeBc412},
      {"Pharma Standard", ZvOwnSymbology::PharmaStandard, BARCODE_PHARMA, 0, true, MakePharma},
      {"Pharma Wide", ZvOwnSymbology::PharmaWideSpace, BARCODE_PHARMA, 4, true, MakePharma},
      {"Pharma Comp", ZvOwnSymbology::PharmaComplementary, BARCODE_PHARMA_TWO, 0, true, MakePharmaTwo},
      {"Postnet", ZvOwnSymbology::Postnet, BARCODE_POSTNET, 0, false, MakePostnet},
      {"Planet", ZvOwnSymbology::Planet, BARCODE_PLANET, 0, false, MakePlanet},
      {"IMB", ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, 0, false, MakeImb},
  };
  return s;
}

enum class Set { Clean, Rotated, Degraded, Hard };

zvtest::FrameOptions Options(Set set, bool pharma, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  zvtest::FrameOptions o;
  o.modulePx = 2.5 + 1.5 * u(rng);
  o.centre = cv::Point2d(320 + 40 * (u(rng) - 0.5), 240 + 40 * (u(rng) - 0.5));
  o.seed = unsigned(rng());
  if (set == Set::Clean) return o;
  o.angleDeg = pharma ? -80 + 160 * u(rng) : 360 * u(rng);
  if (set == Set::Rotated) return o;
  o.lightBars = rng() % 2;
  if (set == Set::Degraded) {
    o.dark = 20 + int(60 * u(rng));
    o.light = 170 + int(60 * u(rng));
    o.blurSigma = 0.8 * u(rng);
    o.noiseSigma = 8 * u(rng);
    return o;
  }
  // Beyond what the line should see: small modules, strong blur and noise, low contrast.
  // Counts misreads above all.
  o.modulePx = 1.6 + 1.0 * u(rng);
  o.dark = 60 + int(50 * u(rng));
  o.light = 140 + int(60 * u(rng));
  o.blurSigma = 0.5 + 0.9 * u(rng);
  o.noiseSigma = 5 + 15 * u(rng);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 1u;
  const bool verbose = argc > 3;  // any third argument: list the frames that did not read
  std::printf("%-16s %-9s %7s %9s %9s %10s %10s\n", "symbology", "set", "frames", "read %", "misreads", "median ms",
              "max ms");
  for (const Symbology& s : Symbologies()) {
    for (Set set : {Set::Clean, Set::Rotated, Set::Degraded, Set::Hard}) {
      std::mt19937 rng(seed * 7919u + unsigned(s.zint) * 31u + unsigned(set));
      int reads = 0, misreads = 0, made = 0;
      std::vector<double> ms;
      for (int i = 0; i < frames; ++i) {
        const Sample sample = s.make(rng);
        zvtest::EncodedSymbol sym;
        std::string err;
        if (!zvtest::EncodeSymbol(s.zint, sample.data, sym, &err)) {
          std::fprintf(stderr, "libzint refused %s: %s\n", sample.data.c_str(), err.c_str());
          continue;
        }
        if (s.respace) zvtest::RespaceBars(sym, s.respace);
        const zvtest::FrameOptions o = Options(set, s.pharma, rng);
        const cv::Mat frame = zvtest::RenderFrame(sym, o);
        ZvLinearRead r;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = DecodeOwnLinear(s.sym, frame, true, true, r);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        ++made;
        if (ok && r.text == sample.expected)
          ++reads;
        else if (ok)
          ++misreads;
        if (verbose && !(ok && r.text == sample.expected))
          std::fprintf(stderr, "%s: %s -> %s (centre %.9g %.9g module %.9g angle %.9g grey %d %d blur %.9g noise %.9g %s seed %u)\n", s.name,
                       sample.data.c_str(), ok ? r.text.c_str() : "no read", o.centre.x, o.centre.y, o.modulePx, o.angleDeg, o.dark, o.light,
                       o.blurSigma, o.noiseSigma, o.lightBars ? "light bars" : "dark bars", o.seed);
      }
      std::sort(ms.begin(), ms.end());
      const char* setName = set == Set::Clean     ? "clean"
                            : set == Set::Rotated ? "rotated"
                            : set == Set::Degraded ? "degraded"
                                                   : "hard";
      std::printf("%-16s %-9s %7d %9.1f %9d %10.2f %10.2f\n", s.name, setName, made,
                  made ? 100.0 * reads / made : 0.0, misreads, ms.empty() ? 0.0 : ms[ms.size() / 2],
                  ms.empty() ? 0.0 : ms.back());
    }
  }
  return 0;
}
