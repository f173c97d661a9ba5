// The controller's byte stream cut into frames: whole frames in any chunking come out
// unchanged, and after garbage of any length (not a multiple of the frame size) the
// stream finds the next frame and every later frame is read correctly.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "peers/SimControllerBase.h"
#include "tracking/IoProtocol.h"

namespace {

using zvtest::SimControllerBase;

// A stream of frames with garbage between them, and the frames it should give.
struct Script {
  QByteArray bytes;
  std::vector<QByteArray> frames;  // in order
  int garbage = 0;                 // bytes that must be discarded
};

// Garbage bytes that hold no id the controller sends at any offset (no 0x10 or 0x20
// byte), so the expected result does not depend on an accidental id in the noise.
QByteArray Garbage(std::mt19937& random, int n) {
  QByteArray g;
  for (int i = 0; i < n; ++i) {
    char c = char(random() & 0xFF);
    if (c == 0x10 || c == 0x20) c = 0x7E;
    g += c;
  }
  return g;
}

QByteArray Event(int k) { return SimControllerBase::MakeFrame(0x2004, 100 + k, 0, 0, {k % 16 + 1, 3, 1, 0, 40 + k}); }

// Frame tokens (>= 0: the k-th event) and garbage tokens (< 0: that many bytes).
Script Build(std::initializer_list<int> tokens, unsigned seed) {
  std::mt19937 random(seed);
  Script s;
  int k = 0;
  for (int t : tokens) {
    if (t < 0) {
      s.bytes += Garbage(random, -t);
      s.garbage += -t;
    } else {
      const QByteArray f = Event(k++);
      s.bytes += f;
      s.frames.push_back(f);
    }
  }
  return s;
}

enum class Delivery { Whole, EveryByte, RandomCuts };

// Feeds the bytes in chunks and collects what the stream gives; after the last chunk
// the stream is at rest (no more bytes come).
std::vector<QByteArray> Feed(CIoFrameStream& stream, const QByteArray& bytes, Delivery how, unsigned seed,
                             int* bursts = nullptr) {
  std::mt19937 random(seed);
  std::vector<QByteArray> out;
  auto drain = [&](bool atRest = false) {
    CIoFrame f;
    while (stream.Next(f, atRest)) {
      if (!stream.TakeDiscardedBurst().isEmpty() && bursts) ++*bursts;
      out.push_back(f.ToByteArray());
    }
  };
  int at = 0;
  while (at < bytes.size()) {
    int n = int(bytes.size()) - at;
    if (how == Delivery::EveryByte) n = 1;
    if (how == Delivery::RandomCuts) n = std::min(n, 1 + int(random() % 45));
    stream.Append(bytes.constData() + at, n);
    at += n;
    drain();
  }
  drain(true);
  return out;
}

struct StreamCase {
  const char* name;
  std::initializer_list<int> tokens;
  int bursts;
};

const StreamCase kCases[] = {
    {"frames only", {0, 1, 2, 3}, 0},
    {"one odd byte between frames", {0, -1, 1, 2}, 1},
    {"five bytes before the first frame", {-5, 0, 1}, 1},
    {"31 bytes", {0, 1, -31, 2, 3}, 1},
    {"33 bytes", {0, -33, 1, 2}, 1},
    {"37 bytes", {0, -37, 1}, 1},
    {"a long burst of 301 bytes", {0, 1, -301, 2, 3, 4}, 1},
    {"two bursts", {0, -7, 1, 2, -45, 3}, 2},
    {"garbage right after garbage-free frames at the end", {0, 1, 2, -9, 3}, 1},
};

}  // namespace

TEST(IoFrameStream, EveryFrameAfterOddGarbageIsReadInAnyChunking) {
  for (const StreamCase& c : kCases) {
    for (Delivery how : {Delivery::Whole, Delivery::EveryByte, Delivery::RandomCuts}) {
      for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::string(c.name) + ", delivery " + std::to_string(int(how)) + ", seed " + std::to_string(seed));
        const Script s = Build(c.tokens, seed);
        CIoFrameStream stream;
        int bursts = 0;
        const std::vector<QByteArray> got = Feed(stream, s.bytes, how, seed, &bursts);
        EXPECT_EQ(got, s.frames);
        EXPECT_EQ(stream.DiscardedTotal(), s.garbage);
        EXPECT_EQ(stream.HeldCount(), 0);
        // Each burst is reported once, when the stream is in step again.
        EXPECT_EQ(bursts, c.bursts);
        EXPECT_TRUE(stream.TakeDiscardedBurst().isEmpty());
      }
    }
  }
}

TEST(IoFrameStream, DiscardedBurstHoldsExactlyTheGarbage) {
  std::mt19937 random(5);
  const QByteArray noise = Garbage(random, 13);
  CIoFrameStream stream;
  const QByteArray bytes = Event(0) + noise + Event(1);
  stream.Append(bytes.constData(), int(bytes.size()));
  CIoFrame f;
  ASSERT_TRUE(stream.Next(f));
  EXPECT_EQ(f.ToByteArray(), Event(0));
  EXPECT_TRUE(stream.TakeDiscardedBurst().isEmpty());
  // The frame behind the garbage ends the received bytes: it is taken once the stream
  // is at rest, since until then more bytes could show it was not a frame.
  EXPECT_FALSE(stream.Next(f));
  EXPECT_TRUE(stream.WaitsForRest());
  ASSERT_TRUE(stream.Next(f, true));
  EXPECT_EQ(f.ToByteArray(), Event(1));
  const CIoFrameStream::Burst burst = stream.TakeDiscardedBurst();
  EXPECT_EQ(burst.length, noise.size());
  EXPECT_EQ(burst.first, noise);
  EXPECT_FALSE(stream.Next(f));
}

TEST(IoFrameStream, InStepFrameWithAnUnknownIdIsHandedOnOnceTheNextIdConfirmsIt) {
  // An id the controller does not send, on a frame boundary: the engine must still hear
  // of it (it reports the id), but only a known id behind it shows the boundary holds.
  const QByteArray unknown = SimControllerBase::MakeFrame(0x0F00, 7, 0, 0, {1, 2});
  CIoFrameStream stream;
  stream.Append(unknown.constData(), int(unknown.size()));
  CIoFrame f;
  EXPECT_FALSE(stream.Next(f));
  EXPECT_EQ(stream.HeldCount(), 32);
  const QByteArray next = Event(3);
  stream.Append(next.constData(), int(next.size()));
  EXPECT_FALSE(stream.Next(f));
  ASSERT_TRUE(stream.Next(f, true));
  EXPECT_EQ(f.Id(), 0x0F00);
  ASSERT_TRUE(stream.Next(f));
  EXPECT_EQ(f.ToByteArray(), next);
  EXPECT_EQ(stream.DiscardedTotal(), 0);
}

TEST(IoFrameStream, RunOfUnknownFramesIsDiscardedAsGarbage) {
  // Two frames of noise in a row: neither is confirmed by a known id behind it.
  QByteArray noise(64, '\x7F');
  CIoFrameStream stream;
  const QByteArray bytes = noise + Event(0) + Event(1);
  EXPECT_EQ(Feed(stream, bytes, Delivery::Whole, 1), (std::vector<QByteArray>{Event(0), Event(1)}));
  EXPECT_EQ(stream.DiscardedTotal(), 64);
}

TEST(IoFrameStream, ResetStartsOnAFrameBoundaryAndTakeUnframedReturnsTheRest) {
  CIoFrameStream stream;
  const QByteArray bytes = QByteArray(5, '\x01') + Event(0).left(20);
  stream.Append(bytes.constData(), int(bytes.size()));
  CIoFrame f;
  EXPECT_FALSE(stream.Next(f));
  const CIoFrameStream::Burst rest = stream.TakeUnframed();
  EXPECT_EQ(rest.length, bytes.size());
  EXPECT_EQ(rest.first, bytes);
  EXPECT_EQ(stream.HeldCount(), 0);
  const QByteArray whole = Event(1);
  stream.Append(whole.constData(), int(whole.size()));
  ASSERT_TRUE(stream.Next(f));  // in step again: a known id is taken at once
  EXPECT_EQ(f.ToByteArray(), whole);
}

TEST(IoFrameStream, KnownIdsAreExactlyTheControllersRepliesAndEvents) {
  struct IdCase {
    int id;
    bool known;
  };
  const IdCase cases[] = {{0x0000, false}, {0x0FFF, false}, {0x1000, true}, {0x1006, true}, {0x102B, true},
                          {0x102C, false}, {0x1FFF, false}, {0x2000, true}, {0x200F, true}, {0x2010, false},
                          {0x7F00, false}, {0xFFFF, false}};
  for (const IdCase& c : cases) EXPECT_EQ(CIoFrameStream::IsKnownMessageId(c.id), c.known) << std::hex << c.id;
}

// Fully random garbage (any byte value) of odd length between two frames, 5000 seeds:
// the frame after the garbage is always read, as are all earlier ones. With no checksum
// on the wire, an id the controller sends can turn up in random bytes; a frame taken
// from the garbage then stays rare (allowed 0.5%).
TEST(IoFrameStream, FrameAfterRandomGarbageIsAlwaysReadAndInventedFramesStayRare) {
  int invented = 0;
  const int runs = 5000;
  for (unsigned seed = 1; seed <= unsigned(runs); ++seed) {
    std::mt19937 random(seed);
    QByteArray g;
    const int n = 1 + 2 * int(random() % 100);
    for (int i = 0; i < n; ++i) g += char(random() & 0xFF);
    CIoFrameStream stream;
    const QByteArray bytes = Event(0) + g + Event(1);
    const Delivery how = seed % 2 ? Delivery::Whole : Delivery::RandomCuts;
    const std::vector<QByteArray> got = Feed(stream, bytes, how, seed);
    ASSERT_GE(got.size(), 2u) << "seed " << seed;
    EXPECT_EQ(got.front(), Event(0)) << "seed " << seed;
    EXPECT_EQ(got.back(), Event(1)) << "seed " << seed;
    EXPECT_EQ(stream.HeldCount(), 0) << "seed " << seed;
    invented += int(got.size()) - 2;
  }
  EXPECT_LE(invented, runs / 200);
}
